/*
 * Draws into a top-first grid of RGBA pixels and turns the result into JPEG or TGA bytes. Frames
 * and gradients are both built from fillRect calls, so they share its clipping to the picture. The
 * encoders only read the pixels and return a fresh buffer.
 */
#include "picture.h"

#include <algorithm>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace tvx::sampledata {

Picture::Picture(int w, int h, Rgba fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}

// Clamping both ends lets callers pass rectangles partly or wholly outside the picture; an empty
// or reversed range draws nothing.
void Picture::fillRect(int left, int top, int right, int bottom, Rgba color) {
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, width); ++x) pixels[static_cast<std::size_t>(y) * width + x] = color;
    }
}

void Picture::frameRect(int left, int top, int right, int bottom, int thickness, Rgba color) {
    fillRect(left, top, right, top + thickness, color);
    fillRect(left, bottom - thickness, right, bottom, color);
    fillRect(left, top, left + thickness, bottom, color);
    fillRect(right - thickness, top, right, bottom, color);
}

void Picture::verticalGradient(int top, int bottom, Rgba from, Rgba to) {
    // Dividing by rows minus one makes the last row exactly `to`: for rows 0 to 4 going from 0 to
    // 200, span is 4 and row 2 gets 100. The minimum of 1 avoids a division by zero for a single
    // row, which gets `from`.
    const int span = std::max(bottom - top - 1, 1);
    auto mix = [&](std::uint8_t a, std::uint8_t b, int y) {
        return static_cast<std::uint8_t>(a + (b - a) * (y - top) / span);
    };
    for (int y = top; y < bottom; ++y) {
        fillRect(0, y, width, y + 1, {mix(from.r, to.r, y), mix(from.g, to.g, y), mix(from.b, to.b, y), 255});
    }
}

Bytes encodeJpeg(const Picture& picture, int quality) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(picture.pixels.size() * 3);
    // JPEG has no alpha channel, so alpha is dropped, not blended.
    for (const Rgba& p : picture.pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
    Bytes out;
    // The encoder may deliver its output in several pieces, so each call appends to `out`.
    auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::uint8_t*>(data);
        static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes, bytes + size);
    };
    stbi_write_jpg_to_func(append, &out, picture.width, picture.height, 3, rgb.data(), quality);
    return out;
}

Bytes encodeTga(const Picture& picture, bool alpha) {
    const auto w = static_cast<std::uint16_t>(picture.width), h = static_cast<std::uint16_t>(picture.height);
    // An 18-byte header; sizes are stored low byte first, so a width of 300 becomes 44, 1.
    Bytes out{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
              static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
              static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8),
              static_cast<std::uint8_t>(alpha ? 32 : 24), static_cast<std::uint8_t>(alpha ? 8 : 0)};
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgba& p = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            out.insert(out.end(), {p.b, p.g, p.r});
            if (alpha) out.push_back(p.a);
        }
    }
    return out;
}

}  // namespace tvx::sampledata
