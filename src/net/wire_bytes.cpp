/*
 * Writes single fields to the end of a byte vector and reads them back from a view with bounds
 * checks. The WireReader methods get their bytes through take, which moves the position and
 * remembers the first failure, so a caller may read a whole message and ask once at the end.
 */
#include "net/wire_bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/little_endian.h"

namespace tvx::net {

void putU8(Bytes& out, std::uint8_t v) { out.push_back(v); }
void putU16(Bytes& out, std::uint16_t v) { core::appendLe16(out, v); }
void putU32(Bytes& out, std::uint32_t v) { core::appendLe32(out, v); }
// The bit pattern is sent as it stands, so the value arrives exactly, NaN included.
void putF32(Bytes& out, float v) { core::appendLe32(out, std::bit_cast<std::uint32_t>(v)); }
void putF64(Bytes& out, double v) { core::appendLe64(out, std::bit_cast<std::uint64_t>(v)); }

void putString(Bytes& out, const std::string& text, std::size_t cap) {
    // The cap must not exceed 255, or the length byte could not hold n.
    const std::size_t n = std::min(text.size(), cap);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

const std::uint8_t* WireReader::take(std::size_t n) {
    // pos_ never passes the size, so this subtraction cannot wrap, while pos_ + n could.
    if (!ok_ || bytes_.size() - pos_ < n) {
        ok_ = false;
        return nullptr;
    }
    const std::uint8_t* p = bytes_.data() + pos_;
    pos_ += n;
    return p;
}

bool WireReader::u8(std::uint8_t& out) {
    const std::uint8_t* p = take(1);
    // On failure out keeps the value the caller gave it.
    if (p != nullptr) out = *p;
    return p != nullptr;
}

bool WireReader::u16(std::uint16_t& out) {
    const std::uint8_t* p = take(2);
    if (p != nullptr) out = core::readLe16(p);
    return p != nullptr;
}

bool WireReader::u32(std::uint32_t& out) {
    const std::uint8_t* p = take(4);
    if (p != nullptr) out = core::readLe32(p);
    return p != nullptr;
}

bool WireReader::f32(float& out) {
    std::uint32_t bits = 0;
    if (!u32(bits)) return false;
    out = std::bit_cast<float>(bits);
    return true;
}

bool WireReader::f64(double& out) {
    const std::uint8_t* p = take(8);
    if (p != nullptr) out = std::bit_cast<double>(core::readLe64(p));
    return p != nullptr;
}

bool WireReader::string(std::string& out, std::size_t cap) {
    std::uint8_t n = 0;
    if (!u8(n)) return false;
    // A longer text is refused, not cut: length 40 with cap 31 fails the reader.
    if (n > cap) {
        ok_ = false;
        return false;
    }
    // Length 0 still gives a non-null pointer, so an empty string succeeds.
    const std::uint8_t* p = take(n);
    if (p != nullptr) out.assign(reinterpret_cast<const char*>(p), n);
    return p != nullptr;
}

bool WireReader::magic(const char (&expected)[5]) {
    const std::uint8_t* p = take(4);
    if (p != nullptr && std::memcmp(p, expected, 4) == 0) return true;
    // take succeeded if only the letters differ, so the failure has to be recorded here.
    ok_ = false;
    return false;
}

}  // namespace tvx::net
