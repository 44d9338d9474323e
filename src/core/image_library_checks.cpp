#include "core/image_library_checks.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

namespace tvx::core {
namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kHuffmanTables = 0xC4;
constexpr std::size_t kMaxCodes = 256;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kChunkHeader = 8;  // length and type; the CRC follows the data
constexpr std::size_t kChunkCrc = 4;

// Markers that stand alone: a stuffed zero, the temporary marker, the
// restarts and a second start of image.
bool standsAlone(std::uint8_t m) { return m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= kStartOfImage); }

// The decoder reads a zero for every byte past the end.
std::uint8_t byteAt(std::span<const std::uint8_t> bytes, std::size_t at) { return at < bytes.size() ? bytes[at] : 0; }

// The tables of one segment, read as the decoder reads them: one after the
// other while the segment's length lasts, each a class and number byte, 16
// counts and the codes, whatever the length says.
bool segmentTablesFit(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t length, std::string& reason) {
    for (std::int64_t left = static_cast<std::int64_t>(length) - 2; left > 0;) {
        const std::uint8_t which = byteAt(bytes, at++);
        if ((which >> 4) > 1 || (which & 15) > 3) return true;  // the decoder stops here
        std::size_t codes = 0;
        for (int i = 0; i < 16; ++i) codes += byteAt(bytes, at++);
        if (codes > kMaxCodes) {
            reason = fmt::format("JPEG: Huffman table of {} codes ({} at most)", codes, kMaxCodes);
            return false;
        }
        at += codes;
        left -= static_cast<std::int64_t>(17 + codes);
    }
    return true;
}

// The bytes as the library's readers take them: a zero for every byte past
// the end, which the reader does not pass.
class LibraryReader {
public:
    explicit LibraryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    char get() { return atEnd() ? '\0' : static_cast<char>(bytes_[at_++]); }
    bool atEnd() const { return at_ >= bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

bool pnmSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// White space and "#" comments up to the line's end.
void skipPnmSpace(LibraryReader& in, char& c) {
    for (;;) {
        while (!in.atEnd() && pnmSpace(c)) c = in.get();
        if (in.atEnd() || c != '#') return;
        while (!in.atEnd() && c != '\n' && c != '\r') c = in.get();
    }
}

// Decimal digits into a 32-bit int, wrapping as the library's does.
std::int32_t pnmInteger(LibraryReader& in, char& c) {
    std::uint32_t value = 0;
    while (!in.atEnd() && c >= '0' && c <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        c = in.get();
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

bool imageLibraryCanRead(std::span<const std::uint8_t> bytes, std::string& reason) {
    return jpegTablesFit(bytes, reason) && pngChunksFit(bytes, reason) && pnmSamplesFit(bytes, reason);
}

bool jpegTablesFit(std::span<const std::uint8_t> bytes, std::string& reason) {
    // The start-of-image marker, after any number of fill bytes.
    std::size_t at = 0;
    while (at < bytes.size() && bytes[at] == kMarker) ++at;
    if (at == 0 || at >= bytes.size() || bytes[at] != kStartOfImage) return true;
    // Bytes between segments (entropy-coded data included) are passed over
    // up to the next marker, as the decoder passes over them.
    for (++at; at < bytes.size();) {
        if (bytes[at] != kMarker) {
            ++at;
            continue;
        }
        while (at < bytes.size() && bytes[at] == kMarker) ++at;
        if (at >= bytes.size()) break;
        const std::uint8_t marker = bytes[at++];
        if (standsAlone(marker)) continue;
        if (marker == kEndOfImage || bytes.size() - at < 2) break;
        const std::size_t length = std::size_t{bytes[at]} << 8 | bytes[at + 1];
        if (length < 2) break;  // the decoder fails on it
        if (marker == kHuffmanTables && !segmentTablesFit(bytes, at + 2, length, reason)) return false;
        at += length;
    }
    return true;
}

bool pngChunksFit(std::span<const std::uint8_t> bytes, std::string& reason) {
    const bool png = bytes.size() >= sizeof kPngSignature &&
                     std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin());
    if (!png) return true;
    for (std::size_t at = sizeof kPngSignature; bytes.size() - at >= kChunkHeader;) {
        const std::uint64_t length = std::uint64_t{bytes[at]} << 24 | std::uint64_t{bytes[at + 1]} << 16 |
                                     std::uint64_t{bytes[at + 2]} << 8 | bytes[at + 3];
        const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        const std::size_t left = bytes.size() - at - kChunkHeader;
        if (type == "IDAT" && length > left) {
            reason = fmt::format("PNG: IDAT chunk of {} bytes with {} left in the file", length, left);
            return false;
        }
        if (type == "IEND" || length + kChunkCrc > left) break;  // the decoder stops there
        at += kChunkHeader + length + kChunkCrc;
    }
    return true;
}

bool pnmSamplesFit(std::span<const std::uint8_t> bytes, std::string& reason) {
    LibraryReader in(bytes);
    const char p = in.get(), t = in.get();
    if (p != 'P' || (t != '5' && t != '6')) return true;
    char c = in.get();
    skipPnmSpace(in, c);
    pnmInteger(in, c);  // the width
    skipPnmSpace(in, c);
    pnmInteger(in, c);  // the height
    skipPnmSpace(in, c);
    const std::int32_t most = pnmInteger(in, c);
    if (most > 255 && most <= 65535) {
        reason = fmt::format("PNM: 16-bit samples (maximum {}), which the image library misreads", most);
        return false;
    }
    return true;
}

}  // namespace tvx::core
