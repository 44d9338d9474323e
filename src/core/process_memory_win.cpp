#include "core/process_memory.h"

#include <windows.h>
#include <psapi.h>

#include <vector>

namespace tvx::core {

std::uint64_t residentSetBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<std::uint64_t>(counters.WorkingSetSize);
}

namespace {

std::uint64_t busyBytesOf(HANDLE heap) {
    std::uint64_t bytes = 0;
    if (!HeapLock(heap)) return 0;
    PROCESS_HEAP_ENTRY entry{};
    entry.lpData = nullptr;
    while (HeapWalk(heap, &entry)) {
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) bytes += entry.cbData;
    }
    HeapUnlock(heap);
    return bytes;
}

}  // namespace

// The C runtime allocates from the process's heaps: the busy blocks of every
// heap, walked under its lock.
std::uint64_t heapBytesInUse() {
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (count > heaps.size()) {
        heaps.resize(count);
        count = GetProcessHeaps(count, heaps.data());
    }
    std::uint64_t bytes = 0;
    for (DWORD i = 0; i < count && i < heaps.size(); ++i) bytes += busyBytesOf(heaps[i]);
    return bytes;
}

// The system's heap gives large blocks back when they are freed.
void returnLargeBlocksToSystem() {}

bool releaseFreedMemory() { return false; }

}  // namespace tvx::core
