// volk first: it decides how the Vulkan headers are seen, SDL's included.
#include <volk.h>

#include "render/vk/vk_renderer.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_vulkan.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render/frame_building.h"
#include "render/shaders.h"
#include "render/uniforms.h"
#include "render/vk/vk_barriers.h"
#include "render/vk/vk_choices.h"
#include "render/vk/vk_memory.h"
#include "render/vk/vk_pipeline.h"
#include "render/vk/vk_struct.h"
#include "render/vk/vk_types.h"

namespace tvx::render::vk {
namespace {

std::atomic<std::uint32_t> gValidationMessages{0};

constexpr std::uint32_t kFrameSlots = 2;
// One frame in this many writes the two timestamps that give FrameStats its
// GPU time. On a software device the pair costs an empty 800x600 frame over
// a quarter of its processor time (the rasteriser's threads run once more);
// sampled, the statistic is still the time of a recent frame, at most this
// many frames old, at a sixteenth of the cost.
constexpr std::uint64_t kTimestampInterval = 16;
constexpr std::uint64_t kFrameUboSize = sizeof(FrameUBO);
constexpr std::uint64_t kDrawUboSize = sizeof(DrawUBO);
// No frame or upload of ours takes this long; a fence that stays unsignalled
// this long means the GPU is gone, and the device is treated as lost.
constexpr std::uint64_t kFenceTimeoutNs = 10'000'000'000ull;
constexpr std::uint64_t kAcquireTimeoutNs = 1'000'000'000ull;
// Textures keep the byte order they are given in.
constexpr VkFormat kTextureFormat = VK_FORMAT_R8G8B8A8_UNORM;

enum class Mode : std::uint8_t { None = 0, Scene = 1, Canvas = 2 };

// A depth-only start of a rendering: the image is taken from whatever it held
// (its last use is ordered by srcStage) and cleared to the far plane.
struct DepthRendering {
    const GpuImage& depth;
    VkExtent2D extent;
    VkAttachmentStoreOp store;
    VkPipelineStageFlags2 srcStage;
    const VkRenderingAttachmentInfo* color = nullptr;  // one colour attachment, or none
};

void beginDepthRendering(VkCommandBuffer cmd, const DepthRendering& rendering) {
    const VkPipelineStageFlags2 tests =
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
    transitionImage(cmd, {rendering.depth.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
                          rendering.srcStage, VK_ACCESS_2_NONE, tests,
                          VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                          VK_IMAGE_ASPECT_DEPTH_BIT});
    VkRenderingAttachmentInfo depth = vkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    depth.imageView = rendering.depth.view;
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depth.storeOp = rendering.store;
    depth.clearValue.depthStencil = {1.0f, 0};
    VkRenderingInfo info = vkStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    info.renderArea = {{0, 0}, rendering.extent};
    info.layerCount = 1;
    info.pDepthAttachment = &depth;
    if (rendering.color != nullptr) {
        info.colorAttachmentCount = 1;
        info.pColorAttachments = rendering.color;
    }
    vkCmdBeginRendering(cmd, &info);
}

// How a one-time submission ended.
enum class Submit : std::uint8_t {
    Done,     // the GPU finished it
    Failed,   // nothing reached the GPU
    Pending,  // the GPU may still use its resources (a time-out or a lost device)
};

class VkRendererImpl final : public IRenderer {
public:
    VkRendererImpl() = default;
    ~VkRendererImpl() override;
    VkRendererImpl(const VkRendererImpl&) = delete;
    VkRendererImpl& operator=(const VkRendererImpl&) = delete;

    Backend backend() const override { return Backend::Vulkan; }
    const RendererInfo& info() const override { return info_; }
    std::uint32_t createTexture(const TextureDesc& desc) override;
    void updateTexture(std::uint32_t texture, std::span<const std::uint8_t> pixels) override;
    void destroyTexture(std::uint32_t texture) override;
    std::uint32_t createMesh(const MeshDesc& desc) override;
    void updateMesh(std::uint32_t mesh, std::span<const Vertex> vertices,
                    std::span<const std::uint32_t> indices) override;
    void destroyMesh(std::uint32_t mesh) override;
    void prepareDraws(const FrameParams& params, std::span<const DrawItem> items) override;
    bool beginFrame(const Color& clear) override;
    void setViewport(const Rect& rect) override;
    void setFrameParams(const FrameParams& params) override;
    void draw(const DrawItem& item) override;
    void beginCanvas(Vec2 canvas, const Rect& target) override;
    void drawSprite(const Sprite& sprite) override;
    void endFrame() override;
    bool readback(std::vector<std::uint8_t>& pixels, std::int32_t& width, std::int32_t& height) override;
    void resize(std::int32_t width, std::int32_t height) override;
    void setVsync(bool on) override;
    FrameStats frameStats() const override { return lastStats_; }
    bool deviceLost() const override { return deviceLost_; }

    bool init(SDL_Window* window, const InitOptions& options, std::string& error);
    void inspect(Inspection& out) const;

    static VKAPI_ATTR VkBool32 VKAPI_CALL debugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                        VkDebugUtilsMessageTypeFlagsEXT types,
                                                        const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                        void* user);

private:
    // instance, device and swapchain
    bool createInstance(std::string& error);
    bool choosePhysicalDevice();
    bool createDevice(std::string& error);
    bool createFrameSlots();
    bool createPipelineObjects(std::string& error);
    bool createShadowImages(std::string& error);
    bool createSwapchain();
    void destroySwapchain();
    bool createRenderTargets(std::int32_t width, std::int32_t height);
    void destroyFrameSlot(FrameSlot& slot);
    void setObjectName(VkObjectType type, std::uint64_t handle, const char* name);
    void windowPixels(std::int32_t& width, std::int32_t& height) const;
    bool windowHidden() const;

    // memory, textures and meshes
    bool createImage(std::int32_t width, std::int32_t height, std::uint32_t mipLevels, VkFormat format,
                     VkImageUsageFlags usage, std::int32_t samples, VkImageAspectFlags aspect, GpuImage& out,
                     const char* name);
    bool createBuffer(std::uint64_t size, VkBufferUsageFlags usage, bool hostVisible, GpuBuffer& out,
                      VkMemoryPropertyFlags preferred);
    void destroyImage(GpuImage& image);
    void destroyBuffer(GpuBuffer& buffer);
    // Releases a staging buffer now, or with the current slot when the GPU
    // may still read it.
    void releaseStaging(GpuBuffer& staging, Submit outcome);
    Submit submitOnce(const std::function<void(VkCommandBuffer)>& record);
    VkSampler getSampler(const SamplerRequest& request);
    bool uploadTexture(Texture& texture, std::span<const std::uint8_t> level0, bool build);
    bool uploadMeshStatic(Mesh& mesh, std::span<const Vertex> vertices, std::span<const std::uint32_t> indices);
    void deferRelease(std::function<void()> release);
    // Hands the buffer to the current slot's releases (nothing for an empty
    // record) and empties the record.
    void releaseLater(GpuBuffer& buffer);
    Texture* liveTexture(std::uint32_t handle);
    Mesh* liveMesh(std::uint32_t handle);
    TextureRef textureRef(std::uint32_t handle);

    // frames, pipelines and drawing
    RingSpan ringAlloc(std::uint64_t bytes, std::uint64_t alignment);
    VkDescriptorSet allocDescriptorSet(VkDescriptorSetLayout layout);
    VkDescriptorSet frameSet(std::uint32_t ring, bool shadowPass);
    VkDescriptorSet drawSet(std::uint32_t ring, const TextureRef& base, const TextureRef& second,
                            const TextureRef& env, std::uint8_t anisotropic);
    VkPipeline getPipeline(const PipelineKey& key);
    // The sprite pipelines of every blend mode, made at start-up.
    void makeSpritePipelines();
    bool createPrimingTargets();
    // Draws each entry once into the priming targets (the shadow pass's
    // depth image, or the scene pass's colour and depth images).
    void recordPriming(VkCommandBuffer cmd, std::span<const PrimingDraw> draws, bool shadowPass,
                       const RingSpan& frameUbo, const RingSpan& drawUbo, const RingSpan& vertices);
    void beginRendering(bool clear);
    // Begins the rendering into the frame's targets unless it is active; the
    // first one of a frame clears them.
    void ensureRendering();
    void endRendering();
    void setViewportScissor(VkCommandBuffer cmd, const Rect& rect, std::int32_t width, std::int32_t height);
    void flush();
    void flushScene();
    void flushSprites();
    void shadowPass(VkCommandBuffer cmd, const RingSpan& frameUbo);
    void recordDraw(VkCommandBuffer cmd, const QueuedDraw& draw, bool shadowPass, const RingSpan& frameUbo,
                    VkPipeline& lastPipeline);
    void finishFrame();
    // The acquired image gets the finished frame (colorTarget in transfer-source layout).
    void copyToSwapchain(VkCommandBuffer cmd);
    bool waitForSlot(FrameSlot& slot);
    void readTimestamps(FrameSlot& slot);
    void resetSlot(FrameSlot& slot);
    bool acquireImage(FrameSlot& slot);
    void beginCommands(FrameSlot& slot);
    void submitFrame(FrameSlot& slot, bool& submitted);
    void recoverFromFailedSubmit(FrameSlot& slot);
    void present();
    bool inFrame() const { return frameActive_; }

    // start options and identity
    SDL_Window* window_ = nullptr;
    InitOptions options_{true, false, 1, 1.0f, false};
    bool vsync_ = true;
    RendererInfo info_;
    std::uint32_t maxTextureSize_ = 0;
    float maxAnisotropy_ = 1.0f;

    // instance and device
    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    PFN_vkSetDebugUtilsObjectNameEXT setObjectName_ = nullptr;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice_ = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties properties_{};
    std::uint32_t queueFamily_ = 0;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue graphicsQueue_ = VK_NULL_HANDLE;
    bool timestamps_ = false;
    bool anisotropySupported_ = false;
    std::int32_t sampleCount_ = 1;
    VkMemoryAllocator allocator_;

    // swapchain
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    VkFormat swapchainFormat_ = VK_FORMAT_UNDEFINED;
    VkExtent2D swapchainExtent_{0, 0};
    std::vector<VkImage> swapchainImages_;
    std::vector<VkSemaphore> renderFinished_;
    bool recreate_ = false;
    bool lastPresentCopied_ = false;

    // render targets
    GpuImage colorTarget_;
    GpuImage depthTarget_;
    GpuImage msaaColor_;
    std::int32_t targetWidth_ = 0;
    std::int32_t targetHeight_ = 0;
    bool presented_ = false;
    GpuImage shadowMap_;
    GpuImage dummyShadow_;

    // pipeline objects
    VkDescriptorSetLayout setLayout0_ = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout1_ = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout_ = VK_NULL_HANDLE;
    VkPipelineCache pipelineCache_ = VK_NULL_HANDLE;
    std::array<VkShaderModule, 6> modules_{};
    VkSampler shadowSampler_ = VK_NULL_HANDLE;

    // upload objects
    VkCommandPool uploadPool_ = VK_NULL_HANDLE;
    VkFence uploadFence_ = VK_NULL_HANDLE;

    std::array<FrameSlot, kFrameSlots> slots_{};

    // frame state
    std::uint32_t slotIndex_ = 0;
    std::uint64_t frameCounter_ = 0;
    bool frameActive_ = false;
    bool renderingActive_ = false;
    // No draw has written the depth target since it was cleared to the far
    // plane: a viewport's depth clear would change nothing.
    bool depthUntouched_ = false;
    // The frame's targets are cleared when its first rendering begins: after
    // a shadow pass that comes first, so that the clear is done with the
    // scene's draws rather than in a rendering of its own.
    bool clearPending_ = false;
    bool imageAcquired_ = false;
    bool deviceLost_ = false;
    std::uint32_t imageIndex_ = 0;

