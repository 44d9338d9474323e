// The display operations that look at the last read-back frame: keeping
// frames, comparing the centre with a kept frame (offsets, the mask and its
// pixel bounds, rectangles far outside the frame), and where a frame is lit.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/display_ops.h"

namespace tvx::app {
namespace {

using devtools::Context;
using devtools::StepResult;
using nlohmann::json;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// A frame of one colour, with `paint` applied to every pixel.
void setFrame(Context& c, std::int32_t w, std::int32_t h, Rgb fill = {},
              const std::function<Rgb(std::int32_t, std::int32_t, Rgb)>& paint = nullptr) {
    // Size and pixels are set together because the operations read all three as one frame. The
    // fill with 255 leaves each fourth byte, the alpha, opaque; the loops overwrite the other
    // three.
    c.lastWidth = w;
    c.lastHeight = h;
    c.lastFrame.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 255);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const Rgb p = paint ? paint(x, y, fill) : fill;
            // Rows run from the top without padding, four bytes a pixel: in a frame 4 wide, pixel
            // (2, 1) starts at (1 * 4 + 2) * 4 = 24. The casts come first so that the product is
            // formed in size_t.
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
            c.lastFrame[at] = p.r, c.lastFrame[at + 1] = p.g, c.lastFrame[at + 2] = p.b;
        }
    }
}

// White inside columns x0..x1-1 and rows y0..y1-1.
std::function<Rgb(std::int32_t, std::int32_t, Rgb)> block(std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                                          std::int32_t y1) {
    // Captures by value, since the returned function outlives the parameters of this call.
    return [=](std::int32_t x, std::int32_t y, Rgb fill) {
        return x >= x0 && x < x1 && y >= y0 && y < y1 ? Rgb{255, 255, 255} : fill;
    };
}

// Takes the step by value so that "op" can be added without touching the caller's object.
StepResult compare(Context& c, json step) {
    step["op"] = "display_compare_center";
    return opDisplayCompareCenter(c, step);
}

TEST(DisplayKeep, KeepsTheLastFrameByName) {
    Context c;
    EXPECT_EQ(opDisplayKeep(c, {{"name", "k1"}}).message, "no frame");
    setFrame(c, 4, 2, {10, 10, 10});
    EXPECT_EQ(opDisplayKeep(c, {{"name", "k1"}}).message, "4x2");
    setFrame(c, 4, 2, {20, 20, 20});
    ASSERT_TRUE(opDisplayKeep(c, {{"name", "k1"}}).ok);
    // The current frame is the second one. Had the first stayed under the name, each channel would
    // differ by 10 and the rmse would be 10 instead of 0.
    const StepResult same = compare(c, {{"name", "k1"}});
    EXPECT_TRUE(same.ok);
    EXPECT_EQ(same.message, "centre 4x2 at +0+0: rmse 0.000 psnr inf dB max 0") << "only the second is kept";
    EXPECT_EQ(compare(c, {{"name", "other"}}).message, "nothing kept under that name");
    // A missing name is an error in the step itself and throws, unlike a missing frame, which
    // comes back as a message.
    EXPECT_THROW(opDisplayKeep(c, json::object()), json::out_of_range);
}

TEST(DisplayCompareCenter, CropsTheCentreOfLargerFrames) {
    Context c;
    setFrame(c, 800, 600, {40, 80, 120});
    ASSERT_TRUE(opDisplayKeep(c, {{"name", "c800"}}).ok);
    struct Case {
        std::int32_t w, h;
        std::string message;
    };
    // The offsets are half the surplus, rounded down: (1024 - 800) / 2 = 112 and (768 - 600) / 2 =
    // 84. For 801x601 the half of 1 is 0, so the extra column and row lie at the right and bottom.
    for (const Case& k : {Case{1024, 768, "centre 800x600 at +112+84: rmse 0.000 psnr inf dB max 0"},
                          Case{801, 601, "centre 800x600 at +0+0: rmse 0.000 psnr inf dB max 0"}}) {
        // The kept picture in the middle, something else around it.
        setFrame(c, k.w, k.h, {0, 0, 0}, [&](std::int32_t x, std::int32_t y, Rgb fill) {
            const std::int32_t ox = (k.w - 800) / 2, oy = (k.h - 600) / 2;
            return x >= ox && x < ox + 800 && y >= oy && y < oy + 600 ? Rgb{40, 80, 120} : fill;
        });
        // The surroundings are black, so a crop off by even one pixel would take in some of them
        // and the rmse would no longer be 0.
        const StepResult r = compare(c, {{"name", "c800"}});
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.message, k.message);
    }
    setFrame(c, 1024, 768);
    ASSERT_TRUE(opDisplayKeep(c, {{"name", "c1024"}}).ok);
    setFrame(c, 800, 600);
    EXPECT_EQ(compare(c, {{"name", "c1024"}}).message, "kept frame larger than the current one");

    // A different picture fails the limits, and passes when a difference is wanted.
    setFrame(c, 800, 600, {50, 80, 120});
    // One channel of three differs by 10, so the rmse is sqrt(100 / 3) = 5.774 and the psnr 20 *
    // log10(255 / 5.774) = 32.90. Without limits in the step, this much difference fails.
    const StepResult off = compare(c, {{"name", "c800"}});
    EXPECT_FALSE(off.ok);
    EXPECT_EQ(off.message, "centre 800x600 at +0+0: rmse 5.774 psnr 32.90 dB max 10");
    EXPECT_TRUE(compare(c, {{"name", "c800"}, {"expect_different", true}, {"min_rmse", 5.0}}).ok);
    EXPECT_TRUE(compare(c, {{"name", "c800"}, {"max_rmse", 6.0}}).ok);
    // The limits are joined by "and": 5.774 is within 6.0, but 32.90 dB misses the 40 asked for.
    EXPECT_FALSE(compare(c, {{"name", "c800"}, {"max_rmse", 6.0}, {"min_psnr", 40.0}}).ok);
}

