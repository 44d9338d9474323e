// Menu art of the runtime: the menu font's glyph files, the cursor, the
// loading screen's pictures, the highlights of the yes/no popups and the
// runtime's test page with its maps, rollovers, state images and popups.
// Every picture carries its labels in the menu font.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "byte_writer.h"
#include "image_writer.h"
#include "menu_font.h"
#include "menu_layout.h"
#include "menu_paint.h"
#include "sample_game.h"

namespace tvx::sampledata {

namespace {

// Glyph files of mixed TGA kinds: raw and run-length, bottom-up and top-down.
TgaOptions glyphKind(int c) {
    // The remainder of the character code picks the kind, so four neighbouring codes cover the
    // four pairs of flags: 'A' (65) takes case 1, 'B' (66) case 2, 'C' (67) the default and 'D'
    // (68) case 0. The codes passed in are 33 to 126, so the remainder can't be negative.
    switch (c % 4) {
    case 0: return {32, false, false};
    case 1: return {32, true, false};
    case 2: return {32, false, true};
    default: return {32, true, true};
    }
}

void addFont(SampleGame& game) {
    for (int c = 33; c <= 126; ++c) {
        // Characters without a drawing are left out, because glyphPicture would return a 0 x 0
        // canvas for them and an empty picture would go to the encoder.
        if (!hasGlyph(static_cast<char>(c))) continue;
        char name[64];
        // The code is padded to three digits, so '!' (33) becomes 033.tga and '~' (126) becomes
        // 126.tga.
        std::snprintf(name, sizeof name, "menu\\Font\\Torvex01\\%03d.tga", c);
        game.add(Place::Archive, name, "menu font glyph (both menu fonts, the HUD)",
                 encodeTga(glyphPicture(static_cast<char>(c)), glyphKind(c)));
    }
}

// An arrow pointing up and left, white with a black edge, on transparent.
Bytes cursor() {
    Canvas canvas(24, 32, {0, 0, 0, 0});
    // The head widens by two pixels for three rows: row 0 has width 1 and row 23 has 23 * 2 / 3 +
    // 1 = 16. The black run is two pixels wider than the white one and starts one pixel further
    // left, which leaves an edge on both sides.
    for (int y = 0; y < 24; ++y) {
        const int width = y * 2 / 3 + 1;
        canvas.fillRect(0, y, width + 2, 1, {0, 0, 0});
        canvas.fillRect(1, y, width, 1, {255, 255, 255});
    }
    // Painted after the rows, this thickens the left edge to two pixels by covering the white in
    // column 1. The first two rows end up wholly black, and white first shows at x = 2 in row 2.
    canvas.fillRect(0, 0, 2, 26, {0, 0, 0});
    canvas.fillRect(6, 20, 6, 12, {0, 0, 0});   // the stem
    // The white stops one row above the black, at row 30 of 31, so the stem keeps a closed lower
    // edge.
    canvas.fillRect(7, 20, 4, 11, {255, 255, 255});
    return encodeTga(canvas, {32, true, false});
}

// Overlap B's label sits below the part that A covers.
int labelTopOf(int ref) {
    // The result is an offset inside B's own picture: 140 + 120 - 200 = 60, so the label keeps to
    // the lower 60 of B's 120 rows. The background and the rollover both use it, so the text
    // doesn't jump when the rollover shows.
    return ref == kTestOverlapB ? kTestRefs[kTestOverlapA].y + kTestRefs[kTestOverlapA].h - kTestRefs[kTestOverlapB].y
                                : 0;
}

void addLoadingScreen(SampleGame& game) {
    Canvas back(800, 600);
    verticalGradient(back, 0, 600, {12, 14, 40}, {60, 24, 20});
    back.fillRect(0, 360, 800, 150, {40, 40, 44});  // the strip
    back.fillRect(0, 432, 800, 6, {230, 230, 230});
    back.fillRect(640, 360, 10, 150, {240, 240, 240});
    paintTextCentred(back, 0, 120, 800, 120, "LOADING", {88, {255, 210, 60}, {20, 10, 0}});
    paintTextCentred(back, 0, 250, 800, 50, "the race is on its way", {30, {230, 230, 230}, {10, 10, 10}});
    // The track has the 32-pixel height of the caps and the centre, and the same colour as their
    // unlit pixels, so the pieces leave no visible seams on it.
    back.fillRect(0, kLoadingBarTop, 800, 32, {18, 18, 22});  // the bar's track
    game.add(Place::Archive, "menu\\loading\\loading.jpg", "loading screen background", encodeJpeg(back),
             ZipMethod::Stored);

    // Both caps hold a 28-pixel bar with a 4-pixel gap at the outer end: the left one fills x 4 to
    // 31, the right one x 0 to 27. The lit stripe stops two pixels short of that outer end, and
    // both bar and stripe run right up to the side that meets the centre.
    const auto cap = [](bool left) {
        Canvas c(32, 32, {18, 18, 22});
        const int x0 = left ? 4 : 0;
        c.fillRect(x0, 4, 28, 24, {255, 150, 30});
        c.fillRect(x0 + (left ? 2 : 0), 6, 26, 8, {255, 200, 90});
        return encodeJpeg(c);
    };
    // Its columns are identical, so stretching it sideways changes nothing, and its bar and stripe
    // use the same rows as the caps (4 to 27 and 6 to 13). A change to those rows has to be made
    // in both places.
    Canvas centre(16, 32, {18, 18, 22});
    centre.fillRect(0, 4, 16, 24, {255, 150, 30});
    centre.fillRect(0, 6, 16, 8, {255, 200, 90});
    game.add(Place::Archive, "menu\\loading\\Loading_bar_Left.jpg", "loading bar, left cap", cap(true));
    game.add(Place::Archive, "menu\\loading\\Loading_bar_Center.jpg", "loading bar, centre (stretched)",
             encodeJpeg(centre));
    game.add(Place::Archive, "menu\\loading\\Loading_bar_Right.jpg", "loading bar, right cap", cap(false));
}

// The lit yes and no buttons that a yes/no popup shows under the cursor,
// plain and on paper (the shop popups).
void addPopupHighlights(SampleGame& game) {
    // Only the box's size matters here, since the picture holds the button alone. The sizes differ
    // by one row, 69 x 34 for yes and 69 x 35 for no, so the two can't share a picture. On paper
    // the text outline has the background's colour and so disappears.
    const auto highlight = [](const Box& b, const char* label, bool paper) {
        Canvas c(b.w, b.h, paper ? Rgba{250, 236, 200} : Rgba{90, 200, 90});
        c.strokeRect(0, 0, b.w, b.h, 2, paper ? Rgba{120, 80, 30} : Rgba{230, 255, 230});
        paintTextCentred(
            c, 0, 0, b.w, b.h, label,
            {26, paper ? Rgba{120, 40, 20} : Rgba{255, 255, 255}, paper ? Rgba{250, 236, 200} : Rgba{10, 40, 10}});
        return encodeJpeg(c);
    };
    const char* readBy = "yes/no popup highlight (screen base)";
    game.add(Place::Archive, "menu\\generic\\popup_yes_roll.JPG", readBy, highlight(kPopupYes, "YES", false));
    game.add(Place::Archive, "menu\\generic\\popup_no_roll.JPG", readBy, highlight(kPopupNo, "NO", false));
    game.add(Place::Archive, "menu\\generic\\popup_paper_yes_roll.JPG", readBy, highlight(kPopupYes, "YES", true));
    game.add(Place::Archive, "menu\\generic\\popup_paper_no_roll.JPG", readBy, highlight(kPopupNo, "NO", true));
}

// The plain and the lit face of a button both take their text from here. kTestSoundState falls to
// the empty default, as that place gets state images and no button face.
const char* testLabel(int ref) {
    switch (ref) {
    case kTestClick: return "CLICK";
    case kTestGlow: return "GLOW";
    case kTestOverlapA: return "OVERLAP A";
    case kTestOverlapB: return "OVERLAP B";
    case kTestSound: return "SOUND";
    case kTestInfo: return "INFO";
    case kTestAsk: return "ASK";
    case kTestPlain: return "NO ROLLOVER";
    default: return "";
    }
}

void addTestPage(SampleGame& game) {
    Canvas back = menuPage("TEST PAGE", {20, 40, 70}, {10, 12, 20});
    // B first, so that A lies on top where the two overlap, as in the hit map.
    for (const int ref : {kTestOverlapB, kTestOverlapA, kTestClick, kTestGlow, kTestPlain, kTestSound, kTestInfo,
                          kTestAsk}) {
        const Box& b = kTestRefs[ref];
        back.paste(buttonFace(b.w, b.h, testLabel(ref), false, 255, labelTopOf(ref)), b.x, b.y);
    }
    const Box& state = kTestRefs[kTestSoundState];
    // The background holds just the empty frame. The state images below have the same size and
    // border, so either one covers this place exactly.
    back.strokeRect(state.x, state.y, state.w, state.h, 2, kGold);
    game.add(Place::Archive, "menu\\test\\test_background.jpg", "test page background (menu runtime tests)",
             encodeJpeg(back), ZipMethod::Stored);

    // A record's value is its index in kTestRefs, which makes it the TestRef id; reordering the
    // boxes without the enum would send ids to the wrong places.
    game.add(Place::Archive, "menu\\test\\test_ref.REF", "test page ref map",
             menuMapOf(kTestRefs, [](std::size_t i) { return static_cast<std::uint32_t>(i); }));
    // menuMapOf takes plain boxes, so they are copied out of the hit list. The copy keeps the
    // order, because the value is looked up in kTestHits by the same index.
    Box hitBoxes[std::size(kTestHits)];
    for (std::size_t i = 0; i < std::size(kTestHits); ++i) hitBoxes[i] = kTestHits[i].box;
    game.add(Place::Archive, "menu\\test\\test_hit.HIT", "test page hit map (overlaps, a region without a rollover)",
             menuMapOf(hitBoxes, [](std::size_t i) { return kTestHits[i].value; }));

    const char* readBy = "test page rollover";
    // Two buttons are missing from this list on purpose of their kind: kTestGlow gets a
    // translucent picture below, and kTestPlain has no rollover.
    for (const auto& [ref, name] :
         {std::pair{kTestClick, "test_click_roll.jpg"}, std::pair{kTestOverlapA, "test_overlap_a_roll.jpg"},
          std::pair{kTestOverlapB, "test_overlap_b_roll.jpg"}, std::pair{kTestSound, "test_sound_roll.jpg"},
          std::pair{kTestInfo, "test_info_roll.jpg"}, std::pair{kTestAsk, "test_ask_roll.jpg"}}) {
        const Box& b = kTestRefs[ref];
        game.add(Place::Archive, std::string("menu\\test\\") + name, readBy,
                 encodeJpeg(buttonFace(b.w, b.h, testLabel(ref), true, 255, labelTopOf(ref))));
    }
    const Box& glow = kTestRefs[kTestGlow];
    // This one is a TGA because JPEG can't carry the alpha channel that the blending needs; the
    // face is made with 150 where the opaque ones pass 255.
    game.add(Place::Archive, "menu\\test\\test_glow_roll.tga", "test page rollover, drawn blended (translucent)",
             encodeTga(buttonFace(glow.w, glow.h, "GLOW", true, 150), {32, true, false}));

    const auto stateImage = [&](const char* label, Rgba colour) {
        Canvas c(state.w, state.h, colour);
        c.strokeRect(0, 0, state.w, state.h, 2, kGold);
        paintTextCentred(c, 0, 0, state.w, state.h, label, {30, {255, 255, 255}, {10, 10, 10}});
        return encodeJpeg(c);
    };
    game.add(Place::Archive, "menu\\test\\test_sound_on.jpg", "test page state image (option 13 at 1)",
             stateImage("ON", {30, 150, 40}));
    game.add(Place::Archive, "menu\\test\\test_sound_off.jpg", "test page state image (option 13 at 0)",
             stateImage("OFF", {170, 30, 30}));
    game.add(Place::Archive, "menu\\test\\test_info_popup.jpg", "test page information popup",
             encodeJpeg(popupPanel(kTestPopup.w, kTestPopup.h, "Information", "any key or click closes", false)));
    game.add(Place::Archive, "menu\\test\\test_yesno_popup.jpg", "test page yes/no popup",
             encodeJpeg(popupPanel(kTestPopup.w, kTestPopup.h, "Really quit?", "", true)));
}

}  // namespace

// The steps share nothing but the game they add to, and none reads what another added, so their
// order affects just the order of the entries.
void addMenuArt(SampleGame& game) {
    addFont(game);
    game.add(Place::Archive, "menu\\cursor.tga", "menu cursor", cursor());
    addLoadingScreen(game);
    addPopupHighlights(game);
    addTestPage(game);
}

}  // namespace tvx::sampledata
