#pragma once
// Device memory of the Vulkan back end: 64 MiB blocks per memory type and
// kind (buffers or images), carved first-fit in offset order; requests of
// 16 MiB and more get memory of their own. A block goes back to the driver
// as soon as its last piece is freed. Host-visible memory is mapped once for
// the block's whole life.

#include <volk.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tvx::render::vk {

inline constexpr std::uint64_t kBlockSize = 64ull << 20;
// Requests above this many bytes get a dedicated allocation.
inline constexpr std::uint64_t kLargestPooledRequest = (16ull << 20) - 1;

// The free ranges of one block: offset to length, ordered, never two
// adjacent ones (they are merged).
class FreeRanges {
public:
    FreeRanges() = default;
    // One free range covering the whole size.
    explicit FreeRanges(std::uint64_t size);

    // Takes the first range (in offset order) that holds `size` bytes at an
    // offset rounded up to `alignment` (0 counts as 1) and gives back what
    // is left before and after; the offset, or none when nothing fits.
    std::optional<std::uint64_t> carve(std::uint64_t size, std::uint64_t alignment);
    // Returns a piece, merging it with its neighbours.
    void release(std::uint64_t offset, std::uint64_t size);
    // True when one range covers 0..size.
    bool whole(std::uint64_t size) const;
    void clear() { ranges_.clear(); }
    const std::map<std::uint64_t, std::uint64_t>& ranges() const { return ranges_; }

private:
    std::map<std::uint64_t, std::uint64_t> ranges_;
};

// A piece of device memory.
struct Allocation {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    void* mapped = nullptr;  // null unless host-visible
    std::int32_t pool = -1;  // -1: dedicated
    bool coherent = true;
};

struct MemoryPool {
    VkDeviceMemory memory = VK_NULL_HANDLE;  // none: a vacant entry
    std::uint64_t size = 0;
    void* mapped = nullptr;
    std::uint32_t typeIndex = 0;
    bool linear = false;  // serves buffers; false: images
    bool coherent = true;
    FreeRanges free;
};

inline constexpr std::uint32_t kNoMemoryType = 0xFFFFFFFFu;

// The memory types an allocation tries, in order: the first allowed type
// with required | preferred flags, then the first with the required ones
// (kNoMemoryType where there is none; the second is kNoMemoryType too when
// it is the type already tried).
std::array<std::uint32_t, 2> memoryTypeCandidates(const VkPhysicalDeviceMemoryProperties& properties,
                                                  std::uint32_t typeMask, VkMemoryPropertyFlags required,
                                                  VkMemoryPropertyFlags preferred);

class VkMemoryAllocator {
public:
    // Reads the memory properties through vkGetPhysicalDeviceMemoryProperties.
    void init(VkPhysicalDevice physicalDevice, VkDevice device);
    // For callers that already have the properties (and for tests).
    void init(const VkPhysicalDeviceMemoryProperties& properties, VkDevice device);

    bool allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags required,
                  VkMemoryPropertyFlags preferred, bool linear, Allocation& out);
    void free(Allocation& allocation);
    void releaseAll();
    std::uint32_t findMemoryType(std::uint32_t typeMask, VkMemoryPropertyFlags required) const;

    const std::vector<MemoryPool>& pools() const { return pools_; }
    std::uint32_t blockCount() const;
    std::uint32_t dedicatedCount() const { return dedicated_; }

private:
    bool allocateFromType(const VkMemoryRequirements& requirements, std::uint32_t type, bool linear, Allocation& out);
    bool allocateMemory(std::uint64_t size, std::uint32_t type, VkDeviceMemory& memory, void*& mapped);
    bool carveFrom(std::size_t pool, const VkMemoryRequirements& requirements, Allocation& out);
    bool hostVisible(std::uint32_t type) const;
    bool hostCoherent(std::uint32_t type) const;

    VkDevice device_ = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties properties_{};
    std::vector<MemoryPool> pools_;
    std::uint32_t dedicated_ = 0;
};

}  // namespace tvx::render::vk
