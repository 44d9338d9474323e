#include "platform/clock.h"

#include <gtest/gtest.h>

namespace tvx::platform {
namespace {

// How long the sleep is left to the system; its accuracy is measured in
// bench/platform_bench.cpp, not here.
TEST(PreciseSleepTest, LeavesTheLastMillisecondToYielding) {
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 0},                  // returns at once
        {1'000'000, 0},
        {1'400'000, 0},          // never calls the system sleep
        {1'500'000, 0},          // 1.5 ms is still all yielding
        {1'500'001, 500'001},
        {16'666'667, 15'666'667},
    };
    for (const auto& [wait, system] : cases) EXPECT_EQ(systemSleepPart(wait), system) << wait;
}

TEST(PreciseSleepTest, NeverWakesEarly) {
    for (const std::uint64_t wait : {0ull, 300'000ull, 1'400'000ull, 2'500'000ull}) {
        const std::int64_t before = nowNs();
        const std::int64_t stopped = preciseSleep(wait);
        EXPECT_GE(stopped - before, static_cast<std::int64_t>(wait)) << wait;
        EXPECT_LE(stopped, nowNs());
    }
}

TEST(ClockTest, SecondsAndNanosecondsAreOneClock) {
    const std::int64_t ns = nowNs();
    const double s = nowSeconds();
    const std::int64_t after = nowNs();
    EXPECT_GE(s, static_cast<double>(ns) / 1e9 - 1e-6);
    EXPECT_LE(s, static_cast<double>(after) / 1e9 + 1e-6);
}

}  // namespace
}  // namespace tvx::platform
