/*
 * Draws on an in-memory RGBA canvas and turns it into the bytes of a TGA, PNG or JPEG file. The
 * drawing calls end in Canvas::set, which drops pixels outside the canvas, so shapes may hang over
 * an edge. The encoders read the pixel buffer directly, top row first and four bytes a pixel, and
 * reorder or drop channels as the format needs. TGA packets and PNG chunks are assembled here,
 * while zlib supplies compression and checksums and stb the JPEG coding. Unsupported TGA options
 * and failed library calls end in exceptions.
 */
#include "image_writer.h"
#include "byte_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <zlib.h>

// The generator's own copy of the JPEG writer, kept private to this file so
// that it never clashes with the program's.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace tvx::sampledata {
namespace {

// One stored pixel in the file's byte order (B, G, R[, A]).
void putTgaPixel(Bytes& out, const std::uint8_t* rgba, int depth) {
    out.push_back(rgba[2]);
    out.push_back(rgba[1]);
    out.push_back(rgba[0]);
    if (depth == 32) out.push_back(rgba[3]);
}

// Alpha counts only at depth 32. At 24 bits it is not stored, so pixels that differ just in alpha
// can share a run.
bool samePixel(const std::uint8_t* a, const std::uint8_t* b, int depth) {
    return std::memcmp(a, b, depth == 32 ? 4 : 3) == 0;
}

// Splits one row into packets of at most 128 pixels, the most that the low seven bits of the head
// byte can count, stored as count minus one. The row A A A B C C becomes 0x82 A, 0x00 B, 0x81 C: a
// run of three, one raw pixel and a run of two.
void encodeRowRunLength(Bytes& out, const std::uint8_t* row, int width, int depth) {
    int x = 0;
    while (x < width) {
        int run = 1;
        while (x + run < width && run < 128 && samePixel(row + x * 4, row + (x + run) * 4, depth)) ++run;
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            putTgaPixel(out, row + x * 4, depth);
            x += run;
            continue;
        }
        // A raw packet up to the next pair of equal pixels.
        int raw = 1;
        // Stops in front of a pixel that equals its right neighbour, so that the pair opens the
        // next run packet. The last pixel of the row has no such neighbour and joins the raw
        // packet; without the inner bounds check the comparison would read past the row.
        while (x + raw < width && raw < 128 &&
               !(x + raw + 1 < width && samePixel(row + (x + raw) * 4, row + (x + raw + 1) * 4, depth))) {
            ++raw;
        }
        out.push_back(static_cast<std::uint8_t>(raw - 1));
        for (int i = 0; i < raw; ++i) putTgaPixel(out, row + (x + i) * 4, depth);
        x += raw;
    }
}

void putChunk(Bytes& out, const char* type, const Bytes& data) {
    putBe32(out, static_cast<std::uint32_t>(data.size()));
    // An index rather than a pointer, because the inserts below may reallocate the buffer. The CRC
    // starts here: it covers the type and the data but not the length.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = ::crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    putBe32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

// Negative sizes become 0 and give an empty canvas. The buffer size can use width_ and height_
// because they are declared, and so initialised, before pixels_.
Canvas::Canvas(int width, int height, Rgba fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_ * 4) {
    fillRect(0, 0, width_, height_, fill);
}

// Outside the canvas the result is transparent black, unlike a default Rgba, which is opaque.
Rgba Canvas::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    const std::uint8_t* p = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void Canvas::set(int x, int y, Rgba color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
    p[3] = color.a;
}

// Clips first, then loops. A zero or negative width or height leaves an empty range and draws
// nothing, which strokeRect relies on.
void Canvas::fillRect(int x, int y, int w, int h, Rgba color) {
    const int x0 = std::max(x, 0);
    const int y0 = std::max(y, 0);
    const int x1 = std::min(x + w, width_);
    const int y1 = std::min(y + h, height_);
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) set(px, py, color);
    }
}

void Canvas::strokeRect(int x, int y, int w, int h, int thickness, Rgba color) {
    // A border thicker than the rectangle is cut to fit. With w 10, h 4 and thickness 3, t is 3:
    // the top and bottom bands overlap, and the sides get height -2 and draw nothing.
    const int t = std::min({thickness, w, h});
    if (t <= 0) return;
    fillRect(x, y, w, t, color);
    fillRect(x, y + h - t, w, t, color);
    fillRect(x, y + t, t, h - 2 * t, color);
    fillRect(x + w - t, y + t, t, h - 2 * t, color);
}

// Alpha is copied, not blended, so transparent source pixels also overwrite what was there.
void Canvas::paste(const Canvas& source, int x, int y) {
    for (int sy = 0; sy < source.height(); ++sy) {
        for (int sx = 0; sx < source.width(); ++sx) set(x + sx, y + sy, source.at(sx, sy));
    }
}

