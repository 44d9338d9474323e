/*
 * Draws frames through the callbacks of the run context and measures how far two pictures lie
 * apart. renderFrames leaves the final picture and its size in the context; compareImages works on
 * plain bytes and keeps no state.
 */
#include "devtools/frame_capture.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "render/renderer.h"

namespace tvx::devtools {

StepResult renderFrames(Context& context, std::int32_t count) {
    if (!context.renderer) return {false, "no renderer"};
    if (!context.drawFrame) return {false, "no frame callback installed"};
    // A count of 0 or less draws nothing but still goes on to the readback.
    for (std::int32_t i = 0; i < count; ++i) {
        if (context.pumpEvents) context.pumpEvents();
        render::IRenderer* renderer = context.renderer;
        if (!renderer) return {false, "no renderer"};
        context.drawFrame(*renderer);
    }
    render::IRenderer* renderer = context.renderer;
    if (!renderer) return {false, "no renderer"};
    if (!renderer->readback(context.lastFrame, context.lastWidth, context.lastHeight) || context.lastFrame.empty()) {
        return {false, "readback failed"};
    }
    return {true, fmt::format("{} frames, {}x{}", count, context.lastWidth, context.lastHeight)};
}

ImageDiff compareImages(std::span<const std::uint8_t> first, std::int32_t firstWidth, std::int32_t firstHeight,
                        std::span<const std::uint8_t> second, std::int32_t secondWidth, std::int32_t secondHeight) {
    ImageDiff diff;
    if (firstWidth != secondWidth || firstHeight != secondHeight) return diff;
    if (firstWidth <= 0 || firstHeight <= 0) return diff;
    const std::uint64_t pixels = static_cast<std::uint64_t>(firstWidth) * static_cast<std::uint64_t>(firstHeight);
    // A shorter buffer would be read past its end below; bytes beyond the last pixel are ignored.
    // Callers must look at sameSize first, since rmse is still 0 here.
    if (first.size() / 4 < pixels || second.size() / 4 < pixels) return diff;
    diff.sameSize = true;

    double sum = 0.0;
    for (std::uint64_t i = 0; i < pixels; ++i) {
        for (std::uint64_t c = 0; c < 3; ++c) {
            const double d = static_cast<double>(first[i * 4 + c]) - static_cast<double>(second[i * 4 + c]);
            sum += d * d;
            diff.maxAbs = std::max(diff.maxAbs, std::fabs(d));
        }
    }
    const double mse = sum / (3.0 * static_cast<double>(pixels));
    diff.rmse = std::sqrt(mse);
    // 65025 is 255 squared. Pictures 5 apart in every colour value have an mse of 25, an rmse of 5
    // and a psnr of 10 * log10(2601), about 34.15 dB.
    diff.psnr = mse == 0.0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(65025.0 / mse);
    return diff;
}

}  // namespace tvx::devtools
