/*
 * Decodes little-endian integers, doubles and byte runs from a borrowed buffer, advancing pos only
 * after a read's bounds check has passed, so a failed read leaves both the cursor and the output
 * untouched.
 */
#include "assets/byte_cursor.h"

#include <cstring>

#include <fmt/format.h>

namespace tvx::assets {

void ByteCursor::fail(std::string_view message) {
    if (error.empty()) error = fmt::format("{} at offset 0x{:x}", message, pos);
}

bool ByteCursor::need(std::uint64_t n) {
    if (remaining() >= n) return true;
    fail(fmt::format("truncated ({} bytes needed)", n));
    return false;
}

bool ByteCursor::readU32(std::uint32_t& out) {
    if (!need(4)) return false;
    const std::uint8_t* p = data + pos;
    out = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
          static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    pos += 4;
    return true;
}

bool ByteCursor::readF64(double& out) {
    if (!need(8)) return false;
    std::uint64_t bits = 0;
    // Starting at the highest byte leaves data[pos] in the low bits, whatever the host's byte
    // order.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | data[pos + static_cast<std::uint64_t>(i)];
    std::memcpy(&out, &bits, sizeof out);
    pos += 8;
    return true;
}

bool ByteCursor::readDwords(std::vector<std::uint32_t>& out, std::uint32_t count) {
    const std::uint64_t bytes = std::uint64_t{count} * 4;
    if (remaining() < bytes) {
        fail("dword list exceeds file");
        return false;
    }
    // The check above must come first: it caps the allocation at the bytes present and lets the
    // loop ignore each readU32 result.
    out.resize(count);
    for (std::uint32_t& word : out) readU32(word);
    return true;
}

bool ByteCursor::readBytes(std::vector<std::uint8_t>& out, std::uint64_t n) {
    if (n > size) {
        fail("byte run exceeds file");
        return false;
    }
    if (!need(n)) return false;
    out.assign(data + pos, data + pos + n);
    pos += n;
    return true;
}

}  // namespace tvx::assets
