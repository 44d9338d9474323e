// The allocator's bookkeeping without a GPU: volk's vkAllocateMemory,
// vkFreeMemory and vkMapMemory are global function pointers, replaced here by
// a fake driver that hands out numbered memory objects.
#include <volk.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "render/vk/vk_memory.h"

namespace tvx::render::vk {
namespace {

constexpr std::uint64_t MiB = 1ull << 20;

// ranges() maps the offset of a free piece to its size. Carving 10 bytes at alignment 64 out of
// {100, 900} skips to 128, which leaves 28 bytes in front (100 to 128) and 862 behind (138 to
// 1000).
TEST(FreeRanges, CarvesFirstFitAtAlignedOffsetsAndKeepsTheRest) {
    FreeRanges free(1000);
    EXPECT_EQ(free.carve(100, 0), 0u);
    EXPECT_EQ(free.carve(10, 64), 128u) << "100 rounded up to 64";
    EXPECT_EQ(free.ranges(), (std::map<std::uint64_t, std::uint64_t>{{100, 28}, {138, 862}}));
    // Offset 100 is already a multiple of 4, and the 28 bytes fill the gap exactly, so its entry
    // disappears instead of staying with size 0.
    EXPECT_EQ(free.carve(28, 4), 100u) << "the gap in front is the first fit";
    EXPECT_EQ(free.ranges(), (std::map<std::uint64_t, std::uint64_t>{{138, 862}}));
    // One byte more than the last piece holds: the result is empty and the ranges stay as they
    // were, as the next carve of exactly 862 shows.
    EXPECT_FALSE(free.carve(863, 1));
    EXPECT_EQ(free.carve(862, 1), 138u);
    EXPECT_TRUE(free.ranges().empty());
}

TEST(FreeRanges, ReleasedPiecesMergeWithBothNeighbours) {
    FreeRanges free(300);
    const auto a = *free.carve(100, 1);
    const auto b = *free.carve(100, 1);
    const auto c = *free.carve(100, 1);
    // The outer pieces go first and stay apart, as {0, 100} and {200, 100}. Releasing the middle
    // one then has to join with the piece before it and the piece after it in one step.
    free.release(a, 100);
    free.release(c, 100);
    EXPECT_EQ(free.ranges().size(), 2u);
    EXPECT_FALSE(free.whole(300));
    free.release(b, 100);
    EXPECT_EQ(free.ranges(), (std::map<std::uint64_t, std::uint64_t>{{0, 300}}));
    EXPECT_TRUE(free.whole(300));
}

VkPhysicalDeviceMemoryProperties memoryTypes(std::vector<VkMemoryPropertyFlags> flags) {
    VkPhysicalDeviceMemoryProperties properties{};
    properties.memoryTypeCount = static_cast<std::uint32_t>(flags.size());
    // Sets only the flags; heap indices stay 0 from the value initialisation. The array in the
    // Vulkan structure has VK_MAX_MEMORY_TYPES entries, so `flags` must not be longer than that.
    for (std::size_t i = 0; i < flags.size(); ++i) properties.memoryTypes[i].propertyFlags = flags[i];
    return properties;
}

constexpr VkMemoryPropertyFlags kLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kCached = kHost | VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

TEST(MemoryTypes, PreferredFlagsFirstThenTheRequiredOnes) {
    const auto properties = memoryTypes({kLocal, kHost, kCached, kLocal | kHost});
    // The mask 0xF allows types 0 to 3. Type 3 has the required and the preferred flags and comes
    // first; type 1 is the lowest index with the required flags alone and is the fallback.
    EXPECT_EQ(memoryTypeCandidates(properties, 0xF, kHost, kLocal), (std::array<std::uint32_t, 2>{3, 1}));
    EXPECT_EQ(memoryTypeCandidates(properties, 0xF, kHost, VK_MEMORY_PROPERTY_HOST_CACHED_BIT),
              (std::array<std::uint32_t, 2>{2, 1}));
    EXPECT_EQ(memoryTypeCandidates(properties, 0x2, kHost, kLocal), (std::array<std::uint32_t, 2>{kNoMemoryType, 1}))
        << "the mask allows only type 1";
    // With no preferred flags both searches end at type 0, so the second entry is left without a
    // type.
    EXPECT_EQ(memoryTypeCandidates(properties, 0xF, kLocal, 0), (std::array<std::uint32_t, 2>{0, kNoMemoryType}))
        << "the same type is not tried twice";
    // Bit 0 allows only the device-local type, which lacks the required host flags: there is no
    // candidate at all.
    EXPECT_EQ(memoryTypeCandidates(properties, 0x1, kHost, 0),
              (std::array<std::uint32_t, 2>{kNoMemoryType, kNoMemoryType}));
}

// The fake driver: memory objects are numbers; live ones are remembered with
// their size and type, and host-visible ones are "mapped" to a buffer.
struct FakeDriver {
    // Maps the number of a memory object to its size and memory type index.
    std::map<std::uint64_t, std::pair<VkDeviceSize, std::uint32_t>> live;
    std::map<std::uint64_t, std::vector<std::uint8_t>> mapped;
    // Starts at 1, because 0 would be the same as VK_NULL_HANDLE.
    std::uint64_t next = 1;
    std::uint32_t allocations = 0;
    bool refuse = false;
};
// Vulkan's function signatures have no room for a test's own pointer, so the fakes reach the
// driver of the running test through this global. It is set only between SetUp and TearDown.
FakeDriver* gDriver = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL fakeAllocate(VkDevice, const VkMemoryAllocateInfo* info,
                                            const VkAllocationCallbacks*, VkDeviceMemory* memory) {
    // A refusal returns before anything is counted or numbered, so `allocations` counts successes
    // only.
    if (gDriver->refuse) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    const std::uint64_t id = gDriver->next++;
    gDriver->live[id] = {info->allocationSize, info->memoryTypeIndex};
    ++gDriver->allocations;
    *memory = reinterpret_cast<VkDeviceMemory>(id);
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL fakeFree(VkDevice, VkDeviceMemory memory, const VkAllocationCallbacks*) {
    const auto id = reinterpret_cast<std::uint64_t>(memory);
    // erase returns the number of entries removed: 1 for a live object, 0 for an unknown or
    // already freed one.
    EXPECT_EQ(gDriver->live.erase(id), 1u) << "freed twice or never allocated";
    gDriver->mapped.erase(id);
}

VKAPI_ATTR VkResult VKAPI_CALL fakeMap(VkDevice, VkDeviceMemory memory, VkDeviceSize, VkDeviceSize, VkMemoryMapFlags,
                                       void** data) {
    const auto id = reinterpret_cast<std::uint64_t>(memory);
    // Entries of a std::map do not move when others are added, and a second resize to 16 changes
    // nothing, so an address handed out stays valid until the memory is freed.
    auto& bytes = gDriver->mapped[id];
    bytes.resize(16);  // only the address matters
    *data = bytes.data();
    return VK_SUCCESS;
}

class AllocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        gDriver = &driver_;
        // The real pointers are saved before they are replaced, and the fakes are in place before
        // the allocator is initialised.
        saved_ = {vkAllocateMemory, vkFreeMemory, vkMapMemory};
        vkAllocateMemory = &fakeAllocate;
        vkFreeMemory = &fakeFree;
        vkMapMemory = &fakeMap;
        // 0 device-local, 1 host-visible and coherent, 2 host-visible only
        allocator_.init(memoryTypes({kLocal, kHost, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT}), VK_NULL_HANDLE);
    }
    void TearDown() override {
        // Has to run while the fakes and gDriver are still set, since releasing memory calls
        // fakeFree, which uses both the driver's maps.
        allocator_.releaseAll();
        EXPECT_TRUE(driver_.live.empty()) << "memory left behind";
        vkAllocateMemory = std::get<0>(saved_);
        vkFreeMemory = std::get<1>(saved_);
        vkMapMemory = std::get<2>(saved_);
        gDriver = nullptr;
    }

