// The menu font on the sample game's glyphs: loading at a scale, layout and
// width, the draws of plain and tinted text, and the loading screen.

#include <gtest/gtest.h>

#include <set>

#include "core/vfs.h"
#include "log_capture.h"
#include "ui/bitmap_font.h"
#include "ui/sprite_cache.h"
#include "ui_fixtures.h"

namespace tvx::ui {
namespace {

using tvx::test::RecordingRenderer;

class FontTest : public ::testing::Test {
protected:
    void loadFont(double scale = 0.53) {
        std::string error;
        ASSERT_TRUE(BitmapFont::loadGameFont(font, art.vfs, scale, error)) << error;
    }
    // The cast keeps the index from going negative for characters above 127 where char is signed.
    std::int32_t widthOf(char c) const { return font.glyphs[static_cast<unsigned char>(c)].width; }
    std::int32_t heightOf(char c) const { return font.glyphs[static_cast<unsigned char>(c)].height; }

    test::MenuArt art;
    BitmapFont font;
};

TEST_F(FontTest, TheGameFontLoadsNinetyGlyphsAtItsScale) {
    loadFont();
    EXPECT_TRUE(font.loaded);
    EXPECT_EQ(font.keyPrefix, "font0.53_");
    std::set<int> loaded;
    for (int c = 0; c < 256; ++c) {
        const Glyph& g = font.glyphs[static_cast<std::size_t>(c)];
        if (!g.loaded) continue;
        loaded.insert(c);
        // Scaled sizes are cut off, not rounded: a glyph 44 pixels high becomes 23 at 0.53 (23.32)
        // and 15 at 0.35 (15.4).
        EXPECT_EQ(g.width, static_cast<std::int32_t>(g.image.width * 0.53)) << c;
        EXPECT_EQ(g.height, static_cast<std::int32_t>(g.image.height * 0.53)) << c;
    }
    EXPECT_EQ(loaded.size(), 90u);
    // The count of 90 equals the 94 codes from 33 to 126 less the four of them listed here.
    for (const int c : {32, 60, 61, 62, 92, 127}) EXPECT_FALSE(loaded.contains(c)) << c;
    EXPECT_EQ(font.glyphs['A'].image.height, 44) << "about 40 pixels high";
    EXPECT_EQ(heightOf('A'), 23);

    // Loading again into the same font replaces both the key prefix and the glyph sizes of the
    // first load.
    loadFont(0.35);
    EXPECT_EQ(font.keyPrefix, "font0.35_");
    EXPECT_EQ(heightOf('A'), 15);
}

TEST_F(FontTest, AMissingGlyphFileFailsTheFontAndLeavesItAsItWas) {
    // The archive entry goes by its backslash path, while the error below names the file with
    // forward slashes.
    art.archive->remove("menu\\Font\\Torvex01\\034.tga");
    std::string error;
    EXPECT_FALSE(BitmapFont::loadGameFont(font, art.vfs, 0.53, error));
    EXPECT_EQ(error, "font: missing menu/Font/Torvex01/034.tga");
    EXPECT_FALSE(font.loaded);
    EXPECT_FALSE(font.glyphs['A'].loaded);

    // Three bytes are fewer than the 18 of a TGA header, so the file is found but cannot be
    // decoded, and the error now comes from the decoder instead of the lookup.
    art.archive->add("menu\\Font\\Torvex01\\034.tga", {0, 0, 2});
    error.clear();
    EXPECT_FALSE(BitmapFont::load(art.vfs, kGameFontFolder, 0.53, error));
    EXPECT_TRUE(error.starts_with("TGA: ")) << error;
}

TEST_F(FontTest, LayoutDropsDescendersAndKeepsOneLine) {
    loadFont();
    const auto quads = BitmapFont::layout(font.glyphs, "Ag", 0, 0);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0], (GlyphQuad{'A', 0, 0, widthOf('A'), heightOf('A')}));
    EXPECT_EQ(quads[1], (GlyphQuad{'g', widthOf('A'), static_cast<std::int32_t>(heightOf('g') * 0.15), widthOf('g'),
                                   heightOf('g')}));
    // The drop is 15 % of the glyph's own scaled height, cut off to whole pixels, so 3 means a 'g'
    // between 20 and 26 pixels high.
    EXPECT_EQ(quads[1].y, 3);

