/*
 * Reads the second number of /proc/self/statm, a count of resident pages, and multiplies it by the
 * page size; a failed step gives 0.
 */
#include "core/process_memory.h"

#include <unistd.h>

#include <cstdio>

namespace tvx::core {

std::uint64_t residentSetBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    unsigned long long pages = 0, resident = 0;
    const bool read = std::fscanf(f, "%llu %llu", &pages, &resident) == 2;
    std::fclose(f);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!read || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace tvx::core
