// The built-in menu pages: the main menu's rollovers and popups, the
// options, the sound settings, the controls with the named-key pictures,
// the profiles, the best times, the credits and the splash picture. Each
// page comes with its ref map (the places its images go, by rid) and its hit
// map (the clickable regions, the pick key in byte 2 of each value), at the
// rids and keys the screens use; the labels are painted in the menu font, a
// lit rollover is plainly brighter than the button it covers.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "menu_font.h"
#include "menu_layout.h"
#include "menu_page_kit.h"
#include "menu_paint.h"
#include "sample_game.h"

namespace tvx::sampledata {

// --- the page kit (menu_page_kit.h) -----------------------------------------------


void addPopup(SampleGame& game, const std::string& path, const std::string& title, const std::string& line,
              bool yesNo, const std::string& page) {
    // yesNo reaches both the drawn panel and the entry's description, so the two agree. The size
    // is fixed here because popups share one place on the screen.
    game.add(Place::Archive, path, page + (yesNo ? " yes/no popup" : " information popup"),
             encodeJpeg(popupPanel(kPopupW, kPopupH, title, line, yesNo)));
}


// Wraps paintText with the dark third colour that the page texts share. Height and fill have
// defaults in the header, 26 and kWhite, so a plain label needs only a position and a string.
void text(Canvas& canvas, int x, int y, const std::string& line, int height, Rgba fill) {
    paintText(canvas, x, y, line, {height, fill, {12, 12, 16}});
}

// Paints each button's face, adds its lit rollover and its hit region.
void addButtons(SampleGame& game, Canvas& back, const std::vector<Box>& refs, std::span<const PageButton> buttons,
                std::vector<HitBox>& hits, const std::string& page) {
    // Hits are appended in the order of the buttons, while b.ref picks the place, so a table need
    // not follow rid order. The index is not checked: refs must already hold an entry for each
    // b.ref. The faces go onto back, so a page calls this before it hands back to addBackground.
    for (const PageButton& b : buttons) {
        const Box& box = refs[static_cast<std::size_t>(b.ref)];
        // Low boxes get the smaller label: the 36-pixel arrows of the controls page use 22, its
        // 44-pixel buttons use 28. Face and rollover receive the same height, so the label does
        // not change size when the lit picture covers the button.
        const int labelHeight = box.h < 40 ? 22 : 28;
        paintFace(back, box, b.label, labelHeight);
        addRollover(game, b.rollover, box, b.label, page, labelHeight);
        hits.push_back(hit(box, b.key));
    }
}

// A small loudspeaker in the corner of the voice-tip pictures.
void speaker(Canvas& c, int x, int y, Rgba colour) {
    // The body is 6 wide and 8 high. The cone adds eight one-pixel columns, each starting one row
    // higher and two pixels taller than the last: column 0 is 8 high at y + 6, column 7 is 22 high
    // at y - 1. The whole mark is 14 wide and reaches one row above y, so y must be at least 1 to
    // keep it on the canvas.
    c.fillRect(x, y + 6, 6, 8, colour);
    for (int i = 0; i < 8; ++i) c.fillRect(x + 6 + i, y + 6 - i, 1, 8 + 2 * i, colour);
}

namespace {

// A bar segment of a level bar: a column rising with the level, bottom
// aligned on the panel; dark while off, orange when lit.
Canvas barSegment(int w, int h, int level, bool lit) {
    Canvas c(w, h, kPanel);
    // Level runs from 0 to 9. The lowest bar keeps a third of the height so that it stays visible,
    // and level 9 fills the segment. For h = 40, h / 3 is 13, so level 0 gives 13, level 4 gives
    // 13 + 27 * 4 / 9 = 25 and level 9 gives 40. A higher level would make the bar taller than its
    // canvas.
    const int bar = h / 3 + (h - h / 3) * level / 9;
    c.fillRect(0, h - bar, w, bar, lit ? kOrange : Rgba{60, 60, 72});
    // The lighter cap is drawn over the top three rows of the bar, so it has to follow the fill.
    if (lit) c.fillRect(0, h - bar, w, 3, {255, 215, 120});
    return c;
}

// --- main menu ----------------------------------------------------------------

void addMainPage(SampleGame& game) {
    const std::string page = "main menu";
    // rolls, labels and the first six entries of kMainButtons are matched by index. A button moved
    // in one of them must move in all three, or a rollover gets the wrong label or size.
    const char* rolls[] = {"menu\\main\\main_playgame_roll.jpg",   "menu\\main\\main_quickrace_roll.jpg",
                           "menu\\main\\main_options_roll.jpg",    "menu\\main\\main_highscores_roll.jpg",
                           "menu\\main\\main_multiplayer_roll.jpg", "menu\\main\\main_exit_roll.jpg"};
    const char* labels[] = {"PLAY", "QUICK RACE", "OPTIONS", "BEST TIMES", "MULTIPLAYER", "EXIT"};
    for (std::size_t i = 0; i < std::size(rolls); ++i) addRollover(game, rolls[i], kMainButtons[i], labels[i], page);

    // The voice tip, on the main menu and on the profiles.
    const Box& tip = kMainButtons[6];
    // Two spaces move the label clear of the loudspeaker.
    Canvas plain = buttonFace(tip.w, tip.h, "  TIP", false);
    // Drawn after the face so that it lies on top. At (8, 6) it covers columns 8 to 21 and rows 5
    // to 26, the space that the two leading blanks keep free. The lit picture uses the same
    // position, so the mark does not jump on rollover.
    speaker(plain, 8, 6, kGold);
    Canvas lit = buttonFace(tip.w, tip.h, "  TIP", true);
    speaker(lit, 8, 6, {255, 255, 200});
    game.add(Place::Archive, "menu\\generic\\voicetip.jpg", "voice-tip button (main menu, profiles)",
             encodeJpeg(plain));
    game.add(Place::Archive, "menu\\generic\\voicetip_roll.jpg", "voice-tip rollover (main menu, profiles)",
             encodeJpeg(lit));

    // Built straight from popupPanel, since addPopup would describe the entry as an information
    // popup.
    game.add(Place::Archive, "menu\\main\\main_multi_popup.jpg", "main menu multiplayer picture (shown 0.3 s)",
             encodeJpeg(popupPanel(kPopupW, kPopupH, "MULTIPLAYER", "to the network games", false)));
    addPopup(game, "menu\\main\\main_noprofile_popup.jpg", "NO PROFILE", "load a profile with a car first", false,
             page);
}

// --- options ------------------------------------------------------------------

void addOptionsPage(SampleGame& game) {
    const std::string page = "options";
    // The position in this list is the rid: addPageMaps writes the index as the value of each ref
    // map entry. The first number of each button below is an index into it, so inserting a box in
    // the middle shifts the later ones.
    const std::vector<Box> refs = {
        {270, 150, 260, 56}, {270, 225, 260, 56}, {270, 300, 260, 56}, {270, 375, 260, 56}, {40, 520, 200, 50},
    };
    const PageButton buttons[] = {
        {0, "SOUND", "menu\\options\\options_sound_roll.jpg", 0xFF},
        {1, "DISPLAY", "menu\\options\\options_video_roll.jpg", 0xF8},
        {2, "CONTROLS", "menu\\options\\options_controller_roll.jpg", 0xF0},
        {3, "CREDITS", "menu\\options\\options_credits_roll.jpg", 0xE8},
        {4, "BACK", "menu\\options\\options_back_roll.jpg", 0xE0},
    };
    Canvas back = menuPage("OPTIONS", {30, 20, 60}, {10, 10, 20});
    std::vector<HitBox> hits;
    // This fills hits and finishes the canvas, so it comes before the two calls that use them. A
    // face painted after addBackground would be missing from the background picture.
    addButtons(game, back, refs, buttons, hits, page);
    addBackground(game, "menu\\options\\options_background.jpg", back, page);
    addPageMaps(game, "menu\\options\\options", refs, hits, page);
}

// --- sound --------------------------------------------------------------------

Box soundSegment(int side, int i) { return {(side == 0 ? 108 : 468) + i * 23, 200, 19, 40}; }

// The order of the push_back calls on refs fixes the rids, so the drawing steps cannot be
// reordered freely. Each side takes 12 entries (minus, plus, ten segments), the switches take 24
// and 25, the tick boxes 26 and 27, and back is 28.
void addSoundPage(SampleGame& game) {
    const std::string page = "sound";
    const Box minus[2] = {{60, 200, 40, 40}, {420, 200, 40, 40}};
    const Box plus[2] = {{340, 200, 40, 40}, {700, 200, 40, 40}};
    const Box switches[2] = {{60, 260, 320, 44}, {420, 260, 320, 44}};
    const Box ticks[2] = {{100, 360, 40, 40}, {100, 420, 40, 40}};
    const Box backButton{40, 520, 200, 50};
    const char* sideNames[2] = {"EFFECTS", "MUSIC"};
    const char* sideFiles[2] = {"left", "right"};
    const char* barFiles[2] = {"lbar", "rbar"};
    const char* tickLabels[2] = {"QUIET MENU AMBIENCE", "NO SCREEN MUSIC"};

    Canvas back = menuPage("SOUND", {20, 40, 50}, {8, 10, 16});
    std::vector<Box> refs;
    for (int side = 0; side < 2; ++side) {
        const int x0 = minus[side].x;
        // The panel is placed relative to the minus button and must be painted before the controls
        // on it. For the left side it spans columns 52 to 387, which holds the minus button from
        // 60, the segments from 108 to 333 and the plus button up to 379.
        back.fillRect(x0 - 8, 140, 336, 112, kPanel);
        back.strokeRect(x0 - 8, 140, 336, 112, 2, kGold);
        text(back, x0 + 4, 150, sideNames[side], 30, {255, 210, 60});
        refs.push_back(minus[side]);
        refs.push_back(plus[side]);
        for (int i = 0; i < 10; ++i) {
            const Box s = soundSegment(side, i);
            refs.push_back(s);
            // The background shows the segment dark, and the lit version goes into a picture of
            // its own with the same size and level, so it covers the dark one exactly. Levels
            // count from 0, the file names from 1: level 9 is lbar10 or rbar10.
            back.paste(barSegment(s.w, s.h, i, false), s.x, s.y);
            game.add(Place::Archive, "menu\\sound\\sound_" + std::string(barFiles[side]) + std::to_string(i + 1) + ".jpg",
                     page + " level bar segment (state)", encodeJpeg(barSegment(s.w, s.h, i, true)));
        }
        paintFace(back, minus[side], "-");
        paintFace(back, plus[side], "+");
        addRollover(game, "menu\\sound\\sound_" + std::string(sideFiles[side]) + "minus_roll.jpg", minus[side], "-", page);
        addRollover(game, "menu\\sound\\sound_" + std::string(sideFiles[side]) + "plus_roll.jpg", plus[side], "+", page);
    }
    // refs: 0, 1, 2..11 (left), 12, 13, 14..23 (right); then the switches,
    // the tick boxes and back.
    for (int side = 0; side < 2; ++side) {
        const Box& s = switches[side];
        // The background carries the ON face, so only the OFF face needs a separate picture to be
        // laid over it.
        back.paste(stateFace(s.w, s.h, std::string(sideNames[side]) + " ON", {30, 120, 50}), s.x, s.y);
        game.add(Place::Archive, "menu\\sound\\sound_check" + std::to_string(side + 1) + "_roll.jpg",
                 page + " switch turned off (state)",
                 encodeJpeg(stateFace(s.w, s.h, std::string(sideNames[side]) + " OFF", {170, 30, 30})));
        refs.push_back(s);
    }
    for (int i = 0; i < 2; ++i) {
        const Box& t = ticks[i];
        back.fillRect(t.x, t.y, t.w, t.h, kPanel);
        back.strokeRect(t.x, t.y, t.w, t.h, 3, kWhite);
        text(back, t.x + t.w + 14, t.y + 6, tickLabels[i]);
        refs.push_back(t);
    }
    refs.push_back(backButton);
    paintFace(back, backButton, "BACK");
    addRollover(game, "menu\\sound\\sound_back_roll.jpg", backButton, "BACK", page);
    addBackground(game, "menu\\sound\\sound_background.jpg", back, page);

    // The tick: a green mark on transparent, blended over its box.
    Canvas tick(40, 40, {0, 0, 0, 0});
    // Two strokes of 6 by 6 blocks form the mark. The short one steps down and right from (7, 18)
    // to (16, 27), the long one up and right from (15, 26) to (34, 7). They overlap at (15, 26),
    // and the last block ends at column 39, the edge of the 40-pixel canvas.
    for (int i = 0; i < 10; ++i) tick.fillRect(7 + i, 18 + i, 6, 6, {70, 230, 90});
    for (int i = 0; i < 20; ++i) tick.fillRect(15 + i, 26 - i, 6, 6, {70, 230, 90});
    // Saved with 32 bits per pixel because the empty part of the picture relies on its alpha,
    // which a JPEG could not carry.
    game.add(Place::Archive, "menu\\display\\display_advanced_select.TGA", "tick box mark (sound, blended)",
             encodeTga(tick, {32, true, false}));

    // The keys on this page must differ from one another. After 0xFF they go down in steps of 8:
    // left segments 0xF8 to 0xB0, left plus 0xA8, right minus 0xA0, right segments 0x98 to 0x50,
    // right plus 0x48, and then the switches, back and the tick boxes. The hits are not pushed in
    // that order.
    std::vector<HitBox> hits = {hit(minus[0], 0xFF), hit(plus[0], 0xA8), hit(minus[1], 0xA0), hit(plus[1], 0x48)};
    for (int i = 0; i < 10; ++i) hits.push_back(hit(soundSegment(0, i), static_cast<std::uint8_t>(0xF8 - 8 * i)));
    for (int i = 0; i < 10; ++i) hits.push_back(hit(soundSegment(1, i), static_cast<std::uint8_t>(0x98 - 8 * i)));
    hits.push_back(hit(switches[0], 0x40));
    hits.push_back(hit(switches[1], 0x38));
    // The region is 440 wide where the box is 40, so a click on the caption beside the box counts
    // too. The ref map keeps the 40-pixel box, since the mark is drawn there.
    hits.push_back(hit({ticks[0].x, ticks[0].y, 440, ticks[0].h}, 0x28));
    hits.push_back(hit({ticks[1].x, ticks[1].y, 440, ticks[1].h}, 0x20));
    hits.push_back(hit(backButton, 0x30));
    addPageMaps(game, "menu\\sound\\sound", refs, hits, page);
}

// --- controls -----------------------------------------------------------------

// The named keys the controls show as pictures, with their captions.
struct NamedKey {
    // Stem of the picture's file name; addControlsPage puts the font folder before it and ".tga"
    // after it.
    const char* file;
    const char* caption;
};
constexpr NamedKey kNamedKeys[] = {
    {"f1", "F1"},     {"f2", "F2"},     {"f3", "F3"},        {"f4", "F4"},         {"f5", "F5"},
    {"f6", "F6"},     {"f7", "F7"},     {"f8", "F8"},        {"f9", "F9"},         {"f10", "F10"},
    {"f11", "F11"},   {"f12", "F12"},   {"ctrl", "CTRL"},    {"alt", "ALT"},       {"shift", "SHIFT"},
    {"space", "SPACE"}, {"tab", "TAB"}, {"up_arrow", "UP"},  {"dn_arrow", "DOWN"}, {"lt_arrow", "LEFT"},
    {"rt_arrow", "RIGHT"}, {"pgup", "PGUP"}, {"pgdn", "PGDN"}, {"ins", "INS"},     {"home", "HOME"},
    {"del", "DEL"},   {"end", "END"},   {"bksp", "BKSP"},    {"enter", "ENTER"},
};

// A key cap, 28 pixels high, with rounded corners left transparent.
Canvas keyCap(const char* caption) {
    // The third colour equals the fill of the cap, so it does not stand out around the letters.
    const TextStyle style{20, {30, 30, 40}, {215, 215, 222}};
    // The cap grows with its caption: 14 extra pixels leave 7 on each side, which matches the x of
    // 7 passed to paintText below.
    const int w = paintedWidth(caption, style) + 14, h = 28;
    Canvas c(w, h, {215, 215, 222});
    c.strokeRect(0, 0, w, h, 2, {120, 120, 135});
    // The darker strip covers rows 23 to 25, directly above the two border rows at the bottom, and
    // its width leaves out the side borders.
    c.fillRect(2, h - 5, w - 4, 3, {170, 170, 180});
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}}) {
        // One pixel per corner is cleared. This has to come after the border is stroked, which
        // would otherwise fill the corners again.
        c.set(x, y, {0, 0, 0, 0});
    }
    paintText(c, 7, 3, caption, style);
    return c;
}

