#pragma once
// Small pictures for the sample game's art: filled rectangles and gradients,
// written as baseline JPEG or uncompressed TGA. Deterministic bytes.

#include <cstdint>

#include "zip_writer.h"

namespace tvx::sampledata {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;  // rows top first

    Picture(int w, int h, Rgba fill = {});
    void fillRect(int left, int top, int right, int bottom, Rgba color);  // right, bottom exclusive
    void frameRect(int left, int top, int right, int bottom, int thickness, Rgba color);
    // Rows from `top` colour at the first row to `bottom` colour at the last.
    void verticalGradient(int top, int bottom, Rgba from, Rgba to);
};

Bytes encodeJpeg(const Picture& picture, int quality = 90);
Bytes encodeTga(const Picture& picture, bool alpha);  // uncompressed, bottom-up rows

}  // namespace tvx::sampledata