void verticalGradient(Canvas& canvas, int top, int bottom, Rgba from, Rgba to) {
    // One less than the number of rows, so that the last row gets exactly `to`. From 0 to 200 over
    // five rows gives 0, 50, 100, 150, 200. The minimum of 1 avoids dividing by zero for a single
    // row.
    const int span = std::max(bottom - top - 1, 1);
    const auto mix = [&](std::uint8_t a, std::uint8_t b, int y) {
        return static_cast<std::uint8_t>(a + (b - a) * (y - top) / span);
    };
    for (int y = top; y < bottom; ++y) {
        // The alpha of `from` and `to` is not used; the rows are opaque through Rgba's default.
        canvas.fillRect(0, y, canvas.width(), 1, {mix(from.r, to.r, y), mix(from.g, to.g, y), mix(from.b, to.b, y)});
    }
}

Bytes encodeTga(const Canvas& canvas, const TgaOptions& options) {
    if (options.depth != 24 && options.depth != 32) throw std::invalid_argument("TGA depth must be 24 or 32");
    // The header holds each dimension in 16 bits.
    if (canvas.width() > 0xffff || canvas.height() > 0xffff) throw std::invalid_argument("TGA too large");
    Bytes out;
    out.push_back(0);                                         // no ID field
    out.push_back(0);                                         // no colour map
    out.push_back(options.runLength ? 10 : 2);                // true-colour
    out.insert(out.end(), 5, 0);                              // colour-map fields
    put16(out, 0);                                          // x origin
    put16(out, 0);                                          // y origin
    put16(out, static_cast<unsigned>(canvas.width()));
    put16(out, static_cast<unsigned>(canvas.height()));
    out.push_back(static_cast<std::uint8_t>(options.depth));
    const std::uint8_t alphaBits = options.depth == 32 ? 8 : 0;
    // The low bits give the number of alpha bits per pixel, so a top-down 32-bit image has 0x28
    // here.
    out.push_back(static_cast<std::uint8_t>(alphaBits | (options.topDown ? 0x20 : 0)));

    const std::size_t rowBytes = static_cast<std::size_t>(canvas.width()) * 4;
    for (int i = 0; i < canvas.height(); ++i) {
        // The canvas is stored top row first, so the bottom-up order reads it backwards.
        const int y = options.topDown ? i : canvas.height() - 1 - i;
        const std::uint8_t* row = canvas.pixels().data() + static_cast<std::size_t>(y) * rowBytes;
        if (options.runLength) {
            encodeRowRunLength(out, row, canvas.width(), options.depth);
        } else {
            for (int x = 0; x < canvas.width(); ++x) putTgaPixel(out, row + x * 4, options.depth);
        }
    }
    return out;
}

Bytes encodePng(const Canvas& canvas) {
    const std::size_t rowBytes = static_cast<std::size_t>(canvas.width()) * 4;
    Bytes filtered;
    filtered.reserve((rowBytes + 1) * canvas.height());
    for (int y = 0; y < canvas.height(); ++y) {
        // PNG wants a filter type in front of each row; 0 means the bytes follow unchanged.
        filtered.push_back(0);
        const auto* row = canvas.pixels().data() + static_cast<std::size_t>(y) * rowBytes;
        filtered.insert(filtered.end(), row, row + rowBytes);
    }
    // The worst-case size for this input. compress2 replaces it with the length really written,
    // and the buffer is cut to that afterwards.
    uLongf packedSize = ::compressBound(static_cast<uLong>(filtered.size()));
    Bytes packed(packedSize);
    if (::compress2(packed.data(), &packedSize, filtered.data(), static_cast<uLong>(filtered.size()),
                    Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("PNG compression failed");
    }
    packed.resize(packedSize);

    Bytes header;
    putBe32(header, static_cast<std::uint32_t>(canvas.width()));
    putBe32(header, static_cast<std::uint32_t>(canvas.height()));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, filter set 0, no interlace

    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    putChunk(out, "IHDR", header);
    putChunk(out, "IDAT", packed);
    putChunk(out, "IEND", {});
    return out;
}

Bytes encodeJpeg(const Canvas& canvas, int quality) {
    Bytes out;
    // stb hands over the file in pieces, so each call appends. The lambda captures nothing,
    // because it must convert to a plain function pointer; the output buffer arrives through
    // `context`.
    const auto append = [](void* context, void* data, int size) {
        auto& bytes = *static_cast<Bytes*>(context);
        const auto* begin = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), begin, begin + size);
    };
    if (!stbi_write_jpg_to_func(append, &out, canvas.width(), canvas.height(), 4, canvas.pixels().data(), quality)) {
        throw std::runtime_error("JPEG encoding failed");
    }
    return out;
}

}  // namespace tvx::sampledata
