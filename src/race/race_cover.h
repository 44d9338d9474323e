#pragma once
// The pictures of a magazine cover: the centre 4:3 part of a frame scaled to
// 800 x 600 by nearest sampling, and a cover template laid over it by its
// alpha.

#include <cstdint>
#include <vector>

#include "core/image.h"

namespace tvx::race {

inline constexpr std::int32_t kCoverWidth = 800, kCoverHeight = 600, kCoverQuality = 90;

// `pixels` is a frame of width x height RGBA8 pixels, top row first.
core::Image coverFromFrame(const std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height);
// Within both pictures; every pixel of the cover comes out opaque.
void blendCoverTemplate(core::Image& cover, const core::Image& overlay);

}  // namespace tvx::race
