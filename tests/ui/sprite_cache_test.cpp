// The sprite cache on the sample game's menu art through the recording
// renderer: one entry per normalised path, one log line per bad image,
// uploads again after a release, and the sprites of every draw operation.

#include <gtest/gtest.h>

#include "log_capture.h"
#include "render/viewport.h"
#include "ui/sprite_cache.h"
#include "ui_fixtures.h"

namespace tvx::ui {
namespace {

using render::BlendMode;
using tvx::test::LogCapture;
using tvx::test::RecordingRenderer;

class SpriteCacheTest : public ::testing::Test {
protected:
    // The cache creates textures only once it has a renderer, and drawn() reads the last recorded
    // frame, so a frame must be open before a test draws or calls it.
    void SetUp() override {
        sprites.renderer = &renderer;
        ASSERT_TRUE(renderer.beginFrame({0, 0, 0, 1}));
    }
    const std::vector<render::Sprite>& drawn() const { return renderer.frames().back().sprites; }

    // The order matters: the cache points to the art's file system and to the renderer, and being
    // declared last it is destroyed first.
    test::MenuArt art;
    RecordingRenderer renderer;
    SpriteCache sprites{&art.vfs};
};

TEST_F(SpriteCacheTest, SpellingsOfOnePathShareOneTexture) {
    // The key is the path in lower case with forward slashes and without empty or "." parts, so
    // all three spellings become menu/cursor.tga and share one entry, one file read and one
    // texture.
    UiImage* a = sprites.get("menu\\cursor.tga");
    UiImage* b = sprites.get("MENU/CURSOR.TGA");
    UiImage* c = sprites.get("menu//./Cursor.tga");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(sprites.entries.size(), 1u);
    EXPECT_EQ(renderer.liveTextures(), 1u);
    EXPECT_EQ(art.archive->readsOf("menu/cursor.tga"), 1);
    EXPECT_EQ(a->width, 24);
    EXPECT_EQ(a->height, 32);
    const auto* texture = renderer.texture(a->texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->desc.name, "menu/cursor.tga");
    EXPECT_EQ(texture->desc.filter, render::TextureFilter::Linear);
    EXPECT_EQ(texture->desc.wrapU, render::TextureWrap::Clamp);
    EXPECT_EQ(texture->desc.wrapV, render::TextureWrap::Clamp);
    EXPECT_FALSE(texture->desc.mipmaps);
}

TEST_F(SpriteCacheTest, ABadImageIsLoggedOnceHoweverOftenItIsDrawn) {
    art.archive->add("menu\\broken.jpg", {1, 2, 3});
    LogCapture log;
    sprites.get("menu\\missing.tga");
    // The missing image has already failed once here. The 200 draws below may therefore add just
    // one lookup, the first for the broken file; later calls are answered from the failed entry.
    const int lookups = art.archive->lookups;
    for (int i = 0; i < 100; ++i) {
        sprites.draw(sprites.get("menu\\missing.tga"), 0, 0, false, {1, 1, 1, 1});
        sprites.draw(sprites.get("Menu\\Broken.JPG"), 0, 0, false, {1, 1, 1, 1});
    }
    EXPECT_EQ(log.count("[error] ui: cannot load menu/missing.tga: not found"), 1) << log.text();
    EXPECT_EQ(log.count("ui: cannot load menu/broken.jpg: "), 1) << log.text();
    EXPECT_EQ(art.archive->lookups, lookups + 1) << "only the broken image's first read";
    EXPECT_TRUE(drawn().empty());
    EXPECT_TRUE(sprites.entries.at("menu/missing.tga").failed);
}

TEST_F(SpriteCacheTest, NothingIsTriedOrRecordedWithoutARenderer) {
    // Without a renderer get() returns before it reads the archive or stores an entry. If it
    // recorded a failure here, the cursor would stay missing after a renderer is set.
    sprites.renderer = nullptr;
    LogCapture log;
    EXPECT_EQ(sprites.get("menu\\missing.tga"), nullptr);
    EXPECT_EQ(sprites.get("menu\\cursor.tga"), nullptr);
    EXPECT_EQ(log.count("cannot load"), 0);
    EXPECT_EQ(art.archive->reads, 0);
    sprites.renderer = &renderer;
    EXPECT_NE(sprites.get("menu\\cursor.tga"), nullptr) << "tried again once a renderer is set";
}

TEST_F(SpriteCacheTest, ARefusedTextureIsTriedAgainWithoutALogLine) {
    // The 24 x 32 cursor is over this limit, so the renderer refuses it. Unlike a file that cannot
    // be loaded, this is not stored as a failure, and the next call with the limit lifted (0)
    // succeeds.
    renderer.maxTextureSize = 16;
    LogCapture log;
    EXPECT_EQ(sprites.get("menu\\cursor.tga"), nullptr);
    EXPECT_EQ(log.count("cannot load"), 0);
    renderer.maxTextureSize = 0;
    EXPECT_NE(sprites.get("menu\\cursor.tga"), nullptr);
}

TEST_F(SpriteCacheTest, TheFirstImageGivenForANameIsKept) {
    const core::Image red{1, 1, {255, 0, 0, 255}}, blue{1, 1, {0, 0, 255, 255}};
    const UiImage* first = sprites.fromImage("swatch", red);
    // The name alone decides: the blue pixels are ignored because "swatch" already has an entry.
    // The "#" in front of the key keeps such names apart from an image path of the same spelling.
    const UiImage* second = sprites.fromImage("swatch", blue);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(renderer.texture(first->texture)->pixels, red.pixels);
    EXPECT_TRUE(sprites.entries.contains("#swatch"));
}

TEST_F(SpriteCacheTest, EveryDrawIsOneSpriteWithItsModeAndCoordinates) {
    const UiImage* cursor = sprites.get("menu\\cursor.tga");
    sprites.draw(cursor, 10, 20, false, {1, 1, 1, 1});
    sprites.draw(cursor, 10, 20, false, {1, 1, 1, 0.5f});
    sprites.draw(cursor, 10, 20, true, {1, 1, 1, 1});
    sprites.drawScaled(cursor, 5, 6, 48, 64, false, {0.5f, 0.5f, 0.5f, 1});
    // The region is given in image pixels and turned into texture coordinates with the 24 x 32
    // size: 6 / 24 and 8 / 32 give 0.25, (6 + 12) / 24 and (8 + 16) / 32 give 0.75. Without a
    // target size it is drawn at its own 12 x 16; the next call's 24 x 8 stretches it and leaves
    // the coordinates alone.
    sprites.drawRegion(cursor, 6, 8, 12, 16, 100, 200, false);
    sprites.drawRegion(cursor, 6, 8, 12, 16, 100, 200, true, 24, 8);
    sprites.fillRect(1, 2, 3, 4, {0.2f, 0.4f, 0.6f, 1});
    // A null image draws nothing, which is why eight calls leave seven sprites.
    sprites.draw(nullptr, 0, 0, false, {1, 1, 1, 1});
    ASSERT_EQ(drawn().size(), 7u);

    struct Expect {
        float x, y, w, h, u0, v0, u1, v1;
        BlendMode mode;
    };
    const Expect expected[] = {
        {10, 20, 24, 32, 0, 0, 1, 1, BlendMode::Opaque},
        {10, 20, 24, 32, 0, 0, 1, 1, BlendMode::AlphaBlend},  // a translucent tint blends
        {10, 20, 24, 32, 0, 0, 1, 1, BlendMode::AlphaBlend},
        {5, 6, 48, 64, 0, 0, 1, 1, BlendMode::Opaque},
        {100, 200, 12, 16, 0.25f, 0.25f, 0.75f, 0.75f, BlendMode::Opaque},
        {100, 200, 24, 8, 0.25f, 0.25f, 0.75f, 0.75f, BlendMode::AlphaBlend},
        {1, 2, 3, 4, 0, 0, 1, 1, BlendMode::AlphaBlend},  // a fill always blends
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const render::Sprite& s = drawn()[i];
        const Expect& e = expected[i];
        EXPECT_EQ((std::array{s.x, s.y, s.w, s.h}), (std::array{e.x, e.y, e.w, e.h}));
        EXPECT_EQ(s.uvTopLeft, (render::Float2{e.u0, e.v0}));
        EXPECT_EQ(s.uvBottomRight, (render::Float2{e.u1, e.v1}));
        EXPECT_EQ(s.mode, e.mode);
    }
    EXPECT_EQ(drawn()[3].tint, (render::Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(drawn()[4].tint, (render::Color{1, 1, 1, 1})) << "a region is drawn untinted";
    // A fill is a white 1 x 1 texture stretched over the rectangle, so its colour comes from the
    // tint alone.
    const render::Sprite& fill = drawn()[6];
    EXPECT_EQ(fill.tint, (render::Color{0.2f, 0.4f, 0.6f, 1}));
    const auto* white = renderer.texture(fill.texture);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->pixels, (std::vector<std::uint8_t>{255, 255, 255, 255}));
    EXPECT_TRUE(sprites.entries.contains("#white"));
}

TEST_F(SpriteCacheTest, TheCanvasIsLetterboxedIntoTheWholeWindow) {
    // The scale is the smaller of 1000 / 800 and 600 / 600, which is 1. The canvas keeps its 800 x
    // 600, and the 200 spare columns are split into 100 on each side, while the viewport still
    // covers the whole window.
    sprites.beginCanvas(1000, 600);
    const auto& frame = renderer.frames().back();
    ASSERT_EQ(frame.viewports.size(), 1u);
    EXPECT_EQ(frame.viewports[0], (render::Rect{0, 0, 1000, 600}));
    ASSERT_EQ(frame.canvases.size(), 1u);
    EXPECT_EQ(frame.canvases[0].size, (render::Vec2{800, 600}));
    EXPECT_EQ(frame.canvases[0].target, (render::Rect{100, 0, 800, 600}));
}

TEST_F(SpriteCacheTest, AfterAReleaseANewRendererGetsEveryImageAgain) {
    std::vector<std::string> order;
    // The hook notes how many textures are live when it runs. The 2 expected below proves that
    // hooks run before anything is destroyed, so they can still let go of what they hold.
    const std::int32_t first =
        sprites.addReleaseHook([&] { order.push_back("hook 1: " + std::to_string(renderer.liveTextures())); });
    const std::int32_t second = sprites.addReleaseHook([&] { order.push_back("hook 2"); });
    const std::int32_t third = sprites.addReleaseHook([&] { order.push_back("hook 3"); });
    // Removing a hook leaves the other ids as they were: the third keeps id 3.
    sprites.removeReleaseHook(second);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(third, 3);

    const core::Image dot{1, 1, {9, 8, 7, 255}};
    UiImage* cursor = sprites.get("menu\\cursor.tga");
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(sprites.fromImage("dot", dot), nullptr);
    // Stores a failed entry before the release, so that the check for it further down has
    // something to find.
    sprites.get("menu\\missing.tga");
    ASSERT_EQ(renderer.liveTextures(), 2u);

    sprites.releaseAll();
    EXPECT_EQ(order, (std::vector<std::string>{"hook 1: 2", "hook 3"})) << "hooks run first, in order";
    EXPECT_EQ(renderer.liveTextures(), 0u);
    EXPECT_EQ(sprites.renderer, nullptr);
    EXPECT_EQ(cursor->texture, 0u) << "the pointer stays valid";

    RecordingRenderer next("next");
    sprites.renderer = &next;
    LogCapture log;
    EXPECT_EQ(sprites.get("menu\\cursor.tga"), cursor);
    EXPECT_NE(cursor->texture, 0u);
    EXPECT_EQ(art.archive->readsOf("menu/cursor.tga"), 2) << "read and uploaded again";
    // An empty image is passed on purpose. The pixels must come from the copy the cache kept at
    // the first call, or the new texture would not match the dot.
    const UiImage* again = sprites.fromImage("dot", core::Image{});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(next.texture(again->texture)->pixels, dot.pixels) << "from the stored copy";
    EXPECT_EQ(sprites.get("menu\\missing.tga"), nullptr) << "failures stay";
    EXPECT_EQ(log.count("cannot load"), 0);
    EXPECT_EQ(next.liveTextures(), 2u);
    // The hooks refer to the local order list, and the cache outlives both that list and the local
    // renderer. So the hooks go first, and then the textures are released while their renderer
    // still exists.
    sprites.releaseHooks.clear();
    sprites.releaseAll();
    EXPECT_EQ(next.liveTextures(), 0u);
}

}  // namespace
}  // namespace tvx::ui
