/*
 * Sub-allocates Vulkan device memory from fixed-size blocks and gives large requests a
 * VkDeviceMemory of their own. A request is first turned into at most two memory types, then
 * served from an existing block with a suitable gap, or from a new block. Each block keeps an
 * ordered map of free gaps, which is split on allocation and merged again on release. Allocations
 * refer to their block by index in the shared pools_ vector, so a slot has to keep its position
 * while allocations from it exist. An init overload must run before allocating.
 */
#include "render/vk/vk_memory.h"

#include "render/vk/vk_struct.h"

#include <iterator>

namespace tvx::render::vk {

FreeRanges::FreeRanges(std::uint64_t size) {
    // An empty map means nothing is free, so a zero size adds no entry.
    if (size > 0) ranges_.emplace(0, size);
}

// First fit by lowest offset. The result is aligned, and the unused parts on either side go back
// as separate gaps. For a gap at 10 of length 100, size 32 and alignment 16 give s = 16, leaving
// 10..16 and 48..110 free.
std::optional<std::uint64_t> FreeRanges::carve(std::uint64_t size, std::uint64_t alignment) {
    const std::uint64_t a = alignment == 0 ? 1 : alignment;
    for (auto it = ranges_.begin(); it != ranges_.end(); ++it) {
        const auto [o, n] = *it;
        // Rounds up by division, so the alignment need not be a power of two.
        const std::uint64_t s = (o + a - 1) / a * a;
        if (o + n < s + size) continue;
        // Erasing first matters: the leading remainder reuses key o, and emplace would do nothing
        // if that key were still present. o and n are copies, so they outlive the erased node.
        ranges_.erase(it);
        if (s > o) ranges_.emplace(o, s - o);
        if (s + size < o + n) ranges_.emplace(s + size, o + n - s - size);
        return s;
    }
    return std::nullopt;
}

// Merges with the gaps that touch it on either side, so adjacent free ranges do not stay split.
// With 0..16 and 48..64 free, releasing offset 16 size 32 first absorbs the upper gap, then the
// lower one, leaving a single 0..64. Offset and size must be those that carve was given and
// returned.
void FreeRanges::release(std::uint64_t offset, std::uint64_t size) {
    std::uint64_t start = offset;
    std::uint64_t length = size;
    auto next = ranges_.lower_bound(offset);
    if (next != ranges_.end() && start + length == next->first) {
        length += next->second;
        next = ranges_.erase(next);
    }
    if (next != ranges_.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == start) {
            start = previous->first;
            length += previous->second;
            ranges_.erase(previous);
        }
    }
    ranges_.emplace(start, length);
}

// Relies on release merging neighbours: a fully freed block is then exactly one range starting at
// 0.
bool FreeRanges::whole(std::uint64_t size) const {
    return ranges_.size() == 1 && ranges_.begin()->first == 0 && ranges_.begin()->second == size;
}

// Returns type indices in the order to try them: required plus preferred flags first, then
// required alone. If both searches find the same type, or neither finds one, the second entry is
// kNoMemoryType, so no type is tried twice.
std::array<std::uint32_t, 2> memoryTypeCandidates(const VkPhysicalDeviceMemoryProperties& properties,
                                                  std::uint32_t typeMask, VkMemoryPropertyFlags required,
                                                  VkMemoryPropertyFlags preferred) {
    const auto first = [&](VkMemoryPropertyFlags flags) {
        // The bound of 32 keeps the shift below within the width of the mask.
        for (std::uint32_t t = 0; t < properties.memoryTypeCount && t < 32; ++t) {
            const bool allowed = (typeMask & (1u << t)) != 0;
            if (allowed && (properties.memoryTypes[t].propertyFlags & flags) == flags) return t;
        }
        return kNoMemoryType;
    };
    const std::uint32_t best = first(required | preferred);
    const std::uint32_t fallback = first(required);
    return {best, fallback == best ? kNoMemoryType : fallback};
}

void VkMemoryAllocator::init(VkPhysicalDevice physicalDevice, VkDevice device) {
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
    init(properties, device);
}

void VkMemoryAllocator::init(const VkPhysicalDeviceMemoryProperties& properties, VkDevice device) {
    device_ = device;
    properties_ = properties;
}

bool VkMemoryAllocator::allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags required,
                                 VkMemoryPropertyFlags preferred, bool linear, Allocation& out) {
    if (properties_.memoryTypeCount == 0) return false;
    const auto candidates = memoryTypeCandidates(properties_, requirements.memoryTypeBits, required, preferred);
    // The second type gives another chance when the first cannot supply memory, for example
    // because its heap is full.
    for (std::uint32_t type : candidates) {
        if (type != kNoMemoryType && allocateFromType(requirements, type, linear, out)) return true;
    }
    return false;
}

