#pragma once
// The sample game's menu font, a pixel font of our own: one picture per
// printable character (white on transparent with a dark outline, 44 pixels
// high, descenders on g, j, p, q and y), and a painter that writes text with
// it into menu art, so that every sample menu page carries its labels in
// the font the game draws with.

#include <string_view>

#include "image_writer.h"

namespace tvx::sampledata {

inline constexpr int kGlyphHeight = 44;

// The picture of a character that has one (33 to 126 but '<', '=', '>' and
// '\'); an empty canvas for any other.
Canvas glyphPicture(char c);
bool hasGlyph(char c);

struct TextStyle {
    int height = kGlyphHeight;  // of a glyph picture; the font is scaled to it
    Rgba fill{255, 255, 255};
    Rgba outline{24, 24, 28};
};

// The width the painter advances over the text; a space advances by the
// width of 't', as the game's layout does.
int paintedWidth(std::string_view text, const TextStyle& style);
// Writes the text with the top-left of its first glyph at (x, y); the
// descender letters hang 15 % of the glyph height lower.
void paintText(Canvas& canvas, int x, int y, std::string_view text, const TextStyle& style);
// Centred in the box, with the letters' bodies in its middle.
void paintTextCentred(Canvas& canvas, int x, int y, int w, int h, std::string_view text, const TextStyle& style);

}  // namespace tvx::sampledata
