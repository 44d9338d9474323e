#pragma once
// Heap accounting of the program that links it (a test or a benchmark): the
// global operator new and delete keep the number of allocations, the bytes
// live now and the most live since the last reset.

#include <cstddef>

namespace tvx::test {

// Every allocation so far, of any size.
std::size_t heapAllocations();
std::size_t liveHeapBytes();
std::size_t peakHeapBytes();
// Starts a new peak at the bytes live now.
void resetPeakHeapBytes();

}  // namespace tvx::test