// The rids of this page do not follow its layout, so refs is sized first and filled by index
// instead of by push_back. Between them the assignments cover 0 to 39 once each. A slot left out
// would still be written to the ref map, as a box without a real place.
void addControlsPage(SampleGame& game) {
    const std::string page = "controls";
    std::vector<Box> refs(40);
    refs[0] = {30, 100, 250, 44};   // joystick
    refs[14] = {30, 150, 250, 44};  // gamepad
    refs[1] = {30, 200, 250, 44};   // wheel
    refs[15] = {30, 250, 250, 44};  // none
    refs[2] = {30, 350, 36, 36};    // sensitivity minus
    refs[3] = {274, 350, 36, 36};   // sensitivity plus
    for (int i = 0; i < 10; ++i) refs[static_cast<std::size_t>(4 + i)] = {72 + i * 20, 350, 16, 36};
    refs[22] = {700, 60, 70, 36};   // up arrow
    refs[29] = {700, 502, 70, 36};  // down arrow
    refs[39] = {30, 440, 250, 44};  // default
    refs[38] = {30, 520, 250, 44};  // back
    // Each row owns two neighbouring rids, the label and then the key beside it. The sequence
    // skips 22 and 29 because those belong to the up and down arrows: row 2 uses 20 and 21, row 3
    // uses 23 and 24.
    const int labelRefs[10] = {16, 18, 20, 23, 25, 27, 30, 32, 34, 36};
    for (int r = 0; r < 10; ++r) {
        // Rows are 40 apart and 36 high, which leaves a gap of 4 that belongs to no row.
        const int y = 100 + r * 40;
        refs[static_cast<std::size_t>(labelRefs[r])] = {330, y, 200, 36};
        refs[static_cast<std::size_t>(labelRefs[r] + 1)] = {534, y, 236, 36};
    }

    Canvas back = menuPage("CONTROLS", {40, 20, 30}, {10, 8, 14}, 4);
    const PageButton buttons[] = {
        {0, "JOYSTICK", "menu\\controller\\controls_joystick_roll.JPG", 0xFF},
        {14, "GAMEPAD", "menu\\controller\\controls_gamepad_roll.JPG", 0xF8},
        {1, "WHEEL", "menu\\controller\\controls_wheel_roll.JPG", 0xFC},
        {15, "NONE", "menu\\controller\\controls_none_roll.JPG", 0xF4},
        {2, "-", "menu\\controller\\controls_minus_arrow_roll.JPG", 0xF0},
        {3, "+", "menu\\controller\\controls_plus_arrow_roll.JPG", 0xC4},
        {22, "UP", "menu\\controller\\controls_up_arrow_roll.jpg", 0x9C},
        {29, "DOWN", "menu\\controller\\controls_down_arrow_roll.jpg", 0x98},
        {39, "DEFAULTS", "menu\\controller\\controls_default_roll.JPG", 0x94},
        {38, "BACK", "menu\\controller\\controls_back_roll.JPG", 0x90},
    };
    std::vector<HitBox> hits;
    addButtons(game, back, refs, buttons, hits, page);
    text(back, 30, 312, "SENSITIVITY", 26, {255, 210, 60});
    // Leaves a rim of 2 pixels around the segments, which span columns 72 to 267 and rows 350 to
    // 385. It must be painted before they are pasted.
    back.fillRect(70, 348, 202, 40, kPanel);
    for (int i = 0; i < 10; ++i) {
        const Box& s = refs[static_cast<std::size_t>(4 + i)];
        back.paste(barSegment(s.w, s.h, i, false), s.x, s.y);
        game.add(Place::Archive, "menu\\controller\\controls_bar" + std::to_string(i + 1) + ".jpg",
                 page + " sensitivity bar segment (state)", encodeJpeg(barSegment(s.w, s.h, i, true)));
        // The ten keys run from 0xEC down to 0xC8 and fit between minus (0xF0) and plus (0xC4)
        // without touching either.
        hits.push_back(hit(s, static_cast<std::uint8_t>(0xEC - 4 * i)));
    }
    text(back, 334, 66, "ACTION", 22, {255, 210, 60});
    text(back, 538, 66, "KEY", 22, {255, 210, 60});
    // Listed rather than computed because the steps are uneven: 0xBC, 0xBA and 0xB8 are 2 apart,
    // the other neighbours 4. A formula in steps of 4 would give wrong keys from the third row on.
    const std::uint8_t rowKeys[10] = {0xC0, 0xBC, 0xBA, 0xB8, 0xB4, 0xB0, 0xAC, 0xA8, 0xA4, 0xA0};
    for (int r = 0; r < 10; ++r) {
        const Box& label = refs[static_cast<std::size_t>(labelRefs[r])];
        const Box& key = refs[static_cast<std::size_t>(labelRefs[r] + 1)];
        const Rgba shade = r % 2 == 0 ? Rgba{34, 30, 44} : Rgba{26, 24, 34};
        back.fillRect(label.x, label.y, label.w, label.h, shade);
        // A bluer shade sets the key column apart from the label column. The sum is an int, so it
        // needs the cast inside the braces; the larger result is 44 + 14 = 58, well within a byte.
        back.fillRect(key.x, key.y, key.w, key.h, {shade.r, shade.g, static_cast<std::uint8_t>(shade.b + 14)});
        // One region covers label, gap and key, so the whole row answers with one key: from 330 it
        // is 534 + 236 - 330 = 440 wide.
        hits.push_back(hit({label.x, label.y, key.x + key.w - label.x, label.h}, rowKeys[r]));
    }
    addBackground(game, "menu\\controller\\controls_background.jpg", back, page);
    addPageMaps(game, "menu\\controller\\controls", refs, hits, page);

    for (const NamedKey& k : kNamedKeys) {
        game.add(Place::Archive, std::string("menu\\Font\\Torvex01\\") + k.file + ".tga",
                 "named-key picture (controls, blended)", encodeTga(keyCap(k.caption), {32, true, false}));
    }
}