TEST(DisplayCompareCenter, MaskRectanglesReachOnePixelBeyondTheirScaledSize) {
    Context c;
    // At 800x600 the scale is 1: [10, 20, 100, 50] covers columns 10..110 and rows 20..70.
    setFrame(c, 800, 600);
    ASSERT_TRUE(opDisplayKeep(c, {{"name", "m800"}}).ok);
    // A rectangle is left, top, width and height in canvas units, inside a list of rectangles.
    const json rect = json::array({json::array({10, 20, 100, 50})});
    // The end of block is exclusive, so 111 and 71 light columns 10..110 and rows 20..70, exactly
    // the masked area: 101 columns for a width of 100.
    setFrame(c, 800, 600, {}, block(10, 20, 111, 71));
    EXPECT_TRUE(compare(c, {{"name", "m800"}, {"mask_canvas", rect}}).ok);
    // only_canvas turns the choice round and compares just this area. It is white against the kept
    // black in every pixel, hence the full 255.
    const StepResult inside = compare(c, {{"name", "m800"}, {"only_canvas", rect}});
    EXPECT_EQ(inside.message.substr(0, 36), "centre 800x600 at +0+0: rmse 255.000");
    EXPECT_TRUE(compare(c, {{"name", "m800"}, {"mask_canvas", {{"wing", {10, 20, 100, 50, "ignored"}}}}}).ok)
        << "an object of rectangles; elements after the fourth are ignored";
    setFrame(c, 800, 600, {}, block(10, 20, 112, 71));
    EXPECT_FALSE(compare(c, {{"name", "m800"}, {"mask_canvas", rect}}).ok) << "column 111 is not masked";
    // A masked rectangle wins over an included one.
    EXPECT_EQ(compare(c, {{"name", "m800"}, {"only_canvas", rect}, {"mask_canvas", rect}}).message,
              "centre 800x600 at +0+0: rmse 0.000 psnr 0.00 dB max 0");

    // At 1280x720 the canvas is 960x720+160+0, the scale a little above 1.2:
    // a width of 100 covers 122 columns, a height of 10 (12 in floats) 13 rows.
    setFrame(c, 1280, 720);
    ASSERT_TRUE(opDisplayKeep(c, {{"name", "m1280"}}).ok);
    const json wide = json::array({json::array({0, 0, 100, 10})});
    // The canvas starts at column (1280 - 960) / 2 = 160, and 160 + 122 = 282 is the first column
    // after the mask. Rows 0..12 are the 13 masked ones.
    setFrame(c, 1280, 720, {}, block(160, 0, 282, 13));
    EXPECT_TRUE(compare(c, {{"name", "m1280"}, {"mask_canvas", wide}, {"max_rmse", 0.0}}).ok);
    // One column more or one row more must each show. The extra column has only 13 pixels and an
    // rmse of about 0.96 over the frame, so the limit is 0.0 to let nothing pass.
    for (const auto& beyond : {block(160, 0, 283, 13), block(160, 0, 282, 14)}) {
        setFrame(c, 1280, 720, {}, beyond);
        EXPECT_FALSE(compare(c, {{"name", "m1280"}, {"mask_canvas", wide}, {"max_rmse", 0.0}}).ok);
    }

    // No rectangle selected: nothing compared.
    for (const json& none : {json::array(), json()}) {
        // An empty list and null both select nothing, which isn't the same as leaving only_canvas
        // out, where the whole centre is compared.
        EXPECT_TRUE(compare(c, {{"name", "m1280"}, {"only_canvas", none}}).ok);
        // With no pixel compared the psnr is printed as 0.00, not as inf, which stands for
        // compared pixels without a difference. An rmse of 0 can't satisfy a wanted difference.
        EXPECT_EQ(compare(c, {{"name", "m1280"}, {"only_canvas", none}, {"expect_different", true}}).message,
                  "centre 1280x720 at +0+0: rmse 0.000 psnr 0.00 dB max 0 (expected a difference)");
    }
}