    // The mask 0x7 allows all three fake memory types, so `required` alone decides which one is
    // used. `linear` is true for buffers and false for images.
    Allocation take(VkDeviceSize size, VkDeviceSize alignment, VkMemoryPropertyFlags required, bool linear) {
        Allocation allocation;
        EXPECT_TRUE(allocator_.allocate({size, alignment, 0x7}, required, 0, linear, allocation));
        return allocation;
    }

    FakeDriver driver_;
    VkMemoryAllocator allocator_;
    std::tuple<PFN_vkAllocateMemory, PFN_vkFreeMemory, PFN_vkMapMemory> saved_;
};

TEST_F(AllocatorTest, PiecesShareA64MiBBlockAndTheLastOneFreedReturnsIt) {
    // Each piece takes 1000 bytes. The second starts at the next multiple of 256 after 1000, which
    // is 1024, in the same block, so the driver sees one allocation.
    Allocation a = take(1000, 256, kLocal, true);
    Allocation b = take(1000, 256, kLocal, true);
    EXPECT_EQ(driver_.allocations, 1u);
    EXPECT_EQ(driver_.live.begin()->second.first, 64 * MiB);
    EXPECT_EQ(a.memory, b.memory);
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(b.offset, 1024u);
    EXPECT_EQ(a.pool, 0);
    EXPECT_EQ(a.mapped, nullptr) << "device-local memory is not mapped";
    // Piece b still lies in the block, so the block has to stay; only freeing b as well gives the
    // memory back to the driver.
    allocator_.free(a);
    EXPECT_EQ(a.memory, VK_NULL_HANDLE) << "the record is emptied";
    EXPECT_EQ(a.pool, -1);
    EXPECT_EQ(allocator_.blockCount(), 1u);
    allocator_.free(b);
    EXPECT_EQ(allocator_.blockCount(), 0u);
    EXPECT_TRUE(driver_.live.empty());
    allocator_.free(b);  // an empty record: nothing

    // The next block takes the vacant entry of the list.
    Allocation c = take(64, 0, kLocal, true);
    EXPECT_EQ(c.pool, 0);
    EXPECT_EQ(allocator_.pools().size(), 1u);
    allocator_.free(c);
}

TEST_F(AllocatorTest, BuffersAndImagesOfOneTypeNeverShareABlock) {
    Allocation buffer = take(4096, 16, kLocal, true);
    Allocation image = take(4096, 16, kLocal, false);
    EXPECT_NE(buffer.memory, image.memory);
    EXPECT_NE(buffer.pool, image.pool);
    allocator_.free(buffer);
    allocator_.free(image);
}

TEST_F(AllocatorTest, RequestsOf16MiBAndMoreGetMemoryOfTheirOwn) {
    // One byte below the limit: still a piece of a shared block, with a pool index. The 20 MiB
    // request below has pool -1 and starts at offset 0 of its own memory object.
    Allocation pooled = take(16 * MiB - 1, 1, kLocal, true);
    EXPECT_GE(pooled.pool, 0);
    Allocation big = take(20 * MiB, 1, kLocal, true);
    EXPECT_EQ(big.pool, -1);
    EXPECT_EQ(big.offset, 0u);
    EXPECT_EQ(driver_.live[reinterpret_cast<std::uint64_t>(big.memory)].first, 20 * MiB);
    EXPECT_EQ(allocator_.dedicatedCount(), 1u);
    allocator_.free(big);
    EXPECT_EQ(allocator_.dedicatedCount(), 0u);
    EXPECT_EQ(driver_.live.size(), 1u) << "the dedicated memory went at once";
    allocator_.free(pooled);
}

TEST_F(AllocatorTest, HostVisibleBlocksAreMappedOnceAndPiecesPointIntoThem) {
    Allocation a = take(100, 64, kHost, true);
    Allocation b = take(100, 64, kHost, true);
    ASSERT_NE(a.mapped, nullptr);
    // The second piece starts at 100 rounded up to 64, that is 128 bytes after the first. Only
    // addresses are compared: the fake buffer holds 16 bytes, so nothing may be written through
    // these pointers.
    EXPECT_EQ(static_cast<std::uint8_t*>(b.mapped) - static_cast<std::uint8_t*>(a.mapped), 128);
    EXPECT_TRUE(a.coherent);
    Allocation incoherent;
    // The mask 0x4 leaves only type 2, which is host-visible but not coherent, and the record has
    // to say so.
    ASSERT_TRUE(allocator_.allocate({100, 1, 0x4}, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0, true, incoherent));
    EXPECT_FALSE(incoherent.coherent);
    allocator_.free(a);
    allocator_.free(b);
    allocator_.free(incoherent);
}

TEST_F(AllocatorTest, FailsWhenTheDriverRefusesOrNoTypeFits) {
    driver_.refuse = true;
    Allocation allocation;
    EXPECT_FALSE(allocator_.allocate({100, 1, 0x7}, kLocal, 0, true, allocation));
    driver_.refuse = false;
    EXPECT_FALSE(allocator_.allocate({100, 1, 0x1}, kHost, 0, true, allocation)) << "type 0 is not host-visible";
    VkMemoryAllocator empty;
    // An allocator that was never given memory types has nothing to choose from, even when no
    // flags are required.
    EXPECT_FALSE(empty.allocate({100, 1, 0x7}, 0, 0, true, allocation));
    EXPECT_EQ(allocator_.findMemoryType(0x7, kHost), 1u);
    EXPECT_EQ(allocator_.findMemoryType(0x1, kHost), kNoMemoryType);
}

}  // namespace
}  // namespace tvx::render::vk
