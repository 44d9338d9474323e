#pragma once
// Heap accounting of this test program: the global operator new and delete
// keep the bytes live now and the most live since the last reset.

#include <cstddef>

namespace tvx::test {

std::size_t liveHeapBytes();
std::size_t peakHeapBytes();
// Starts a new peak at the bytes live now.
void resetPeakHeapBytes();

}  // namespace tvx::test