TEST(DisplayCompareCenter, RectanglesFarOutsideStayInsideTheMask) {
    Context c;
    setFrame(c, 64, 48);
    ASSERT_TRUE(opDisplayKeep(c, {{"name", "far"}}).ok);
    // Each pixel now differs from the kept black frame by 200, so a comparison passes only if the
    // mask covers the whole frame.
    setFrame(c, 64, 48, {200, 200, 200});
    struct Case {
        json rect;
        bool coversAll;
    };
    // The numbers go past what a float (1e39, 1e300) or a 32-bit integer (4294967296) can hold.
    // Rectangles that start far left and end far right cover everything; those wholly to one side,
    // or with a negative size, cover nothing.
    const std::vector<Case> cases = {
        {{-1e30, -1e30, 1e38, 1e38}, true},
        {{-1e300, -1e300, 1e300, 1e300}, true},
        {{-2147483648.0, -2147483648.0, 4294967296.0, 4294967296.0}, true},
        {{1e39, 0, 10, 10}, false},
        {{-5000, -5000, 10, 10}, false},
        {{5000, 5000, 1e30, 1e30}, false},
        {{0, 0, -1e30, -1e30}, false},
    };
    for (const Case& k : cases) {
        const StepResult masked = compare(c, {{"name", "far"}, {"mask_canvas", json::array({k.rect})}});
        EXPECT_EQ(masked.ok, k.coversAll) << k.rect.dump() << ": " << masked.message;
    }
    // Fewer than four numbers give a message, for the mask and the selection alike. Values of the
    // wrong type, tried further down, throw instead.
    for (const json& bad : {json::array({json::array({1, 2, 3})}), json::array({json::array()})}) {
        EXPECT_EQ(compare(c, {{"name", "far"}, {"mask_canvas", bad}}).message, "bad rectangle");
        EXPECT_EQ(compare(c, {{"name", "far"}, {"only_canvas", bad}}).message, "bad rectangle");
    }
    // The refused steps must not have dropped or changed the kept frame: the difference of 200 is
    // still measured and is above the 100 wanted.
    EXPECT_TRUE(compare(c, {{"name", "far"}, {"expect_different", true}, {"min_rmse", 100.0}}).ok) << "still kept";
    for (const json& wrong : {json("rect"), json(true), json(3), json::array({"rect"}), json::array({{1, "a", 3, 4}})}) {
        EXPECT_THROW(compare(c, {{"name", "far"}, {"mask_canvas", wrong}}), json::type_error) << wrong.dump();
    }
}

TEST(DisplayExpectLayout, PillarboxAndFill) {
    Context c;
    EXPECT_EQ(opDisplayExpectLayout(c, json::object()).message, "no frame");
    // The 4:3 picture in a 1280x720 window: 960 columns wide, from 160 up to 1119, with black bars
    // at both sides.
    const auto menus = block(160, 0, 1120, 720);
    setFrame(c, 1280, 720, {}, menus);
    const StepResult boxed = opDisplayExpectLayout(c, json::object());
    EXPECT_TRUE(boxed.ok);
    EXPECT_EQ(boxed.message,
              "1280x720: canvas rect 960x720+160+0, 0 lit pixels outside, edges lit l 1.00 r 1.00 t 1.00 b 1.00");
    const StepResult fill = opDisplayExpectLayout(c, {{"expect", "fill"}});
    EXPECT_FALSE(fill.ok);
    // For "fill" the edges are those of the window, not of the canvas. The left and right columns
    // are black, while the top and bottom rows are lit for 960 of 1280 columns, which is 0.75.
    EXPECT_EQ(fill.message, "1280x720 edges lit l 0.00 r 0.00 t 0.75 b 0.75");

    // The threshold: (8, 8, 8) is black, a channel of 9 is lit.
    for (const auto& [bar, ok] : {std::pair{Rgb{8, 8, 8}, true}, {Rgb{0, 9, 0}, false}}) {
        // Pixel (5, 7) lies in the left bar, so it alone decides the result. The capture bar = bar
        // makes a copy, as a structured binding can't be captured by reference in every language
        // standard.
        setFrame(c, 1280, 720, {}, [&, bar = bar](std::int32_t x, std::int32_t y, Rgb fill) {
            return x == 5 && y == 7 ? bar : menus(x, y, fill);
        });
        const StepResult r = opDisplayExpectLayout(c, json::object());
        EXPECT_EQ(r.ok, ok) << r.message;
        if (!ok) {
            EXPECT_NE(r.message.find(", 1 lit pixels outside,"), std::string::npos) << r.message;
        }
    }

    // A picture over the whole window: filled, and stretched for a canvas of width 0.
    setFrame(c, 1280, 720, {90, 90, 90});
    EXPECT_TRUE(opDisplayExpectLayout(c, {{"expect", "fill"}}).ok);
    // The canvas rectangle becomes the whole window. No pixel is lit outside it and each edge is
    // full, yet the layout is refused, so those two measures alone don't decide the result.
    const StepResult stretched = opDisplayExpectLayout(c, {{"canvas_w", 0}});
    EXPECT_FALSE(stretched.ok);
    EXPECT_EQ(stretched.message,
              "1280x720: canvas rect 1280x720+0+0, 0 lit pixels outside, edges lit l 1.00 r 1.00 t 1.00 b 1.00, "
              "stretched");
}

}  // namespace
}  // namespace tvx::app