// --- profiles -----------------------------------------------------------------

void addProfilePage(SampleGame& game) {
    // The boxes are pushed in rid order, as the numbers beside them show. The buttons and rows
    // below index into that order, so a new box belongs at the end.
    const std::string page = "profile";
    std::vector<Box> refs = {{680, 20, 100, 60}};  // 0: the voice tip
    for (int i = 0; i < 8; ++i) refs.push_back({60, 110 + 40 * i, 680, 36});  // 1..8: the rows
    refs.push_back({60, 450, 160, 44});   // 9 new
    refs.push_back({406, 450, 160, 44});  // 10 remove
    refs.push_back({60, 525, 200, 50});   // 11 back
    refs.push_back({540, 525, 200, 50});  // 12 next
    refs.push_back({579, 450, 160, 44});  // 13 save
    refs.push_back({233, 450, 160, 44});  // 14 load

    Canvas back = menuPage("PROFILES", {20, 40, 30}, {8, 14, 10});
    const Rgba heading{255, 210, 60};
    for (const auto& [x, label] : {std::pair{68, "NAME"}, std::pair{192, "RESPECT"}, std::pair{290, "MONEY"},
                                   std::pair{370, "CALENDAR"}}) {
        text(back, x, 86, label, 18, heading);
    }
    for (int i = 0; i < 8; ++i) {
        // Rid 0 is the voice tip, so row i is found at 1 + i.
        const Box& row = refs[static_cast<std::size_t>(1 + i)];
        back.fillRect(row.x, row.y, row.w, row.h, i % 2 == 0 ? Rgba{28, 38, 34} : Rgba{22, 30, 27});
    }
    const PageButton buttons[] = {
        {9, "NEW", "menu\\profile\\profile_newprofile_roll.jpg", 0xF8},
        {14, "LOAD", "menu\\profile\\profile_loadprofile_roll.jpg", 0xF0},
        {10, "REMOVE", "menu\\profile\\profile_removeprofile_roll.jpg", 0xE8},
        {13, "SAVE", "menu\\profile\\profile_saveprofile_roll.jpg", 0xE0},
        {11, "BACK", "menu\\profile\\profile_back_roll.jpg", 0xFF},
        {12, "NEXT", "menu\\profile\\profile_next_roll.jpg", 0xD8},
    };
    std::vector<HitBox> hits;
    addButtons(game, back, refs, buttons, hits, page);
    // The voice tip gets a region but no face or rollover here, because addMainPage already adds
    // both of its pictures to the generic folder.
    hits.push_back(hit(refs[0], 0x94));
    const std::uint8_t rowKeys[8] = {0xD0, 0xC8, 0xC0, 0xB8, 0xB0, 0xA8, 0xA0, 0x98};
    for (int i = 0; i < 8; ++i) hits.push_back(hit(refs[static_cast<std::size_t>(1 + i)], rowKeys[i]));
    addBackground(game, "menu\\profile\\profile_background.jpg", back, page);
    addPageMaps(game, "menu\\profile\\profile", refs, hits, page);

    // The highlight of the selected row: translucent, with a bright rim.
    const Box& row = refs[1];
    // All eight rows have the same size, so one overlay made from the first fits each of them. An
    // alpha of 70 lets the row's text show through, while the rim is fully opaque.
    Canvas overlay(row.w, row.h, {255, 220, 90, 70});
    overlay.strokeRect(0, 0, row.w, row.h, 2, {255, 235, 150, 255});
    game.add(Place::Archive, "menu\\profile\\profile_overlay.tga", "profile row highlight (blended)",
             encodeTga(overlay, {32, true, false}));

    // Only this popup asks a question, so it alone is drawn with yes/no; the other three are
    // informative.
    addPopup(game, "menu\\profile\\profile_save.jpg", "SAVE THE CAREER?", "it differs from its profile", true, page);
    addPopup(game, "menu\\profile\\profile_saved.jpg", "PROFILE SAVED", "any key or click goes on", false, page);
    addPopup(game, "menu\\profile\\profile_select.jpg", "NO PROFILE", "create a new profile first", false, page);
    addPopup(game, "menu\\profile\\profile_please.jpg", "NAME NEEDED", "type a name for the profile", false, page);
}

