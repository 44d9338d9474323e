#pragma once
// Pictures for the sample game: an RGBA canvas to draw on, and encoders that
// write it as TGA (raw or run-length, 24 or 32 bits), PNG or baseline JPEG,
// deterministically.

#include <cstdint>
#include <vector>

#include "zip_writer.h"

namespace tvx::sampledata {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    bool operator==(const Rgba&) const = default;
};

// Rows from top to bottom, 4 bytes a pixel (R, G, B, A). Drawing outside the
// canvas is clipped.
class Canvas {
public:
    Canvas(int width, int height, Rgba fill = {});

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

    Rgba at(int x, int y) const;
    void set(int x, int y, Rgba color);
    void fillRect(int x, int y, int w, int h, Rgba color);
    // An outline `thickness` pixels wide inside the rectangle.
    void strokeRect(int x, int y, int w, int h, int thickness, Rgba color);
    // Copies `source` with its top-left corner at (x, y), replacing pixels.
    void paste(const Canvas& source, int x, int y);

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// Rows from `from` at `top` to `to` at the row before `bottom`, across the
// whole width.
void verticalGradient(Canvas& canvas, int top, int bottom, Rgba from, Rgba to);

struct TgaOptions {
    int depth = 32;         // 24 (no alpha) or 32
    bool runLength = false; // image type 10 instead of 2; packets never cross rows
    bool topDown = false;   // descriptor bit 5; the usual TGA starts at the bottom row
};

Bytes encodeTga(const Canvas& canvas, const TgaOptions& options = {});

// 8-bit RGBA, no interlace, filter 0 on every row.
Bytes encodePng(const Canvas& canvas);

// Baseline JPEG of the colours (alpha is dropped).
Bytes encodeJpeg(const Canvas& canvas, int quality = 90);

}  // namespace tvx::sampledata
