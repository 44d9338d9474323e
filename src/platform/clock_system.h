#pragma once
// What the clock needs of the system, one implementation per platform
// (clock_posix.cpp, clock_win.cpp), beside nowNs of clock.h.

#include <cstdint>

namespace tvx::platform {

// Sleeps at least `ns` nanoseconds in the system, resuming after an
// interruption.
void systemSleep(std::uint64_t ns);
// Gives up the processor for the shortest time the system offers.
void yieldProcessor();

}  // namespace tvx::platform
