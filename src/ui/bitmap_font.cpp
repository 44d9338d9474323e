/*
 * Turns text into positioned glyph quads and draws them as sprites. A glyph table is loaded once
 * per scale, with each picture's drawn size worked out then, so layout and drawing need no scale.
 * Both go through forEachQuad, which keeps the quads a caller gets identical to the ones drawn.
 * Tinted text swaps in whitened pictures but keeps the same layout, and loading another scale
 * discards those copies. The loading screen at the end uses no font, only the sprite cache, and
 * presents its own frame.
 */
#include "ui/bitmap_font.h"

#include <fmt/format.h>

#include "core/vfs.h"
#include "render/renderer.h"
#include "ui/sprite_cache.h"

namespace tvx::ui {

namespace {

constexpr render::Color kUntinted{1, 1, 1, 1};

bool hasGlyphFile(int c) { return c >= 33 && c <= 126 && c != '<' && c != '=' && c != '>' && c != '\\'; }

bool isDescender(std::uint8_t c) { return c == 'g' || c == 'j' || c == 'p' || c == 'q' || c == 'y'; }

// A character without a glyph has width 0, so it takes no room when text is measured.
std::int32_t drawnWidth(const GlyphTable& glyphs, std::uint8_t c) {
    const Glyph& g = glyphs[c];
    return g.loaded ? g.width : 0;
}

// Calls fn(quad) for every laid-out character, allocating nothing.
template <typename Fn>
void forEachQuad(const GlyphTable& glyphs, std::string_view text, std::int32_t x, std::int32_t y, Fn&& fn) {
    const std::int32_t space = drawnWidth(glyphs, 't');
    std::int32_t pen = x;
    for (const char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c == '\t') {
            pen += 10 * space;
        } else if (c == '\n' || c == '\r') {
        } else if (c == ' ') {
            pen += space;
        } else if (glyphs[c].loaded) {
            const Glyph& g = glyphs[c];
            // Truncated to whole pixels: a 'g' 30 high is moved down by 4, not 4.5.
            const std::int32_t drop = isDescender(c) ? static_cast<std::int32_t>(g.height * 0.15) : 0;
            fn(GlyphQuad{c, pen, y + drop, g.width, g.height});
            pen += g.width;
        }
    }
}

// The sprite-cache name of a glyph: the prefix, the variant, the code.
std::string_view glyphName(char (&buffer)[64], const std::string& prefix, std::string_view variant, std::uint8_t c) {
    // The size returned is that of the whole text, even if it did not fit, so it is capped at the
    // buffer. Prefix "font0.53_", variant "w" and 'A' give "font0.53_w65". The view points into
    // the buffer and lasts until the next name is written there.
    const auto end = fmt::format_to_n(buffer, sizeof buffer, "{}{}{}", prefix, variant, static_cast<unsigned>(c));
    return {buffer, std::min(end.size, sizeof buffer)};
}

// Positions and sizes come from `glyphs`, pixels from `images`. The variant has to differ between
// image tables, or the white and the plain picture of a character would share a name.
void drawGlyphs(const GlyphTable& glyphs, const GlyphTable& images, const std::string& prefix,
                std::string_view variant, SpriteCache& sprites, std::string_view text, std::int32_t x, std::int32_t y,
                const render::Color& tint) {
    char buffer[64];
    forEachQuad(glyphs, text, x, y, [&](const GlyphQuad& q) {
        const UiImage* image = sprites.fromImage(glyphName(buffer, prefix, variant, q.c), images[q.c].image);
        sprites.drawScaled(image, static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.width),
                           static_cast<float>(q.height), true, tint);
    });
}

}  // namespace

std::optional<GlyphTable> BitmapFont::load(const core::Vfs& vfs, std::string_view folder, double scale,
                                           std::string& error) {
    // Filled on the heap and moved out only when complete, so an early return hands back nothing
    // half loaded.
    auto table = std::make_unique<GlyphTable>();
    for (int c = 33; c <= 126; ++c) {
        if (!hasGlyphFile(c)) continue;
        const std::string path = fmt::format("{}/{:03}.tga", folder, static_cast<unsigned>(c));
        const auto bytes = vfs.read(path);
        if (!bytes) {
            error = "font: missing " + path;
            return std::nullopt;
        }
        auto image = core::decodeImage(*bytes, path, error);
        if (!image) return std::nullopt;
        Glyph& g = (*table)[static_cast<std::size_t>(c)];
        // Truncated, not rounded: a picture 30 wide at scale 0.53 is drawn 15 wide.
        g.width = static_cast<std::int32_t>(image->width * scale);
        g.height = static_cast<std::int32_t>(image->height * scale);
        g.image = std::move(*image);
        g.loaded = true;
    }
    return std::move(*table);
}