// --- best times, credits, splash ----------------------------------------------

void addBestTimesPage(SampleGame& game) {
    const std::string page = "best times";
    std::vector<Box> refs;
    Canvas back = menuPage("BEST TIMES", {40, 30, 10}, {12, 10, 6}, 0);
    text(back, 154, 74, "NAME", 22, {255, 210, 60});
    text(back, 564, 74, "TIME", 22, {255, 210, 60});
    for (int i = 0; i < 10; ++i) {
        // Pushed in pairs, so row i has its name at rid 2 * i and its time at 2 * i + 1. Ten rows
        // fill 0 to 19, which is why back comes out as 20.
        const Box name{150, 100 + 40 * i, 380, 36}, time{540, 100 + 40 * i, 150, 36};
        refs.push_back(name);
        refs.push_back(time);
        const Rgba shade = i % 2 == 0 ? Rgba{44, 36, 20} : Rgba{34, 28, 16};
        back.fillRect(name.x, name.y, name.w, name.h, shade);
        back.fillRect(time.x, time.y, time.w, time.h, shade);
        // The rank sits to the left of the name cell and has no rid, so it is part of the
        // background picture. Rows count from 0, the ranks from 1.
        text(back, 100, name.y + 4, std::to_string(i + 1), 26, {255, 210, 60});
    }
    const Box backButton{40, 525, 200, 50};
    refs.push_back(backButton);  // 20
    paintFace(back, backButton, "BACK");
    addRollover(game, "menu\\hiscores\\best_times_back_roll.jpg", backButton, "BACK", page);
    addBackground(game, "menu\\hiscores\\best_times_background.jpg", back, page);
    // Back is the only clickable region; the name and time cells appear in the ref map alone.
    addPageMaps(game, "menu\\hiscores\\best_times", refs, {hit(backButton, 0xFF)}, page);
}

