// The glyphs are drawn on a grid of 5-pixel blocks: 7 rows from the cap line
// to the baseline, one more below it for the descenders, and a dark outline
// two pixels wide around every block.

#include "menu_font.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

namespace tvx::sampledata {

namespace {

constexpr int kBlock = 5;
constexpr int kOutline = 2;
// The outline takes two of the three pixels, and the last one stays clear, so the outlines of
// neighbouring letters don't touch at full size.
constexpr int kSideMargin = kOutline + 1;
constexpr int kTop = 4;                               // image row of grid row 0
// Integer division gives 44 * 15 / 100 = 6 pixels. paintText works out its own drop from the
// scaled height, also 6 at full size, so the two must be changed together.
constexpr int kDescenderDrop = kGlyphHeight * 15 / 100;  // what the game's layout adds

// The strings of one glyph must be equally long: the width is read from the first row, and the
// other rows are then indexed up to it without a check. Glyphs may differ in width, from one
// column for 'i' to five for 'A'.
struct GlyphRows {
    char c;
    std::vector<std::string> rows;  // '#' set, '.' clear; an eighth row hangs below the baseline
};

// clang-format off
const std::vector<GlyphRows>& glyphRows() {
    // The table is built on the first call and lives until the program ends, so pointers to its
    // entries stay valid. An eighth row belongs to the letters that isDescender names; a new
    // letter with a tail has to be added there too.
    static const std::vector<GlyphRows> rows = {
        {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
        {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
        {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
        {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
        {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
        {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
        {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
        {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
        {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
        {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
        {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
        {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
        {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
        {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
        {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
        {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
        {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
        {'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
        {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
        {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
        {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
        {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
        {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
        {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
        {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
        {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
        {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
        {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
        {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
        {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
        {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
        {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
        {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
        {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
        {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
        {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
        {'b', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "####."}},
        {'c', {"....", "....", ".###", "#...", "#...", "#...", ".###"}},
        {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"}},
        {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
        {'f', {"..##", ".#..", "####", ".#..", ".#..", ".#..", ".#.."}},
        {'g', {".....", ".....", ".####", "#...#", "#...#", ".####", "....#", ".###."}},
        {'h', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#"}},
        {'i', {"#", ".", "#", "#", "#", "#", "#"}},
        {'j', {"..#", "...", "..#", "..#", "..#", "..#", "#.#", ".#."}},
        {'k', {"#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#"}},
        {'l', {"#.", "#.", "#.", "#.", "#.", "#.", ".#"}},
        {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
        {'n', {".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#"}},
        {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
        {'p', {".....", ".....", "####.", "#...#", "#...#", "####.", "#....", "#...."}},
        {'q', {".....", ".....", ".####", "#...#", "#...#", ".####", "....#", "....#"}},
        {'r', {"....", "....", "#.##", "##..", "#...", "#...", "#..."}},
        {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
        {'t', {".#.", ".#.", "###", ".#.", ".#.", ".#.", "..#"}},
        {'u', {".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####"}},
        {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
        {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
        {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
        {'y', {".....", ".....", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
        {'z', {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"}},
        {'!', {"#", "#", "#", "#", "#", ".", "#"}},
        {'"', {"#.#", "#.#", "...", "...", "...", "...", "..."}},
        {'#', {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."}},
        {'$', {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."}},
        {'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
        {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
        {'\'', {"#", "#", ".", ".", ".", ".", "."}},
        {'(', {"..#", ".#.", "#..", "#..", "#..", ".#.", "..#"}},
        {')', {"#..", ".#.", "..#", "..#", "..#", ".#.", "#.."}},
        {'*', {".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....."}},
        {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
        {',', {"..", "..", "..", "..", "..", ".#", "#."}},
        {'-', {"....", "....", "....", "####", "....", "....", "...."}},
        {'.', {".", ".", ".", ".", ".", ".", "#"}},
        {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
        {':', {".", ".", "#", ".", ".", ".", "#"}},
        {';', {"..", "..", ".#", "..", "..", ".#", "#."}},
        {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
        {'@', {".###.", "#...#", "#.###", "#.#.#", "#.###", "#....", ".####"}},
        {'[', {"###", "#..", "#..", "#..", "#..", "#..", "###"}},
        {']', {"###", "..#", "..#", "..#", "..#", "..#", "###"}},
        {'^', {"..#..", ".#.#.", "#...#", ".....", ".....", ".....", "....."}},
        {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
        {'`', {"#.", ".#", "..", "..", "..", "..", ".."}},
        {'{', {"..#", ".#.", ".#.", "#..", ".#.", ".#.", "..#"}},
        {'|', {"#", "#", "#", "#", "#", "#", "#"}},
        {'}', {"#..", ".#.", ".#.", "..#", ".#.", ".#.", "#.."}},
        {'~', {".....", ".....", ".#...", "#.#.#", "...#.", ".....", "....."}},
    };
    return rows;
}
// clang-format on

const GlyphRows* rowsOf(char c) {
    // A linear search is enough here, as the pictures are cached for painting. The null result is
    // what marks a character as having no glyph, and the space is one of those.
    for (const GlyphRows& g : glyphRows()) {
        if (g.c == c) return &g;
    }
    return nullptr;
}

// glyphPicture raises these letters and paintText lowers them again. Both ask this function, so
// the two shifts apply to the same letters and cancel out.
bool isDescender(char c) { return c == 'g' || c == 'j' || c == 'p' || c == 'q' || c == 'y'; }

}  // namespace

bool hasGlyph(char c) { return rowsOf(c) != nullptr; }

Canvas glyphPicture(char c) {
    const GlyphRows* g = rowsOf(c);
    // cachedGlyph asks for all 256 codes, so a character without a drawing has to give an empty
    // canvas here and not an error.
    if (g == nullptr) return Canvas(0, 0);
    const int columns = static_cast<int>(g->rows.front().size());
    // The red value has a second use: paintText takes 255 as fill and anything else as outline, so
    // the dark colour must keep its red below 255.
    const Rgba clear{255, 255, 255, 0}, white{255, 255, 255, 255}, dark{24, 24, 28, 255};
    // Five columns give 5 * 5 + 2 * 3 = 31 pixels and one column gives 11. The height is the same
    // for all glyphs, so they share one baseline without further offsets.
    Canvas body(columns * kBlock + 2 * kSideMargin, kGlyphHeight, clear);
    // A descender letter is drawn higher by what the layout drops it, so
    // that its body sits on the baseline of the others.
    const int top = kTop - (isDescender(c) ? kDescenderDrop : 0);
    // Each '#' becomes a 5 x 5 block. For 'A' the last row, 6, starts at 4 + 6 * 5 = 34 and ends
    // at pixel row 38, just above the baseline.
    for (std::size_t row = 0; row < g->rows.size(); ++row) {
        for (int col = 0; col < columns; ++col) {
            if (g->rows[row][static_cast<std::size_t>(col)] != '#') continue;
            body.fillRect(kSideMargin + col * kBlock, top + static_cast<int>(row) * kBlock, kBlock, kBlock, white);
        }
    }
    // The outline is written to a copy while the search reads the untouched body. In a single
    // canvas, fresh outline pixels would count as ink for the next ones, and the outline would
    // spread across the picture.
    Canvas out = body;
    for (int y = 0; y < body.height(); ++y) {
        for (int x = 0; x < body.width(); ++x) {
            if (body.at(x, y).a != 0) continue;
            bool near = false;
            // A clear pixel turns dark if the 5 x 5 square around it holds ink, which gives the
            // outline square corners. At the border the offsets reach two pixels outside the
            // picture, so this depends on Canvas::at accepting such coordinates.
            for (int dy = -kOutline; dy <= kOutline && !near; ++dy) {
                for (int dx = -kOutline; dx <= kOutline && !near; ++dx) near = body.at(x + dx, y + dy).a != 0;
            }
            if (near) out.set(x, y, dark);
        }
    }
    return out;
}

namespace {

// Every glyph picture, made once.
const Canvas& cachedGlyph(char c) {
    // The first call draws the pictures for all 256 char values, so that the index below fits
    // whatever the character is. Later calls return a reference into this vector, which isn't
    // changed again.
    static const std::vector<Canvas> glyphs = [] {
        std::vector<Canvas> all;
        for (int i = 0; i < 256; ++i) all.push_back(glyphPicture(static_cast<char>(i)));
        return all;
    }();
    // Where char is signed, codes from 128 up are negative; the cast brings them back to 128 to
    // 255, the index they were stored under.
    return glyphs[static_cast<unsigned char>(c)];
}

// The cast comes before the division, since an integer division would turn a height of 30 into
// scale 0 instead of about 0.68.
double scaleOf(const TextStyle& style) { return static_cast<double>(style.height) / kGlyphHeight; }

int scaledWidth(char c, double scale) {
    const GlyphRows* g = rowsOf(c);
    if (g == nullptr) return 0;
    // This must equal the width that paintText gets from the finished picture, so it repeats
    // glyphPicture's formula and cuts off the fraction in the same way. 'A' at height 30 gives 31
    // * 30 / 44 = 21.1, so 21.
    return static_cast<int>((static_cast<int>(g->rows.front().size()) * kBlock + 2 * kSideMargin) * scale);
}

}  // namespace

int paintedWidth(std::string_view text, const TextStyle& style) {
    const double scale = scaleOf(style);
    int width = 0;
    // Widths are rounded down per character before they are added, as the pen moves. Two 'O's at
    // height 22 give 15 + 15 = 30, where scaling the sum would give 31 and put centred text
    // slightly off.
    for (const char c : text) width += scaledWidth(c == ' ' ? 't' : c, scale);
    return width;
}

void paintText(Canvas& canvas, int x, int y, std::string_view text, const TextStyle& style) {
    const double scale = scaleOf(style);
    int pen = x;
    for (const char c : text) {
        // A space moves the pen and is then skipped by the next line, as it has no glyph. Other
        // characters without one are skipped without moving the pen, which matches their width of
        // 0 in paintedWidth.
        if (c == ' ') pen += scaledWidth('t', scale);
        if (!hasGlyph(c)) continue;
        const Canvas& glyph = cachedGlyph(c);
        const int w = static_cast<int>(glyph.width() * scale);
        const int h = static_cast<int>(glyph.height() * scale);
        // At full size this is 44 * 0.15 = 6.6, cut to 6, which undoes the raise in glyphPicture
        // and puts the letter's body back on the common baseline. At height 22 it is 3, half of
        // that.
        const int drop = isDescender(c) ? static_cast<int>(h * 0.15) : 0;
        for (int gy = 0; gy < h; ++gy) {
            for (int gx = 0; gx < w; ++gx) {
                // The loop runs over target pixels and looks up the nearest source pixel, so
                // enlarged text has no holes: at height 88, columns 0 and 1 both read source
                // column 0. As w and h are rounded down, the lookup stays inside the glyph.
                const Rgba p = glyph.at(static_cast<int>(gx / scale), static_cast<int>(gy / scale));
                // Clear pixels are passed over, so the art already on the canvas shows around and
                // inside the letters.
                if (p.a == 0) continue;
                canvas.set(pen + gx, y + drop + gy, p.r == 255 ? style.fill : style.outline);
            }
        }
        pen += w;
    }
}

void paintTextCentred(Canvas& canvas, int x, int y, int w, int h, std::string_view text, const TextStyle& style) {
    // The letters' bodies run from grid row 0 to the baseline.
    const int body = (7 * kBlock + 2 * kOutline) * style.height / kGlyphHeight;
    // The outlined body is 7 * 5 + 4 = 39 rows high and begins 2 rows below the picture's top, so
    // both figures are scaled. With y 120, h 120 and height 88, the body is 78 rows and top is 120
    // + 21 - 4 = 137; the letters fill rows 141 to 218, with 21 free on either side. Tails of
    // descenders aren't counted.
    const int top = y + (h - body) / 2 - (kTop - kOutline) * style.height / kGlyphHeight;
    // Text wider than the box makes the offset negative, so it sticks out by about the same amount
    // left and right; nothing here shrinks or clips it to the box.
    paintText(canvas, x + (w - paintedWidth(text, style)) / 2, top, text, style);
}

}  // namespace tvx::sampledata
