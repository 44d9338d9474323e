#pragma once
// The records the Vulkan back end keeps for its images, buffers, textures,
// meshes, frame slots and queued draws.

#include <volk.h>

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "render/types.h"
#include "render/vk/vk_choices.h"
#include "render/vk/vk_memory.h"

namespace tvx::render::vk {

struct GpuImage {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    Allocation allocation;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
};

struct GpuBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    Allocation allocation;
    std::uint64_t size = 0;
};

struct Texture {
    GpuImage image;
    VkSampler anisotropicSampler = VK_NULL_HANDLE;  // owned by the sampler cache
    VkSampler plainSampler = VK_NULL_HANDLE;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipLevels = 1;
    std::uint64_t serial = 0;  // unique for the back end's lifetime
};

// What a queued draw or sprite batch samples, taken when it is queued, so
// that destroying the texture (or reusing its handle) before the flush
// changes nothing: the view lives until the frame's slot comes round again.
struct TextureRef {
    std::uint64_t serial = 0;
    VkImageView view = VK_NULL_HANDLE;
    VkSampler anisotropicSampler = VK_NULL_HANDLE;
    VkSampler plainSampler = VK_NULL_HANDLE;
};

struct Mesh {
    GpuBuffer vertexBuffer;
    GpuBuffer indexBuffer;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;  // 0: drawn without indices
    std::uint8_t topology = 0;
    bool dynamic = false;
    std::vector<Vertex> vertices;  // copies of a dynamic mesh
    std::vector<std::uint32_t> indices;
    std::uint64_t uploadFrame = ~0ull;  // frame of the last ring upload; none
    VkBuffer ringBuffer = VK_NULL_HANDLE;
    std::uint64_t ringVertexOffset = 0;
    std::uint64_t ringIndexOffset = 0;
};

struct RingBuffer {
    GpuBuffer buffer;
    std::uint64_t used = 0;
    VkDescriptorSet sceneFrameSet = VK_NULL_HANDLE;
    VkDescriptorSet shadowFrameSet = VK_NULL_HANDLE;
};

struct RingSpan {
    std::uint32_t ring = 0;
    VkBuffer buffer = VK_NULL_HANDLE;  // none when the ring could not grow
    std::uint64_t offset = 0;
    void* data = nullptr;
};

struct QueuedDraw {
    VkBuffer vertexBuffer = VK_NULL_HANDLE;
    VkBuffer indexBuffer = VK_NULL_HANDLE;
    std::uint64_t vertexOffset = 0;
    std::uint64_t indexOffset = 0;
    std::uint32_t indexed = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t topology = 0;
    DrawItem item;
    std::array<TextureRef, 3> textures;  // base, second, environment
};

// One draw of the preparation of draw items: a pipeline with the textures
// and the sampler choice of an item.
struct PrimingDraw {
    PipelineKey key;
    std::array<TextureRef, 3> textures;  // base, second, environment
    std::uint8_t anisotropic = 0;
};

struct DrawSetKey {
    std::uint32_t ring = 0;
    std::uint64_t base = 0;
    std::uint64_t second = 0;
    std::uint64_t env = 0;
    std::uint8_t anisotropic = 0;
    friend auto operator<=>(const DrawSetKey&, const DrawSetKey&) = default;
};

struct FrameSlot {
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    VkSemaphore imageAvailable = VK_NULL_HANDLE;
    std::vector<RingBuffer> ring;
    std::vector<VkDescriptorPool> descriptorPools;
    std::uint32_t poolCursor = 0;
    std::map<DrawSetKey, VkDescriptorSet> drawSets;
    VkQueryPool queryPool = VK_NULL_HANDLE;
    bool submitted = false;
    bool fencePending = false;  // a submit that signals the fence succeeded and was not waited yet
    bool timestampsWritten = false;
    std::vector<std::function<void()>> deferred;
};

}  // namespace tvx::render::vk