    // textures and meshes
    std::vector<Texture> textures_;
    std::vector<std::uint32_t> freeTextures_;
    std::uint64_t textureSerial_ = 0;
    std::uint32_t whiteTexture_ = 0;
    std::vector<Mesh> meshes_;
    std::vector<std::uint32_t> freeMeshes_;
    std::unordered_map<std::uint32_t, VkSampler> samplers_;

    // pipelines
    std::unordered_map<std::uint64_t, VkPipeline> pipelines_;
    // What prepareDraws has drawn once: the pipeline's key hash with the
    // three textures' serials and the sampler choice.
    std::set<std::array<std::uint64_t, 5>> primed_;
    // 1 x 1 targets of the preparation's draws: colour and depth with the
    // scene's sample count, and the shadow pass's single-sample depth.
    GpuImage primeColor_;
    GpuImage primeDepth_;
    GpuImage primeShadow_;

    // per-frame drawing state
    Mode mode_ = Mode::None;
    Rect viewport_;
    FrameParams params_;
    FrameUBO flushFrame_{};  // the frame block of the 3D flush being recorded
    std::vector<QueuedDraw> queue_;
    std::vector<DrawItem> scratch_;
    Vec2 canvasSize_{800, 600};
    Rect canvasTarget_;
    std::vector<SpriteVertex> spriteVertices_;
    std::vector<SpriteBatch> batches_;
    std::vector<TextureRef> batchTextures_;  // one per batch
    std::uint32_t drawCalls_ = 0;
    std::uint32_t triangles_ = 0;
    FrameStats lastStats_;
    Color clear_;
};

// ---------------------------------------------------------------------------
// Instance, device and swapchain

VKAPI_ATTR VkBool32 VKAPI_CALL VkRendererImpl::debugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                             VkDebugUtilsMessageTypeFlagsEXT /*types*/,
                                                             const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                             void* /*user*/) {
    if (severity < VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) return VK_FALSE;
    gValidationMessages.fetch_add(1, std::memory_order_relaxed);
    const char* message = data && data->pMessage ? data->pMessage : "(null)";
    std::fprintf(stderr, "[vulkan-validation] %s\n", message);
    return VK_FALSE;
}

bool VkRendererImpl::init(SDL_Window* window, const InitOptions& options, std::string& error) {
    window_ = window;
    options_ = options;
    vsync_ = options.vsync;
    if (!createInstance(error)) return false;
    if (!choosePhysicalDevice()) {
        error = "no Vulkan 1.3 device with dynamicRendering+synchronization2 and presentation support";
        return false;
    }
    vkGetPhysicalDeviceProperties(physicalDevice_, &properties_);
    if (!createDevice(error)) return false;
    if (!createFrameSlots()) {
        error = "failed to create frame slots";
        return false;
    }
    if (!createPipelineObjects(error)) return false;
    if (!createShadowImages(error)) return false;

    const std::uint8_t white[4] = {255, 255, 255, 255};
    TextureDesc desc;
    desc.width = 1;
    desc.height = 1;
    desc.filter = TextureFilter::Nearest;
    desc.wrapU = desc.wrapV = TextureWrap::Repeat;
    desc.mipmaps = false;
    desc.pixels = white;
    desc.name = "white";
    whiteTexture_ = createTexture(desc);
    if (whiteTexture_ == 0) {
        error = "failed to create white texture";
        return false;
    }
    if (!createSwapchain()) {
        error = "failed to create swapchain";
        return false;
    }
    std::int32_t width = 0, height = 0;
    windowPixels(width, height);
    if (!createRenderTargets(std::max(width, 1), std::max(height, 1))) {
        error = "failed to create render targets";
        return false;
    }
    makeSpritePipelines();
    return true;
}

bool VkRendererImpl::createInstance(std::string& error) {
    auto getProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
    if (!getProcAddr) {
        error = std::string("Vulkan loader: ") + SDL_GetError();
        return false;
    }
    volkInitializeCustom(getProcAddr);

    Uint32 sdlCount = 0;
    const char* const* sdlExtensions = SDL_Vulkan_GetInstanceExtensions(&sdlCount);
    if (!sdlExtensions) {
        error = std::string("SDL_Vulkan_GetInstanceExtensions: ") + SDL_GetError();
        return false;
    }
    std::vector<const char*> extensions(sdlExtensions, sdlExtensions + sdlCount);

    std::vector<const char*> layers;
    if (options_.validation) {
        std::uint32_t count = 0;
        vkEnumerateInstanceLayerProperties(&count, nullptr);
        std::vector<VkLayerProperties> available(count);
        vkEnumerateInstanceLayerProperties(&count, available.data());
        const bool found = std::any_of(available.begin(), available.begin() + count, [](const VkLayerProperties& p) {
            return std::strcmp(p.layerName, "VK_LAYER_KHRONOS_validation") == 0;
        });
        if (found) {
            layers.push_back("VK_LAYER_KHRONOS_validation");
        } else {
            std::fprintf(stderr, "[vulkan] validation requested but VK_LAYER_KHRONOS_validation is missing\n");
        }
    }

    std::uint32_t extensionCount = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> offered(extensionCount);
    vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, offered.data());
    const bool debugUtils = std::any_of(offered.begin(), offered.begin() + extensionCount, [](const auto& e) {
        return std::strcmp(e.extensionName, VK_EXT_DEBUG_UTILS_EXTENSION_NAME) == 0;
    });
    if (debugUtils) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    const bool validation = !layers.empty();

    VkApplicationInfo app = vkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "Torvex: Velmorine";
    app.applicationVersion = 0;
    app.pEngineName = "torvex_native";
    app.engineVersion = 0;
    app.apiVersion = VK_API_VERSION_1_3;

    VkDebugUtilsMessengerCreateInfoEXT messengerInfo = vkStruct<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
    messengerInfo.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messengerInfo.pfnUserCallback = &VkRendererImpl::debugCallback;

    VkInstanceCreateInfo info = vkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    if (validation && debugUtils) info.pNext = &messengerInfo;
    info.pApplicationInfo = &app;
    info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    const VkResult result = vkCreateInstance(&info, nullptr, &instance_);
    if (result != VK_SUCCESS) {
        instance_ = VK_NULL_HANDLE;
        error = "vkCreateInstance failed (" + std::to_string(static_cast<std::int32_t>(result)) + ")";
        return false;
    }
    volkLoadInstance(instance_);
    if (debugUtils) {
        setObjectName_ = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
            vkGetInstanceProcAddr(instance_, "vkSetDebugUtilsObjectNameEXT"));
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance_, "vkCreateDebugUtilsMessengerEXT"));
        if (validation && create && create(instance_, &messengerInfo, nullptr, &messenger_) != VK_SUCCESS) {
            messenger_ = VK_NULL_HANDLE;
        }
    }
    if (!SDL_Vulkan_CreateSurface(window_, instance_, nullptr, &surface_)) {
        surface_ = VK_NULL_HANDLE;
        error = std::string("SDL_Vulkan_CreateSurface: ") + SDL_GetError();
        return false;
    }
    return true;
}

bool VkRendererImpl::choosePhysicalDevice() {
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance_, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance_, &count, devices.data());
    devices.resize(count);

    std::vector<DeviceCandidate> candidates;
    for (VkPhysicalDevice device : devices) {
        DeviceCandidate candidate;
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(device, &properties);
        candidate.apiVersion = properties.apiVersion;
        candidate.type = properties.deviceType;
        candidate.timestampComputeAndGraphics = properties.limits.timestampComputeAndGraphics == VK_TRUE;
        if (properties.apiVersion >= VK_API_VERSION_1_3) {
            VkPhysicalDeviceVulkan13Features features13 = vkStruct<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
            VkPhysicalDeviceFeatures2 features = vkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
            features.pNext = &features13;
            vkGetPhysicalDeviceFeatures2(device, &features);
            candidate.dynamicRendering = features13.dynamicRendering == VK_TRUE;
            candidate.synchronization2 = features13.synchronization2 == VK_TRUE;
        }
        std::uint32_t familyCount = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, nullptr);
        std::vector<VkQueueFamilyProperties> families(familyCount);
        vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, families.data());
        for (std::uint32_t f = 0; f < familyCount; ++f) {
            QueueFamilyCandidate family;
            family.graphics = (families[f].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0;
            family.timestampValidBits = families[f].timestampValidBits;
            VkBool32 present = VK_FALSE;
            if (family.graphics &&
                vkGetPhysicalDeviceSurfaceSupportKHR(device, f, surface_, &present) == VK_SUCCESS) {
                family.present = present == VK_TRUE;
            }
            candidate.families.push_back(family);
        }
        candidates.push_back(std::move(candidate));
    }
    const DeviceChoice choice = chooseDevice(candidates);
    if (choice.device < 0) return false;
    physicalDevice_ = devices[static_cast<std::size_t>(choice.device)];
    queueFamily_ = choice.family;
    timestamps_ = choice.timestamps;
    return true;
}

bool VkRendererImpl::createDevice(std::string& error) {
    VkPhysicalDeviceFeatures core{};
    vkGetPhysicalDeviceFeatures(physicalDevice_, &core);
    anisotropySupported_ = core.samplerAnisotropy == VK_TRUE;

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo = vkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queueInfo.queueFamilyIndex = queueFamily_;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;

    VkPhysicalDeviceVulkan13Features features13 = vkStruct<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    features13.synchronization2 = VK_TRUE;
    features13.dynamicRendering = VK_TRUE;
    features13.shaderDemoteToHelperInvocation = VK_TRUE;
    VkPhysicalDeviceVulkan12Features features12 = vkStruct<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    features12.pNext = &features13;
    VkPhysicalDeviceFeatures2 features = vkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    features.pNext = &features12;
    features.features.samplerAnisotropy = anisotropySupported_ ? VK_TRUE : VK_FALSE;

    const char* extension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    VkDeviceCreateInfo info = vkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    info.pNext = &features;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queueInfo;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = &extension;
    const VkResult result = vkCreateDevice(physicalDevice_, &info, nullptr, &device_);
    if (result != VK_SUCCESS) {
        device_ = VK_NULL_HANDLE;
        error = "vkCreateDevice failed (" + std::to_string(static_cast<std::int32_t>(result)) + ")";
        return false;
    }
    vkGetDeviceQueue(device_, queueFamily_, 0, &graphicsQueue_);
    allocator_.init(physicalDevice_, device_);

    info_.device = properties_.deviceName;
    info_.version = versionText(properties_.driverVersion);
    maxTextureSize_ = properties_.limits.maxImageDimension2D;
    maxAnisotropy_ = anisotropySupported_ ? properties_.limits.maxSamplerAnisotropy : 1.0f;
    info_.maxTextureSize = maxTextureSize_;
    info_.maxAnisotropy = maxAnisotropy_;

    const VkSampleCountFlags mask =
        properties_.limits.framebufferColorSampleCounts & properties_.limits.framebufferDepthSampleCounts;
    sampleCount_ = chooseSampleCount(options_.msaa, mask);
    return true;
}

bool VkRendererImpl::createFrameSlots() {
    for (FrameSlot& slot : slots_) {
        VkCommandPoolCreateInfo poolInfo = vkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        poolInfo.queueFamilyIndex = queueFamily_;
        if (vkCreateCommandPool(device_, &poolInfo, nullptr, &slot.commandPool) != VK_SUCCESS) return false;
        VkCommandBufferAllocateInfo allocInfo = vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        allocInfo.commandPool = slot.commandPool;
        allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocInfo.commandBufferCount = 1;
        if (vkAllocateCommandBuffers(device_, &allocInfo, &slot.commandBuffer) != VK_SUCCESS) return false;
        VkFenceCreateInfo fenceInfo = vkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        if (vkCreateFence(device_, &fenceInfo, nullptr, &slot.fence) != VK_SUCCESS) return false;
        VkSemaphoreCreateInfo semaphoreInfo = vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
        if (vkCreateSemaphore(device_, &semaphoreInfo, nullptr, &slot.imageAvailable) != VK_SUCCESS) return false;
        if (timestamps_) {
            VkQueryPoolCreateInfo queryInfo = vkStruct<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
            queryInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
            queryInfo.queryCount = 2;
            if (vkCreateQueryPool(device_, &queryInfo, nullptr, &slot.queryPool) != VK_SUCCESS) return false;
        }
    }
    VkCommandPoolCreateInfo uploadInfo = vkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    uploadInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    uploadInfo.queueFamilyIndex = queueFamily_;
    if (vkCreateCommandPool(device_, &uploadInfo, nullptr, &uploadPool_) != VK_SUCCESS) return false;
    VkFenceCreateInfo fenceInfo = vkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    return vkCreateFence(device_, &fenceInfo, nullptr, &uploadFence_) == VK_SUCCESS;
}

