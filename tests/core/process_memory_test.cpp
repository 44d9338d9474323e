// The resident set: what the memory-growth checks measure.

#include "core/process_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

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

}  // namespace
}  // namespace tvx::core
