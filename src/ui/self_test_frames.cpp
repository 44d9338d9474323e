// The menus' operations on pictures: the loading screen drawn and read back,
// and the last frame compared with a reference image of any size.

#include <fmt/format.h>

#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/image.h"
#include "devtools/frame_capture.h"
#include "devtools/registry.h"
#include "render/renderer.h"
#include "ui/bitmap_font.h"
#include "ui/menu_system.h"
#include "ui/self_test_ops.h"

namespace tvx::ui {

using devtools::Context;
using devtools::StepResult;
using nlohmann::json;

namespace {

namespace fs = std::filesystem;

// The largest rmse accepted when a step gives no max_rmse; a difference equal to the limit passes.
constexpr double kDefaultMaxRmse = 40.0;

// Draws the loading picture at the size of the last frame and reads it back into lastFrame, so a
// ui_compare_reference right after it judges the loading screen and not the frame before.
StepResult opLoading(Context& context, const json& step) {
    MenuSystem* menus = menusOf(context);
    if (!menus) return {false, "no menu system in this run"};
    if (!context.renderer) return {false, "needs a renderer"};
    // One frame is drawn first if there is none, since the last frame's width and height set the
    // size used below.
    if (context.lastFrame.empty()) {
        if (StepResult r = devtools::renderFrames(context, 1); !r.ok) return r;
    }
    const std::int32_t percent = step.contains("percent") ? step.at("percent").get<std::int32_t>() : 10;
    drawLoadingScreen(menus->sprites, percent, context.lastWidth, context.lastHeight);
    if (!context.renderer || !context.renderer->readback(context.lastFrame, context.lastWidth, context.lastHeight)) {
        return {false, "readback failed"};
    }
    return {true, {}};
}

StepResult opCompareReference(Context& context, const json& step) {
    if (!context.renderer) return {false, "needs a renderer"};
    const fs::path path = devtools::resolveInputPath(context, step.at("reference").get<std::string>());
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        // With optional set, a missing reference passes as skipped, so a run without the picture
        // files does not fail; one that exists but cannot be loaded still does.
        if (step.value("optional", false)) return {true, "skipped: reference absent " + devtools::pathText(path)};
        return {false, "reference missing: " + devtools::pathText(path)};
    }
    if (context.lastFrame.empty()) {
        if (StepResult r = devtools::renderFrames(context, 1); !r.ok) return r;
    }
    std::string error;
    const std::optional<core::Image> reference = core::loadImageFile(path, error);
    if (!reference) return {false, error};
    // The reference is brought to the frame's size, so both pictures given to compareImages have
    // equal dimensions.
    const std::vector<std::uint8_t> resampled =
        resampleNearest(*reference, context.lastWidth, context.lastHeight);
    const devtools::ImageDiff diff = devtools::compareImages(context.lastFrame, context.lastWidth, context.lastHeight,
                                                             resampled, context.lastWidth, context.lastHeight);
    const std::string message = fmt::format("rmse {:.2f} psnr {:.2f} dB vs {}", diff.rmse, diff.psnr,
                                            devtools::pathText(path.filename()));
    const double limit = step.contains("max_rmse") ? step.at("max_rmse").get<double>() : kDefaultMaxRmse;
    return {diff.rmse <= limit, message};
}

}  // namespace

std::vector<std::uint8_t> resampleNearest(const core::Image& image, std::int32_t width, std::int32_t height) {
    std::vector<std::uint8_t> out;
    if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0) return out;
    // 64-bit values keep the products below, such as i * rh and w * h * 4, from overflowing 32
    // bits for large pictures.
    const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    const auto rw = static_cast<std::uint64_t>(image.width), rh = static_cast<std::uint64_t>(image.height);
    out.resize(w * h * 4);
    for (std::uint64_t i = 0; i < h; ++i) {
        // Integer division rounds down, and as i is below h the result stays below rh. Going from
        // 4 rows to 2 picks rows 0 and 2; from 2 to 4 it picks 0, 0, 1, 1.
        const std::uint64_t row = i * rh / h;
        for (std::uint64_t j = 0; j < w; ++j) {
            // Byte offsets into tightly packed rows of 4-byte pixels: row 1, column 2 of an image
            // 3 wide starts at (1 * 3 + 2) * 4 = 20.
            const std::uint64_t from = (row * rw + j * rw / w) * 4;
            const std::uint64_t to = (i * w + j) * 4;
            for (std::uint64_t c = 0; c < 4; ++c) out[to + c] = image.pixels[from + c];
        }
    }
    return out;
}

void registerSelfTestFrames() {
    devtools::registerOp("ui_loading", opLoading);
    devtools::registerOp("ui_compare_reference", opCompareReference);
}

}  // namespace tvx::ui
