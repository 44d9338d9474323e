// The Vulkan back end's start and end: the instance and its validation
// messages, the device, the frame slots, the pipeline layout and shader
// modules, the shadow map, the swapchain and the render targets, their
// destruction, and the factory.

// volk first: it decides how the Vulkan headers are seen, SDL's included.
#include <volk.h>

#include "render/vk/vk_renderer.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_vulkan.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "render/frame_building.h"
#include "render/shaders.h"
#include "render/uniforms.h"
#include "render/vk/vk_barriers.h"
#include "render/vk/vk_choices.h"
#include "render/vk/vk_pipeline.h"
#include "render/vk/vk_renderer_impl.h"
#include "render/vk/vk_struct.h"

namespace tvx::render::vk {
namespace {

// One count for the whole process, shared by all renderers, since the callback gets no user
// pointer. It is atomic because Vulkan may call back from whichever thread made the call that is
// being reported.
std::atomic<std::uint32_t> gValidationMessages{0};

}  // namespace

// ---------------------------------------------------------------------------
// Instance, device and swapchain

VKAPI_ATTR VkBool32 VKAPI_CALL VkRendererImpl::debugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                             VkDebugUtilsMessageTypeFlagsEXT /*types*/,
                                                             const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                             void* /*user*/) {
    // The severity bits rise with importance, so a plain comparison drops verbose and info
    // messages; warnings and errors are counted and printed.
    if (severity < VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) return VK_FALSE;
    gValidationMessages.fetch_add(1, std::memory_order_relaxed);
    const char* message = data && data->pMessage ? data->pMessage : "(null)";
    std::fprintf(stderr, "[vulkan-validation] %s\n", message);
    // VK_FALSE lets the Vulkan call that raised the message go on; VK_TRUE would ask the layer to
    // abort it.
    return VK_FALSE;
}

// Each step builds on the ones before it: the instance step also makes the surface that device
// choice tests against, the device is needed by everything after it, and the shadow images are
// cleared by a submission to its queue. On failure it returns at once with a text in error and
// frees nothing; the destructor releases what was made so far.
bool VkRendererImpl::init(SDL_Window* window, const InitOptions& options, std::string& error) {
    window_ = window;
    options_ = options;
    vsync_ = options.vsync;
    if (!createInstance(error)) return false;
    if (!choosePhysicalDevice()) {
        error = "no Vulkan 1.3 device with dynamicRendering+synchronization2 and presentation support";
        return false;
    }
    // Read before createDevice, which takes names and limits from properties_, and before
    // createPipelineObjects, which compares the cache file with them.
    vkGetPhysicalDeviceProperties(physicalDevice_, &properties_);
    if (!createDevice(error)) return false;
    if (!createFrameSlots()) {
        error = "failed to create frame slots";
        return false;
    }
    if (!createPipelineObjects(error)) return false;
    if (!createShadowImages(error)) return false;

    // One opaque RGBA texel, passed by pointer from this stack array. A handle of 0 from
    // createTexture means failure.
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
    // A minimised window also counts as success here, in which case swapchain_ stays null and init
    // carries on.
    if (!createSwapchain()) {
        error = "failed to create swapchain";
        return false;
    }
    std::int32_t width = 0, height = 0;
    windowPixels(width, height);
    // windowPixels gives 0 by 0 when SDL cannot tell the size, and an image must be at least 1 by
    // 1. A window of 0 by 720 gets targets of 1 by 720.
    if (!createRenderTargets(std::max(width, 1), std::max(height, 1))) {
        error = "failed to create render targets";
        return false;
    }
    makeSpritePipelines();
    return true;
}