void addCreditsPage(SampleGame& game) {
    const std::string page = "credits";
    Canvas back = menuPage("CREDITS", {20, 20, 40}, {6, 6, 12});
    const char* lines[] = {"torvex", "a drag-racing game program", "that plays on the game's own data",
                           "sample art and sounds:", "the torvex sample data generator"};
    for (int i = 0; i < 5; ++i) {
        const std::string line = lines[i];
        // The first line is styled as a heading, larger and gold; the others share the plain
        // style.
        const TextStyle style{i == 0 ? 40 : 28, i == 0 ? Rgba{255, 210, 60} : kWhite, {12, 12, 16}};
        paintTextCentred(back, 0, 130 + 60 * i, 800, 50, line, style);
    }
    const Box backButton{40, 520, 200, 50};
    paintFace(back, backButton, "BACK");
    addRollover(game, "menu\\credits\\credits_back_roll.jpg", backButton, "BACK", page);
    addBackground(game, "menu\\credits\\credits_background.jpg", back, page);
    addPageMaps(game, "menu\\credits\\credits", {backButton}, {hit(backButton, 0xFF)}, page);
}

void addSplashPage(SampleGame& game) {
    const std::string page = "splash";
    // No fill colour is given, so the gradient and the ground must cover the canvas between them:
    // rows 0 to 379 and then 380 to 599. The stripes and texts lie on top and have to follow.
    Canvas back(800, 600);
    verticalGradient(back, 0, 380, {8, 10, 40}, {120, 50, 30});
    back.fillRect(0, 380, 800, 220, {40, 40, 44});
    back.fillRect(0, 486, 800, 8, {230, 230, 230});
    back.fillRect(200, 380, 10, 220, {240, 240, 240});
    paintTextCentred(back, 0, 120, 800, 120, "TORVEX", {96, {255, 210, 60}, {20, 10, 0}});
    paintTextCentred(back, 0, 240, 800, 60, "VELMORINE", {40, {235, 235, 245}, {20, 20, 40}});
    paintTextCentred(back, 0, 520, 800, 50, "press any key", {28, kWhite, {12, 12, 16}});
    // This is the one entry on these pages that asks for ZipMethod::Stored, which keeps the bytes
    // uncompressed in the archive. JPEG data hardly shrinks any further.
    game.add(Place::Archive, "menu\\splash\\splash.jpg", "splash picture (when the title video cannot play)",
             encodeJpeg(back), ZipMethod::Stored);
    // The same full-screen box serves as the only image place and the only hit region. menuMapOf
    // stores inclusive corners, so it is written as 0, 0, 799, 599. The value of the region is 0,
    // so it carries no pick key.
    const Box whole{0, 0, 800, 600};
    addPageMaps(game, "menu\\splash\\splash", {whole}, {{whole, 0}}, page);
}


