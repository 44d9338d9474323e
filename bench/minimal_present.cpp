/*
 * Puts a plain grey frame on an SDL window with as few graphics calls as possible, through Vulkan
 * or through OpenGL. Two create functions at the end build a presenter, run its start step and
 * hand it out only if that succeeded; the caller then calls the frame method once per picture. The
 * Vulkan side fills the swapchain image directly, or clears an image of its own and blits or
 * copies it across, as the chosen path says. Its start order is fixed: instance, surface, device,
 * swapchain, then the source image, which takes its size from the swapchain. Neither side rebuilds
 * anything after start, and a frame that can't be shown is reported as false.
 */
#include "minimal_present.h"

#include <volk.h>
// volk before SDL's Vulkan header
#include <SDL3/SDL_vulkan.h>

#include <array>
#include <vector>

#include "render/vk/vk_choices.h"
#include "render/vk/vk_struct.h"

namespace tvx::bench {
namespace {

using render::vk::vkStruct;

// One second in nanoseconds, the limit for each single wait: a stuck driver or a window that hands
// out no image makes the frame fail instead of hanging the program.
constexpr std::uint64_t kWaitNs = 1'000'000'000ull;
// Frames that may be in flight at once: the CPU can record one while the GPU still works on the
// one before.
constexpr std::uint32_t kSlots = 2;
// Mip level 0 and array layer 0 of the colour aspect, which is the whole of each image used here.
constexpr VkImageSubresourceRange kColorRange{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

// Moves an image from one layout to another between two transfer steps. Both stages are fixed to
// TRANSFER because clear, blit and copy are the only work recorded; a draw or a shader read would
// need other stages. Queue families are ignored since one family does everything and ownership
// never changes hands.
void barrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess,
             VkAccessFlags dstAccess) {
    auto b = vkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.srcAccessMask = srcAccess;
    b.dstAccessMask = dstAccess;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = kColorRange;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &b);
}

// Owns its Vulkan objects from the instance down, but only borrows the window. Handles start as
// null so that the destructor can clean up after a start that stopped halfway.
class MinimalVulkan final : public MinimalPresenter {
public:
    MinimalVulkan(SDL_Window* window, PresentPath path) : window_(window), path_(path) {}
    ~MinimalVulkan() override;
    bool start(std::string& error);
    bool frame() override;

private:
    // What one frame in flight needs for itself. The pool is per slot because it is reset as a
    // whole, which is allowed only once the GPU has finished with the command buffer from it; the
    // fence tells when that is.
    struct Slot {
        VkCommandPool pool = VK_NULL_HANDLE;
        VkCommandBuffer cmd = VK_NULL_HANDLE;
        VkFence fence = VK_NULL_HANDLE;
        VkSemaphore acquired = VK_NULL_HANDLE;
    };
    bool createDevice(std::string& error);
    bool createSwapchain(std::string& error);
    bool createSource(std::string& error);
    void record(VkCommandBuffer cmd, VkImage target);

