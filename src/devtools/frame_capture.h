#pragma once
// Looking at what the program draws: drawing frames through the run context's
// callbacks and reading the last one back, and measuring how far two RGBA8
// pictures differ.

#include <cstdint>
#include <span>

#include "devtools/context.h"

namespace tvx::devtools {

struct ImageDiff {
    bool sameSize = false;  // comparable: equal sizes, enough bytes, not empty
    double rmse = 0.0;      // over the red, green and blue values (0..255)
    double psnr = 0.0;      // dB; positive infinity for equal pictures
    double maxAbs = 0.0;    // largest difference of one colour value
};

// Pumps events and draws `count` frames through the context's callbacks, then
// reads the last presented frame into lastFrame, lastWidth and lastHeight.
// The context's renderer is read anew before every frame, since drawing may
// replace it (or leave none). Success: "{count} frames, {w}x{h}".
StepResult renderFrames(Context& context, std::int32_t count);

// RGBA8 pictures, top row first; alpha is never compared. The order of the
// two does not matter.
ImageDiff compareImages(std::span<const std::uint8_t> first, std::int32_t firstWidth, std::int32_t firstHeight,
                        std::span<const std::uint8_t> second, std::int32_t secondWidth, std::int32_t secondHeight);

}  // namespace tvx::devtools
