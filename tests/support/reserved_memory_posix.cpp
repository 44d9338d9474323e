/*
 * Maps anonymous pages with PROT_NONE, so any access faults; a failed map leaves memory_ null and
 * the destructor idle.
 */
#include "reserved_memory.h"

#include <sys/mman.h>

namespace tvx::test {

ReservedMemory::ReservedMemory(std::size_t size) : size_(size) {
    void* memory = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory != MAP_FAILED) memory_ = memory;
}

ReservedMemory::~ReservedMemory() {
    if (memory_ != nullptr) ::munmap(memory_, size_);
}

}  // namespace tvx::test
