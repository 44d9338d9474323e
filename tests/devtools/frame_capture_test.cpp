/*
 * Tests how renderFrames draws through a Context's callbacks and fetches the picture, and how
 * compareImages measures two RGBA pictures. A recording renderer stands in for the real one, so
 * frames can be counted and a known grey read back. renderFrames takes renderer and callbacks from
 * the Context and leaves pixels and size in lastFrame, lastWidth and lastHeight. compareImages
 * works on plain buffers and needs no Context.
 */
#include "devtools/frame_capture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_ops.h"

namespace tvx::devtools {
namespace {

using tvx::test::RecordingRenderer;

// A Context wired to a 4x3 recorder, a white frame and a counter of event polls. The context
// points at the recorder and pumpEvents captures this, so a Drawing must stay where it was built
// and not be copied.
struct Drawing {
    RecordingRenderer recorder;
    Context context;
    int pumps = 0;

    Drawing() {
        recorder.width = 4;
        recorder.height = 3;
        context.renderer = &recorder;
        context.drawFrame = [](render::IRenderer& r) { test::drawGrey(r, 1.0f); };
        context.pumpEvents = [this] { ++pumps; };
    }
};

TEST(RenderFramesTest, DrawsThenReadsBackOnce) {
    Drawing d;
    const StepResult result = renderFrames(d.context, 3);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "3 frames, 4x3");
    EXPECT_EQ(d.recorder.frames().size(), 3u);
    EXPECT_EQ(d.pumps, 3);
    EXPECT_EQ(d.context.lastWidth, 4);
    EXPECT_EQ(d.context.lastHeight, 3);
    // 4 * 3 pixels of four bytes each make 48, and grey level 1.0 reads back as 255.
    ASSERT_EQ(d.context.lastFrame.size(), 48u);
    EXPECT_EQ(d.context.lastFrame[0], 255);

    // Nothing drawn: the frame presented last is read back.
    d.context.lastFrame.clear();
    // The buffer was emptied just before, so the 48 bytes checked below must come from a new
    // read-back and not from the earlier call.
    EXPECT_EQ(renderFrames(d.context, 0).message, "0 frames, 4x3");
    EXPECT_EQ(d.recorder.frames().size(), 3u);
    EXPECT_EQ(d.context.lastFrame.size(), 48u);

    d.context.pumpEvents = nullptr;
    EXPECT_TRUE(renderFrames(d.context, 1).ok) << "drawing needs no event callback";
    EXPECT_EQ(d.recorder.frames().size(), 4u);
}

TEST(RenderFramesTest, Refusals) {
    Drawing d;
    // The copied contexts still point to d's recorder or callbacks. Both calls are refused before
    // anything is drawn, which the read-back check at the end of this test relies on.
    Context noRenderer = d.context;
    noRenderer.renderer = nullptr;
    EXPECT_EQ(renderFrames(noRenderer, 1).message, "no renderer");
    Context noCallback = d.context;
    noCallback.drawFrame = nullptr;
    EXPECT_EQ(renderFrames(noCallback, 1).message, "no frame callback installed");

    // Nothing presented yet: the read-back answers false.
    EXPECT_EQ(renderFrames(d.context, 0).message, "readback failed");
    EXPECT_FALSE(renderFrames(d.context, 0).ok);
}

TEST(RenderFramesTest, RendererLostWhileDrawing) {
    Drawing d;
    int drawn = 0;
    RecordingRenderer second;
    // The callback changes context.renderer in the middle of a run, so renderFrames must read it
    // afresh for each frame. Frame 1 goes to d.recorder and frame 2 to second; the third finds
    // null, and the run stops after 2 of 5 frames.
    d.context.drawFrame = [&](render::IRenderer& r) {
        ++drawn;
        test::drawGrey(r, 0.5f);
        // The first frame swaps the back end, the second leaves none.
        d.context.renderer = drawn == 1 ? &second : nullptr;
    };
    const StepResult result = renderFrames(d.context, 5);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "no renderer");
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(d.recorder.frames().size(), 1u);
    EXPECT_EQ(second.frames().size(), 1u);
}

