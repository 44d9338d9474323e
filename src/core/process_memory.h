#pragma once
// How much memory the process holds: the resident set (pages in memory times
// the page size, from /proc/self/statm), what a memory-growth check measures.

#include <cstdint>

namespace tvx::core {

// Bytes of the resident set; 0 when it cannot be read.
std::uint64_t residentSetBytes();

}  // namespace tvx::core