    SDL_Window* window_;
    PresentPath path_;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    std::uint32_t family_ = 0;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    VkExtent2D extent_{};
    std::vector<VkImage> images_;
    // One semaphore per swapchain image, with the same index as images_, signalled when the
    // drawing into that image is done.
    std::vector<VkSemaphore> finished_;
    // Stays null on the ClearSwapchain path, as does its memory.
    VkImage source_ = VK_NULL_HANDLE;
    VkDeviceMemory sourceMemory_ = VK_NULL_HANDLE;
    std::array<Slot, kSlots> slots_{};
    // Counts submitted frames and so picks the slot: frames 0, 1, 2 use slots 0, 1, 0.
    std::uint64_t frames_ = 0;
};

// Destroys in reverse order of dependence: device objects, device, surface, instance. The
// swapchain has to go before the surface it was made for, and the surface before the instance.
MinimalVulkan::~MinimalVulkan() {
    if (device_ != VK_NULL_HANDLE) {
        // Nothing below may be destroyed while a submitted frame still uses it.
        vkDeviceWaitIdle(device_);
        for (Slot& slot : slots_) {
            if (slot.acquired != VK_NULL_HANDLE) vkDestroySemaphore(device_, slot.acquired, nullptr);
            if (slot.fence != VK_NULL_HANDLE) vkDestroyFence(device_, slot.fence, nullptr);
            if (slot.pool != VK_NULL_HANDLE) vkDestroyCommandPool(device_, slot.pool, nullptr);
        }
        for (VkSemaphore semaphore : finished_) vkDestroySemaphore(device_, semaphore, nullptr);
        if (source_ != VK_NULL_HANDLE) vkDestroyImage(device_, source_, nullptr);
        if (sourceMemory_ != VK_NULL_HANDLE) vkFreeMemory(device_, sourceMemory_, nullptr);
        if (swapchain_ != VK_NULL_HANDLE) vkDestroySwapchainKHR(device_, swapchain_, nullptr);
        vkDestroyDevice(device_, nullptr);
    }
    if (surface_ != VK_NULL_HANDLE) SDL_Vulkan_DestroySurface(instance_, surface_, nullptr);
    if (instance_ != VK_NULL_HANDLE) vkDestroyInstance(instance_, nullptr);
}

// Loads the Vulkan entry points, then makes instance and surface and leaves the rest to the three
// create steps. The window must have been made for Vulkan. On false, the objects made so far stay
// in the members for the destructor.
bool MinimalVulkan::start(std::string& error) {
    auto getProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
    if (!getProcAddr) {
        error = SDL_GetError();
        return false;
    }
    // Uses the loader SDL has already opened. Until this call vkCreateInstance is a null pointer,
    // and the other functions called below are null until volkLoadInstance has run.
    volkInitializeCustom(getProcAddr);
    Uint32 extensionCount = 0;
    const char* const* extensions = SDL_Vulkan_GetInstanceExtensions(&extensionCount);
    auto app = vkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.apiVersion = VK_API_VERSION_1_3;
    auto info = vkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = extensionCount;
    info.ppEnabledExtensionNames = extensions;
    if (vkCreateInstance(&info, nullptr, &instance_) != VK_SUCCESS) {
        error = "vkCreateInstance failed";
        return false;
    }
    volkLoadInstance(instance_);
    if (!SDL_Vulkan_CreateSurface(window_, instance_, nullptr, &surface_)) {
        error = SDL_GetError();
        return false;
    }
    // The order matters: the swapchain needs the device, and the source image needs extent_, which
    // createSwapchain sets. The first failure skips the rest.
    return createDevice(error) && createSwapchain(error) && createSource(error);
}

// Takes the first device and queue family that can both run graphics commands and present to the
// surface, so one queue serves for submit and present. It then makes the device, the queue and the
// frame slots.
bool MinimalVulkan::createDevice(std::string& error) {
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance_, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance_, &count, devices.data());
    for (VkPhysicalDevice device : devices) {
        std::uint32_t families = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(device, &families, nullptr);
        std::vector<VkQueueFamilyProperties> props(families);
        vkGetPhysicalDeviceQueueFamilyProperties(device, &families, props.data());
        // The test on physical_ ends the search at the first match; for later devices the loop
        // body no longer runs, so family_ keeps belonging to the chosen device.
        for (std::uint32_t i = 0; i < families && physical_ == VK_NULL_HANDLE; ++i) {
            VkBool32 present = VK_FALSE;
            vkGetPhysicalDeviceSurfaceSupportKHR(device, i, surface_, &present);
            if ((props[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0 && present == VK_TRUE) {
                physical_ = device;
                family_ = i;
            }
        }
    }
    if (physical_ == VK_NULL_HANDLE) {
        error = "no device presents to the window";
        return false;
    }
    const float priority = 1.0f;
    auto queue = vkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queue.queueFamilyIndex = family_;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    const char* swapchainExtension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    auto info = vkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = &swapchainExtension;
    if (vkCreateDevice(physical_, &info, nullptr, &device_) != VK_SUCCESS) {
        error = "vkCreateDevice failed";
        return false;
    }
    vkGetDeviceQueue(device_, family_, 0, &queue_);
    for (Slot& slot : slots_) {
        auto pool = vkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        pool.queueFamilyIndex = family_;
        auto alloc = vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        alloc.commandBufferCount = 1;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        auto fence = vkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        // Created signalled, because frame() waits on the fence before it has ever submitted with
        // it; otherwise the first use of each slot would run into the timeout.
        fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        auto semaphore = vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
        if (vkCreateCommandPool(device_, &pool, nullptr, &slot.pool) != VK_SUCCESS) return false;
        alloc.commandPool = slot.pool;
        if (vkAllocateCommandBuffers(device_, &alloc, &slot.cmd) != VK_SUCCESS ||
            vkCreateFence(device_, &fence, nullptr, &slot.fence) != VK_SUCCESS ||
            vkCreateSemaphore(device_, &semaphore, nullptr, &slot.acquired) != VK_SUCCESS) {
            error = "frame slot objects refused";
            return false;
        }
    }
    return true;
}

// Chooses size, format and present mode from what the surface reports, then fetches the images and
// makes a semaphore for each.
bool MinimalVulkan::createSwapchain(std::string& error) {
    VkSurfaceCapabilitiesKHR caps{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical_, surface_, &caps);
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    extent_ = render::vk::chooseExtent(caps, width, height);
    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical_, surface_, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical_, surface_, &count, formats.data());
    // count is reused here: this call overwrites the number of formats with the number of present
    // modes before the vector is sized.
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical_, surface_, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical_, surface_, &count, modes.data());
    const VkSurfaceFormatKHR format = render::vk::chooseSurfaceFormat(formats);
    // The copy path depends on this format: its source image is B8G8R8A8 too, and a copy moves
    // texels without converting them.
    if (format.format != VK_FORMAT_B8G8R8A8_UNORM) {
        error = "the surface offers no B8G8R8A8 format";
        return false;
    }
    auto info = vkStruct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    info.surface = surface_;
    info.minImageCount = render::vk::chooseImageCount(caps);
    info.imageFormat = format.format;
    info.imageColorSpace = format.colorSpace;
    info.imageExtent = extent_;
    info.imageArrayLayers = 1;
    // TRANSFER_DST is what lets the clear, blit and copy commands write to the swapchain images.
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = render::vk::chooseTransform(caps);
    info.compositeAlpha = render::vk::chooseCompositeAlpha(caps);
    info.presentMode = render::vk::choosePresentMode(false, modes);
    info.clipped = VK_TRUE;
    if (vkCreateSwapchainKHR(device_, &info, nullptr, &swapchain_) != VK_SUCCESS) {
        error = "vkCreateSwapchainKHR failed";
        return false;
    }
    vkGetSwapchainImagesKHR(device_, swapchain_, &count, nullptr);
    images_.resize(count);
    vkGetSwapchainImagesKHR(device_, swapchain_, &count, images_.data());
    auto semaphore = vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    finished_.assign(count, VK_NULL_HANDLE);
    for (VkSemaphore& s : finished_) vkCreateSemaphore(device_, &semaphore, nullptr, &s);
    return true;
}