bool BitmapFont::loadGameFont(BitmapFont& font, const core::Vfs& vfs, double scale, std::string& error) {
    auto table = load(vfs, kGameFontFolder, scale, error);
    if (!table) return false;
    font.glyphs = std::move(*table);
    // White copies of the glyphs of another scale would be drawn at the new
    // sizes under the new names.
    font.whiteGlyphs.reset();
    // The scale is part of the texture names: 0.53 gives "font0.53_" and 0.6 gives "font0.60_".
    font.keyPrefix = fmt::format("font{:.2f}_", scale);
    font.loaded = true;
    return true;
}

std::vector<GlyphQuad> BitmapFont::layout(const GlyphTable& glyphs, std::string_view text, std::int32_t x,
                                          std::int32_t y) {
    std::vector<GlyphQuad> quads;
    forEachQuad(glyphs, text, x, y, [&](const GlyphQuad& q) { quads.push_back(q); });
    return quads;
}

std::int32_t BitmapFont::textWidth(const GlyphTable& glyphs, std::string_view text) {
    std::int32_t width = 0;
    for (const char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c == '\n' || c == '\r') continue;
        // A tab has no glyph, so it adds 0 here.
        width += drawnWidth(glyphs, c == ' ' ? std::uint8_t{'A'} : c);
    }
    return width;
}

void drawText(BitmapFont& font, SpriteCache& sprites, std::string_view text, std::int32_t x, std::int32_t y) {
    if (!font.loaded) return;
    drawGlyphs(font.glyphs, font.glyphs, font.keyPrefix, "", sprites, text, x, y, kUntinted);
}

void drawTextTinted(BitmapFont& font, SpriteCache& sprites, std::string_view text, std::int32_t x, std::int32_t y,
                    const render::Color& tint) {
    if (!font.loaded) return;
    // Made from the current glyphs at the first tinted draw and kept until loadGameFont resets it.
    if (!font.whiteGlyphs) {
        font.whiteGlyphs = std::make_unique<GlyphTable>();
        for (std::size_t c = 0; c < font.glyphs.size(); ++c) {
            if (!font.glyphs[c].loaded) continue;
            Glyph& white = (*font.whiteGlyphs)[c] = font.glyphs[c];
            // Four bytes per pixel: the first three become 255 and the fourth, the alpha, keeps
            // the glyph's shape. The bound skips an incomplete last pixel.
            for (std::size_t i = 0; i + 3 < white.image.pixels.size(); i += 4) {
                white.image.pixels[i] = white.image.pixels[i + 1] = white.image.pixels[i + 2] = 255;
            }
        }
    }
    drawGlyphs(font.glyphs, *font.whiteGlyphs, font.keyPrefix, "w", sprites, text, x, y, tint);
}

void drawLoadingScreen(SpriteCache& sprites, std::int32_t percent, std::int32_t windowWidth,
                       std::int32_t windowHeight) {
    render::IRenderer* renderer = sprites.renderer;
    if (renderer == nullptr || !renderer->beginFrame({0, 0, 0, 1})) return;
    sprites.beginCanvas(windowWidth, windowHeight);
    sprites.draw(sprites.get("menu\\loading\\loading.jpg"), 0, 0, false, kUntinted);
    if (percent != 0) {
        // Widened to 64 bits before multiplying, then cut to whole pixels: 50 % gives 368, 33 %
        // gives 242.
        const auto fill = static_cast<float>(static_cast<std::int64_t>(percent) * 736 / 100);
        sprites.draw(sprites.get("menu\\loading\\Loading_bar_Left.jpg"), 0, 538, true, kUntinted);
        sprites.drawScaled(sprites.get("menu\\loading\\Loading_bar_Center.jpg"), 32, 538, fill, 32, true, kUntinted);
        // The right cap starts where the fill ends: at 50 % that is 32 + 368 = 400.
        sprites.draw(sprites.get("menu\\loading\\Loading_bar_Right.jpg"), 32 + fill, 538, true, kUntinted);
    }
    renderer->endFrame();
}

}  // namespace tvx::ui
