/*
 * Reads the monotonic clock as a single nanosecond count and sleeps in the system until the
 * requested time has passed.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

#include <sched.h>

#include "platform/clock_system.h"

namespace tvx::platform {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

timespec toTimespec(std::uint64_t ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / kNsPerSecond);
    ts.tv_nsec = static_cast<long>(ns % kNsPerSecond);
    return ts;
}

}  // namespace

std::int64_t nowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

void systemSleep(std::uint64_t ns) {
    timespec left = toTimespec(ns);
    // nanosleep writes the unslept rest back into left, so a signal continues the wait instead of
    // restarting it; other errors end it.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// sched_yield: a zero-length nanosleep costs the timer slack (about 50 us)
// every time.
void yieldProcessor() { ::sched_yield(); }

}  // namespace tvx::platform
