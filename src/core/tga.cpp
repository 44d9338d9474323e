/*
 * Decodes a TGA file held in memory into RGBA, four bytes a pixel. decodeTga reads the header,
 * refuses what it cannot handle, builds the palette if there is one, and checks the data against
 * the image size before it allocates the pixels. PixelConverter then does the conversion, in one
 * go for raw data or packet by packet under decodeRunLength, and orient flips the finished image.
 * The order matters: readHeader, buildPalette and PixelConverter do not check the length of their
 * source, so their callers must do it first.
 */
#include "core/tga.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "core/little_endian.h"

namespace tvx::core {
namespace {

constexpr std::size_t kHeaderSize = 18;
constexpr std::uint8_t kRightToLeft = 0x10;
constexpr std::uint8_t kTopToBottom = 0x20;

struct TgaHeader {
    std::uint8_t idLength = 0;
    std::uint8_t mapType = 0;
    std::uint8_t imageType = 0;
    std::uint16_t mapFirst = 0;
    std::uint16_t mapLength = 0;
    std::uint8_t mapBits = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t descriptor = 0;

    // Valid only after knownType has passed the type, which leaves 9 to 11 as the values from 9
    // up.
    bool runLength() const { return imageType >= 9; }
};

// How one stored pixel becomes RGBA.
enum class PixelFormat { Mapped, Grey8, Grey16, Rgb15, Argb16, Bgr24, Bgra32 };


// Needs kHeaderSize readable bytes. Bytes 8 to 11, the image's origin, are skipped because they do
// not affect the pixels.
TgaHeader readHeader(const std::uint8_t* p) {
    TgaHeader h;
    h.idLength = p[0];
    h.mapType = p[1];
    h.imageType = p[2];
    h.mapFirst = readLe16(p + 3);
    h.mapLength = readLe16(p + 5);
    h.mapBits = p[7];
    h.width = readLe16(p + 12);
    h.height = readLe16(p + 14);
    h.depth = p[16];
    h.descriptor = p[17];
    return h;
}

bool knownType(std::uint8_t type) {
    return (type >= 1 && type <= 3) || (type >= 9 && type <= 11);
}

// Expects a type that knownType accepted, so the default case is greyscale, 3 or 11. Mapped images
// must have 8-bit indices, which lets the converter read one byte per pixel.
bool depthSuits(const TgaHeader& h) {
    switch (h.imageType) {
    case 1:
    case 9: return h.depth == 8 && h.mapType == 1;
    case 2:
    case 10: return h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    default: return h.depth == 8 || h.depth == 16;
    }
}

// Relies on depthSuits having passed: the second switch sees true-colour types only, and its
// default is 32 bits.
PixelFormat formatOf(const TgaHeader& h) {
    switch (h.imageType) {
    case 1:
    case 9: return PixelFormat::Mapped;
    case 3:
    case 11: return h.depth == 8 ? PixelFormat::Grey8 : PixelFormat::Grey16;
    default: break;
    }
    switch (h.depth) {
    case 15: return PixelFormat::Rgb15;
    // The low four descriptor bits give the number of alpha bits. When they are zero the top bit
    // of the pixel is ignored, or a file that leaves it clear would come out fully transparent.
    case 16: return (h.descriptor & 0x0f) != 0 ? PixelFormat::Argb16 : PixelFormat::Rgb15;
    case 24: return PixelFormat::Bgr24;
    default: return PixelFormat::Bgra32;
    }
}

// Scales 0..31 to 0..255, rounding down: 31 gives 255 and 16 gives 131. The mask lets callers pass
// a shifted value with higher bits still in it.
std::uint8_t expand5(unsigned x) { return static_cast<std::uint8_t>(((x & 31u) * 255u) / 31u); }

void put(std::uint8_t* dst, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
    dst[3] = a;
}

void put555(std::uint8_t* dst, unsigned v, std::uint8_t alpha) {
    put(dst, expand5(v >> 10), expand5(v >> 5), expand5(v), alpha);
}

// RGBA entries, (first entry + length) of them; those below the first entry
// stay transparent black.
std::vector<std::uint8_t> buildPalette(const TgaHeader& h, const std::uint8_t* src, unsigned entryBytes) {
    std::vector<std::uint8_t> palette((std::size_t{h.mapFirst} + h.mapLength) * 4, 0);
    std::uint8_t* dst = palette.data() + std::size_t{h.mapFirst} * 4;
    for (unsigned i = 0; i < h.mapLength; ++i, src += entryBytes, dst += 4) {
        // Entries are two to four bytes, which decodeTga has checked. Two-byte entries are opaque
        // whatever their top bit says; longer ones are stored blue first.
        if (entryBytes == 2) put555(dst, readLe16(src), 255);
        else put(dst, src[2], src[1], src[0], entryBytes == 4 ? src[3] : 255);
    }
    return palette;
}

// Holds the palette by reference, so the vector must outlive the converter. Formats other than
// Mapped never look at it.
struct PixelConverter {
    PixelFormat format;
    unsigned bytesPerPixel;
    const std::vector<std::uint8_t>& palette;

