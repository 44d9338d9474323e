#pragma once
// The retail bitmap font: one small TGA picture per printable character in
// "menu/Font/Torvex01", loaded at a scale, laid out on one line without
// kerning, and drawn through the sprite cache plain or in a tint colour.
// Also the loading screen that a race shows while it loads.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image.h"
#include "render/types.h"

namespace tvx::core {
class Vfs;
}

namespace tvx::ui {

class SpriteCache;

inline constexpr std::string_view kGameFontFolder = "menu/Font/Torvex01";

struct Glyph {
    core::Image image;
    std::int32_t width = 0;   // drawn size in canvas pixels: the image's times the scale, truncated
    std::int32_t height = 0;
    bool loaded = false;
};

using GlyphTable = std::array<Glyph, 256>;  // by byte value

struct GlyphQuad {
    std::uint8_t c = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const GlyphQuad&) const = default;
};

class BitmapFont {
public:
    // One file per character 33..126 except '<', '=', '>' and '\'
    // ("<folder>/065.tga" for 'A'); none on the first failure, with
    // "font: missing <path>" or the decoder's reason.
    static std::optional<GlyphTable> load(const core::Vfs& vfs, std::string_view folder, double scale,
                                          std::string& error);
    // The game font at the scale; on failure the font stays as it was.
    static bool loadGameFont(BitmapFont& font, const core::Vfs& vfs, double scale, std::string& error);
    // One quad per drawn character from (x, y), the top-left of the first;
    // a space advances by the width of 't', a tab by ten of them, line breaks
    // by nothing; the descender letters g, j, p, q, y sit 15 % of their
    // height lower.
    static std::vector<GlyphQuad> layout(const GlyphTable& glyphs, std::string_view text, std::int32_t x,
                                         std::int32_t y);
    // The width screens centre text by: a space counts as an 'A', a tab as
    // nothing (so it differs from the layout's advance).
    static std::int32_t textWidth(const GlyphTable& glyphs, std::string_view text);

    GlyphTable glyphs;
    std::unique_ptr<GlyphTable> whiteGlyphs;  // white copies for tinted text, made on first use
    std::string keyPrefix;                    // of the glyph textures' names: "font0.53_"
    bool loaded = false;
};

// Nothing when the font is not loaded.
void drawText(BitmapFont& font, SpriteCache& sprites, std::string_view text, std::int32_t x, std::int32_t y);
// The glyph shapes take the tint's colour exactly.
void drawTextTinted(BitmapFont& font, SpriteCache& sprites, std::string_view text, std::int32_t x, std::int32_t y,
                    const render::Color& tint);

// One whole frame, presented: the loading picture, and from 1 % on the bar
// (736 canvas pixels at 100 %; not clamped).
void drawLoadingScreen(SpriteCache& sprites, std::int32_t percent, std::int32_t windowWidth,
                       std::int32_t windowHeight);

}  // namespace tvx::ui
