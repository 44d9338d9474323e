/*
 * Scales an aspect until one side meets the target, then centres it.
 */
#include "render/viewport.h"

#include <algorithm>
#include <cmath>

namespace tvx::render {

Rect fitRect(Vec2 aspect, std::int32_t width, std::int32_t height) {
    if (aspect.x <= 0 || aspect.y <= 0 || width <= 0 || height <= 0) {
        return Rect{0, 0, std::max(width, 0), std::max(height, 0)};
    }
    const double aw = aspect.x, ah = aspect.y;
    // 4:3 in 1920 x 1080 takes min(360, 480) = 360, giving 1440 x 1080 at x 240.
    const double scale = std::min(height / ah, width / aw);
    const auto w = std::min(static_cast<std::int32_t>(std::round(aw * scale)), width);
    const auto h = std::min(static_cast<std::int32_t>(std::round(ah * scale)), height);
    return Rect{(width - w) / 2, (height - h) / 2, w, h};
}

}  // namespace tvx::render