bool VkRendererImpl::createPipelineObjects(std::string& error) {
    const VkShaderStageFlags both = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    const std::array<VkDescriptorSetLayoutBinding, 2> bindings0{{
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, both, nullptr},
        {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
    }};
    const std::array<VkDescriptorSetLayoutBinding, 4> bindings1{{
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, both, nullptr},
        {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
        {2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
        {3, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
    }};
    VkDescriptorSetLayoutCreateInfo layoutInfo = vkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    layoutInfo.bindingCount = static_cast<std::uint32_t>(bindings0.size());
    layoutInfo.pBindings = bindings0.data();
    vkCreateDescriptorSetLayout(device_, &layoutInfo, nullptr, &setLayout0_);
    layoutInfo.bindingCount = static_cast<std::uint32_t>(bindings1.size());
    layoutInfo.pBindings = bindings1.data();
    vkCreateDescriptorSetLayout(device_, &layoutInfo, nullptr, &setLayout1_);

    const std::array<VkDescriptorSetLayout, 2> setLayouts{setLayout0_, setLayout1_};
    const VkPushConstantRange pushRange{both, 0, sizeof(SpritePC)};
    VkPipelineLayoutCreateInfo pipelineLayoutInfo = vkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    pipelineLayoutInfo.setLayoutCount = static_cast<std::uint32_t>(setLayouts.size());
    pipelineLayoutInfo.pSetLayouts = setLayouts.data();
    pipelineLayoutInfo.pushConstantRangeCount = 1;
    pipelineLayoutInfo.pPushConstantRanges = &pushRange;
    if (setLayout0_ == VK_NULL_HANDLE || setLayout1_ == VK_NULL_HANDLE ||
        vkCreatePipelineLayout(device_, &pipelineLayoutInfo, nullptr, &pipelineLayout_) != VK_SUCCESS) {
        pipelineLayout_ = VK_NULL_HANDLE;
        error = "vkCreatePipelineLayout failed";
        return false;
    }

    VkPipelineCacheCreateInfo cacheInfo = vkStruct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
    vkCreatePipelineCache(device_, &cacheInfo, nullptr, &pipelineCache_);

    const std::array<std::span<const std::uint32_t>, 6> words{sceneVertexSpirv,  sceneFragmentSpirv,
                                                               shadowVertexSpirv, shadowFragmentSpirv,
                                                               spriteVertexSpirv, spriteFragmentSpirv};
    for (std::size_t i = 0; i < words.size(); ++i) {
        VkShaderModuleCreateInfo moduleInfo = vkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        moduleInfo.codeSize = words[i].size_bytes();
        moduleInfo.pCode = words[i].data();
        if (vkCreateShaderModule(device_, &moduleInfo, nullptr, &modules_[i]) != VK_SUCCESS) {
            modules_[i] = VK_NULL_HANDLE;
            error = "vkCreateShaderModule failed";
            return false;
        }
    }

    VkSamplerCreateInfo samplerInfo = vkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    samplerInfo.magFilter = samplerInfo.minFilter = VK_FILTER_LINEAR;
    samplerInfo.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    samplerInfo.addressModeU = samplerInfo.addressModeV = samplerInfo.addressModeW =
        VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    samplerInfo.compareEnable = VK_TRUE;
    samplerInfo.compareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    // The map has one level, so the LOD range need not be closed; a closed
    // range (0 to 0) costs lavapipe a slower path for each of the sixteen
    // comparison taps of every lit fragment.
    samplerInfo.minLod = 0;
    samplerInfo.maxLod = VK_LOD_CLAMP_NONE;
    vkCreateSampler(device_, &samplerInfo, nullptr, &shadowSampler_);
    return true;
}

bool VkRendererImpl::createShadowImages(std::string& error) {
    const VkImageUsageFlags usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                    VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    const auto side = static_cast<std::int32_t>(kShadowMapSize);
    if (!createImage(side, side, 1, kDepthFormat, usage, 1, VK_IMAGE_ASPECT_DEPTH_BIT, shadowMap_, "shadowMap") ||
        !createImage(1, 1, 1, kDepthFormat, usage, 1, VK_IMAGE_ASPECT_DEPTH_BIT, dummyShadow_, "dummyShadow")) {
        error = "failed to allocate shadow map";
        return false;
    }
    const Submit outcome = submitOnce([&](VkCommandBuffer cmd) {
        for (GpuImage* image : {&shadowMap_, &dummyShadow_}) {
            transitionImage(cmd, {image->image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                  VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE, VK_PIPELINE_STAGE_2_CLEAR_BIT,
                                  VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_DEPTH_BIT});
            const VkClearDepthStencilValue value{1.0f, 0};
            const VkImageSubresourceRange range{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
            vkCmdClearDepthStencilImage(cmd, image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
            transitionImage(cmd, {image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_2_CLEAR_BIT,
                                  VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                  VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, VK_IMAGE_ASPECT_DEPTH_BIT});
            image->layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        }
    });
    if (outcome != Submit::Done) {
        error = "failed to clear shadow map";
        return false;
    }
    return true;
}

bool VkRendererImpl::createSwapchain() {
    VkSurfaceCapabilitiesKHR caps{};
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice_, surface_, &caps) != VK_SUCCESS) return false;
    std::int32_t width = 0, height = 0;
    windowPixels(width, height);
    const VkExtent2D extent = chooseExtent(caps, width, height);
    if (extent.width == 0 || extent.height == 0) return true;  // minimised: keep what there is

    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice_, surface_, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice_, surface_, &count, formats.data());
    formats.resize(count);
    const VkSurfaceFormatKHR format = chooseSurfaceFormat(formats);
    vkGetPhysicalDeviceSurfacePresentModesKHR(physicalDevice_, surface_, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(physicalDevice_, surface_, &count, modes.data());
    modes.resize(count);

    VkSwapchainCreateInfoKHR info = vkStruct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    info.surface = surface_;
    info.minImageCount = chooseImageCount(caps);
    info.imageFormat = format.format;
    info.imageColorSpace = format.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = chooseTransform(caps);
    info.compositeAlpha = chooseCompositeAlpha(caps);
    info.presentMode = choosePresentMode(vsync_, modes);
    info.clipped = VK_TRUE;
    info.oldSwapchain = swapchain_;
    VkSwapchainKHR created = VK_NULL_HANDLE;
    if (vkCreateSwapchainKHR(device_, &info, nullptr, &created) != VK_SUCCESS) return false;

    destroySwapchain();
    swapchain_ = created;
    swapchainFormat_ = format.format;
    swapchainExtent_ = extent;
    vkGetSwapchainImagesKHR(device_, swapchain_, &count, nullptr);
    swapchainImages_.resize(count);
    vkGetSwapchainImagesKHR(device_, swapchain_, &count, swapchainImages_.data());
    swapchainImages_.resize(count);
    renderFinished_.assign(count, VK_NULL_HANDLE);
    VkSemaphoreCreateInfo semaphoreInfo = vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    for (VkSemaphore& semaphore : renderFinished_) vkCreateSemaphore(device_, &semaphoreInfo, nullptr, &semaphore);
    recreate_ = false;
    return true;
}

void VkRendererImpl::destroySwapchain() {
    if (swapchain_ == VK_NULL_HANDLE) return;
    vkDeviceWaitIdle(device_);
    for (VkSemaphore semaphore : renderFinished_) {
        if (semaphore != VK_NULL_HANDLE) vkDestroySemaphore(device_, semaphore, nullptr);
    }
    renderFinished_.clear();
    swapchainImages_.clear();
    vkDestroySwapchainKHR(device_, swapchain_, nullptr);
    swapchain_ = VK_NULL_HANDLE;
}

bool VkRendererImpl::createRenderTargets(std::int32_t width, std::int32_t height) {
    if (colorTarget_.image != VK_NULL_HANDLE || depthTarget_.image != VK_NULL_HANDLE) vkDeviceWaitIdle(device_);
    destroyImage(colorTarget_);
    destroyImage(depthTarget_);
    destroyImage(msaaColor_);
    targetWidth_ = width;
    targetHeight_ = height;
    presented_ = false;
    const bool made =
        createImage(width, height, 1, kColorFormat,
                    VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, 1,
                    VK_IMAGE_ASPECT_COLOR_BIT, colorTarget_, "colorTarget") &&
        createImage(width, height, 1, kDepthFormat, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, sampleCount_,
                    VK_IMAGE_ASPECT_DEPTH_BIT, depthTarget_, "depthTarget") &&
        (sampleCount_ <= 1 || createImage(width, height, 1, kColorFormat, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                                          sampleCount_, VK_IMAGE_ASPECT_COLOR_BIT, msaaColor_, "msaaColor"));
    if (!made) {
        // Leave no half set behind, and a size no window has, so that the
        // next frame tries again.
        destroyImage(colorTarget_);
        destroyImage(depthTarget_);
        destroyImage(msaaColor_);
        targetWidth_ = 0;
        targetHeight_ = 0;
    }
    return made;
}

void VkRendererImpl::destroyFrameSlot(FrameSlot& slot) {
    for (auto& release : slot.deferred) release();
    slot.deferred.clear();
    for (RingBuffer& ring : slot.ring) destroyBuffer(ring.buffer);
    slot.ring.clear();
    for (VkDescriptorPool pool : slot.descriptorPools) vkDestroyDescriptorPool(device_, pool, nullptr);
    slot.descriptorPools.clear();
    slot.drawSets.clear();
    if (slot.queryPool != VK_NULL_HANDLE) vkDestroyQueryPool(device_, slot.queryPool, nullptr);
    if (slot.imageAvailable != VK_NULL_HANDLE) vkDestroySemaphore(device_, slot.imageAvailable, nullptr);
    if (slot.fence != VK_NULL_HANDLE) vkDestroyFence(device_, slot.fence, nullptr);
    if (slot.commandPool != VK_NULL_HANDLE) vkDestroyCommandPool(device_, slot.commandPool, nullptr);
    slot = FrameSlot{};
}

VkRendererImpl::~VkRendererImpl() {
    if (device_ != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(device_);
        for (FrameSlot& slot : slots_) destroyFrameSlot(slot);
        for (Texture& texture : textures_) {
            if (texture.alive) destroyImage(texture.image);
        }
        textures_.clear();
        freeTextures_.clear();
        for (Mesh& mesh : meshes_) {
            if (!mesh.alive) continue;
            destroyBuffer(mesh.vertexBuffer);
            destroyBuffer(mesh.indexBuffer);
        }
        meshes_.clear();
        freeMeshes_.clear();
        if (colorTarget_.image != VK_NULL_HANDLE || depthTarget_.image != VK_NULL_HANDLE) vkDeviceWaitIdle(device_);
        for (GpuImage* image : {&colorTarget_, &depthTarget_, &msaaColor_, &shadowMap_, &dummyShadow_, &primeColor_,
                                &primeDepth_, &primeShadow_}) {
            destroyImage(*image);
        }
        destroySwapchain();
        for (auto& [key, pipeline] : pipelines_) {
            if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device_, pipeline, nullptr);
        }
        for (auto& [key, sampler] : samplers_) {
            if (sampler != VK_NULL_HANDLE) vkDestroySampler(device_, sampler, nullptr);
        }
        if (shadowSampler_ != VK_NULL_HANDLE) vkDestroySampler(device_, shadowSampler_, nullptr);
        for (VkShaderModule module : modules_) {
            if (module != VK_NULL_HANDLE) vkDestroyShaderModule(device_, module, nullptr);
        }
        if (pipelineCache_ != VK_NULL_HANDLE) vkDestroyPipelineCache(device_, pipelineCache_, nullptr);
        if (pipelineLayout_ != VK_NULL_HANDLE) vkDestroyPipelineLayout(device_, pipelineLayout_, nullptr);
        if (setLayout0_ != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device_, setLayout0_, nullptr);
        if (setLayout1_ != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device_, setLayout1_, nullptr);
        if (uploadFence_ != VK_NULL_HANDLE) vkDestroyFence(device_, uploadFence_, nullptr);
        if (uploadPool_ != VK_NULL_HANDLE) vkDestroyCommandPool(device_, uploadPool_, nullptr);
        allocator_.releaseAll();
        vkDestroyDevice(device_, nullptr);
        if (surface_ != VK_NULL_HANDLE) vkDestroySurfaceKHR(instance_, surface_, nullptr);
        if (messenger_ != VK_NULL_HANDLE) {
            auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
            if (destroy) destroy(instance_, messenger_, nullptr);
        }
        vkDestroyInstance(instance_, nullptr);
    } else {
        if (surface_ != VK_NULL_HANDLE) vkDestroySurfaceKHR(instance_, surface_, nullptr);
        if (messenger_ != VK_NULL_HANDLE) {
            auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
            if (destroy) destroy(instance_, messenger_, nullptr);
        }
        if (instance_ != VK_NULL_HANDLE) vkDestroyInstance(instance_, nullptr);
    }
}

void VkRendererImpl::setObjectName(VkObjectType type, std::uint64_t handle, const char* name) {
    if (!setObjectName_ || !name || !*name || device_ == VK_NULL_HANDLE) return;
    VkDebugUtilsObjectNameInfoEXT info = vkStruct<VkDebugUtilsObjectNameInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT);
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = name;
    setObjectName_(device_, &info);
}

