/*
 * Reserves address space without committing it; MEM_RELEASE takes a size of 0 and gives back the
 * whole range.
 */
#include "reserved_memory.h"

#include <windows.h>

namespace tvx::test {

ReservedMemory::ReservedMemory(std::size_t size)
    : memory_(::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)), size_(size) {}

ReservedMemory::~ReservedMemory() {
    if (memory_ != nullptr) ::VirtualFree(memory_, 0, MEM_RELEASE);
}

}  // namespace tvx::test