// Makes the image that the blit and copy paths read from, as large as the swapchain images, and
// binds memory to it. The direct clear needs none and returns at once.
bool MinimalVulkan::createSource(std::string& error) {
    if (path_ == PresentPath::ClearSwapchain) return true;
    auto info = vkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = VK_IMAGE_TYPE_2D;
    // RGBA makes the blit reorder the channels for the BGRA swapchain; the copy path gets the
    // swapchain's own format.
    info.format = path_ == PresentPath::BlitFromRgba ? VK_FORMAT_R8G8B8A8_UNORM : VK_FORMAT_B8G8R8A8_UNORM;
    info.extent = {extent_.width, extent_.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (vkCreateImage(device_, &info, nullptr, &source_) != VK_SUCCESS) {
        error = "vkCreateImage failed";
        return false;
    }
    VkMemoryRequirements needs{};
    vkGetImageMemoryRequirements(device_, source_, &needs);
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(physical_, &memory);
    auto alloc = vkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    alloc.allocationSize = needs.size;
    // memoryTypeCount is one past the last index and stands for "none found". The loop takes the
    // first type the image accepts: with memoryTypeBits 0b0110 that is type 1. No memory property
    // is asked for, as the CPU never maps this image.
    alloc.memoryTypeIndex = memory.memoryTypeCount;
    for (std::uint32_t i = 0; i < memory.memoryTypeCount && alloc.memoryTypeIndex == memory.memoryTypeCount; ++i) {
        if ((needs.memoryTypeBits & (1u << i)) != 0) alloc.memoryTypeIndex = i;
    }
    if (alloc.memoryTypeIndex == memory.memoryTypeCount ||
        vkAllocateMemory(device_, &alloc, nullptr, &sourceMemory_) != VK_SUCCESS ||
        vkBindImageMemory(device_, source_, sourceMemory_, 0) != VK_SUCCESS) {
        error = "no memory for the source image";
        return false;
    }
    return true;
}

// Records one whole frame: fill the target by the chosen path, then make it presentable. The
// target must be in the TRANSFER_DST layout when either branch ends, since the last barrier starts
// from there.
void MinimalVulkan::record(VkCommandBuffer cmd, VkImage target) {
    const VkClearColorValue grey{{0.25f, 0.25f, 0.25f, 1.0f}};
    if (path_ == PresentPath::ClearSwapchain) {
        barrier(cmd, target, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                VK_ACCESS_TRANSFER_WRITE_BIT);
        vkCmdClearColorImage(cmd, target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &grey, 1, &kColorRange);
    } else {
        // UNDEFINED discards the old content, which is fine as the clear overwrites it. Both slots
        // share this one image; the barrier also holds the clear back until the previous frame,
        // submitted earlier to the same queue, has finished reading it.
        barrier(cmd, source_, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                VK_ACCESS_TRANSFER_WRITE_BIT);
        vkCmdClearColorImage(cmd, source_, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &grey, 1, &kColorRange);
        // The clear has to be finished and visible before the blit or copy reads the image.
        barrier(cmd, source_, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
        barrier(cmd, target, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                VK_ACCESS_TRANSFER_WRITE_BIT);
        const VkImageSubresourceLayers layers{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        if (path_ == PresentPath::BlitFromRgba) {
            VkImageBlit blit{};
            blit.srcSubresource = blit.dstSubresource = layers;
            // Offset 0 stays at the origin and offset 1 is the far corner, so both boxes cover the
            // full extent. With equal sizes nothing is scaled, and nearest filtering is enough.
            blit.srcOffsets[1] = blit.dstOffsets[1] = {static_cast<std::int32_t>(extent_.width),
                                                       static_cast<std::int32_t>(extent_.height), 1};
            vkCmdBlitImage(cmd, source_, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);
        } else {
            VkImageCopy copy{};
            copy.srcSubresource = copy.dstSubresource = layers;
            copy.extent = {extent_.width, extent_.height, 1};
            vkCmdCopyImage(cmd, source_, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
        }
    }
    // No destination access is named because the present waits on a semaphore, which takes care of
    // making the writes visible.
    barrier(cmd, target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
            VK_ACCESS_TRANSFER_WRITE_BIT, 0);
}

// Waits for the slot's last frame, acquires an image, records, submits and presents. It returns
// false on a timeout or an error, including a swapchain that is out of date, for example after a
// resize; a merely suboptimal one still counts as shown.
bool MinimalVulkan::frame() {
    Slot& slot = slots_[frames_ % kSlots];
    if (vkWaitForFences(device_, 1, &slot.fence, VK_TRUE, kWaitNs) != VK_SUCCESS) return false;
    std::uint32_t index = 0;
    const VkResult acquired =
        vkAcquireNextImageKHR(device_, swapchain_, kWaitNs, slot.acquired, VK_NULL_HANDLE, &index);
    if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR) return false;
    // Reset only once an image is in hand. Had it been done before the acquire, a failed acquire
    // would leave the fence unsignalled with no submit to signal it, and the next call would wait
    // in vain.
    vkResetFences(device_, 1, &slot.fence);
    vkResetCommandPool(device_, slot.pool, 0);
    auto begin = vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(slot.cmd, &begin);
    record(slot.cmd, images_[index]);
    vkEndCommandBuffer(slot.cmd);
    // Holds the transfer work back until the acquired image is really free. The first barrier on
    // the target starts at the same stage, so its layout change waits as well.
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    auto submit = vkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &slot.acquired;
    submit.pWaitDstStageMask = &waitStage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &slot.cmd;
    submit.signalSemaphoreCount = 1;
    // Chosen by image, not by slot: the slot's fence says nothing about whether the present has
    // finished waiting on its semaphore, whereas getting the same image back from the acquire
    // does.
    submit.pSignalSemaphores = &finished_[index];
    if (vkQueueSubmit(queue_, 1, &submit, slot.fence) != VK_SUCCESS) return false;
    auto present = vkStruct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &finished_[index];
    present.swapchainCount = 1;
    present.pSwapchains = &swapchain_;
    present.pImageIndices = &index;
    const VkResult shown = vkQueuePresentKHR(queue_, &present);
    ++frames_;
    return shown == VK_SUCCESS || shown == VK_SUBOPTIMAL_KHR;
}

using GlClearColor = void (*)(float, float, float, float);
using GlClear = void (*)(std::uint32_t);
// The value of GL_COLOR_BUFFER_BIT, written out because no OpenGL header is included.
constexpr std::uint32_t kGlColorBufferBit = 0x4000;

// The OpenGL counterpart: clear and swap, with the two GL functions looked up at run time. It owns
// the context and borrows the window.
class MinimalGl final : public MinimalPresenter {
public:
    explicit MinimalGl(SDL_Window* window) : window_(window) {}
    ~MinimalGl() override {
        if (context_) SDL_GL_DestroyContext(context_);
    }
    bool start(std::string& error) {
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            error = SDL_GetError();
            return false;
        }
        // Swaps without waiting for vertical sync. This acts on the current context, which
        // SDL_GL_CreateContext has just made current; the lookups below rely on it too.
        SDL_GL_SetSwapInterval(0);
        clearColor_ = reinterpret_cast<GlClearColor>(SDL_GL_GetProcAddress("glClearColor"));
        clear_ = reinterpret_cast<GlClear>(SDL_GL_GetProcAddress("glClear"));
        if (!clearColor_ || !clear_) {
            error = "glClear not found";
            return false;
        }
        // The clear colour is context state, so setting it once serves for each later frame. It is
        // the same grey as on the Vulkan side.
        clearColor_(0.25f, 0.25f, 0.25f, 1.0f);
        return true;
    }
    bool frame() override {
        clear_(kGlColorBufferBit);
        return SDL_GL_SwapWindow(window_);
    }

private:
    SDL_Window* window_;
    SDL_GLContext context_ = nullptr;
    GlClearColor clearColor_ = nullptr;
    GlClear clear_ = nullptr;
};

}  // namespace

// Returns null with error filled from the failed step where that step sets one; the half-built
// presenter is destroyed on the way out. The window has to outlive the presenter, which holds a
// surface made from it.
std::unique_ptr<MinimalPresenter> createMinimalVulkan(SDL_Window* window, PresentPath path, std::string& error) {
    auto presenter = std::make_unique<MinimalVulkan>(window, path);
    if (!presenter->start(error)) return nullptr;
    return presenter;
}

// Same contract as the Vulkan version. The context is current on the calling thread afterwards,
// and frame() has to be called there.
std::unique_ptr<MinimalPresenter> createMinimalGl(SDL_Window* window, std::string& error) {
    auto presenter = std::make_unique<MinimalGl>(window);
    if (!presenter->start(error)) return nullptr;
    return presenter;
}

}  // namespace tvx::bench
