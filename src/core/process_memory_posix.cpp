#include "core/process_memory.h"

#include <unistd.h>

#include <cstddef>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TVX_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TVX_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(TVX_SANITIZER_ALLOCATOR)
// The sanitizer runtime's count of the bytes its allocator hands out and has
// not had back (GCC installs no header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tvx::core {
namespace {

constexpr std::size_t kLargeBlockBytes = 1u << 20;

}  // namespace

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

std::uint64_t heapBytesInUse() {
#if defined(TVX_SANITIZER_ALLOCATOR)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
    // In use in the arenas (small blocks waiting in a thread's cache count as
    // in use) plus the blocks mapped alone.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::uint64_t>(info.uordblks) + static_cast<std::uint64_t>(info.hblkhd);
#else
    return 0;
#endif
}

void returnLargeBlocksToSystem() {
#if defined(__GLIBC__)
    // Setting the bounds also stops the library from moving them; the top of
    // an arena is given back once twice that much of it is free.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kLargeBlockBytes));
#endif
}

bool releaseFreedMemory() {
#if defined(__GLIBC__)
    return malloc_trim(0) != 0;
#else
    return false;
#endif
}

}  // namespace tvx::core