TEST(RenderFramesTest, EmptyReadbackFails) {
    // Reports success but delivers no pixels, so the true result alone must not be enough for
    // renderFrames to pass.
    struct EmptyReadback : RecordingRenderer {
        bool readback(std::vector<std::uint8_t>& pixels, std::int32_t&, std::int32_t&) override {
            pixels.clear();
            return true;
        }
    } recorder;
    Context context;
    context.renderer = &recorder;
    context.drawFrame = [](render::IRenderer& r) { test::drawGrey(r, 0.0f); };
    EXPECT_EQ(renderFrames(context, 1).message, "readback failed");
}

std::vector<std::uint8_t> rgba(std::initializer_list<std::uint8_t> bytes) { return bytes; }

TEST(CompareImagesTest, Measures) {
    // Expected values are for the three colour channels, alpha left out. Red 255 against 0 in one
    // pixel gives rmse sqrt(255 * 255 / 3) = 147.224 and psnr 20 * log10(255 / 147.224) = 4.771.
    // One channel off by 10 in two pixels gives sqrt(100 / 6) = 4.082. Equal colours give an
    // infinite psnr.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> a, b;
        std::int32_t w, h;
        double rmse, psnr, maxAbs;
    };
    const double inf = INFINITY;
    // In the last case a 1x1 picture uses four bytes. The surplus is ignored, even though the
    // buffers differ in length and content there.
    const Case cases[] = {
        {"equal 2x2", std::vector<std::uint8_t>(16, 9), std::vector<std::uint8_t>(16, 9), 2, 2, 0, inf, 0},
        {"alpha only", rgba({1, 2, 3, 0}), rgba({1, 2, 3, 255}), 1, 1, 0, inf, 0},
        {"red 255 vs 0", rgba({255, 7, 7, 255}), rgba({0, 7, 7, 255}), 1, 1, 147.224, 4.771, 255},
        {"one channel by 10", rgba({10, 0, 0, 0, 50, 60, 70, 0}), rgba({10, 0, 0, 0, 50, 70, 70, 0}), 2, 1, 4.082,
         35.912, 10},
        {"bytes past the picture", rgba({1, 1, 1, 1, 99}), rgba({1, 1, 1, 1, 0, 0}), 1, 1, 0, inf, 0},
    };
    for (const Case& c : cases) {
        // Swapping the pictures must not change the result, which catches byte differences that
        // wrap when the second value is larger.
        for (int order = 0; order < 2; ++order) {
            const auto& first = order ? c.b : c.a;
            const auto& second = order ? c.a : c.b;
            const ImageDiff d = compareImages(first, c.w, c.h, second, c.w, c.h);
            EXPECT_TRUE(d.sameSize) << c.what;
            EXPECT_NEAR(d.rmse, c.rmse, 0.001) << c.what;
            // Infinity minus infinity is not a number, so EXPECT_NEAR cannot be used for equal
            // pictures.
            if (std::isinf(c.psnr)) {
                EXPECT_TRUE(std::isinf(d.psnr) && d.psnr > 0) << c.what;
            } else {
                EXPECT_NEAR(d.psnr, c.psnr, 0.001) << c.what;
            }
            EXPECT_EQ(d.maxAbs, c.maxAbs) << c.what;
        }
    }
}

TEST(CompareImagesTest, NotComparable) {
    // A 4x4 picture needs 64 bytes, so 60 is one pixel short. The 64 bytes of other are more than
    // enough for 4x3, which leaves the differing size as the reason for refusal.
    const std::vector<std::uint8_t> big(64, 1), short60(60, 1), other(64, 200);
    const struct {
        const char* what;
        const std::vector<std::uint8_t>& b;
        std::int32_t w, h;
    } cases[] = {{"4x4 vs 4x3", other, 4, 3}, {"buffer of 60 bytes", short60, 4, 4}};
    for (const auto& c : cases) {
        const ImageDiff d = compareImages(big, 4, 4, c.b, c.w, c.h);
        EXPECT_FALSE(d.sameSize) << c.what;
        EXPECT_EQ(d.rmse, 0) << c.what;
        // The psnr is 0 here and not infinite, so a refused comparison cannot be taken for a
        // perfect match.
        EXPECT_EQ(d.psnr, 0) << c.what;
        EXPECT_EQ(d.maxAbs, 0) << c.what;
    }
    // Two empty pictures have equal sizes but still count as not comparable.
    EXPECT_FALSE(compareImages({}, 0, 0, {}, 0, 0).sameSize);
}

}  // namespace
}  // namespace tvx::devtools
