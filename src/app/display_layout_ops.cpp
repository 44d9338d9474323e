// The display operations that look at the last read-back frame and the
// pointer against the 800x600 menu canvas: keeping frames, comparing the
// centre of a frame with a kept one, where a frame is lit, and where a
// mouse motion puts the menu cursor.

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/app_ops.h"
#include "app/display_ops.h"
#include "app/session.h"
#include "devtools/frame_capture.h"
#include "platform/window.h"
#include "render/viewport.h"
#include "ui/menu_system.h"

namespace tvx::app {

using devtools::Context;
using devtools::StepResult;
using nlohmann::json;

namespace {

// The menu canvas in its own units. Rectangles and pointer positions in the scenario steps use
// these units, whatever the size of the frame or window.
constexpr float kCanvasW = 800, kCanvasH = 600;

// A copy of a read-back frame: four bytes per pixel, rows from the top index 0 on, without padding
// between them. Pixel (x, y) starts at byte (y * width + x) * 4.
struct KeptFrame {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Frames kept by name for the whole process: a frame kept in one run is
// still there in the next run and in later scenarios.
std::map<std::string, KeptFrame>& keptFrames() {
    // Built on first use. Map entries stay in place when others are added, so a reference to one
    // frame survives the keeping of another.
    static std::map<std::string, KeptFrame> frames;
    return frames;
}

// A JSON number as a 32-bit float; beyond the float range it is infinite.
float toFloat32(const json& value) {
    // A value that is no number raises the JSON library's type error. The range is tested first
    // because converting a double outside the float range is undefined; 1e39 becomes infinity,
    // which `paintMask` can clamp.
    const auto d = value.get<double>();
    if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// The rectangles of a list argument: an array of rectangles, an object whose
// member values are rectangles, or null for none. Anything else raises the
// JSON library's type error.
std::vector<const json*> rectangleList(const json& list) {
    // The pointers lead into `list`, which must outlive the result. For an object the member names
    // serve only as labels and are dropped.
    std::vector<const json*> out;
    if (list.is_null()) return out;
    if (list.is_object()) {
        for (const auto& item : list.items()) out.push_back(&item.value());
        return out;
    }
    for (const json& rect : list.get_ref<const json::array_t&>()) out.push_back(&rect);
    return out;
}

// Writes `value` under every rectangle [x, y, w, h] (canvas units, further
// elements ignored) of the list, mapped into the canvas rectangle `canvas`
// of a frame of width x height; each rectangle reaches one pixel beyond its
// scaled size to the right and below. Bounds are worked out in double
// precision and clamped to the frame before they become pixel indices, so
// no rectangle, however large or far off, writes outside the mask. False for
// a rectangle of fewer than four numbers.
bool paintMask(std::vector<std::uint8_t>& mask, std::int32_t width, std::int32_t height, const render::Rect& canvas,
               const json& list, std::uint8_t value) {
    // The two axes are scaled separately, from the canvas rectangle and not from the frame, so
    // bars beside the picture do not shift the rectangles.
    const float sx = static_cast<float>(canvas.w) / kCanvasW;
    const float sy = static_cast<float>(canvas.h) / kCanvasH;
    // Gives the half-open pixel range of one axis. With a canvas 1600 wide at origin 0 the scale
    // is 2, so x 100 and width 50 give first 200 and end 200 + 100 + 1 = 301, which is columns 200
    // to 300.
    const auto span = [](std::int32_t origin, float at, float size, float scale, std::int32_t limit) {
        const double first = origin + std::trunc(static_cast<double>(at * scale));
        const double end = first + std::ceil(static_cast<double>(size * scale)) + 1;
        // Both comparisons are written so that a NaN, such as infinity times a zero scale, fails
        // them and falls to the frame's border. `lo` and `hi` thus stay within 0 and `limit`,
        // which makes the casts below valid. With scale 2, x -10 and width 50 give first -20 and
        // end 81, clamped to 0 and 81.
        const double lo = first >= 0 ? std::min(first, static_cast<double>(limit)) : 0.0;
        // A negative size can put the end before the start; raising it to `lo` leaves an empty
        // range where `std::fill` would otherwise get its bounds reversed.
        const double hi = end <= limit ? std::max(end, lo) : static_cast<double>(limit);
        return std::pair{static_cast<std::int32_t>(lo), static_cast<std::int32_t>(hi)};
    };
    for (const json* rect : rectangleList(list)) {
        const auto& numbers = rect->get_ref<const json::array_t&>();
        // Rectangles before the bad one are already painted, so the mask must be thrown away on
        // false. Four or more elements that are not all numbers raise the type error instead.
        if (numbers.size() < 4) return false;
        const float x = toFloat32(numbers[0]), y = toFloat32(numbers[1]);
        const float w = toFloat32(numbers[2]), h = toFloat32(numbers[3]);
        const auto [x0, x1] = span(canvas.x, x, w, sx, width);
        const auto [y0, y1] = span(canvas.y, y, h, sy, height);
        for (std::int32_t row = y0; row < y1; ++row) {
            const auto start = mask.begin() + static_cast<std::ptrdiff_t>(row) * width;
            std::fill(start + x0, start + x1, value);
        }
    }
    return true;
}

// The brightest of red, green and blue.
std::uint8_t brightest(const std::vector<std::uint8_t>& frame, std::int32_t width, std::int32_t x, std::int32_t y) {
    // There is no bounds check: the caller must have passed `hasFrame` or otherwise keep x and y
    // inside the frame. The index is computed in `size_t` so that a large frame does not overflow
    // 32 bits. The fourth byte is ignored.
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return std::max({frame[at], frame[at + 1], frame[at + 2]});
}

// Lit pixels of column x (rows y0..y1-1) or of row y (columns x0..x1-1).
std::int64_t litInColumn(const Context& c, std::int32_t x, std::int32_t y0, std::int32_t y1, std::int32_t blackMax) {
    // The comparison is strict: with `blackMax` 8 a pixel whose brightest channel is 8 is black,
    // and one with 9 is lit.
    std::int64_t lit = 0;
    for (std::int32_t y = y0; y < y1; ++y) lit += brightest(c.lastFrame, c.lastWidth, x, y) > blackMax;
    return lit;
}
// An empty range counts zero, which the pillarbox check relies on when no bar stands beside the
// canvas.
std::int64_t litInRow(const Context& c, std::int32_t y, std::int32_t x0, std::int32_t x1, std::int32_t blackMax) {
    std::int64_t lit = 0;
    for (std::int32_t x = x0; x < x1; ++x) lit += brightest(c.lastFrame, c.lastWidth, x, y) > blackMax;
    return lit;
}

// True when both sizes are positive and the buffer holds at least that many four-byte pixels. The
// checks that index the frame directly depend on it. Negative sizes are raised to zero first,
// since as unsigned numbers they would look huge.
bool hasFrame(const Context& context) {
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(std::max(context.lastWidth, 0)) * static_cast<std::uint64_t>(std::max(context.lastHeight, 0));
    return pixels > 0 && context.lastFrame.size() / 4 >= pixels;
}

// Needs a frame accepted by `hasFrame`, so that the divisors are not zero and the last row and
// column exist. Each edge gets the share of its pixels that are lit: 150 lit rows of 600 give
// 0.25.
StepResult expectFill(const Context& c, std::int32_t blackMax, double minEdgeLit) {
    const std::int32_t w = c.lastWidth, h = c.lastHeight;
    const double l = static_cast<double>(litInColumn(c, 0, 0, h, blackMax)) / h;
    const double r = static_cast<double>(litInColumn(c, w - 1, 0, h, blackMax)) / h;
    const double t = static_cast<double>(litInRow(c, 0, 0, w, blackMax)) / w;
    const double b = static_cast<double>(litInRow(c, h - 1, 0, w, blackMax)) / w;
    const std::string message = fmt::format("{}x{} edges lit l {:.2f} r {:.2f} t {:.2f} b {:.2f}", w, h, l, r, t, b);
    // The weakest edge decides, so a bar along a single side is enough to fail.
    return {std::min({l, r, t, b}) >= minEdgeLit, message};
}

// Passes when the frame is black outside the fitted canvas rectangle, lit along all four inner
// edges of it, and the rectangle keeps the canvas's proportions. For a rectangle of 1440x1080 at
// 240,0 in a 1920x1080 frame, columns 0 to 239 and 1680 to 1919 must be black.
StepResult expectPillarbox(const Context& c, const json& step, std::int32_t blackMax, double minEdgeLit) {
    const std::int32_t w = c.lastWidth, h = c.lastHeight;
    const float canvasW = step.contains("canvas_w") ? toFloat32(step.at("canvas_w")) : kCanvasW;
    const float canvasH = step.contains("canvas_h") ? toFloat32(step.at("canvas_h")) : kCanvasH;
    const render::Rect rect = render::fitRect({canvasW, canvasH}, w, h);
    std::int64_t outside = 0;
    for (std::int32_t y = 0; y < h; ++y) {
        // Rows above and below the rectangle count in full; rows crossing it count only the strips
        // to its left and right.
        if (y < rect.y || y >= rect.y + rect.h) {
            outside += litInRow(c, y, 0, w, blackMax);
        } else {
            outside += litInRow(c, y, 0, rect.x, blackMax) + litInRow(c, y, rect.x + rect.w, w, blackMax);
        }
    }
    // An empty rectangle keeps these zeros, so it fails any positive `min_edge_lit`, and no row or
    // column of it is read.
    double l = 0, r = 0, t = 0, b = 0;
    if (rect.w > 0 && rect.h > 0) {
        const double rows = std::max(rect.h, 1), columns = std::max(rect.w, 1);
        l = static_cast<double>(litInColumn(c, rect.x, rect.y, rect.y + rect.h, blackMax)) / rows;
        r = static_cast<double>(litInColumn(c, rect.x + rect.w - 1, rect.y, rect.y + rect.h, blackMax)) / rows;
        t = static_cast<double>(litInRow(c, rect.y, rect.x, rect.x + rect.w, blackMax)) / columns;
        b = static_cast<double>(litInRow(c, rect.y + rect.h - 1, rect.x, rect.x + rect.w, blackMax)) / columns;
    }
    const std::string message =
        fmt::format("{}x{}: canvas rect {}x{}+{}+{}, {} lit pixels outside, edges lit l {:.2f} r {:.2f} t {:.2f} b {:.2f}",
                    w, h, rect.w, rect.h, rect.x, rect.y, outside, l, r, t, b);
    if (outside != 0 || std::min({l, r, t, b}) < minEdgeLit) return {false, message};
    // Compares the proportions by cross-multiplying. For 800x600, 1440x1080 gives 864000 - 864000
    // = 0. One pixel more in width adds 600 and one more in height 800, both within the limit of
    // 800; two pixels of width give 1200 and count as stretched.
    const float skew = std::fabs(static_cast<float>(rect.w) * canvasH - static_cast<float>(rect.h) * canvasW);
    if (skew > std::max(canvasW, canvasH)) return {false, message + ", stretched"};
    return {true, message};
}

}  // namespace

// Stores a full copy of the pixels, so later frames do not change it. Keeping under a name already
// in use replaces the earlier frame. A step without "name" raises the JSON library's error.
StepResult opDisplayKeep(Context& context, const json& step) {
    if (context.lastFrame.empty()) return {false, "no frame"};
    const std::string name = step.at("name").get<std::string>();
    keptFrames()[name] = KeptFrame{context.lastFrame, context.lastWidth, context.lastHeight};
    return {true, fmt::format("{}x{}", context.lastWidth, context.lastHeight)};
}

// Compares the kept frame with the area of the same size in the middle of the current one, so a
// picture can be checked after the frame has grown around it. A larger kept frame is refused,
// since its area would reach outside the current frame.
StepResult opDisplayCompareCenter(Context& context, const json& step) {
    const std::string name = step.at("name").get<std::string>();
    const auto found = keptFrames().find(name);
    if (found == keptFrames().end()) return {false, "nothing kept under that name"};
    const KeptFrame& kept = found->second;
    if (kept.width > context.lastWidth || kept.height > context.lastHeight) {
        return {false, "kept frame larger than the current one"};
    }
    if (!hasFrame(context)) return {false, "no frame"};
    // Integer halves: a kept 1280x720 in a 1600x900 frame starts at 160,90. An odd difference
    // leaves the extra pixel on the right or at the bottom.
    const std::int32_t offsetX = (context.lastWidth - kept.width) / 2;
    const std::int32_t offsetY = (context.lastHeight - kept.height) / 2;
    // The mask has the kept frame's size, so the canvas is fitted to that size and not to the
    // current frame.
    const render::Rect canvas = render::fitRect({kCanvasW, kCanvasH}, kept.width, kept.height);

    const auto pixels = static_cast<std::size_t>(kept.width) * static_cast<std::size_t>(kept.height);
    // With "only_canvas" nothing is selected until its rectangles are painted; without it every
    // pixel starts selected.
    std::vector<std::uint8_t> mask(pixels, step.contains("only_canvas") ? 0 : 1);
    const json none;
    // The order matters: "mask_canvas" is painted last and so wins where the two lists overlap. A
    // missing key gives null, which paints nothing.
    if (!paintMask(mask, kept.width, kept.height, canvas, step.value("only_canvas", none), 1) ||
        !paintMask(mask, kept.width, kept.height, canvas, step.value("mask_canvas", none), 0)) {
        return {false, "bad rectangle"};
    }

    // The selected pixels of both frames are gathered in the same order, so entry n of one list
    // belongs to entry n of the other. Masked pixels are left out entirely and do not dilute the
    // averages.
    std::vector<std::uint8_t> current, reference;
    current.reserve(pixels * 4);
    reference.reserve(pixels * 4);
    for (std::int32_t row = 0; row < kept.height; ++row) {
        for (std::int32_t column = 0; column < kept.width; ++column) {
            const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(kept.width) +
                                   static_cast<std::size_t>(column);
            if (mask[at] == 0) continue;
            // The current frame is indexed with its own width and the offset, the kept one with
            // `at`; mixing the two row lengths would shear the picture.
            const std::size_t from = (static_cast<std::size_t>(offsetY + row) * static_cast<std::size_t>(context.lastWidth) +
                                      static_cast<std::size_t>(offsetX + column)) * 4;
            current.insert(current.end(), context.lastFrame.begin() + static_cast<std::ptrdiff_t>(from),
                           context.lastFrame.begin() + static_cast<std::ptrdiff_t>(from + 4));
            reference.insert(reference.end(), kept.pixels.begin() + static_cast<std::ptrdiff_t>(at * 4),
                             kept.pixels.begin() + static_cast<std::ptrdiff_t>(at * 4 + 4));
        }
    }
    // The lists have lost their two-dimensional shape and are compared as images one pixel high.
    const auto selected = static_cast<std::int32_t>(current.size() / 4);
    const devtools::ImageDiff diff = devtools::compareImages(current, selected, 1, reference, selected, 1);
    const std::string psnr = std::isinf(diff.psnr) ? "inf" : fmt::format("{:.2f}", diff.psnr);
    const std::string message = fmt::format("centre {}x{} at +{}+{}: rmse {:.3f} psnr {} dB max {:.0f}", kept.width,
                                            kept.height, offsetX, offsetY, diff.rmse, psnr, diff.maxAbs);
    // Reverses the test: the step passes when the difference is large enough, and "max_rmse" and
    // "min_psnr" are not looked at. With the default limits an rmse of exactly 1.0 passes in
    // either mode.
    if (step.value("expect_different", false)) {
        if (diff.rmse >= step.value("min_rmse", 1.0)) return {true, message};
        return {false, message + " (expected a difference)"};
    }
    if (diff.rmse > step.value("max_rmse", 1.0)) return {false, message};
    if (diff.psnr < step.value("min_psnr", 0.0)) return {false, message};
    return {true, message};
}

// The frame check comes first because the helpers index the pixels unchecked. Any "expect" other
// than "fill" selects the pillarbox check, which is also the default.
StepResult opDisplayExpectLayout(Context& context, const json& step) {
    if (!hasFrame(context)) return {false, "no frame"};
    const std::int32_t blackMax = step.value("black_max", 8);
    const double minEdgeLit = step.value("min_edge_lit", 0.2);
    if (step.value("expect", std::string("pillarbox")) == "fill") return expectFill(context, blackMax, minEdgeLit);
    return expectPillarbox(context, step, blackMax, minEdgeLit);
}

// Works out where a canvas position lies in the window, gives the menus a motion event there and
// expects their cursor to come back to the same canvas position. The event goes directly to the
// menu system and not through SDL's queue, so the result can be read right after the call.
StepResult opDisplayMouse(Context& context, const json& step) {
    const Session* session = sessionWithWindow(context);
    ui::MenuSystem* menus = context.get<ui::MenuSystem>();
    if (!session || !menus) return {false, "needs the menus and a session"};
    SDL_Window* window = session->window()->handle();
    // SDL reports mouse motion in logical window coordinates, so the canvas is fitted to the
    // logical size and not to the size in pixels.
    int lw = 0, lh = 0;
    SDL_GetWindowSize(window, &lw, &lh);
    const auto x = step.at("x").get<std::int32_t>();
    const auto y = step.at("y").get<std::int32_t>();
    const render::Rect rect = render::fitRect({kCanvasW, kCanvasH}, lw, lh);
    // The added half aims at the middle of the canvas unit, leaving room for rounding on the way
    // back. With a rectangle 1600 wide at 0, x 100 becomes 100.5 * 1600 / 800 = 201, which is
    // 100.5 in canvas units and gives 100 again when rounded down.
    const float px = static_cast<float>(rect.x) + (static_cast<float>(x) + 0.5f) * static_cast<float>(rect.w) / kCanvasW;
    const float py = static_cast<float>(rect.y) + (static_cast<float>(y) + 0.5f) * static_cast<float>(rect.h) / kCanvasH;

    SDL_Event event{};
    event.type = SDL_EVENT_MOUSE_MOTION;
    event.motion.windowID = SDL_GetWindowID(window);
    event.motion.x = px;
    event.motion.y = py;
    menus->handleEvent(event);

    // Used only in the message, where it helps to explain a mismatch on a scaled display.
    const float density = SDL_GetWindowPixelDensity(window);
    const std::string message = fmt::format("window {}x{} logical (density {}): ({:.1f},{:.1f}) -> canvas ({},{})", lw,
                                            lh, density, px, py, menus->cursorX, menus->cursorY);
    return {menus->cursorX == x && menus->cursorY == y, message};
}

}  // namespace tvx::app