void VkRendererImpl::windowPixels(std::int32_t& width, std::int32_t& height) const {
    int w = 0, h = 0;
    if (!SDL_GetWindowSizeInPixels(window_, &w, &h)) w = h = 0;
    width = w;
    height = h;
}

bool VkRendererImpl::windowHidden() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN) != 0; }

void VkRendererImpl::resize(std::int32_t /*width*/, std::int32_t /*height*/) { recreate_ = true; }

void VkRendererImpl::setVsync(bool on) {
    if (on == vsync_) return;
    vsync_ = on;
    recreate_ = true;
}

void VkRendererImpl::inspect(Inspection& out) const {
    out.sampleCount = sampleCount_;
    out.swapchainImages = static_cast<std::uint32_t>(swapchainImages_.size());
    out.memoryBlocks = allocator_.blockCount();
    out.dedicatedAllocations = allocator_.dedicatedCount();
    out.frameCounter = frameCounter_;
    out.lastPresentCopied = lastPresentCopied_;
    for (std::size_t s = 0; s < kFrameSlots; ++s) {
        out.pendingReleases[s] = static_cast<std::uint32_t>(slots_[s].deferred.size());
        out.ringSizes[s].clear();
        for (const RingBuffer& ring : slots_[s].ring) out.ringSizes[s].push_back(ring.buffer.size);
    }
}

// ---------------------------------------------------------------------------
// Memory, images, buffers, uploads, samplers, textures and meshes

bool VkRendererImpl::createImage(std::int32_t width, std::int32_t height, std::uint32_t mipLevels, VkFormat format,
                                 VkImageUsageFlags usage, std::int32_t samples, VkImageAspectFlags aspect,
                                 GpuImage& out, const char* name) {
    out = GpuImage{};
    VkImageCreateInfo info = vkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1};
    info.mipLevels = mipLevels;
    info.arrayLayers = 1;
    info.samples = static_cast<VkSampleCountFlagBits>(samples);
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkCreateImage(device_, &info, nullptr, &out.image) != VK_SUCCESS) {
        out = GpuImage{};
        return false;
    }
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device_, out.image, &requirements);
    bool ok = allocator_.allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0, false, out.allocation) &&
              vkBindImageMemory(device_, out.image, out.allocation.memory, out.allocation.offset) == VK_SUCCESS;
    if (ok) {
        VkImageViewCreateInfo viewInfo = vkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        viewInfo.image = out.image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = format;
        viewInfo.subresourceRange = {aspect, 0, mipLevels, 0, 1};
        ok = vkCreateImageView(device_, &viewInfo, nullptr, &out.view) == VK_SUCCESS;
        if (!ok) out.view = VK_NULL_HANDLE;
    }
    if (!ok) {
        destroyImage(out);
        return false;
    }
    out.layout = VK_IMAGE_LAYOUT_UNDEFINED;
    setObjectName(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(out.image), name);
    return true;
}

bool VkRendererImpl::createBuffer(std::uint64_t size, VkBufferUsageFlags usage, bool hostVisible, GpuBuffer& out,
                                  VkMemoryPropertyFlags preferred) {
    out = GpuBuffer{};
    VkBufferCreateInfo info = vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = std::max<std::uint64_t>(size, 4);
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device_, &info, nullptr, &out.buffer) != VK_SUCCESS) {
        out = GpuBuffer{};
        return false;
    }
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device_, out.buffer, &requirements);
    const VkMemoryPropertyFlags required =
        hostVisible ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                    : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    const bool ok =
        allocator_.allocate(requirements, required, hostVisible ? preferred : 0, true, out.allocation) &&
        vkBindBufferMemory(device_, out.buffer, out.allocation.memory, out.allocation.offset) == VK_SUCCESS;
    if (!ok) {
        destroyBuffer(out);
        return false;
    }
    out.size = info.size;
    return true;
}

void VkRendererImpl::destroyImage(GpuImage& image) {
    if (image.view != VK_NULL_HANDLE) vkDestroyImageView(device_, image.view, nullptr);
    if (image.image != VK_NULL_HANDLE) vkDestroyImage(device_, image.image, nullptr);
    allocator_.free(image.allocation);
    image = GpuImage{};
}

void VkRendererImpl::destroyBuffer(GpuBuffer& buffer) {
    if (buffer.buffer != VK_NULL_HANDLE) vkDestroyBuffer(device_, buffer.buffer, nullptr);
    allocator_.free(buffer.allocation);
    buffer = GpuBuffer{};
}

void VkRendererImpl::releaseStaging(GpuBuffer& staging, Submit outcome) {
    if (outcome == Submit::Pending) {
        releaseLater(staging);
    } else {
        destroyBuffer(staging);
    }
}

Submit VkRendererImpl::submitOnce(const std::function<void(VkCommandBuffer)>& record) {
    if (deviceLost_) return Submit::Failed;
    VkCommandBufferAllocateInfo allocInfo = vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    allocInfo.commandPool = uploadPool_;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    if (vkAllocateCommandBuffers(device_, &allocInfo, &cmd) != VK_SUCCESS) {
        std::fprintf(stderr, "[vulkan] could not allocate an upload command buffer\n");
        return Submit::Failed;
    }
    VkCommandBufferBeginInfo begin = vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);
    record(cmd);
    vkEndCommandBuffer(cmd);

    VkCommandBufferSubmitInfo cmdInfo = vkStruct<VkCommandBufferSubmitInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO);
    cmdInfo.commandBuffer = cmd;
    VkSubmitInfo2 submit = vkStruct<VkSubmitInfo2>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2);
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &cmdInfo;
    const VkResult submitted = vkQueueSubmit2(graphicsQueue_, 1, &submit, uploadFence_);
    if (submitted != VK_SUCCESS) {
        std::fprintf(stderr, "[vulkan] upload submit failed (%d)\n", static_cast<int>(submitted));
        if (submitted == VK_ERROR_DEVICE_LOST) deviceLost_ = true;
        vkFreeCommandBuffers(device_, uploadPool_, 1, &cmd);
        return Submit::Failed;
    }
    const VkResult waited = vkWaitForFences(device_, 1, &uploadFence_, VK_TRUE, kFenceTimeoutNs);
    if (waited != VK_SUCCESS) {
        // The command buffer may still run: keep it (its pool goes at
        // destruction) and stop using the device.
        std::fprintf(stderr, "[vulkan] upload did not finish (%d); the device is treated as lost\n",
                     static_cast<int>(waited));
        deviceLost_ = true;
        return Submit::Pending;
    }
    vkResetFences(device_, 1, &uploadFence_);
    vkFreeCommandBuffers(device_, uploadPool_, 1, &cmd);
    return Submit::Done;
}

VkSampler VkRendererImpl::getSampler(const SamplerRequest& request) {
    const std::uint32_t key = samplerKey(request);
    if (auto found = samplers_.find(key); found != samplers_.end()) return found->second;
    const VkSamplerCreateInfo info =
        samplerCreateInfo(request, anisotropySupported_ ? maxAnisotropy_ : 0.0f, options_.anisotropy);
    VkSampler sampler = VK_NULL_HANDLE;
    if (vkCreateSampler(device_, &info, nullptr, &sampler) != VK_SUCCESS) sampler = VK_NULL_HANDLE;
    samplers_.emplace(key, sampler);
    return sampler;
}

