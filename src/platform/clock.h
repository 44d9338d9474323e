#pragma once
// The program's time base: the monotonic clock and a sleep that wakes within a
// fraction of a millisecond of its deadline.

#include <cstdint>

namespace tvx::platform {

// Monotonic clock, nanoseconds.
std::int64_t nowNs();
// The same clock in seconds.
double nowSeconds();

// Returns once at least `ns` nanoseconds have passed since the call; the
// result is the clock reading at which it stopped. Waits longer than 1.5 ms
// sleep in the system until 1 ms before the deadline and yield for the rest.
std::int64_t preciseSleep(std::uint64_t ns);

// The part of a wait of `ns` that preciseSleep spends in the system sleep
// (0 for waits of 1.5 ms or less).
std::uint64_t systemSleepPart(std::uint64_t ns);

}  // namespace tvx::platform
