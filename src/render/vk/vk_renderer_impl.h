#pragma once
// The Vulkan back end's class and the constants its sources share. Its
// members are defined in three sources: vk_renderer.cpp (instance, device
// and swapchain), vk_resources.cpp (memory, images, buffers, uploads,
// samplers, textures and meshes) and vk_frame.cpp (frames, pipelines and
// drawing). Private to the back end: nothing outside this folder includes it.

// volk first: it decides how the Vulkan headers are seen, SDL's included.
#include <volk.h>

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/frame_building.h"
#include "render/handle_table.h"
#include "render/uniforms.h"
#include "render/vk/vk_choices.h"
#include "render/vk/vk_memory.h"
#include "render/vk/vk_pipeline_cache.h"
#include "render/vk/vk_renderer.h"
#include "render/vk/vk_types.h"

namespace tvx::render::vk {

inline constexpr std::uint32_t kFrameSlots = 2;
// One frame in this many writes the two timestamps that give FrameStats its
// GPU time. On a software device the pair costs an empty 800x600 frame over
// a quarter of its processor time (the rasteriser's threads run once more);
// sampled, the statistic is still the time of a recent frame, at most this
// many frames old, at a sixteenth of the cost.
inline constexpr std::uint64_t kTimestampInterval = 16;
inline constexpr std::uint64_t kFrameUboSize = sizeof(FrameUBO);
inline constexpr std::uint64_t kDrawUboSize = sizeof(DrawUBO);
// No frame or upload of ours takes this long; a fence that stays unsignalled
// this long means the GPU is gone, and the device is treated as lost.
inline constexpr std::uint64_t kFenceTimeoutNs = 10'000'000'000ull;
inline constexpr std::uint64_t kAcquireTimeoutNs = 1'000'000'000ull;
// Textures keep the byte order they are given in.
inline constexpr VkFormat kTextureFormat = VK_FORMAT_R8G8B8A8_UNORM;

enum class Mode : std::uint8_t { None = 0, Scene = 1, Canvas = 2 };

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
    void finishPreparation() override;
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
    InitOptions options_{true, false, 1, 1.0f, false, {}};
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
    PipelineCacheFile pipelineCacheFile_;  // where pipelineCache_ is kept between runs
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
    HandleTable<Texture> textures_;
    std::uint64_t textureSerial_ = 0;
    std::uint32_t whiteTexture_ = 0;
    HandleTable<Mesh> meshes_;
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

}  // namespace tvx::render::vk
