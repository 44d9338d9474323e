#pragma once
// Field writers and a checked field reader for the message payloads: every
// integer and float little-endian, byte by byte; a string is one length byte
// and its raw bytes, cut to the field's cap.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tvx::net {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline constexpr std::size_t kNameCap = 31;  // player names
inline constexpr std::size_t kTextCap = 63;  // game names, chat text, car strings

void putU8(Bytes& out, std::uint8_t v);
void putU16(Bytes& out, std::uint16_t v);
void putU32(Bytes& out, std::uint32_t v);
void putF32(Bytes& out, float v);
void putF64(Bytes& out, double v);
// Writes at most `cap` bytes of the text (a cut may split a UTF-8 character).
void putString(Bytes& out, const std::string& text, std::size_t cap);

// Reads fields in order; the first read past the end, or a string whose
// length byte is above its cap, fails it and every later read.
class WireReader {
public:
    explicit WireReader(ByteView bytes) : bytes_(bytes) {}

    bool u8(std::uint8_t& out);
    bool u16(std::uint16_t& out);
    bool u32(std::uint32_t& out);
    bool f32(float& out);
    bool f64(double& out);
    bool string(std::string& out, std::size_t cap);
    // The magic bytes, compared; fewer bytes than the magic or another magic fails.
    bool magic(const char (&expected)[5]);

    bool ok() const { return ok_; }
    // True when every read succeeded and no byte is left over.
    bool finished() const { return ok_ && pos_ == bytes_.size(); }

private:
    const std::uint8_t* take(std::size_t n);

    ByteView bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace tvx::net