bool VkMemoryAllocator::allocateFromType(const VkMemoryRequirements& requirements, std::uint32_t type, bool linear,
                                         Allocation& out) {
    // Dedicated memory keeps the default pool value of Allocation, and free recognises it by a
    // negative index.
    if (requirements.size > kLargestPooledRequest) {
        Allocation dedicated;
        if (!allocateMemory(requirements.size, type, dedicated.memory, dedicated.mapped)) return false;
        dedicated.size = requirements.size;
        dedicated.coherent = hostCoherent(type);
        out = dedicated;
        ++dedicated_;
        return true;
    }
    for (std::size_t p = 0; p < pools_.size(); ++p) {
        const MemoryPool& pool = pools_[p];
        // Linear and non-linear resources get separate blocks, so they are never neighbours within
        // one, which is the case Vulkan's bufferImageGranularity restricts.
        if (pool.memory != VK_NULL_HANDLE && pool.typeIndex == type && pool.linear == linear &&
            carveFrom(p, requirements, out)) {
            return true;
        }
    }
    MemoryPool block;
    if (!allocateMemory(kBlockSize, type, block.memory, block.mapped)) return false;
    block.size = kBlockSize;
    block.typeIndex = type;
    block.linear = linear;
    block.coherent = hostCoherent(type);
    block.free = FreeRanges(kBlockSize);
    // Reuses a slot emptied by free before growing the vector. Slots are not erased individually,
    // because that would shift the indices stored in live allocations.
    std::size_t index = pools_.size();
    for (std::size_t p = 0; p < pools_.size(); ++p) {
        if (pools_[p].memory == VK_NULL_HANDLE) {
            index = p;
            break;
        }
    }
    if (index == pools_.size()) {
        pools_.push_back(std::move(block));
    } else {
        pools_[index] = std::move(block);
    }
    return carveFrom(index, requirements, out);
}

bool VkMemoryAllocator::carveFrom(std::size_t index, const VkMemoryRequirements& requirements, Allocation& out) {
    MemoryPool& pool = pools_[index];
    const auto offset = pool.free.carve(requirements.size, requirements.alignment);
    if (!offset) return false;
    out.memory = pool.memory;
    out.offset = *offset;
    out.size = requirements.size;
    // The whole block is mapped once, so each allocation's pointer is the block's base plus its
    // offset. It is null for memory that is not host visible.
    out.mapped = pool.mapped ? static_cast<std::uint8_t*>(pool.mapped) + *offset : nullptr;
    out.pool = static_cast<std::int32_t>(index);
    out.coherent = pool.coherent;
    return true;
}

bool VkMemoryAllocator::allocateMemory(std::uint64_t size, std::uint32_t type, VkDeviceMemory& memory,
                                       void*& mapped) {
    VkMemoryAllocateInfo info = vkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    info.allocationSize = size;
    info.memoryTypeIndex = type;
    memory = VK_NULL_HANDLE;
    mapped = nullptr;
    if (vkAllocateMemory(device_, &info, nullptr, &memory) != VK_SUCCESS) {
        memory = VK_NULL_HANDLE;
        return false;
    }
    // Host-visible memory stays mapped for its lifetime, since Vulkan does not allow mapping a
    // memory object that is already mapped. If mapping fails, the memory is freed and both outputs
    // are reset.
    if (hostVisible(type) && vkMapMemory(device_, memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS) {
        vkFreeMemory(device_, memory, nullptr);
        memory = VK_NULL_HANDLE;
        mapped = nullptr;
        return false;
    }
    return true;
}

// Resets the caller's allocation on every path, so a second call with the same object does
// nothing.
void VkMemoryAllocator::free(Allocation& allocation) {
    if (allocation.memory == VK_NULL_HANDLE) {
        allocation = Allocation{};
        return;
    }
    if (allocation.pool < 0) {
        vkFreeMemory(device_, allocation.memory, nullptr);
        if (dedicated_ > 0) --dedicated_;
    } else if (static_cast<std::size_t>(allocation.pool) < pools_.size()) {
        MemoryPool& pool = pools_[static_cast<std::size_t>(allocation.pool)];
        pool.free.release(allocation.offset, allocation.size);
        // The last release returns the block to the driver at once. vkFreeMemory also unmaps it,
        // and the cleared slot stays in place for reuse.
        if (pool.free.whole(pool.size)) {
            vkFreeMemory(device_, pool.memory, nullptr);
            pool = MemoryPool{};
        }
    }
    allocation = Allocation{};
}

// Covers pooled blocks only; dedicated allocations are not listed in pools_ and go through free.
// Pooled allocations still held afterwards refer to freed memory.
void VkMemoryAllocator::releaseAll() {
    for (MemoryPool& pool : pools_) {
        if (pool.memory != VK_NULL_HANDLE) vkFreeMemory(device_, pool.memory, nullptr);
    }
    pools_.clear();
}

std::uint32_t VkMemoryAllocator::findMemoryType(std::uint32_t typeMask, VkMemoryPropertyFlags required) const {
    // With no preferred flags both searches are identical, so the first entry is the full answer,
    // or kNoMemoryType if nothing matches.
    return memoryTypeCandidates(properties_, typeMask, required, 0)[0];
}

std::uint32_t VkMemoryAllocator::blockCount() const {
    std::uint32_t count = 0;
    // Emptied slots remain in the vector, so its size would overstate the live blocks.
    for (const MemoryPool& pool : pools_) count += pool.memory != VK_NULL_HANDLE ? 1 : 0;
    return count;
}

// Indexes the array directly, so kNoMemoryType must be filtered out beforehand, as allocate does.
bool VkMemoryAllocator::hostVisible(std::uint32_t type) const {
    return (properties_.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
}

bool VkMemoryAllocator::hostCoherent(std::uint32_t type) const {
    return (properties_.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
}

}  // namespace tvx::render::vk