// Order matters here: no Vulkan function can be called before volk has the loader's entry point,
// and those that need an instance have to wait for volkLoadInstance. The surface comes last
// because it needs the finished instance.
bool VkRendererImpl::createInstance(std::string& error) {
    // The entry point comes from SDL, so that volk and SDL use the same Vulkan loader.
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
    // Copied into a vector because the array belongs to SDL and another name may be appended.
    // These are the extensions that SDL needs to make a surface for this platform's windows.
    std::vector<const char*> extensions(sdlExtensions, sdlExtensions + sdlCount);

    std::vector<const char*> layers;
    if (options_.validation) {
        std::uint32_t count = 0;
        vkEnumerateInstanceLayerProperties(&count, nullptr);
        std::vector<VkLayerProperties> available(count);
        vkEnumerateInstanceLayerProperties(&count, available.data());
        // The search stops at count rather than at the vector's end, as the second enumeration may
        // report fewer layers than the first.
        const bool found = std::any_of(available.begin(), available.begin() + count, [](const VkLayerProperties& p) {
            return std::strcmp(p.layerName, "VK_LAYER_KHRONOS_validation") == 0;
        });
        if (found) {
            layers.push_back("VK_LAYER_KHRONOS_validation");
        } else {
            // A missing layer is no error: the renderer starts without validation, and the
            // variable validation below becomes false.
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
    // Asked for whenever it is offered, with or without the validation layer, because object names
    // use it too.
    if (debugUtils) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    const bool validation = !layers.empty();

    VkApplicationInfo app = vkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "Torvex: Velmorine";
    app.applicationVersion = 0;
    app.pEngineName = "torvex_native";
    app.engineVersion = 0;
    // Names the highest version the program uses; choosePhysicalDevice still has to check the
    // version of each device.
    app.apiVersion = VK_API_VERSION_1_3;

    VkDebugUtilsMessengerCreateInfoEXT messengerInfo = vkStruct<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
    messengerInfo.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messengerInfo.pfnUserCallback = &VkRendererImpl::debugCallback;

    VkInstanceCreateInfo info = vkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    // Chained here, the messenger settings also cover messages raised while the instance itself is
    // created or destroyed, when messenger_ does not exist.
    if (validation && debugUtils) info.pNext = &messengerInfo;
    info.pApplicationInfo = &app;
    info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    const VkResult result = vkCreateInstance(&info, nullptr, &instance_);
    if (result != VK_SUCCESS) {
        // The destructor tests this handle, so it must be null after a failed creation.
        instance_ = VK_NULL_HANDLE;
        error = "vkCreateInstance failed (" + std::to_string(static_cast<std::int32_t>(result)) + ")";
        return false;
    }
    volkLoadInstance(instance_);
    if (debugUtils) {
        // Fetched without regard to validation, so names also reach other tools that read them.
        // Without the extension the pointer stays null and setObjectName does nothing.
        setObjectName_ = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
            vkGetInstanceProcAddr(instance_, "vkSetDebugUtilsObjectNameEXT"));
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance_, "vkCreateDebugUtilsMessengerEXT"));
        // The messenger is made only with the layer active. Its failure is tolerated and costs
        // just the messages, but the handle must be null for the destructor.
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

// Describes every device as a DeviceCandidate and leaves the decision to chooseDevice. Unsuitable
// devices are listed as well, since the returned index is used on devices and both lists must stay
// in step.
bool VkRendererImpl::choosePhysicalDevice() {
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance_, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance_, &count, devices.data());
    // The second call may return fewer devices than the first announced; the resize removes the
    // null handles left at the end.
    devices.resize(count);

    std::vector<DeviceCandidate> candidates;
    for (VkPhysicalDevice device : devices) {
        DeviceCandidate candidate;
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(device, &properties);
        candidate.apiVersion = properties.apiVersion;
        candidate.type = properties.deviceType;
        candidate.timestampComputeAndGraphics = properties.limits.timestampComputeAndGraphics == VK_TRUE;
        // The Vulkan 1.3 feature structure may only be chained for a device of that version. For
        // an older one the two feature flags keep their initial values.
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
            // Presentation is queried for graphics families alone, as a single family does both
            // the drawing and the presenting.
            if (family.graphics &&
                vkGetPhysicalDeviceSurfaceSupportKHR(device, f, surface_, &present) == VK_SUCCESS) {
                family.present = present == VK_TRUE;
            }
            // Pushed for every family, so that a position in this list equals the Vulkan family
            // index that ends up in queueFamily_.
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

// Creates the device with one queue, then derives from properties_ what later steps use: the
// texture and anisotropy limits and the sample count. Needs the results of choosePhysicalDevice
// and a filled properties_.
bool VkRendererImpl::createDevice(std::string& error) {
    VkPhysicalDeviceFeatures core{};
    vkGetPhysicalDeviceFeatures(physicalDevice_, &core);
    // Anisotropic filtering is optional: it is enabled below only if the device has it, and
    // otherwise maxAnisotropy_ is 1, which means none.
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
    // The chain runs from features to features12 to features13, and device creation takes it
    // through pNext. pEnabledFeatures has to stay null then, since Vulkan forbids giving the core
    // features both ways.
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
        // A null device sends the destructor down its short branch, which frees only the surface,
        // the messenger and the instance.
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

    // Colour and depth are drawn together with the same number of samples, so only counts that
    // both support qualify. If colour offers 1, 2, 4 and 8 and depth offers 1 and 4, the mask
    // holds 1 and 4.
    const VkSampleCountFlags mask =
        properties_.limits.framebufferColorSampleCounts & properties_.limits.framebufferDepthSampleCounts;
    sampleCount_ = chooseSampleCount(options_.msaa, mask);
    return true;
}

// Gives every slot its own command pool, command buffer, fence and semaphore, then makes the pool
// and fence for uploads. A failure returns at once; what exists already stays in its members for
// the destructor.
bool VkRendererImpl::createFrameSlots() {
    for (FrameSlot& slot : slots_) {
        VkCommandPoolCreateInfo poolInfo = vkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        // Without the RESET_COMMAND_BUFFER flag a buffer cannot be reset singly; it is recorded
        // anew after its whole pool is reset. The upload pool below does carry that flag.
        poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        poolInfo.queueFamilyIndex = queueFamily_;
        if (vkCreateCommandPool(device_, &poolInfo, nullptr, &slot.commandPool) != VK_SUCCESS) return false;
        VkCommandBufferAllocateInfo allocInfo = vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        allocInfo.commandPool = slot.commandPool;
        allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocInfo.commandBufferCount = 1;
        if (vkAllocateCommandBuffers(device_, &allocInfo, &slot.commandBuffer) != VK_SUCCESS) return false;
        VkFenceCreateInfo fenceInfo = vkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        // Created signalled, so that a first wait on a slot that has never been submitted returns
        // at once instead of hanging.
        fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        if (vkCreateFence(device_, &fenceInfo, nullptr, &slot.fence) != VK_SUCCESS) return false;
        VkSemaphoreCreateInfo semaphoreInfo = vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
        if (vkCreateSemaphore(device_, &semaphoreInfo, nullptr, &slot.imageAvailable) != VK_SUCCESS) return false;
        if (timestamps_) {
            VkQueryPoolCreateInfo queryInfo = vkStruct<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
            queryInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
            // Two timestamps per slot, enough for the start and end of one span. The pool is
            // missing when the chosen queue has no timestamps, so its handle must be tested before
            // use.
            queryInfo.queryCount = 2;
            if (vkCreateQueryPool(device_, &queryInfo, nullptr, &slot.queryPool) != VK_SUCCESS) return false;
        }
    }
    VkCommandPoolCreateInfo uploadInfo = vkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    uploadInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    uploadInfo.queueFamilyIndex = queueFamily_;
    if (vkCreateCommandPool(device_, &uploadInfo, nullptr, &uploadPool_) != VK_SUCCESS) return false;
    // No signalled flag here, unlike the slots' fences: this one starts unsignalled, ready to be
    // handed to a submission.
    VkFenceCreateInfo fenceInfo = vkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    return vkCreateFence(device_, &fenceInfo, nullptr, &uploadFence_) == VK_SUCCESS;
}

// Makes what all pipelines share: the two descriptor set layouts, the pipeline layout, the
// pipeline cache, the shader modules and the shadow sampler. Bindings and push constants must
// match what the shaders declare.
bool VkRendererImpl::createPipelineObjects(std::string& error) {
    const VkShaderStageFlags both = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    // Set 0 has one uniform buffer and one texture. The buffer is dynamic, so its offset is given
    // when the set is bound and one set can serve many places in the same buffer.
    const std::array<VkDescriptorSetLayoutBinding, 2> bindings0{{
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, both, nullptr},
        {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
    }};
    // Set 1 has a dynamic uniform buffer as well, and three textures. Binding both sets therefore
    // takes two dynamic offsets, set 0's first.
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
    // The range names both stages, so vkCmdPushConstants must name both too when it writes here.
    const VkPushConstantRange pushRange{both, 0, sizeof(SpritePC)};
    VkPipelineLayoutCreateInfo pipelineLayoutInfo = vkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    pipelineLayoutInfo.setLayoutCount = static_cast<std::uint32_t>(setLayouts.size());
    pipelineLayoutInfo.pSetLayouts = setLayouts.data();
    pipelineLayoutInfo.pushConstantRangeCount = 1;
    pipelineLayoutInfo.pPushConstantRanges = &pushRange;
    // The order of the tests matters: a null set layout ends the condition before
    // vkCreatePipelineLayout could be called with it.
    if (setLayout0_ == VK_NULL_HANDLE || setLayout1_ == VK_NULL_HANDLE ||
        vkCreatePipelineLayout(device_, &pipelineLayoutInfo, nullptr, &pipelineLayout_) != VK_SUCCESS) {
        pipelineLayout_ = VK_NULL_HANDLE;
        error = "vkCreatePipelineLayout failed";
        return false;
    }

    // The pipelines of an earlier run, when its file is this device's.
    pipelineCacheFile_ = PipelineCacheFile(options_.pipelineCache);
    // Empty on a first run or when the file was refused; the size is then 0 and the driver starts
    // with an empty cache.
    const std::vector<std::uint8_t> cached = pipelineCacheFile_.load(properties_);
    VkPipelineCacheCreateInfo cacheInfo = vkStruct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
    cacheInfo.initialDataSize = cached.size();
    cacheInfo.pInitialData = cached.data();
    // A driver may still reject data whose header looked right. The second attempt starts empty,
    // so that a bad file costs compile time and not the start of the program.
    if (vkCreatePipelineCache(device_, &cacheInfo, nullptr, &pipelineCache_) != VK_SUCCESS && !cached.empty()) {
        cacheInfo.initialDataSize = 0;
        cacheInfo.pInitialData = nullptr;
        vkCreatePipelineCache(device_, &cacheInfo, nullptr, &pipelineCache_);
    }

    // The order is fixed by createGraphicsPipeline, which takes modules 2n and 2n + 1 for pass n:
    // the sprite shaders of pass 2 have to be at 4 and 5.
    const std::array<std::span<const std::uint32_t>, 6> words{sceneVertexSpirv,  sceneFragmentSpirv,
                                                               shadowVertexSpirv, shadowFragmentSpirv,
                                                               spriteVertexSpirv, spriteFragmentSpirv};
    for (std::size_t i = 0; i < words.size(); ++i) {
        VkShaderModuleCreateInfo moduleInfo = vkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        // Vulkan wants the size in bytes although the code is an array of 32-bit words: 300 words
        // give 1200.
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
    // A lookup compares instead of returning depth: it yields 1 where the reference is less than
    // or equal to the stored value and 0 where it is greater. Linear filtering, where the device
    // supports it for this format, blends such results.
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
    // TRANSFER_DST is there for the clear below, which is a transfer command and not part of a
    // rendering pass.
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
            // Starting from UNDEFINED discards the old contents, which is fine for a new image,
            // and there is no earlier access to wait for.
            transitionImage(cmd, {image->image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                  VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE, VK_PIPELINE_STAGE_2_CLEAR_BIT,
                                  VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_DEPTH_BIT});
            const VkClearDepthStencilValue value{1.0f, 0};
            const VkImageSubresourceRange range{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
            vkCmdClearDepthStencilImage(cmd, image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
            // Makes the clear visible to fragment shaders and puts the image in the layout in
            // which it is sampled.
            transitionImage(cmd, {image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_2_CLEAR_BIT,
                                  VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                  VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, VK_IMAGE_ASPECT_DEPTH_BIT});
            // Set while recording, so the field is ahead of the GPU until the submission
            // completes. If that fails, init fails with it and the value is not used for drawing.
            image->layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        }
    });
    if (outcome != Submit::Done) {
        error = "failed to clear shadow map";
        return false;
    }
    return true;
}

// Serves for the first swapchain and for every replacement. The old one is handed over through
// oldSwapchain and destroyed only once the new one exists. The surface is queried anew each time,
// as its size, formats and modes can change with the window.
bool VkRendererImpl::createSwapchain() {
    VkSurfaceCapabilitiesKHR caps{};
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice_, surface_, &caps) != VK_SUCCESS) return false;
    std::int32_t width = 0, height = 0;
    windowPixels(width, height);
    const VkExtent2D extent = chooseExtent(caps, width, height);
    // recreate_ is left untouched on this path, so a pending request survives until the window has
    // an area again.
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
    // TRANSFER_DST lets a finished frame be copied into the image; COLOR_ATTACHMENT lets it be
    // drawn into.
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = chooseTransform(caps);
    info.compositeAlpha = chooseCompositeAlpha(caps);
    info.presentMode = choosePresentMode(vsync_, modes);
    info.clipped = VK_TRUE;
    // Null the first time. Otherwise the driver may reuse resources of the old swapchain, which is
    // retired by this call and can give out no more images.
    info.oldSwapchain = swapchain_;
    VkSwapchainKHR created = VK_NULL_HANDLE;
    if (vkCreateSwapchainKHR(device_, &info, nullptr, &created) != VK_SUCCESS) return false;

    // Must come before the members are overwritten, because destroySwapchain works on swapchain_
    // and renderFinished_ as they stand. It also clears the image list.
    destroySwapchain();
    swapchain_ = created;
    swapchainFormat_ = format.format;
    swapchainExtent_ = extent;
    vkGetSwapchainImagesKHR(device_, swapchain_, &count, nullptr);
    swapchainImages_.resize(count);
    vkGetSwapchainImagesKHR(device_, swapchain_, &count, swapchainImages_.data());
    swapchainImages_.resize(count);
    // One semaphore for each image, not for each frame slot: presentation may still be waiting on
    // it until that image is acquired again. With 3 images there are 3, whatever the number of
    // slots.
    renderFinished_.assign(count, VK_NULL_HANDLE);
    VkSemaphoreCreateInfo semaphoreInfo = vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    for (VkSemaphore& semaphore : renderFinished_) vkCreateSemaphore(device_, &semaphoreInfo, nullptr, &semaphore);
    // Cleared only here, after success; a failed attempt leaves the request standing.
    recreate_ = false;
    return true;
}

