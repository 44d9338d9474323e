#pragma once
// Where a canvas of fixed aspect lies inside the window.

#include <cstdint>

#include "render/types.h"

namespace tvx::render {

// The largest centred rectangle of the aspect inside width x height, with bars
// left and right or above and below; the whole target when the aspect or the
// target is empty.
Rect fitRect(Vec2 aspect, std::int32_t width, std::int32_t height);

}  // namespace tvx::render
