/*
 * Converts rectangle lists from and to their byte form, derives them from images and answers point
 * queries on them. readMenuMap and menuMapFromImage return either a whole map or nothing with
 * error filled. The image route checks the buffer size once and then picks loop bounds that keep
 * the pixel reads inside the image, because Pixels checks almost nothing itself. List order is
 * kept throughout, since hitTest lets the first matching rectangle win.
 */
#include "assets/menu_map.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/little_endian.h"

namespace tvx::assets {

namespace {

constexpr std::size_t kRecordSize = 20;


// Pixel access of a checked image.
struct Pixels {
    const core::Image& image;

    // Pixels take four bytes and rows follow each other without padding: in an image 10 wide,
    // pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
    const std::uint8_t* at(std::int32_t x, std::int32_t y) const {
        return image.pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                      static_cast<std::size_t>(x)) * 4;
    }
    bool set(std::int32_t x, std::int32_t y) const {
        const std::uint8_t* p = at(x, y);
        // The fourth byte is not looked at, so a black pixel counts as unset whatever it holds.
        return p[0] != 0 || p[1] != 0 || p[2] != 0;
    }
    // Only the row above is guarded. The caller must keep x at 1 or more and x + 1 and y + 1
    // inside the image.
    bool isCorner(std::int32_t x, std::int32_t y) const {
        return set(x, y) && (y == 0 || !set(x, y - 1)) && !set(x - 1, y) && set(x + 1, y) && set(x, y + 1);
    }
};

}  // namespace

std::uint32_t hitTest(std::span<const MenuMapRect> rects, std::int32_t x, std::int32_t y) {
    // This must come before the casts: -1 would turn into 4294967295 and could lie inside a
    // rectangle with edges that large.
    if (x < 0 || y < 0) return 0;
    const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
    for (const MenuMapRect& r : rects) {
        if (r.left <= ux && ux <= r.right && r.top <= uy && uy <= r.bottom) return r.value;
    }
    return 0;
}

std::string menuMapPath(std::string_view imagePath, bool hit) {
    const std::string_view ending = hit ? ".HIT" : ".REF";
    std::string out(imagePath.size() < 4 ? imagePath : imagePath.substr(0, imagePath.size() - 4));
    out += ending;
    return out;
}

std::optional<MenuMap> readMenuMap(std::span<const std::uint8_t> bytes, std::string& error) {
    if (bytes.size() % kRecordSize != 0) {
        error = fmt::format("menumap: size {} is not a multiple of 20", bytes.size());
        return std::nullopt;
    }
    MenuMap map;
    map.rects.reserve(bytes.size() / kRecordSize);
    for (std::size_t i = 0; i < bytes.size() / kRecordSize; ++i) {
        const std::uint8_t* p = bytes.data() + i * kRecordSize;
        const MenuMapRect r{core::readLe32(p), core::readLe32(p + 4), core::readLe32(p + 8), core::readLe32(p + 12), core::readLe32(p + 16)};
        // Equal edges pass, because with inclusive edges they mean a rectangle one pixel wide or
        // high.
        if (r.right < r.left || r.bottom < r.top) {
            error = fmt::format("menumap: inverted rect at record {}", i);
            return std::nullopt;
        }
        map.rects.push_back(r);
    }
    return map;
}

std::vector<std::uint8_t> writeMenuMap(std::span<const MenuMapRect> rects) {
    std::vector<std::uint8_t> out;
    out.reserve(rects.size() * kRecordSize);
    for (const MenuMapRect& r : rects) {
        for (const std::uint32_t v : {r.left, r.top, r.right, r.bottom, r.value}) core::appendLe32(out, v);
    }
    return out;
}

std::optional<MenuMap> menuMapFromImage(const core::Image& image, std::string& error) {
    const std::int64_t w = image.width, h = image.height;
    // Negative sizes count as zero here, as the cast to unsigned would otherwise make them huge.
    const std::uint64_t needed = static_cast<std::uint64_t>(std::max<std::int64_t>(w, 0)) *
                                 static_cast<std::uint64_t>(std::max<std::int64_t>(h, 0)) * 4;
    if (image.pixels.size() < needed) {
        error = fmt::format("menumap: a {}x{} image needs {} pixel bytes, it has {}", w, h, needed,
                            image.pixels.size());
        return std::nullopt;
    }
    MenuMap map;
    if (h < 3 || w < 4) return map;
    const Pixels px{image};
    for (std::int32_t y = 0; y <= image.height - 3; ++y) {
        for (std::int32_t x = 1; x <= image.width - 3; ++x) {
            if (!px.isCorner(x, y)) continue;
            // The height is followed down the left edge, then the width along the bottom row, not
            // the top one. A corner at (2, 1) with column 2 set down to y = 5 and row 5 set up to
            // x = 9 gives 2, 1, 9, 5.
            std::int32_t bottom = y + 1;
            while (bottom + 1 < image.height && px.set(x, bottom + 1)) ++bottom;
            std::int32_t right = x;
            while (right + 1 < image.width && px.set(right + 1, bottom)) ++right;
            const std::uint8_t* c = px.at(x, y);
            // The colour fills the upper three bytes and the lowest stays 0: 0x12, 0x34, 0x56
            // gives 0x12345600.
            const std::uint32_t value = static_cast<std::uint32_t>(c[0]) << 24 | static_cast<std::uint32_t>(c[1]) << 16 |
                                        static_cast<std::uint32_t>(c[2]) << 8;
            map.rects.push_back({static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                 static_cast<std::uint32_t>(right), static_cast<std::uint32_t>(bottom), value});
        }
    }
    return map;
}

}  // namespace tvx::assets