// Does nothing without a swapchain, so it can be called on any path. The images belong to the
// swapchain and are only forgotten here, not destroyed one by one.
void VkRendererImpl::destroySwapchain() {
    if (swapchain_ == VK_NULL_HANDLE) return;
    // Neither the semaphores nor the swapchain may be destroyed while submitted work uses them.
    vkDeviceWaitIdle(device_);
    for (VkSemaphore semaphore : renderFinished_) {
        if (semaphore != VK_NULL_HANDLE) vkDestroySemaphore(device_, semaphore, nullptr);
    }
    renderFinished_.clear();
    swapchainImages_.clear();
    vkDestroySwapchainKHR(device_, swapchain_, nullptr);
    swapchain_ = VK_NULL_HANDLE;
}

// Replaces the window-sized targets. The old ones go first, so both sets never take up memory
// together, but a failure leaves none at all.
bool VkRendererImpl::createRenderTargets(std::int32_t width, std::int32_t height) {
    // Frames still running may draw into or copy from the old images.
    if (colorTarget_.image != VK_NULL_HANDLE || depthTarget_.image != VK_NULL_HANDLE) vkDeviceWaitIdle(device_);
    destroyImage(colorTarget_);
    destroyImage(depthTarget_);
    destroyImage(msaaColor_);
    targetWidth_ = width;
    targetHeight_ = height;
    presented_ = false;
    // The chain stops at the first failure. The colour target has one sample and can be copied
    // from; depth uses sampleCount_, and the multisampled colour image exists only above one
    // sample. At 4 samples that makes three images, at 1 sample two.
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

// The GPU must be done with the slot, which the destructor ensures by waiting for the device.
// Every handle is tested or kept in a list, so a slot that createFrameSlots left half made can be
// passed too.
void VkRendererImpl::destroyFrameSlot(FrameSlot& slot) {
    // The postponed releases run first, while the device and the allocator they may need still
    // exist.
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
    // Destroying the pool also frees the slot's command buffer, so that has no call of its own.
    if (slot.commandPool != VK_NULL_HANDLE) vkDestroyCommandPool(device_, slot.commandPool, nullptr);
    // Back to a fresh slot, so no stale handle remains and a second call finds nothing to free.
    slot = FrameSlot{};
}

// Also cleans up after an init that failed midway, hence the null tests. Children go before their
// parents: images and buffers before their memory, everything made from the device before the
// device, and the instance last.
VkRendererImpl::~VkRendererImpl() {
    if (device_ != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(device_);
        // The cache must be saved while both it and the device are alive; by now it can hold the
        // pipelines built during this run.
        pipelineCacheFile_.save(device_, pipelineCache_);
        for (FrameSlot& slot : slots_) destroyFrameSlot(slot);
        textures_.forEach([this](std::uint32_t, Texture& texture) { destroyImage(texture.image); });
        textures_.clear();
        meshes_.forEach([this](std::uint32_t, Mesh& mesh) {
            destroyBuffer(mesh.vertexBuffer);
            destroyBuffer(mesh.indexBuffer);
        });
        meshes_.clear();
        if (colorTarget_.image != VK_NULL_HANDLE || depthTarget_.image != VK_NULL_HANDLE) vkDeviceWaitIdle(device_);
        for (GpuImage* image : {&colorTarget_, &depthTarget_, &msaaColor_, &shadowMap_, &dummyShadow_, &primeColor_,
                                &primeDepth_, &primeShadow_}) {
            destroyImage(*image);
        }
        // The swapchain has to go before the surface it was made for, which is destroyed further
        // down.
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
        // After the images and buffers are gone, as they were bound to this memory, and before the
        // device that owns it.
        allocator_.releaseAll();
        vkDestroyDevice(device_, nullptr);
        if (surface_ != VK_NULL_HANDLE) vkDestroySurfaceKHR(instance_, surface_, nullptr);
        // Kept until after vkDestroyDevice, so that the layer can still report objects left alive
        // on the device.
        if (messenger_ != VK_NULL_HANDLE) {
            auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
            if (destroy) destroy(instance_, messenger_, nullptr);
        }
        vkDestroyInstance(instance_, nullptr);
    } else {
        // Reached when init stopped before there was a device. Only what createInstance makes can
        // exist then, and after a failed vkCreateInstance all three handles are null.
        if (surface_ != VK_NULL_HANDLE) vkDestroySurfaceKHR(instance_, surface_, nullptr);
        if (messenger_ != VK_NULL_HANDLE) {
            auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
            if (destroy) destroy(instance_, messenger_, nullptr);
        }
        if (instance_ != VK_NULL_HANDLE) vkDestroyInstance(instance_, nullptr);
    }
}

// Names an object for the validation messages and debugging tools. A null or empty name, or a
// missing extension, makes this a no-op, so callers need not check first.
void VkRendererImpl::setObjectName(VkObjectType type, std::uint64_t handle, const char* name) {
    if (!setObjectName_ || !name || !*name || device_ == VK_NULL_HANDLE) return;
    VkDebugUtilsObjectNameInfoEXT info = vkStruct<VkDebugUtilsObjectNameInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT);
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = name;
    setObjectName_(device_, &info);
}

