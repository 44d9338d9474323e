// The bound on discovery replies: per source address and in all, over any
// one-second span.

#include "net/reply_limiter.h"

#include <gtest/gtest.h>

namespace tvx::net {
namespace {

using std::chrono::milliseconds;

TEST(ReplyLimiterTest, EightPerSourceInAnySecond) {
    ReplyLimiter limiter;
    const SteadyTime t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(limiter.allow(1, t0 + milliseconds(i))) << i;
    EXPECT_FALSE(limiter.allow(1, t0 + milliseconds(100)));
    EXPECT_TRUE(limiter.allow(2, t0 + milliseconds(100))) << "another source has its own budget";
    EXPECT_FALSE(limiter.allow(1, t0 + milliseconds(999))) << "the first reply is not a second old yet";
    EXPECT_TRUE(limiter.allow(1, t0 + milliseconds(1000)));
    EXPECT_FALSE(limiter.allow(1, t0 + milliseconds(1000))) << "only the first reply's slot came free";
}

TEST(ReplyLimiterTest, SixtyFourInAllAndSixtyFourSources) {
    ReplyLimiter limiter;
    const SteadyTime t0 = std::chrono::steady_clock::now();
    for (std::uint32_t source = 0; source < 64; ++source) EXPECT_TRUE(limiter.allow(source, t0)) << source;
    EXPECT_FALSE(limiter.allow(0, t0 + milliseconds(10))) << "64 replies in this second already";
    EXPECT_FALSE(limiter.allow(500, t0 + milliseconds(10)));

    // A second later everything is idle: 64 new sources may be tracked.
    const SteadyTime t1 = t0 + milliseconds(1000);
    for (std::uint32_t source = 1000; source < 1064; ++source) EXPECT_TRUE(limiter.allow(source, t1)) << source;
}

TEST(ReplyLimiterTest, IdleSourcesMakeRoom) {
    ReplyLimiter limiter;
    const SteadyTime t0 = std::chrono::steady_clock::now();
    // 64 sources fill the table; their replies are spread over 945 ms.
    for (std::uint32_t source = 0; source < 64; ++source) {
        ASSERT_TRUE(limiter.allow(source, t0 + milliseconds(source * 15)));
    }
    const SteadyTime later = t0 + milliseconds(64 * 15 + 100);  // the first few are idle by now
    EXPECT_FALSE(limiter.allow(9999, t0 + milliseconds(950))) << "64 replies within the last second";
    EXPECT_TRUE(limiter.allow(9999, later)) << "an idle source's place is reused";
    EXPECT_TRUE(limiter.allow(63, later)) << "a recent source keeps its budget";
    limiter.clear();
    EXPECT_TRUE(limiter.allow(0, t0));
}

}  // namespace
}  // namespace tvx::net
