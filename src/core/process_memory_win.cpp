#include "core/process_memory.h"

#include <windows.h>
#include <psapi.h>

namespace tvx::core {

std::uint64_t residentSetBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<std::uint64_t>(counters.WorkingSetSize);
}

// The system's heap gives large blocks back when they are freed.
void returnLargeBlocksToSystem() {}

bool releaseFreedMemory() { return false; }

}  // namespace tvx::core