// The size is in pixels, not in window units: on a display of density 2 a 1280 by 720 window gives
// 2560 by 1440. A failed query gives 0 by 0, never one dimension alone.
void VkRendererImpl::windowPixels(std::int32_t& width, std::int32_t& height) const {
    int w = 0, h = 0;
    if (!SDL_GetWindowSizeInPixels(window_, &w, &h)) w = h = 0;
    width = w;
    height = h;
}

bool VkRendererImpl::windowHidden() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN) != 0; }

// The arguments are ignored because createSwapchain asks the window for its size itself. Only a
// flag is set, so many resize events before the next rebuild cost one rebuild.
void VkRendererImpl::resize(std::int32_t /*width*/, std::int32_t /*height*/) { recreate_ = true; }

void VkRendererImpl::setVsync(bool on) {
    // An unchanged value must not ask for a new swapchain, since replacing one waits for the
    // device to be idle.
    if (on == vsync_) return;
    vsync_ = on;
    recreate_ = true;
}

// Copies counters and sizes without touching the GPU. Apart from the ring sizes, every field
// written is simply overwritten.
void VkRendererImpl::inspect(Inspection& out) const {
    out.sampleCount = sampleCount_;
    out.swapchainImages = static_cast<std::uint32_t>(swapchainImages_.size());
    out.memoryBlocks = allocator_.blockCount();
    out.dedicatedAllocations = allocator_.dedicatedCount();
    out.frameCounter = frameCounter_;
    out.lastPresentCopied = lastPresentCopied_;
    for (std::size_t s = 0; s < kFrameSlots; ++s) {
        out.pendingReleases[s] = static_cast<std::uint32_t>(slots_[s].deferred.size());
        // Emptied before filling, because the caller may pass the same Inspection again and the
        // sizes would otherwise pile up.
        out.ringSizes[s].clear();
        for (const RingBuffer& ring : slots_[s].ring) out.ringSizes[s].push_back(ring.buffer.size);
    }
}

std::uint32_t validationMessageCount() { return gValidationMessages.load(std::memory_order_relaxed); }

// Returns false and leaves out unchanged when the renderer belongs to another back end.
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
    // On failure the unique_ptr destroys the half-built renderer, and its destructor frees
    // whatever init had made; the caller gets null and the reason in error.
    if (!renderer->init(window, options, error)) return nullptr;
    return renderer;
}

}  // namespace tvx::render