    // Converts `count` stored pixels; the switch sits outside the loops.
    void run(const std::uint8_t* src, std::size_t count, std::uint8_t* dst) const {
        switch (format) {
        case PixelFormat::Mapped:
            for (std::size_t i = 0; i < count; ++i, dst += 4) {
                const std::size_t at = std::size_t{src[i]} * 4;
                // An index past the end of the palette becomes transparent black instead of
                // reading outside the vector.
                if (at < palette.size()) std::memcpy(dst, palette.data() + at, 4);
                else put(dst, 0, 0, 0, 0);
            }
            break;
        case PixelFormat::Grey8:
            for (std::size_t i = 0; i < count; ++i, dst += 4) put(dst, src[i], src[i], src[i], 255);
            break;
        case PixelFormat::Grey16:
            for (std::size_t i = 0; i < count; ++i, src += 2, dst += 4) put(dst, src[0], src[0], src[0], src[1]);
            break;
        case PixelFormat::Rgb15:
            for (std::size_t i = 0; i < count; ++i, src += 2, dst += 4) put555(dst, readLe16(src), 255);
            break;
        case PixelFormat::Argb16:
            for (std::size_t i = 0; i < count; ++i, src += 2, dst += 4) {
                const unsigned v = readLe16(src);
                put555(dst, v, (v & 0x8000u) != 0 ? 255 : 0);
            }
            break;
        case PixelFormat::Bgr24:
            for (std::size_t i = 0; i < count; ++i, src += 3, dst += 4) put(dst, src[2], src[1], src[0], 255);
            break;
        case PixelFormat::Bgra32:
            for (std::size_t i = 0; i < count; ++i, src += 4, dst += 4) put(dst, src[2], src[1], src[0], src[3]);
            break;
        }
    }
};

// Decodes run-length packets until `count` pixels are out; a packet may cross
// rows, and the part of the last packet beyond the image is ignored. Returns
// the reason on failure.
const char* decodeRunLength(std::span<const std::uint8_t> bytes, std::size_t pos, std::size_t count,
                            const PixelConverter& convert, std::uint8_t* dst) {
    const std::size_t bpp = convert.bytesPerPixel;
    std::size_t produced = 0;
    while (produced < count) {
        if (pos >= bytes.size()) return "TGA: truncated RLE data";
        const std::uint8_t packet = bytes[pos];
        // The low seven bits hold the length minus one: 0x83 repeats one pixel four times, 0x03 is
        // followed by four stored pixels. The minimum keeps the output within the image.
        const std::size_t used = std::min<std::size_t>((packet & 0x7fu) + 1u, count - produced);
        std::uint8_t* out = dst + produced * 4;
        if ((packet & 0x80u) != 0) {
            // pos is below the size here, so the subtraction cannot wrap.
            if (bytes.size() - pos < 1 + bpp) return "TGA: truncated RLE packet";
            convert.run(bytes.data() + pos + 1, 1, out);
            // The pixel was converted once; the repeats copy its RGBA bytes.
            for (std::size_t i = 1; i < used; ++i) std::memcpy(out + i * 4, out, 4);
            pos += 1 + bpp;
        } else {
            // Asks only for the pixels that are used, so a last packet may lack the data for those
            // beyond the image.
            if (bytes.size() - pos < 1 + used * bpp) return "TGA: truncated RLE packet";
            convert.run(bytes.data() + pos + 1, used, out);
            pos += 1 + used * bpp;
        }
        produced += used;
    }
    return nullptr;
}

// The rows come in file order; bit 5 clear means the file starts at the
// bottom row, bit 4 set that each row runs right to left.
void orient(Image& image, std::uint8_t descriptor) {
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    std::uint8_t* base = image.pixels.data();
    if ((descriptor & kTopToBottom) == 0) {
        // decodeTga refuses a height of zero, so the subtraction cannot wrap. With five rows, 0
        // and 4 then 1 and 3 are swapped, and the middle one stays.
        for (std::size_t top = 0, bottom = static_cast<std::size_t>(image.height) - 1; top < bottom;
             ++top, --bottom) {
            std::swap_ranges(base + top * rowBytes, base + (top + 1) * rowBytes, base + bottom * rowBytes);
        }
    }
    if ((descriptor & kRightToLeft) != 0) {
        for (std::int32_t y = 0; y < image.height; ++y) {
            std::uint8_t* row = base + static_cast<std::size_t>(y) * rowBytes;
            for (std::size_t l = 0, r = static_cast<std::size_t>(image.width) - 1; l < r; ++l, --r) {
                std::swap_ranges(row + l * 4, row + l * 4 + 4, row + r * 4);
            }
        }
    }
}

std::optional<Image> fail(std::string& error, std::string message) {
    error = std::move(message);
    return std::nullopt;
}

}  // namespace

std::optional<Image> decodeTga(std::span<const std::uint8_t> bytes, std::string& error) {
    if (bytes.size() < kHeaderSize) return fail(error, "TGA: truncated header");
    const TgaHeader h = readHeader(bytes.data());
    // Zero sizes must stop here, since orient subtracts one from the width and the height.
    if (!knownType(h.imageType) || h.width == 0 || h.height == 0 || h.mapType > 1) {
        return fail(error, fmt::format("TGA: unsupported image type {}", h.imageType));
    }
    if (!depthSuits(h)) {
        return fail(error, fmt::format("TGA: unsupported pixel depth {} for type {}", h.depth, h.imageType));
    }
    // A damaged header can ask for up to 65535 x 65535 pixels, and a
    // run-length file claims up to 64 of them per byte it holds.
    const std::size_t pixelCount = std::size_t{h.width} * h.height;
    if (static_cast<std::int64_t>(pixelCount) > kMaxImagePixels) {
        return fail(error, fmt::format("TGA: image too large ({}x{})", h.width, h.height));
    }

    std::vector<std::uint8_t> palette;
    std::size_t start = kHeaderSize + h.idLength;
    // Done for any image type, because a true-colour file may carry a colour map too and its
    // pixels start after it.
    if (h.mapType == 1) {
        // Rounds up to whole bytes, so 15-bit entries take two.
        const unsigned entryBytes = (h.mapBits + 7u) / 8u;
        const std::size_t mapBytes = std::size_t{entryBytes} * h.mapLength;
        if (start + mapBytes > bytes.size() || entryBytes < 2 || entryBytes > 4) {
            return fail(error, "TGA: bad colour map");
        }
        palette = buildPalette(h, bytes.data() + start, entryBytes);
        start += mapBytes;
    } else if (start > bytes.size()) {
        return fail(error, h.runLength() ? "TGA: truncated RLE data" : "TGA: truncated pixel data");
    }

    const PixelConverter convert{formatOf(h), (h.depth + 7u) / 8u, palette};
    // Both branches above leave start no larger than the file, so this cannot wrap.
    const std::size_t remaining = bytes.size() - start;
    if (!h.runLength() && remaining / convert.bytesPerPixel < pixelCount) {
        return fail(error, "TGA: truncated pixel data");
    }
    // At best two bytes, a packet byte and a one-byte pixel, yield 128 pixels, so 10 bytes can
    // fill no more than 640. This refuses hopeless files before the allocation; decodeRunLength
    // still checks each packet.
    if (h.runLength() && (remaining / 2) * 128 < pixelCount) return fail(error, "TGA: truncated RLE data");

    Image image;
    image.width = h.width;
    image.height = h.height;
    image.pixels.resize(pixelCount * 4);
    if (!h.runLength()) {
        convert.run(bytes.data() + start, pixelCount, image.pixels.data());
    } else if (const char* reason = decodeRunLength(bytes, start, pixelCount, convert, image.pixels.data())) {
        return fail(error, reason);
    }
    // Comes last because packets may cross rows, so the rows are complete only once everything is
    // decoded.
    orient(image, h.descriptor);
    return image;
}

}  // namespace tvx::core