bool VkRendererImpl::uploadTexture(Texture& texture, std::span<const std::uint8_t> level0, bool build) {
    std::vector<std::vector<std::uint8_t>> chain;
    if (build) chain = buildMipChain(texture.width, texture.height, level0);
    std::uint64_t total = level0.size();
    for (const auto& level : chain) total += level.size();

    GpuBuffer staging;
    if (!createBuffer(total, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true, staging, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) {
        return false;
    }
    std::vector<VkBufferImageCopy> regions;
    std::uint64_t offset = 0;
    std::uint32_t w = texture.width, h = texture.height;
    for (std::uint32_t i = 0; i < texture.mipLevels; ++i) {
        std::span<const std::uint8_t> bytes = level0;
        if (i > 0) {
            if (i - 1 >= chain.size()) break;
            bytes = chain[i - 1];
        }
        std::memcpy(static_cast<std::uint8_t*>(staging.allocation.mapped) + offset, bytes.data(), bytes.size());
        VkBufferImageCopy region{};
        region.bufferOffset = offset;
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, i, 0, 1};
        region.imageExtent = {w, h, 1};
        regions.push_back(region);
        offset += bytes.size();
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    const Submit outcome = submitOnce([&](VkCommandBuffer cmd) {
        transitionImage(cmd, {texture.image.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                              VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_NONE, VK_PIPELINE_STAGE_2_COPY_BIT,
                              VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT, texture.mipLevels});
        vkCmdCopyBufferToImage(cmd, staging.buffer, texture.image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                               static_cast<std::uint32_t>(regions.size()), regions.data());
        transitionImage(cmd, {texture.image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT,
                              VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                              VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT, texture.mipLevels});
    });
    releaseStaging(staging, outcome);
    if (outcome != Submit::Done) return false;
    texture.image.layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    return true;
}

std::uint32_t VkRendererImpl::createTexture(const TextureDesc& desc) {
    const std::uint64_t bytes = std::uint64_t{desc.width} * desc.height * 4;
    if (desc.width == 0 || desc.height == 0 || desc.pixels.size() < bytes ||
        std::max(desc.width, desc.height) > maxTextureSize_) {
        return 0;
    }
    Texture texture;
    texture.width = desc.width;
    texture.height = desc.height;
    texture.mipLevels = mipLevelCount(desc.width, desc.height, desc.mipmaps);
    if (!createImage(static_cast<std::int32_t>(desc.width), static_cast<std::int32_t>(desc.height),
                     texture.mipLevels, kTextureFormat, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, 1,
                     VK_IMAGE_ASPECT_COLOR_BIT, texture.image, desc.name.c_str())) {
        return 0;
    }
    SamplerRequest request{static_cast<std::uint8_t>(desc.filter), static_cast<std::uint8_t>(desc.wrapU),
                           static_cast<std::uint8_t>(desc.wrapV), texture.mipLevels > 1, true};
    texture.anisotropicSampler = getSampler(request);
    request.anisotropic = false;
    texture.plainSampler = getSampler(request);
    texture.serial = ++textureSerial_;
    if (!uploadTexture(texture, desc.pixels.first(bytes), texture.mipLevels > 1)) {
        // A texture that never got its pixels would be sampled in an
        // undefined layout: it is not handed out.
        if (deviceLost_) {
            deferRelease([this, image = texture.image]() mutable { destroyImage(image); });
        } else {
            destroyImage(texture.image);
        }
        return 0;
    }
    texture.alive = true;
    std::uint32_t index = 0;
    if (!freeTextures_.empty()) {
        index = freeTextures_.back();
        freeTextures_.pop_back();
        textures_[index] = std::move(texture);
    } else {
        index = static_cast<std::uint32_t>(textures_.size());
        textures_.push_back(std::move(texture));
    }
    return index + 1;
}

Texture* VkRendererImpl::liveTexture(std::uint32_t handle) {
    if (handle == 0 || handle > textures_.size() || !textures_[handle - 1].alive) return nullptr;
    return &textures_[handle - 1];
}

Mesh* VkRendererImpl::liveMesh(std::uint32_t handle) {
    if (handle == 0 || handle > meshes_.size() || !meshes_[handle - 1].alive) return nullptr;
    return &meshes_[handle - 1];
}

TextureRef VkRendererImpl::textureRef(std::uint32_t handle) {
    const Texture* texture = liveTexture(handle);
    if (!texture) texture = liveTexture(whiteTexture_);
    if (!texture) return {};
    return {texture->serial, texture->image.view, texture->anisotropicSampler, texture->plainSampler};
}

void VkRendererImpl::updateTexture(std::uint32_t handle, std::span<const std::uint8_t> pixels) {
    Texture* texture = liveTexture(handle);
    if (!texture) return;
    const std::uint64_t bytes = std::uint64_t{texture->width} * texture->height * 4;
    if (pixels.size() < bytes) return;
    uploadTexture(*texture, pixels.first(bytes), texture->mipLevels > 1);
}

void VkRendererImpl::deferRelease(std::function<void()> release) {
    slots_[slotIndex_].deferred.push_back(std::move(release));
}

void VkRendererImpl::releaseLater(GpuBuffer& buffer) {
    if (buffer.buffer != VK_NULL_HANDLE || buffer.allocation.memory != VK_NULL_HANDLE) {
        deferRelease([this, held = buffer]() mutable { destroyBuffer(held); });
    }
    buffer = GpuBuffer{};
}

void VkRendererImpl::destroyTexture(std::uint32_t handle) {
    Texture* texture = liveTexture(handle);
    if (!texture || handle == whiteTexture_) return;
    // Queued draws hold the view (TextureRef), so the release waits for the
    // slot to come round again, after the GPU finished this frame.
    deferRelease([this, image = texture->image]() mutable { destroyImage(image); });
    texture->image = GpuImage{};
    texture->alive = false;
    freeTextures_.push_back(handle - 1);
}

bool VkRendererImpl::uploadMeshStatic(Mesh& mesh, std::span<const Vertex> vertices,
                                      std::span<const std::uint32_t> indices) {
    const std::uint64_t vertexBytes = std::uint64_t{mesh.vertexCount} * sizeof(Vertex);
    const std::uint64_t indexBytes = std::uint64_t{mesh.indexCount} * sizeof(std::uint32_t);
    if (!createBuffer(vertexBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, false,
                      mesh.vertexBuffer, 0)) {
        return false;
    }
    if (indexBytes > 0 && !createBuffer(indexBytes, VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                        false, mesh.indexBuffer, 0)) {
        return false;
    }
    GpuBuffer staging;
    if (!createBuffer(vertexBytes + indexBytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true, staging,
                      VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) {
        return false;
    }
    auto* mapped = static_cast<std::uint8_t*>(staging.allocation.mapped);
    std::memcpy(mapped, vertices.data(), vertexBytes);
    if (indexBytes > 0) std::memcpy(mapped + vertexBytes, indices.data(), indexBytes);
    const Submit outcome = submitOnce([&](VkCommandBuffer cmd) {
        const VkBufferCopy vertexCopy{0, 0, vertexBytes};
        vkCmdCopyBuffer(cmd, staging.buffer, mesh.vertexBuffer.buffer, 1, &vertexCopy);
        if (indexBytes > 0) {
            const VkBufferCopy indexCopy{vertexBytes, 0, indexBytes};
            vkCmdCopyBuffer(cmd, staging.buffer, mesh.indexBuffer.buffer, 1, &indexCopy);
        }
        memoryBarrier(cmd, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                      VK_PIPELINE_STAGE_2_VERTEX_INPUT_BIT,
                      VK_ACCESS_2_INDEX_READ_BIT | VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT);
    });
    releaseStaging(staging, outcome);
    return outcome == Submit::Done;
}

std::uint32_t VkRendererImpl::createMesh(const MeshDesc& desc) {
    if (desc.vertices.empty()) return 0;
    Mesh mesh;
    mesh.vertexCount = static_cast<std::uint32_t>(desc.vertices.size());
    mesh.indexCount = static_cast<std::uint32_t>(desc.indices.size());
    mesh.topology = static_cast<std::uint8_t>(desc.topology);
    mesh.dynamic = desc.dynamic;
    if (mesh.dynamic) {
        mesh.vertices.assign(desc.vertices.begin(), desc.vertices.end());
        mesh.indices.assign(desc.indices.begin(), desc.indices.end());
    } else if (!uploadMeshStatic(mesh, desc.vertices, desc.indices)) {
        if (deviceLost_) {
            releaseLater(mesh.vertexBuffer);
            releaseLater(mesh.indexBuffer);
        } else {
            destroyBuffer(mesh.vertexBuffer);
            destroyBuffer(mesh.indexBuffer);
        }
        return 0;
    }
    mesh.alive = true;
    std::uint32_t index = 0;
    if (!freeMeshes_.empty()) {
        index = freeMeshes_.back();
        freeMeshes_.pop_back();
        meshes_[index] = std::move(mesh);
    } else {
        index = static_cast<std::uint32_t>(meshes_.size());
        meshes_.push_back(std::move(mesh));
    }
    return index + 1;
}

void VkRendererImpl::updateMesh(std::uint32_t handle, std::span<const Vertex> vertices,
                                std::span<const std::uint32_t> indices) {
    Mesh* mesh = liveMesh(handle);
    if (!mesh) return;
    // No vertices replace the arrays too: the mesh then draws nothing (an
    // ignored update would keep drawing the old geometry).
    if (vertices.empty()) indices = {};
    mesh->vertexCount = static_cast<std::uint32_t>(vertices.size());
    mesh->indexCount = static_cast<std::uint32_t>(indices.size());
    if (mesh->dynamic) {
        mesh->vertices.assign(vertices.begin(), vertices.end());
        mesh->indices.assign(indices.begin(), indices.end());
        mesh->uploadFrame = ~0ull;
        return;
    }
    releaseLater(mesh->vertexBuffer);
    releaseLater(mesh->indexBuffer);
    if (vertices.empty()) return;
    if (!uploadMeshStatic(*mesh, vertices, indices)) {
        // Drawn as nothing until a later update succeeds.
        releaseLater(mesh->vertexBuffer);
        releaseLater(mesh->indexBuffer);
    }
}

void VkRendererImpl::destroyMesh(std::uint32_t handle) {
    Mesh* mesh = liveMesh(handle);
    if (!mesh) return;
    releaseLater(mesh->vertexBuffer);
    releaseLater(mesh->indexBuffer);
    mesh->alive = false;
    mesh->vertices = {};
    mesh->indices = {};
    freeMeshes_.push_back(handle - 1);
}

// ---------------------------------------------------------------------------
// Frames, pipelines and drawing

RingSpan VkRendererImpl::ringAlloc(std::uint64_t bytes, std::uint64_t alignment) {
    FrameSlot& slot = slots_[slotIndex_];
    const std::uint64_t a = std::max<std::uint64_t>(alignment, 1);
    if (!slot.ring.empty()) {
        RingBuffer& last = slot.ring.back();
        const std::uint64_t start = (last.used + a - 1) / a * a;
        if (start + bytes <= last.buffer.size) {
            last.used = start + bytes;
            return {static_cast<std::uint32_t>(slot.ring.size() - 1), last.buffer.buffer, start,
                    static_cast<std::uint8_t*>(last.buffer.allocation.mapped) + start};
        }
    }
    const std::uint64_t size = ringBufferSize(bytes, slot.ring.empty() ? 0 : slot.ring.back().buffer.size);
    RingBuffer ring;
    if (!createBuffer(size,
                      VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                          VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                      true, ring.buffer, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) {
        // The frame cannot go on without memory for its uniforms and
        // vertices: it draws nothing more, and the device is reported lost
        // so that the application starts a new renderer.
        std::fprintf(stderr, "[vulkan] out of memory for frame ring (%llu bytes)\n",
                     static_cast<unsigned long long>(size));
        deviceLost_ = true;
        return {};
    }
    setObjectName(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(ring.buffer.buffer), "frameRing");
    ring.used = bytes;
    slot.ring.push_back(ring);
    return {static_cast<std::uint32_t>(slot.ring.size() - 1), ring.buffer.buffer, 0, ring.buffer.allocation.mapped};
}

VkDescriptorSet VkRendererImpl::allocDescriptorSet(VkDescriptorSetLayout layout) {
    FrameSlot& slot = slots_[slotIndex_];
    for (;;) {
        if (slot.poolCursor == slot.descriptorPools.size()) {
            const std::array<VkDescriptorPoolSize, 2> sizes{{
                {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1024},
                {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 3072},
            }};
            VkDescriptorPoolCreateInfo info = vkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
            info.maxSets = 1024;
            info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
            info.pPoolSizes = sizes.data();
            VkDescriptorPool pool = VK_NULL_HANDLE;
            if (vkCreateDescriptorPool(device_, &info, nullptr, &pool) != VK_SUCCESS) {
                // The draw that needed the set is skipped.
                std::fprintf(stderr, "[vulkan] vkCreateDescriptorPool failed\n");
                return VK_NULL_HANDLE;
            }
            slot.descriptorPools.push_back(pool);
        }
        VkDescriptorSetAllocateInfo info = vkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
        info.descriptorPool = slot.descriptorPools[slot.poolCursor];
        info.descriptorSetCount = 1;
        info.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        if (vkAllocateDescriptorSets(device_, &info, &set) == VK_SUCCESS) return set;
        ++slot.poolCursor;
    }
}

VkDescriptorSet VkRendererImpl::frameSet(std::uint32_t ringIndex, bool shadowPass) {
    RingBuffer& ring = slots_[slotIndex_].ring[ringIndex];
    VkDescriptorSet& set = shadowPass ? ring.shadowFrameSet : ring.sceneFrameSet;
    if (set != VK_NULL_HANDLE) return set;
    set = allocDescriptorSet(setLayout0_);
    if (set == VK_NULL_HANDLE) return set;
    const VkDescriptorBufferInfo buffer{ring.buffer.buffer, 0, kFrameUboSize};
    const VkDescriptorImageInfo image{shadowSampler_, shadowPass ? dummyShadow_.view : shadowMap_.view,
                                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    std::array<VkWriteDescriptorSet, 2> writes{};
    for (std::uint32_t i = 0; i < writes.size(); ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
    }
    writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    writes[0].pBufferInfo = &buffer;
    writes[1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    writes[1].pImageInfo = &image;
    vkUpdateDescriptorSets(device_, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    return set;
}

VkDescriptorSet VkRendererImpl::drawSet(std::uint32_t ringIndex, const TextureRef& base, const TextureRef& second,
                                        const TextureRef& env, std::uint8_t anisotropic) {
    FrameSlot& slot = slots_[slotIndex_];
    const DrawSetKey key{ringIndex, base.serial, second.serial, env.serial, anisotropic};
    if (auto found = slot.drawSets.find(key); found != slot.drawSets.end()) return found->second;
    const VkDescriptorSet set = allocDescriptorSet(setLayout1_);
    if (set == VK_NULL_HANDLE) return set;
    const VkDescriptorBufferInfo buffer{slot.ring[ringIndex].buffer.buffer, 0, kDrawUboSize};
    std::array<VkDescriptorImageInfo, 3> images{};
    const std::array<const TextureRef*, 3> refs{&base, &second, &env};
    for (std::size_t i = 0; i < refs.size(); ++i) {
        images[i] = {anisotropic != 0 ? refs[i]->anisotropicSampler : refs[i]->plainSampler, refs[i]->view,
                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    }
    std::array<VkWriteDescriptorSet, 4> writes{};
    for (std::uint32_t i = 0; i < writes.size(); ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        if (i > 0) writes[i].pImageInfo = &images[i - 1];
    }
    writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    writes[0].pBufferInfo = &buffer;
    vkUpdateDescriptorSets(device_, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    slot.drawSets.emplace(key, set);
    return set;
}

VkPipeline VkRendererImpl::getPipeline(const PipelineKey& key) {
    const std::uint64_t hash = pipelineKeyHash(key);
    if (auto found = pipelines_.find(hash); found != pipelines_.end()) return found->second;
    PipelineContext context{device_, pipelineCache_, pipelineLayout_, modules_, sampleCount_};
    const VkPipeline pipeline = createGraphicsPipeline(context, key);
    if (pipeline == VK_NULL_HANDLE) {
        std::fprintf(stderr, "[vulkan] pipeline creation failed (key %016llx)\n",
                     static_cast<unsigned long long>(hash));
    }
    pipelines_.emplace(hash, pipeline);
    return pipeline;
}

void VkRendererImpl::makeSpritePipelines() {
    for (std::uint8_t mode = 0; mode <= static_cast<std::uint8_t>(BlendMode::Modulate); ++mode) {
        getPipeline({2, mode, 0, 0, 0, 0, options_.sharpUi ? 1u : 0u});
    }
}

// lavapipe compiles a pipeline's shaders for the states of the textures it
// samples when it first draws with them, which can take seconds on the
// first frame of a scene: so each pipeline the items need is made here and
// drawn once with each item's textures into 1 x 1 targets of the frame's
// formats and sample count, which nothing else reads.
void VkRendererImpl::prepareDraws(const FrameParams& params, std::span<const DrawItem> items) {
    if (deviceLost_ || items.empty()) return;
    const bool shadow = needsShadowPass(params, items);
    const FrameUBO frame = makeFrameUbo(params, shadow);
    std::vector<PrimingDraw> casters, scene;
    for (const DrawItem& item : items) {
        const Mesh* mesh = liveMesh(item.mesh);
        if (!mesh || item.blend > BlendMode::Modulate) continue;
        const PrimingDraw base{{}, {textureRef(item.baseTexture), textureRef(item.secondTexture),
                                    textureRef(item.envTexture)}, item.anisotropic};
        const auto add = [&](std::vector<PrimingDraw>& list, const PipelineKey& key) {
            const std::array<std::uint64_t, 5> id{pipelineKeyHash(key), base.textures[0].serial,
                                                  base.textures[1].serial, base.textures[2].serial, base.anisotropic};
            if (getPipeline(key) == VK_NULL_HANDLE || !primed_.insert(id).second) return;
            list.push_back(base);
            list.back().key = key;
        };
        add(scene, scenePipelineKey(item, mesh->topology, makeDrawUbo(item), frame));
        if (shadow && castsShadow(item)) add(casters, shadowPipelineKey(item, mesh->topology));
    }
    if ((casters.empty() && scene.empty()) || !createPrimingTargets()) return;

    // One triangle over the whole target: identity transforms throughout.
    FrameParams identity = params;
    identity.view = identity.proj = Mat4{};
    FrameUBO frameBlock = makeFrameUbo(identity, shadow);
    frameBlock.lightViewProj = Mat4{};
    const DrawUBO drawBlock = makeDrawUbo(DrawItem{});
    std::array<Vertex, 3> triangle{};
    triangle[0].position = {-1, -1, 0.5f};
    triangle[1].position = {3, -1, 0.5f};
    triangle[2].position = {-1, 3, 0.5f};
    const VkDeviceSize alignment = properties_.limits.minUniformBufferOffsetAlignment;
    const RingSpan frameUbo = ringAlloc(kFrameUboSize, alignment);
    const RingSpan drawUbo = ringAlloc(kDrawUboSize, alignment);
    const RingSpan vertices = ringAlloc(sizeof(triangle), 16);
    if (frameUbo.buffer == VK_NULL_HANDLE || drawUbo.buffer == VK_NULL_HANDLE || vertices.buffer == VK_NULL_HANDLE) {
        return;
    }
    std::memcpy(frameUbo.data, &frameBlock, sizeof(frameBlock));
    std::memcpy(drawUbo.data, &drawBlock, sizeof(drawBlock));
    std::memcpy(vertices.data, triangle.data(), sizeof(triangle));
    submitOnce([&](VkCommandBuffer cmd) {
        recordPriming(cmd, casters, true, frameUbo, drawUbo, vertices);
        recordPriming(cmd, scene, false, frameUbo, drawUbo, vertices);
    });
}

bool VkRendererImpl::createPrimingTargets() {
    if (primeShadow_.image != VK_NULL_HANDLE) return true;
    const VkImageUsageFlags depth = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if (createImage(1, 1, 1, kColorFormat, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, sampleCount_,
                    VK_IMAGE_ASPECT_COLOR_BIT, primeColor_, "primeColor") &&
        createImage(1, 1, 1, kDepthFormat, depth, sampleCount_, VK_IMAGE_ASPECT_DEPTH_BIT, primeDepth_, "primeDepth") &&
        createImage(1, 1, 1, kDepthFormat, depth, 1, VK_IMAGE_ASPECT_DEPTH_BIT, primeShadow_, "primeShadow")) {
        return true;
    }
    for (GpuImage* image : {&primeColor_, &primeDepth_, &primeShadow_}) destroyImage(*image);
    return false;
}

void VkRendererImpl::recordPriming(VkCommandBuffer cmd, std::span<const PrimingDraw> draws, bool shadowPass,
                                   const RingSpan& frameUbo, const RingSpan& drawUbo, const RingSpan& vertices) {
    if (draws.empty()) return;
    VkRenderingAttachmentInfo color = vkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    if (!shadowPass) {
        const VkPipelineStageFlags2 output = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
        transitionImage(cmd, {primeColor_.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                              output, VK_ACCESS_2_NONE, output,
                              VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT});
        color.imageView = primeColor_.view;
        color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        color.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    }
    const VkPipelineStageFlags2 tests =
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
    beginDepthRendering(cmd, {shadowPass ? primeShadow_ : primeDepth_, {1, 1}, VK_ATTACHMENT_STORE_OP_DONT_CARE, tests,
                              shadowPass ? nullptr : &color});
    setViewportScissor(cmd, {0, 0, 1, 1}, 1, 1);
    const VkDeviceSize vertexOffset = vertices.offset;
    vkCmdBindVertexBuffers(cmd, 0, 1, &vertices.buffer, &vertexOffset);
    const std::array<std::uint32_t, 2> offsets{static_cast<std::uint32_t>(frameUbo.offset),
                                               static_cast<std::uint32_t>(drawUbo.offset)};
    for (const PrimingDraw& draw : draws) {
        const std::array<VkDescriptorSet, 2> sets{
            frameSet(frameUbo.ring, shadowPass),
            drawSet(drawUbo.ring, draw.textures[0], draw.textures[1], draw.textures[2], draw.anisotropic)};
        if (sets[0] == VK_NULL_HANDLE || sets[1] == VK_NULL_HANDLE) continue;
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, getPipeline(draw.key));
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout_, 0, 2, sets.data(), 2,
                                offsets.data());
        vkCmdDraw(cmd, 3, 1, 0, 0);
    }
    vkCmdEndRendering(cmd);
}

bool VkRendererImpl::waitForSlot(FrameSlot& slot) {
    if (!slot.fencePending) return true;
    const VkResult result = vkWaitForFences(device_, 1, &slot.fence, VK_TRUE, kFenceTimeoutNs);
    if (result == VK_SUCCESS) {
        slot.fencePending = false;
        return true;
    }
    if (result == VK_TIMEOUT) {
        std::fprintf(stderr, "[vulkan] frame did not finish within %llu s; the device is treated as lost\n",
                     static_cast<unsigned long long>(kFenceTimeoutNs / 1'000'000'000ull));
    } else {
        std::fprintf(stderr, "[vulkan] waiting for a frame failed (%d); the device is treated as lost\n",
                     static_cast<int>(result));
    }
    deviceLost_ = true;
    return false;
}

void VkRendererImpl::readTimestamps(FrameSlot& slot) {
    if (!timestamps_ || !slot.submitted || !slot.timestampsWritten) return;
    std::array<std::uint64_t, 2> values{};
    if (vkGetQueryPoolResults(device_, slot.queryPool, 0, 2, sizeof(values), values.data(), sizeof(std::uint64_t),
                              VK_QUERY_RESULT_64_BIT) == VK_SUCCESS) {
        lastStats_.gpuMs =
            static_cast<double>(values[1] - values[0]) * static_cast<double>(properties_.limits.timestampPeriod) * 1e-6;
    }
    slot.timestampsWritten = false;
}

void VkRendererImpl::resetSlot(FrameSlot& slot) {
    for (auto& release : slot.deferred) release();
    slot.deferred.clear();
    if (slot.ring.size() > 1) {
        for (std::size_t i = 0; i + 1 < slot.ring.size(); ++i) destroyBuffer(slot.ring[i].buffer);
        slot.ring.erase(slot.ring.begin(), slot.ring.end() - 1);
    }
    if (!slot.ring.empty()) {
        slot.ring.back().used = 0;
        slot.ring.back().sceneFrameSet = VK_NULL_HANDLE;
        slot.ring.back().shadowFrameSet = VK_NULL_HANDLE;
    }
    for (VkDescriptorPool pool : slot.descriptorPools) vkResetDescriptorPool(device_, pool, 0);
    slot.poolCursor = 0;
    slot.drawSets.clear();
}

bool VkRendererImpl::acquireImage(FrameSlot& slot) {
    imageAcquired_ = false;
    if (windowHidden()) return true;
    std::int32_t width = 0, height = 0;
    windowPixels(width, height);
    if (recreate_ || swapchain_ == VK_NULL_HANDLE || static_cast<std::uint32_t>(width) != swapchainExtent_.width ||
        static_cast<std::uint32_t>(height) != swapchainExtent_.height) {
        createSwapchain();
    }
    if (swapchain_ == VK_NULL_HANDLE) return true;
    VkResult result =
        vkAcquireNextImageKHR(device_, swapchain_, kAcquireTimeoutNs, slot.imageAvailable, VK_NULL_HANDLE, &imageIndex_);
    if (result == VK_ERROR_OUT_OF_DATE_KHR) {
        createSwapchain();
        if (swapchain_ == VK_NULL_HANDLE) return true;
        result = vkAcquireNextImageKHR(device_, swapchain_, kAcquireTimeoutNs, slot.imageAvailable, VK_NULL_HANDLE,
                                       &imageIndex_);
    }
    switch (result) {
    case VK_SUBOPTIMAL_KHR:
        recreate_ = true;
        imageAcquired_ = true;
        return true;
    case VK_SUCCESS: imageAcquired_ = true; return true;
    case VK_ERROR_DEVICE_LOST:
    case VK_ERROR_SURFACE_LOST_KHR: deviceLost_ = true; return false;
    default: return true;  // rendered, not presented
    }
}

void VkRendererImpl::beginCommands(FrameSlot& slot) {
    vkResetFences(device_, 1, &slot.fence);
    vkResetCommandPool(device_, slot.commandPool, 0);
    VkCommandBufferBeginInfo begin = vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(slot.commandBuffer, &begin);
    if (timestamps_ && frameCounter_ % kTimestampInterval == 0) {
        slot.timestampsWritten = true;
        vkCmdResetQueryPool(slot.commandBuffer, slot.queryPool, 0, 2);
        vkCmdWriteTimestamp2(slot.commandBuffer, VK_PIPELINE_STAGE_2_NONE, slot.queryPool, 0);
    }
    const VkCommandBuffer cmd = slot.commandBuffer;
    transitionImage(cmd, {colorTarget_.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                          VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                          VK_ACCESS_2_NONE, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                          VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT});
    colorTarget_.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    if (msaaColor_.image != VK_NULL_HANDLE) {
        transitionImage(cmd, {msaaColor_.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                              VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_2_NONE,
                              VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                              VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT});
        msaaColor_.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    }
    const VkPipelineStageFlags2 tests =
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
    transitionImage(cmd, {depthTarget_.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
                          tests, VK_ACCESS_2_NONE, tests,
                          VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                          VK_IMAGE_ASPECT_DEPTH_BIT});
    depthTarget_.layout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
}

bool VkRendererImpl::beginFrame(const Color& clear) {
    std::int32_t width = 0, height = 0;
    windowPixels(width, height);
    if (deviceLost_ || width < 1 || height < 1 || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) {
        return false;
    }
    slotIndex_ = static_cast<std::uint32_t>(frameCounter_ % kFrameSlots);
    FrameSlot& slot = slots_[slotIndex_];
    if (!waitForSlot(slot)) return false;
    readTimestamps(slot);
    resetSlot(slot);
    if ((width != targetWidth_ || height != targetHeight_) && !createRenderTargets(width, height)) {
        // No targets to record into: skip this frame; the next one tries again.
        std::fprintf(stderr, "[vulkan] could not re-create the render targets at %dx%d; frame skipped\n", width,
                     height);
        return false;
    }
    if (!acquireImage(slot)) return false;
    beginCommands(slot);

    frameActive_ = true;
    drawCalls_ = 0;
    triangles_ = 0;
    mode_ = Mode::None;
    viewport_ = {0, 0, width, height};
    clear_ = clear;
    queue_.clear();
    spriteVertices_.clear();
    batches_.clear();
    batchTextures_.clear();
    clearPending_ = true;
    depthUntouched_ = true;
    return true;
}

void VkRendererImpl::beginRendering(bool clear) {
    VkRenderingAttachmentInfo color = vkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    if (msaaColor_.image != VK_NULL_HANDLE) {
        color.imageView = msaaColor_.view;
        color.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
        color.resolveImageView = colorTarget_.view;
        color.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    } else {
        color.imageView = colorTarget_.view;
    }
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    color.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    color.clearValue.color = {{clear_.r, clear_.g, clear_.b, clear_.a}};
    VkRenderingAttachmentInfo depth = vkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    depth.imageView = depthTarget_.view;
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    depth.clearValue.depthStencil = {1.0f, 0};
    VkRenderingInfo info = vkStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    info.renderArea = {{0, 0}, {static_cast<std::uint32_t>(targetWidth_), static_cast<std::uint32_t>(targetHeight_)}};
    info.layerCount = 1;
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &color;
    info.pDepthAttachment = &depth;
    vkCmdBeginRendering(slots_[slotIndex_].commandBuffer, &info);
    renderingActive_ = true;
}

void VkRendererImpl::ensureRendering() {
    if (renderingActive_) return;
    beginRendering(clearPending_);
    clearPending_ = false;
}

void VkRendererImpl::endRendering() {
    if (!renderingActive_) return;
    vkCmdEndRendering(slots_[slotIndex_].commandBuffer);
    renderingActive_ = false;
}

namespace {

// The part of the rectangle inside 0..width x 0..height; empty when outside.
VkRect2D clipped(const Rect& rect, std::int32_t width, std::int32_t height) {
    const std::int64_t x0 = std::clamp<std::int64_t>(rect.x, 0, width);
    const std::int64_t y0 = std::clamp<std::int64_t>(rect.y, 0, height);
    const std::int64_t x1 = std::clamp<std::int64_t>(std::int64_t{rect.x} + rect.w, 0, width);
    const std::int64_t y1 = std::clamp<std::int64_t>(std::int64_t{rect.y} + rect.h, 0, height);
    return {{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0)},
            {static_cast<std::uint32_t>(std::max<std::int64_t>(x1 - x0, 0)),
             static_cast<std::uint32_t>(std::max<std::int64_t>(y1 - y0, 0))}};
}

}  // namespace

void VkRendererImpl::setViewportScissor(VkCommandBuffer cmd, const Rect& rect, std::int32_t width,
                                        std::int32_t height) {
    // A viewport must have a positive size; an empty rectangle draws nothing
    // anyway through its empty scissor.
    const VkViewport viewport{static_cast<float>(rect.x), static_cast<float>(rect.y),
                              static_cast<float>(std::max(rect.w, 1)), static_cast<float>(std::max(rect.h, 1)), 0.0f,
                              1.0f};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    const VkRect2D scissor = clipped(rect, width, height);
    vkCmdSetScissor(cmd, 0, 1, &scissor);
}

void VkRendererImpl::setViewport(const Rect& rect) {
    if (!inFrame()) return;
    flush();
    viewport_ = rect;
    const VkRect2D area = clipped(rect, targetWidth_, targetHeight_);
    if (area.extent.width == 0 || area.extent.height == 0 || depthUntouched_) return;
    VkClearAttachment attachment{};
    attachment.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
    attachment.clearValue.depthStencil = {1.0f, 0};
    const VkClearRect clearRect{area, 0, 1};
    ensureRendering();
    vkCmdClearAttachments(slots_[slotIndex_].commandBuffer, 1, &attachment, 1, &clearRect);
}

void VkRendererImpl::setFrameParams(const FrameParams& params) {
    if (!inFrame()) return;
    flush();
    params_ = params;
    mode_ = Mode::Scene;
}

void VkRendererImpl::draw(const DrawItem& item) {
    if (!inFrame() || mode_ != Mode::Scene) return;
    Mesh* mesh = liveMesh(item.mesh);
    if (!mesh) return;
    const std::uint32_t total = mesh->indexCount != 0 ? mesh->indexCount : mesh->vertexCount;
    const auto range = drawRange(total, item.firstIndex, item.indexCount);
    if (!range) return;
    QueuedDraw queued;
    if (mesh->dynamic) {
        if (mesh->uploadFrame != frameCounter_) {
            const std::uint64_t vertexBytes = mesh->vertices.size() * sizeof(Vertex);
            const std::uint64_t indexBytes = mesh->indices.size() * sizeof(std::uint32_t);
            const RingSpan span = ringAlloc(vertexBytes + indexBytes, 16);
            if (span.buffer == VK_NULL_HANDLE) return;
            auto* bytes = static_cast<std::uint8_t*>(span.data);
            std::memcpy(bytes, mesh->vertices.data(), vertexBytes);
            if (indexBytes > 0) std::memcpy(bytes + vertexBytes, mesh->indices.data(), indexBytes);
            mesh->uploadFrame = frameCounter_;
            mesh->ringBuffer = span.buffer;
            mesh->ringVertexOffset = span.offset;
            mesh->ringIndexOffset = span.offset + vertexBytes;
        }
        queued.vertexBuffer = mesh->ringBuffer;
        queued.indexBuffer = mesh->indexCount != 0 ? mesh->ringBuffer : VK_NULL_HANDLE;
        queued.vertexOffset = mesh->ringVertexOffset;
        queued.indexOffset = mesh->ringIndexOffset;
    } else {
        if (mesh->vertexBuffer.buffer == VK_NULL_HANDLE) return;  // its last re-upload failed
        queued.vertexBuffer = mesh->vertexBuffer.buffer;
        queued.indexBuffer = mesh->indexBuffer.buffer;
    }
    queued.indexed = mesh->indexCount != 0 ? 1 : 0;
    queued.first = range->first;
    queued.count = range->count;
    queued.topology = mesh->topology;
    queued.item = item;
    queued.textures = {textureRef(item.baseTexture), textureRef(item.secondTexture), textureRef(item.envTexture)};
    queue_.push_back(queued);
}

void VkRendererImpl::beginCanvas(Vec2 canvas, const Rect& target) {
    if (!inFrame()) return;
    flush();
    canvasSize_ = canvas;
    canvasTarget_ = target;
    mode_ = Mode::Canvas;
}

void VkRendererImpl::drawSprite(const Sprite& sprite) {
    if (!inFrame() || mode_ != Mode::Canvas) return;
    const TextureRef texture = textureRef(sprite.texture);
    const auto first = static_cast<std::uint32_t>(spriteVertices_.size());
    appendSpriteQuad(spriteVertices_, sprite, canvasSize_, canvasTarget_);
    if (!batches_.empty() && batchTextures_.back().serial == texture.serial && batches_.back().mode == sprite.mode) {
        batches_.back().vertexCount += 6;
        return;
    }
    batches_.push_back({first, 6, sprite.texture, sprite.mode});
    batchTextures_.push_back(texture);
}

void VkRendererImpl::flush() {
    if (mode_ == Mode::Scene) {
        flushScene();
    } else if (mode_ == Mode::Canvas && !spriteVertices_.empty()) {
        flushSprites();
    }
    queue_.clear();
    spriteVertices_.clear();
    batches_.clear();
    batchTextures_.clear();
}

void VkRendererImpl::flushSprites() {
    const VkCommandBuffer cmd = slots_[slotIndex_].commandBuffer;
    ensureRendering();
    const std::uint64_t bytes = spriteVertices_.size() * sizeof(SpriteVertex);
    const RingSpan span = ringAlloc(bytes, 16);
    if (span.buffer == VK_NULL_HANDLE) return;
    std::memcpy(span.data, spriteVertices_.data(), bytes);
    const VkViewport viewport{0, 0, static_cast<float>(targetWidth_), static_cast<float>(targetHeight_), 0, 1};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    const VkRect2D scissor = clipped(canvasTarget_, targetWidth_, targetHeight_);
    vkCmdSetScissor(cmd, 0, 1, &scissor);
    VkPipeline last = VK_NULL_HANDLE;
    for (std::size_t b = 0; b < batches_.size(); ++b) {
        const SpriteBatch& batch = batches_[b];
        const auto mode = static_cast<std::uint8_t>(batch.mode);
        const VkPipeline pipeline = getPipeline({2, mode, 0, 0, 0, 0, options_.sharpUi ? 1u : 0u});
        if (pipeline == VK_NULL_HANDLE) continue;
        const VkDescriptorSet set = drawSet(span.ring, batchTextures_[b], textureRef(0), textureRef(0), 0);
        if (set == VK_NULL_HANDLE) continue;
        if (pipeline != last) {
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            last = pipeline;
        }
        const SpritePC pc{{static_cast<float>(targetWidth_), static_cast<float>(targetHeight_),
                           mode == 1 ? 1.0f : 0.0f, options_.sharpUi ? 1.0f : 0.0f}};
        vkCmdPushConstants(cmd, pipelineLayout_, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                           sizeof(pc), &pc);
        const std::uint32_t dynamicOffset = 0;
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout_, 1, 1, &set, 1, &dynamicOffset);
        const VkDeviceSize offset = span.offset;
        vkCmdBindVertexBuffers(cmd, 0, 1, &span.buffer, &offset);
        vkCmdDraw(cmd, batch.vertexCount, 1, batch.firstVertex, 0);
        ++drawCalls_;
        triangles_ += batch.vertexCount / 3;
    }
}

void VkRendererImpl::flushScene() {
    if (queue_.empty()) return;
    depthUntouched_ = false;
    const VkCommandBuffer cmd = slots_[slotIndex_].commandBuffer;
    const RingSpan frameUbo = ringAlloc(kFrameUboSize, properties_.limits.minUniformBufferOffsetAlignment);
    if (frameUbo.buffer == VK_NULL_HANDLE) return;
    scratch_.clear();
    for (const QueuedDraw& queued : queue_) scratch_.push_back(queued.item);
    const bool shadow = needsShadowPass(params_, scratch_);
    flushFrame_ = makeFrameUbo(params_, shadow);
    std::memcpy(frameUbo.data, &flushFrame_, sizeof(flushFrame_));
    if (shadow) shadowPass(cmd, frameUbo);

    ensureRendering();
    setViewportScissor(cmd, viewport_, targetWidth_, targetHeight_);
    VkPipeline last = VK_NULL_HANDLE;
    for (std::uint32_t index : drawOrder(scratch_)) recordDraw(cmd, queue_[index], false, frameUbo, last);
}

void VkRendererImpl::shadowPass(VkCommandBuffer cmd, const RingSpan& frameUbo) {
    endRendering();
    const VkPipelineStageFlags2 tests =
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
    beginDepthRendering(cmd, {shadowMap_, {kShadowMapSize, kShadowMapSize}, VK_ATTACHMENT_STORE_OP_STORE,
                              VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT});
    const auto side = static_cast<std::int32_t>(kShadowMapSize);
    setViewportScissor(cmd, {0, 0, side, side}, side, side);
    VkPipeline last = VK_NULL_HANDLE;
    for (const QueuedDraw& queued : queue_) {
        if (castsShadow(queued.item)) recordDraw(cmd, queued, true, frameUbo, last);
    }
    vkCmdEndRendering(cmd);
    transitionImage(cmd, {shadowMap_.image, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
                          VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                          VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, VK_IMAGE_ASPECT_DEPTH_BIT});
    // What the scene drew before this flush is loaded again by the next
    // rendering: order its stores before those loads.
    memoryBarrier(cmd, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT | tests,
                  VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                  VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT | tests,
                  VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT |
                      VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
}

void VkRendererImpl::recordDraw(VkCommandBuffer cmd, const QueuedDraw& queued, bool shadowPass,
                                const RingSpan& frameUbo, VkPipeline& lastPipeline) {
    const DrawItem& item = queued.item;
    const auto topology = static_cast<std::uint8_t>(queued.topology);
    const DrawUBO ubo = makeDrawUbo(item);
    const PipelineKey key =
        shadowPass ? shadowPipelineKey(item, topology) : scenePipelineKey(item, topology, ubo, flushFrame_);
    const VkPipeline pipeline = getPipeline(key);
    if (pipeline == VK_NULL_HANDLE) return;
    const RingSpan drawUbo = ringAlloc(kDrawUboSize, properties_.limits.minUniformBufferOffsetAlignment);
    if (drawUbo.buffer == VK_NULL_HANDLE) return;
    std::memcpy(drawUbo.data, &ubo, sizeof(ubo));
    const std::array<VkDescriptorSet, 2> sets{
        frameSet(frameUbo.ring, shadowPass),
        drawSet(drawUbo.ring, queued.textures[0], queued.textures[1], queued.textures[2], item.anisotropic)};
    if (sets[0] == VK_NULL_HANDLE || sets[1] == VK_NULL_HANDLE) return;
    if (pipeline != lastPipeline) {
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        lastPipeline = pipeline;
    }
    const std::array<std::uint32_t, 2> offsets{static_cast<std::uint32_t>(frameUbo.offset),
                                               static_cast<std::uint32_t>(drawUbo.offset)};
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout_, 0, 2, sets.data(), 2,
                            offsets.data());
    const VkDeviceSize vertexOffset = queued.vertexOffset;
    vkCmdBindVertexBuffers(cmd, 0, 1, &queued.vertexBuffer, &vertexOffset);
    if (queued.indexed != 0) {
        vkCmdBindIndexBuffer(cmd, queued.indexBuffer, queued.indexOffset, VK_INDEX_TYPE_UINT32);
        vkCmdDrawIndexed(cmd, queued.count, 1, queued.first, 0, 0);
    } else {
        vkCmdDraw(cmd, queued.count, 1, queued.first, 0);
    }
    ++drawCalls_;
    triangles_ += triangleCount(topology, queued.count);
}

void VkRendererImpl::endFrame() {
    if (!inFrame()) return;
    finishFrame();
}

void VkRendererImpl::submitFrame(FrameSlot& slot, bool& submitted) {
    VkCommandBufferSubmitInfo cmdInfo = vkStruct<VkCommandBufferSubmitInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO);
    cmdInfo.commandBuffer = slot.commandBuffer;
    VkSemaphoreSubmitInfo wait = vkStruct<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
    VkSemaphoreSubmitInfo signal = vkStruct<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
    VkSubmitInfo2 submit = vkStruct<VkSubmitInfo2>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2);
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &cmdInfo;
    if (imageAcquired_) {
        wait.semaphore = slot.imageAvailable;
        wait.stageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
        signal.semaphore = renderFinished_[imageIndex_];
        signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        submit.waitSemaphoreInfoCount = 1;
        submit.pWaitSemaphoreInfos = &wait;
        submit.signalSemaphoreInfoCount = 1;
        submit.pSignalSemaphoreInfos = &signal;
    }
    const VkResult result = vkQueueSubmit2(graphicsQueue_, 1, &submit, slot.fence);
    slot.submitted = true;
    submitted = result == VK_SUCCESS;
    slot.fencePending = submitted;
    if (submitted) return;
    std::fprintf(stderr, "[vulkan] frame submit failed (%d)\n", static_cast<int>(result));
    if (result == VK_ERROR_DEVICE_LOST) deviceLost_ = true;
    recoverFromFailedSubmit(slot);
}

void VkRendererImpl::recoverFromFailedSubmit(FrameSlot& slot) {
    // Nothing of this frame runs: its fence will not be signalled (the next
    // use of the slot does not wait for it), its timestamps are never
    // written, and an acquired image is neither drawn nor presented. The
    // acquire's semaphore stays signalled with nobody to wait for it, so it
    // is replaced, and the swapchain is made again to get the image back.
    slot.timestampsWritten = false;
    if (!imageAcquired_) return;
    vkDeviceWaitIdle(device_);
    vkDestroySemaphore(device_, slot.imageAvailable, nullptr);
    slot.imageAvailable = VK_NULL_HANDLE;
    VkSemaphoreCreateInfo info = vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    if (vkCreateSemaphore(device_, &info, nullptr, &slot.imageAvailable) != VK_SUCCESS) {
        slot.imageAvailable = VK_NULL_HANDLE;
        deviceLost_ = true;
    }
    recreate_ = true;
    imageAcquired_ = false;
}

void VkRendererImpl::present() {
    VkPresentInfoKHR info = vkStruct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &renderFinished_[imageIndex_];
    info.swapchainCount = 1;
    info.pSwapchains = &swapchain_;
    info.pImageIndices = &imageIndex_;
    const VkResult result = vkQueuePresentKHR(graphicsQueue_, &info);
    if (result == VK_SUBOPTIMAL_KHR || result == VK_ERROR_OUT_OF_DATE_KHR) recreate_ = true;
    if (result == VK_ERROR_SURFACE_LOST_KHR || result == VK_ERROR_DEVICE_LOST) deviceLost_ = true;
}

void VkRendererImpl::copyToSwapchain(VkCommandBuffer cmd) {
    const VkImage image = swapchainImages_[imageIndex_];
    const VkPipelineStageFlags2 transfer = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
    transitionImage(cmd, {image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, transfer,
                          VK_ACCESS_2_NONE, transfer, VK_ACCESS_2_TRANSFER_WRITE_BIT});
    const VkImageSubresourceLayers layers{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    lastPresentCopied_ =
        copiesToSwapchain(kColorFormat, targetWidth_, targetHeight_, swapchainFormat_, swapchainExtent_);
    if (lastPresentCopied_) {
        VkImageCopy copy{};
        copy.srcSubresource = layers;
        copy.dstSubresource = layers;
        copy.extent = {swapchainExtent_.width, swapchainExtent_.height, 1};
        vkCmdCopyImage(cmd, colorTarget_.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    } else {
        VkImageBlit blit{};
        blit.srcSubresource = layers;
        blit.srcOffsets[1] = {targetWidth_, targetHeight_, 1};
        blit.dstSubresource = layers;
        blit.dstOffsets[1] = {static_cast<std::int32_t>(swapchainExtent_.width),
                              static_cast<std::int32_t>(swapchainExtent_.height), 1};
        vkCmdBlitImage(cmd, colorTarget_.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);
    }
    transitionImage(cmd, {image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, transfer,
                          VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE});
}

void VkRendererImpl::finishFrame() {
    FrameSlot& slot = slots_[slotIndex_];
    const VkCommandBuffer cmd = slot.commandBuffer;
    flush();
    mode_ = Mode::None;
    ensureRendering();  // a frame without draws is still cleared
    endRendering();
    transitionImage(cmd, {colorTarget_.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                          VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                          VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                          VK_ACCESS_2_TRANSFER_READ_BIT});
    if (imageAcquired_) copyToSwapchain(cmd);
    if (slot.timestampsWritten) {
        vkCmdWriteTimestamp2(cmd, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, slot.queryPool, 1);
    }
    vkEndCommandBuffer(cmd);
    bool submitted = false;
    submitFrame(slot, submitted);
    if (submitted && imageAcquired_) present();

    // A frame whose submit failed never ran: readback keeps the last one that did.
    if (submitted) {
        presented_ = true;
        colorTarget_.layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    }
    frameActive_ = false;
    lastStats_.drawCalls = drawCalls_;
    lastStats_.triangles = triangles_;
    if (!timestamps_) lastStats_.gpuMs = -1;
    ++frameCounter_;
}

bool VkRendererImpl::readback(std::vector<std::uint8_t>& pixels, std::int32_t& width, std::int32_t& height) {
    if (!presented_ || frameActive_) return false;
    const std::uint64_t bytes = std::uint64_t(targetWidth_) * std::uint64_t(targetHeight_) * 4;
    GpuBuffer staging;
    if (!createBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true, staging, VK_MEMORY_PROPERTY_HOST_CACHED_BIT)) {
        return false;
    }
    vkQueueWaitIdle(graphicsQueue_);
    if (frameCounter_ > 0) {
        FrameSlot& last = slots_[(frameCounter_ - 1) % kFrameSlots];
        if (last.fencePending && vkGetFenceStatus(device_, last.fence) == VK_SUCCESS) last.fencePending = false;
        readTimestamps(last);
    }
    const Submit outcome = submitOnce([&](VkCommandBuffer cmd) {
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {static_cast<std::uint32_t>(targetWidth_), static_cast<std::uint32_t>(targetHeight_), 1};
        vkCmdCopyImageToBuffer(cmd, colorTarget_.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.buffer, 1,
                               &region);
        memoryBarrier(cmd, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_HOST_BIT,
                      VK_ACCESS_2_HOST_READ_BIT);
    });
    if (outcome != Submit::Done) {
        releaseStaging(staging, outcome);
        return false;
    }
    pixels.resize(bytes);
    std::memcpy(pixels.data(), staging.allocation.mapped, bytes);
    // The target holds blue, green, red, alpha.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        std::swap(pixels[i], pixels[i + 2]);
        pixels[i + 3] = 255;
    }
    width = targetWidth_;
    height = targetHeight_;
    destroyBuffer(staging);
    return true;
}

}  // namespace

std::uint32_t validationMessageCount() { return gValidationMessages.load(std::memory_order_relaxed); }

bool inspect(const IRenderer& renderer, Inspection& out) {
    const auto* impl = dynamic_cast<const VkRendererImpl*>(&renderer);
    if (!impl) return false;
    impl->inspect(out);
    return true;
}

}  // namespace tvx::render::vk

namespace tvx::render {

std::unique_ptr<IRenderer> createVkRenderer(SDL_Window* window, const InitOptions& options, std::string& error) {
    auto renderer = std::make_unique<vk::VkRendererImpl>();
    if (!renderer->init(window, options, error)) return nullptr;
    return renderer;
}

}  // namespace tvx::render
