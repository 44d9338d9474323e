#pragma once
// Little-endian numbers in byte buffers, as every retail file and our own
// binary files store them.

#include <cstdint>

namespace tvx::core {

inline std::uint16_t readLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t readLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t readLe64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(readLe32(p)) | (static_cast<std::uint64_t>(readLe32(p + 4)) << 32);
}

// Appends the low `bits` bits of v, low byte first, to any byte container
// (std::string, std::vector<std::uint8_t>).
template <int bits, typename Bytes>
void appendLe(Bytes& out, std::uint64_t v) {
    using Byte = typename Bytes::value_type;
    for (int shift = 0; shift < bits; shift += 8) out.push_back(static_cast<Byte>((v >> shift) & 0xFF));
}

template <typename Bytes>
void appendLe16(Bytes& out, std::uint16_t v) {
    appendLe<16>(out, v);
}
template <typename Bytes>
void appendLe32(Bytes& out, std::uint32_t v) {
    appendLe<32>(out, v);
}
template <typename Bytes>
void appendLe64(Bytes& out, std::uint64_t v) {
    appendLe<64>(out, v);
}

}  // namespace tvx::core
