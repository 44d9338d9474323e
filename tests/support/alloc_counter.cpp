/*
 * Replaces the program's global operator new and delete with versions that go through malloc and
 * free and keep running totals in shared atomics. Each allocation stores its size in a header
 * before the pointer it hands out, and the delete forms read it back, so the live total falls by
 * exactly what it rose by.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace tvx::test {

namespace {

std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

// Every block carries its size in front of it, one maximal alignment wide.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* allocate(std::size_t size) {
    void* raw = std::malloc(size + kHeader);
    if (!raw) return nullptr;
    *static_cast<std::size_t*>(raw) = size;
    allocations.fetch_add(1, std::memory_order_relaxed);
    // fetch_add returns the total before the addition, so size is added again: with 100 bytes
    // live, a request for 28 gives 128.
    const std::size_t now = live.fetch_add(size) + size;
    std::size_t seen = peak.load();
    // A failed exchange reloads seen, so the loop stops once another thread has stored a peak at
    // least as high.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return static_cast<char*>(raw) + kHeader;
}

void release(void* p) {
    if (!p) return;
    void* raw = static_cast<char*>(p) - kHeader;
    live.fetch_sub(*static_cast<std::size_t*>(raw));
    std::free(raw);
}

}  // namespace

std::size_t heapAllocations() { return allocations.load(); }
std::size_t liveHeapBytes() { return live.load(); }
std::size_t peakHeapBytes() { return peak.load(); }
void resetPeakHeapBytes() { peak.store(live.load()); }

}  // namespace tvx::test

void* operator new(std::size_t size) {
    if (void* p = tvx::test::allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return tvx::test::allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return tvx::test::allocate(size); }
void operator delete(void* p) noexcept { tvx::test::release(p); }
void operator delete[](void* p) noexcept { tvx::test::release(p); }
// The size argument is ignored, since the header already holds it.
void operator delete(void* p, std::size_t) noexcept { tvx::test::release(p); }
void operator delete[](void* p, std::size_t) noexcept { tvx::test::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { tvx::test::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { tvx::test::release(p); }
