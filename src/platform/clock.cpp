#include "platform/clock.h"

#include <cerrno>
#include <ctime>

#include <sched.h>

namespace tvx::platform {
namespace {

constexpr std::uint64_t kSleepThresholdNs = 1'500'000;
constexpr std::uint64_t kYieldSpanNs = 1'000'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

timespec toTimespec(std::uint64_t ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / kNsPerSecond);
    ts.tv_nsec = static_cast<long>(ns % kNsPerSecond);
    return ts;
}

void systemSleep(std::uint64_t ns) {
    timespec left = toTimespec(ns);
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace

std::int64_t nowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

double nowSeconds() { return static_cast<double>(nowNs()) / 1e9; }

std::uint64_t systemSleepPart(std::uint64_t ns) { return ns > kSleepThresholdNs ? ns - kYieldSpanNs : 0; }

std::int64_t preciseSleep(std::uint64_t ns) {
    const std::int64_t start = nowNs();
    const std::int64_t deadline = start + static_cast<std::int64_t>(ns);
    if (const std::uint64_t part = systemSleepPart(ns); part > 0) systemSleep(part);
    std::int64_t now = nowNs();
    // Give up the processor for the shortest possible time and look again. On
    // Linux that is sched_yield: a zero-length nanosleep costs the timer slack
    // (about 50 us) every time.
    while (now < deadline) {
        ::sched_yield();
        now = nowNs();
    }
    return now;
}

}  // namespace tvx::platform
