#pragma once
// Appending numbers and text to a byte buffer, in the byte orders the retail
// formats use (little-endian everywhere but PNG's big-endian chunks).

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tvx::sampledata {

using Bytes = std::vector<std::uint8_t>;

inline void putLe(Bytes& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put16(Bytes& out, std::uint32_t v) { putLe(out, v, 2); }
inline void put32(Bytes& out, std::uint32_t v) { putLe(out, v, 4); }
inline void put64(Bytes& out, std::uint64_t v) { putLe(out, v, 8); }
inline void putBe32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
inline void putFloat(Bytes& out, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put32(out, bits);
}
inline void putDouble(Bytes& out, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put64(out, bits);
}
inline void putText(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

}  // namespace tvx::sampledata
