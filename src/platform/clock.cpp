/*
 * Gives the monotonic clock in seconds and waits for a deadline in two stages, a system sleep and
 * then a loop that yields and rereads the clock.
 */
#include "platform/clock.h"

#include "platform/clock_system.h"

namespace tvx::platform {
namespace {

constexpr std::uint64_t kSleepThresholdNs = 1'500'000;
constexpr std::uint64_t kYieldSpanNs = 1'000'000;

}  // namespace

double nowSeconds() { return static_cast<double>(nowNs()) / 1e9; }

// The threshold is larger than the yield span, so the unsigned subtraction cannot wrap: 5 ms gives
// 4 ms.
std::uint64_t systemSleepPart(std::uint64_t ns) { return ns > kSleepThresholdNs ? ns - kYieldSpanNs : 0; }

std::int64_t preciseSleep(std::uint64_t ns) {
    const std::int64_t start = nowNs();
    const std::int64_t deadline = start + static_cast<std::int64_t>(ns);
    if (const std::uint64_t part = systemSleepPart(ns); part > 0) systemSleep(part);
    std::int64_t now = nowNs();
    // Give up the processor for the shortest possible time and look again.
    while (now < deadline) {
        yieldProcessor();
        now = nowNs();
    }
    return now;
}

}  // namespace tvx::platform
