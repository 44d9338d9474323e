#pragma once
// A large range of address space that is reserved but never backed, for
// tests that hand a reader a "file" too large to hold: reading it would fault,
// so a reader that refuses it by its size alone passes.

#include <cstddef>
#include <cstdint>

namespace tvx::test {

class ReservedMemory {
public:
    explicit ReservedMemory(std::size_t size);
    ~ReservedMemory();
    ReservedMemory(const ReservedMemory&) = delete;
    ReservedMemory& operator=(const ReservedMemory&) = delete;

    // Null when the range could not be reserved.
    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(memory_); }
    std::size_t size() const { return size_; }

private:
    void* memory_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tvx::test
