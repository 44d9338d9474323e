// The resident set and the bytes the allocations hold: what the memory-growth
// checks measure.

#include "core/process_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace tvx::core {
namespace {

TEST(ProcessMemory, ResidentSetGrowsWithTouchedPages) {
    const std::uint64_t before = residentSetBytes();
    EXPECT_GT(before, 0u);
    constexpr std::size_t kSize = 64u << 20;
    auto block = std::make_unique<char[]>(kSize);
    std::memset(block.get(), 1, kSize);
    const std::uint64_t after = residentSetBytes();
    EXPECT_GE(after, before + kSize / 2) << "64 MB touched";
    EXPECT_EQ(block[kSize - 1], 1);
}

TEST(ProcessMemory, HeapInUseCountsLiveBlocksAndNotFreedOnes) {
    const std::uint64_t before = heapBytesInUse();
    EXPECT_GT(before, 0u);
    constexpr std::size_t kBlocks = 256, kBlockSize = 16u << 10;  // small blocks of an arena
    std::vector<std::unique_ptr<char[]>> blocks;
    for (std::size_t i = 0; i < kBlocks; ++i) blocks.push_back(std::make_unique<char[]>(kBlockSize));
    auto large = std::make_unique<char[]>(8u << 20);  // one block mapped alone
    const std::uint64_t held = heapBytesInUse();
    EXPECT_GE(held, before + kBlocks * kBlockSize + (8u << 20));
    blocks.clear();
    large.reset();
    EXPECT_LT(heapBytesInUse(), held - kBlocks * kBlockSize) << "freed blocks are not held";
}

}  // namespace
}  // namespace tvx::core