    // Line breaks neither move down nor advance: the third A stands at 10 plus two widths of A,
    // still at y 20.
    const auto lines = BitmapFont::layout(font.glyphs, "A\nA\rA", 10, 20);
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].y, 20);
        EXPECT_EQ(lines[i].x, 10 + static_cast<std::int32_t>(i) * widthOf('A'));
    }
    // '<' has no glyph: nothing drawn, no advance.
    EXPECT_EQ(BitmapFont::layout(font.glyphs, "A<A", 0, 0)[1].x, widthOf('A'));
}

TEST_F(FontTest, WidthCountsASpaceAsAnAWhileLayoutAdvancesByAT) {
    loadFont();
    // With equal widths the two ways of counting a space could not be told apart, and the checks
    // below would prove nothing.
    ASSERT_NE(widthOf('A'), widthOf('t'));
    EXPECT_EQ(BitmapFont::textWidth(font.glyphs, "A B"), widthOf('A') * 2 + widthOf('B'));
    const auto quads = BitmapFont::layout(font.glyphs, "A B", 0, 0);
    ASSERT_EQ(quads.size(), 2u);
    // The space makes no quad, only an advance, so B is the second quad. Measured width and
    // laid-out width therefore differ by the width of A less that of t for each space.
    EXPECT_EQ(quads[1].x, widthOf('A') + widthOf('t'));

    EXPECT_EQ(BitmapFont::textWidth(font.glyphs, "A\tB\n"), widthOf('A') + widthOf('B')) << "a tab adds nothing";
    // In layout a tab advances by ten widths of t, although textWidth leaves it out.
    EXPECT_EQ(BitmapFont::layout(font.glyphs, "A\tB", 0, 0)[1].x, widthOf('A') + 10 * widthOf('t'));
    EXPECT_EQ(BitmapFont::textWidth(font.glyphs, ""), 0);

    // A font that was never loaded measures 0 and lays out nothing, not even an advance for the
    // space.
    BitmapFont empty;
    EXPECT_EQ(BitmapFont::textWidth(empty.glyphs, "A B"), 0);
    EXPECT_TRUE(BitmapFont::layout(empty.glyphs, "A B", 0, 0).empty());
}

// Opens a frame before each test, because the text functions draw into the current frame and do
// not begin one. That frame counts as the first in renderer.frames().
class FontDrawTest : public FontTest {
protected:
    void SetUp() override {
        loadFont();
        sprites.renderer = &renderer;
        ASSERT_TRUE(renderer.beginFrame({0, 0, 0, 1}));
    }
    // Refers to the newest frame, so after a drawLoadingScreen that got its frame it shows that
    // call's sprites and no longer the text drawn earlier.
    const std::vector<render::Sprite>& drawn() const { return renderer.frames().back().sprites; }

    RecordingRenderer renderer;
    SpriteCache sprites{&art.vfs};
};

TEST_F(FontDrawTest, PlainTextIsOneBlendedSpritePerGlyphUploadedOncePerCharacter) {
    drawText(font, sprites, "Agg", 100, 50);
    drawText(font, sprites, "gA", 0, 0);
    ASSERT_EQ(drawn().size(), 5u);
    // Five glyphs drawn over two calls, but only two different characters, so two textures.
    EXPECT_EQ(renderer.liveTextures(), 2u);
    const render::Sprite& g = drawn()[1];
    // The texture's name is the font's key prefix followed by the character code: 103 for 'g', 65
    // for 'A'. The scale in the prefix keeps sizes apart.
    EXPECT_EQ(test::textureName(renderer, g), "font0.53_103");
    // The y of 53 is the text's 50 plus the descender drop of 3 from the layout.
    EXPECT_EQ((std::array{g.x, g.y, g.w, g.h}),
              (std::array<float, 4>{100.0f + widthOf('A'), 53, static_cast<float>(widthOf('g')),
                                    static_cast<float>(heightOf('g'))}));
    EXPECT_EQ(g.mode, render::BlendMode::AlphaBlend);
    EXPECT_EQ(g.tint, (render::Color{1, 1, 1, 1}));
    EXPECT_EQ(test::textureName(renderer, drawn()[0]), "font0.53_65");

    BitmapFont unloaded;
    drawText(unloaded, sprites, "A", 0, 0);
    drawTextTinted(unloaded, sprites, "A", 0, 0, {1, 0, 0, 1});
    // The count is still 5: neither text function draws anything with an unloaded font.
    EXPECT_EQ(drawn().size(), 5u);
}

