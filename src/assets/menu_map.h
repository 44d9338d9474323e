#pragma once
// Menu maps: the .REF and .HIT rectangle files that go with the retail menu
// images. Each is a flat list of 20-byte records (left, top, right, bottom,
// value; u32 little-endian, right and bottom inclusive).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/image.h"

namespace tvx::assets {

struct MenuMapRect {
    std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
    std::uint32_t value = 0;
    friend bool operator==(const MenuMapRect&, const MenuMapRect&) = default;
};

// The value of the first rectangle that holds the point; 0 for none and for
// a negative coordinate.
std::uint32_t hitTest(std::span<const MenuMapRect> rects, std::int32_t x, std::int32_t y);

struct MenuMap {
    std::vector<MenuMapRect> rects;  // file order; right >= left, bottom >= top

    std::uint32_t hitTest(std::int32_t x, std::int32_t y) const { return assets::hitTest(rects, x, y); }
};

// The image path with its last four characters replaced by ".HIT" (hit) or
// ".REF"; a shorter path gets the ending appended.
std::string menuMapPath(std::string_view imagePath, bool hit);

std::optional<MenuMap> readMenuMap(std::span<const std::uint8_t> bytes, std::string& error);

// The file bytes of the records, in order; nothing is validated.
std::vector<std::uint8_t> writeMenuMap(std::span<const MenuMapRect> rects);

// One rectangle per block of set (non-black) pixels, in the order of the
// blocks' top-left corners, with the corner's colour as value. Fails when the
// pixel buffer is smaller than the image's size says.
std::optional<MenuMap> menuMapFromImage(const core::Image& image, std::string& error);

}  // namespace tvx::assets
