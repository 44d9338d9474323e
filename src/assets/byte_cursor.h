#pragma once
// A bounded little-endian reader over a byte view. Every read is checked
// against the bytes left before it happens; the first failure is kept with
// the position it happened at (" at offset 0x..."), later ones are dropped.
// Sizes derived from counts in the data are computed in 64 bits, so no count
// can wrap around and pass a check it should fail.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::assets {

struct ByteCursor {
    const std::uint8_t* data = nullptr;  // not owned
    std::uint64_t size = 0;              // readable bytes
    std::uint64_t pos = 0;
    std::string error;                   // empty until the first failure

    std::uint64_t remaining() const { return pos < size ? size - pos : 0; }

    // True when at least n bytes remain; otherwise records the shortfall.
    bool need(std::uint64_t n);
    bool readU32(std::uint32_t& out);
    // need(8), then the 8 bytes as an IEEE 754 double.
    bool readF64(double& out);
    bool readDwords(std::vector<std::uint32_t>& out, std::uint32_t count);
    bool readBytes(std::vector<std::uint8_t>& out, std::uint64_t n);
    // Records the message at the current position (unless an error is held).
    void fail(std::string_view message);
};

}  // namespace tvx::assets