TEST_F(FontDrawTest, TintedTextSharesWhiteGlyphsAcrossColours) {
    drawTextTinted(font, sprites, "Ag", 0, 0, {1, 0, 0, 1});
    drawTextTinted(font, sprites, "Ag", 0, 30, {0, 0, 1, 0.5f});
    ASSERT_EQ(drawn().size(), 4u);
    // The colour travels in each sprite's tint and not in the texture, so a second colour needs no
    // further uploads.
    EXPECT_EQ(renderer.liveTextures(), 2u);
    EXPECT_EQ(drawn()[0].texture, drawn()[2].texture);
    // The "w" keeps the white copy's key apart from that of the plain glyph, "font0.53_65".
    EXPECT_EQ(test::textureName(renderer, drawn()[0]), "font0.53_w65");
    EXPECT_EQ(drawn()[0].tint, (render::Color{1, 0, 0, 1}));
    EXPECT_EQ(drawn()[2].tint, (render::Color{0, 0, 1, 0.5f}));

    // Every colour white, every alpha as in the glyph.
    const auto& original = font.glyphs['A'].image.pixels;
    const auto& white = renderer.texture(drawn()[0].texture)->pixels;
    ASSERT_EQ(white.size(), original.size());
    bool outlined = false;
    for (std::size_t i = 0; i < white.size(); i += 4) {
        EXPECT_EQ((std::array{white[i], white[i + 1], white[i + 2], white[i + 3]}),
                  (std::array<std::uint8_t, 4>{255, 255, 255, original[i + 3]}));
        // Needs at least one opaque pixel that is not full red in the original. Without it the
        // glyph might have been white from the start, and the loop would not show that anything
        // was whitened.
        outlined |= original[i] != 255 && original[i + 3] == 255;
    }
    EXPECT_TRUE(outlined) << "the sample glyphs have a dark outline the white copy loses";
}

TEST_F(FontDrawTest, TheLoadingScreenIsOneWholeFrame) {
    drawLoadingScreen(sprites, 0, 1024, 768);
    // One frame from SetUp and one begun by the loading screen itself.
    ASSERT_EQ(renderer.frames().size(), 2u);
    EXPECT_TRUE(renderer.frames().back().ended);
    EXPECT_EQ(renderer.frames().back().clear, (render::Color{0, 0, 0, 1}));
    ASSERT_EQ(drawn().size(), 1u) << "only the background at 0 %";
    EXPECT_EQ(test::textureName(renderer, drawn()[0]), "menu/loading/loading.jpg");
    EXPECT_EQ(drawn()[0].mode, render::BlendMode::Opaque);
    EXPECT_EQ(renderer.frames().back().canvases.at(0).target, (render::Rect{0, 0, 1024, 768}));

    drawLoadingScreen(sprites, 50, 1024, 768);
    ASSERT_EQ(drawn().size(), 4u);
    const render::Sprite& left = drawn()[1];
    const render::Sprite& centre = drawn()[2];
    const render::Sprite& right = drawn()[3];
    EXPECT_EQ(test::textureName(renderer, left), "menu/loading/loading_bar_left.jpg");
    EXPECT_EQ((std::array{left.x, left.y, left.w, left.h}), (std::array<float, 4>{0, 538, 32, 32}));
    // The bar is laid out in canvas units, whatever the window size: 800 less two 32 wide ends
    // leaves 736 for the centre, and 50 % of that is 368. The right end follows at 32 + 368 = 400.
    EXPECT_EQ((std::array{centre.x, centre.y, centre.w, centre.h}), (std::array<float, 4>{32, 538, 368, 32}));
    EXPECT_EQ((std::array{right.x, right.y, right.w, right.h}), (std::array<float, 4>{400, 538, 32, 32}));
    for (const render::Sprite* s : {&left, &centre, &right}) EXPECT_EQ(s->mode, render::BlendMode::AlphaBlend);

    drawLoadingScreen(sprites, 100, 800, 600);
    EXPECT_EQ(drawn()[2].w, 736);

    renderer.refuseFrames = true;
    drawLoadingScreen(sprites, 50, 800, 600);
    // SetUp's frame and three loading screens make 4; the refused one adds none. The last check
    // shows that nothing was drawn after the refusal either.
    EXPECT_EQ(renderer.frames().size(), 4u);
    sprites.renderer = nullptr;
    drawLoadingScreen(sprites, 50, 800, 600);
    EXPECT_EQ(renderer.callsOutsideFrame, 0u);
}

}  // namespace
}  // namespace tvx::ui