// --- display ------------------------------------------------------------------

// The display page: the resolution and gamma rows with their arrows, the
// band the note plate covers, the world and texture detail switches, the
// advanced panel with its two tick boxes, and back. Its rows line up with
// the pieces the video pages cut from this background.
void addDisplayPage(SampleGame& game) {
    const std::string page = "display";
    const std::string dir = "menu\\display\\display_";
    Canvas back = menuPage("DISPLAY", {40, 20, 20}, {12, 8, 8});
    // Sized first and filled by index; the lines below set 0 to 22 without a gap.
    std::vector<Box> refs(23);
    // The segments start at 90, just inside the 2-pixel frame stroked around the gamma bar from
    // 88, and the last one ends at column 307, short of the frame's right side.
    for (int i = 0; i < 10; ++i) refs[static_cast<std::size_t>(i)] = {90 + 22 * i, 230, 20, 31};
    refs[10] = {37, 228, 47, 35};   // gamma down
    refs[11] = {318, 228, 47, 35};  // gamma up
    refs[12] = {37, 170, 47, 35};   // resolution down
    refs[13] = {88, 170, 227, 35};  // where the resolution text goes
    refs[14] = {318, 170, 47, 35};  // resolution up
    refs[15] = {60, 400, 150, 44};  // texture detail low
    refs[16] = {220, 400, 150, 44};
    refs[17] = {60, 330, 150, 44};  // world detail low
    refs[18] = {220, 330, 150, 44};
    refs[19] = {420, 170, 340, 180};  // the advanced panel
    refs[20] = {440, 220, 40, 40};    // tick box A
    refs[21] = {440, 290, 40, 40};    // tick box B
    refs[22] = {17, 504, 96, 54};     // back

    text(back, 40, 140, "RESOLUTION", 24, {255, 210, 60});
    text(back, 40, 206, "GAMMA", 20, {255, 210, 60});
    back.fillRect(refs[13].x, refs[13].y, refs[13].w, refs[13].h, kPanel);
    back.strokeRect(refs[13].x, refs[13].y, refs[13].w, refs[13].h, 2, kGold);
    // Unlike the sound and controls pages, no dark segments are painted: the background shows an
    // empty bar, and the lit pictures are the only ones.
    back.fillRect(88, 228, 227, 35, kPanel);
    back.strokeRect(88, 228, 227, 35, 2, kGold);
    for (int i = 0; i < 10; ++i) {
        const Box& b = refs[static_cast<std::size_t>(i)];
        game.add(Place::Archive, dir + "gammabar" + std::to_string(i + 1) + ".JPG", page + " gamma bar segment (state)",
                 encodeJpeg(barSegment(b.w, b.h, i, true)));
    }
    const struct {
        int ref;
        const char* label;
        const char* roll;
    } arrows[] = {{10, "-", "lt_gamma_arrow_roll"}, {11, "+", "rt_gamma_arrow_roll"},
                  {12, "-", "lt_res_arrow_roll"},   {14, "+", "rt_res_arrow_roll"}};
    for (const auto& a : arrows) {
        const Box& b = refs[static_cast<std::size_t>(a.ref)];
        // The arrows and back pass a label height of 24 to both face and rollover, where
        // addButtons would have chosen 22 or 28 from the box height.
        paintFace(back, b, a.label, 24);
        addRollover(game, dir + a.roll + ".jpg", b, a.label, page, 24);
    }
    // The note band: a hard-edged stripe that the program's plate blends away.
    for (int y = 265; y <= 312; ++y) {
        // The integer division gives stripes of 4 rows aligned to multiples of 4, so the first and
        // last are cut short: rows 265 to 267 are light (66 is even), 268 to 271 dark, and row 312
        // alone is light again.
        back.fillRect(38, y, 336, 1, (y / 4) % 2 == 0 ? Rgba{70, 30, 30} : Rgba{30, 12, 12});
    }
    const struct {
        int ref;
        const char* label;
        const char* roll;
    } switches[] = {{17, "WORLD LOW", "worlddetail_low_roll"},
                    {18, "WORLD HIGH", "worlddetail_high_roll"},
                    {15, "TEXTURE LOW", "texturedetail_low_roll"},
                    {16, "TEXTURE HIGH", "texturedetail_high_roll"}};
    for (const auto& sw : switches) {
        const Box& b = refs[static_cast<std::size_t>(sw.ref)];
        // The background holds the grey face and the file below the green one. Both use the same
        // size, label and label height, so the green face covers the grey one exactly.
        back.paste(stateFace(b.w, b.h, sw.label, {50, 50, 60}, 16), b.x, b.y);
        game.add(Place::Archive, dir + sw.roll + ".jpg", page + " detail switch (state and rollover)",
                 encodeJpeg(stateFace(b.w, b.h, sw.label, {30, 120, 50}, 16)));
    }
    // The panel is painted on a canvas of its own because it is needed twice: pasted into the
    // background and saved as a separate state picture.
    Canvas panel(refs[19].w, refs[19].h, kPanel);
    panel.strokeRect(0, 0, panel.width(), panel.height(), 3, kGold);
    paintText(panel, 16, 10, "ADVANCED", {26, {255, 210, 60}, {12, 12, 16}});
    for (const int ref : {20, 21}) {
        const Box& t = refs[static_cast<std::size_t>(ref)];
        // The boxes in refs are in page coordinates, so the panel's origin is subtracted: box A at
        // (440, 220) becomes (20, 50) and box B at (440, 290) becomes (20, 120).
        const int x = t.x - refs[19].x, y = t.y - refs[19].y;
        panel.fillRect(x, y, t.w, t.h, {8, 8, 12});
        panel.strokeRect(x, y, t.w, t.h, 3, kWhite);
        paintText(panel, x + t.w + 14, y + 8, ref == 20 ? "ANTI-ALIASING" : "SMOOTHER EDGES", {22, kWhite, {12, 12, 16}});
    }
    // This must come after the last drawing on the panel and before addBackground, or the
    // background would lack the boxes or their captions.
    back.paste(panel, refs[19].x, refs[19].y);
    game.add(Place::Archive, dir + "advanced_options.jpg", page + " advanced panel (state)", encodeJpeg(panel));
    paintFace(back, refs[22], "BACK", 24);
    addRollover(game, dir + "back_roll.jpg", refs[22], "BACK", page, 24);
    addPopup(game, dir + "antialias_popup.jpg", "ANTI-ALIASING", "smoother edges need anti-aliasing", false, page);
    addBackground(game, dir + "background.jpg", back, page);

    std::vector<HitBox> hits;
    for (int i = 0; i < 10; ++i) {
        // The segments take 0xF4 down to 0xD0 in steps of 4, between gamma down (0xF8) and gamma
        // up (0xCC).
        hits.push_back(hit(refs[static_cast<std::size_t>(i)], static_cast<std::uint8_t>(0xF4 - 4 * i)));
    }
    // Pairs of rid and pick key. Rids 13 and 19 are absent on purpose: the resolution text and the
    // panel are places for images, not things to click. The ten segments and these eleven pairs
    // make 21 regions for 23 places.
    const std::pair<int, std::uint8_t> keys[] = {{12, 0xFF}, {14, 0xFC}, {10, 0xF8}, {11, 0xCC}, {17, 0xC8}, {18, 0xC4},
                                                 {15, 0xC0}, {16, 0xBC}, {20, 0xB8}, {21, 0xB4}, {22, 0xB0}};
    for (const auto& [ref, key] : keys) hits.push_back(hit(refs[static_cast<std::size_t>(ref)], key));
    addMaps(game, "menu\\display\\display", refs, hits, page);
}

}  // namespace

// The pages share nothing but game; each one builds its own canvas and lists. The main page adds
// only pictures here, since its hit map comes from addMenuMaps.
void addMenuPages(SampleGame& game) {
    addMainPage(game);
    addOptionsPage(game);
    addSoundPage(game);
    addControlsPage(game);
    addProfilePage(game);
    addBestTimesPage(game);
    addCreditsPage(game);
    addSplashPage(game);
    addDisplayPage(game);
}

}  // namespace tvx::sampledata
