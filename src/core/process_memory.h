#pragma once
// How much memory the process holds: the resident set, what a memory-growth
// check measures (process_memory_posix.cpp: the resident pages of
// /proc/self/statm times the page size; process_memory_win.cpp: the working
// set of the process memory counters).

#include <cstdint>

namespace tvx::core {

// Bytes of the resident set; 0 when it cannot be read.
std::uint64_t residentSetBytes();

// Makes blocks of 1 MiB and more pages of their own that go back to the
// system when they are freed, whatever thread frees them. The C library
// otherwise raises that bound (up to 32 MiB) each time such a block is freed,
// and the blocks below it then stay in the arena of the thread that used
// them: a renderer's driver threads, which come and go with their back end,
// leave them behind. Idempotent; nothing to do where the allocator gives
// such blocks back by itself.
void returnLargeBlocksToSystem();

// Hands the allocator's free pages back to the system, in every arena; true
// when something was released. For the end of a large turnover such as a
// renderer swap, where the memory is free but the resident set would keep it.
// False where the allocator has no such call.
bool releaseFreedMemory();

}  // namespace tvx::core
