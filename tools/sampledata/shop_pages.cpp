// The career's shops: the shopper's used-car and used-part pages, the paint
// shop and the part store, each with its ref map (by rid) and hit map (pick
// key in byte 2) at the rids and keys the screens use; the advert pictures
// of the catalogue cars; and the decals of every car body with their
// "_GUI.jpg" thumbnails, in mixed letter case, some in the archive and some
// on disk (CARB_02 has nine, one more than the paint shop shows at once).

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "menu_font.h"
#include "menu_layout.h"
#include "menu_page_kit.h"
#include "menu_paint.h"
#include "models.h"
#include "sample_game.h"

namespace tvx::sampledata {

namespace {

// Stands for a rid until the page gives it a real box, so a rid left unset still has a tiny place.
constexpr Box kNowhere{0, 0, 1, 1};
constexpr Rgba kInk{60, 40, 20};
constexpr Rgba kPaper{236, 226, 196};
constexpr Box kTip{680, 520, 100, 60};  // the menu\generic voice-tip pictures' place

// The index is the rid, so count has to be one more than the page's highest rid: 24 boxes hold
// rids 0 to 23.
std::vector<Box> places(int count) { return std::vector<Box>(static_cast<std::size_t>(count), kNowhere); }

void jpeg(SampleGame& game, const std::string& path, const Canvas& c, const std::string& readBy) {
    game.add(Place::Archive, path, readBy, encodeJpeg(c));
}

// A blended outline over a place.
Bytes outline(int w, int h, Rgba colour, int thickness) {
    // Starts fully transparent, so only the frame covers what lies beneath; it is saved as TGA
    // because JPEG has no alpha channel.
    Canvas c(w, h, {0, 0, 0, 0});
    c.strokeRect(0, 0, w, h, thickness, colour);
    return encodeTga(c);
}

// Where a screen prints a value.
void field(Canvas& back, const Box& b) {
    back.fillRect(b.x, b.y, b.w, b.h, {250, 244, 222});
    back.strokeRect(b.x, b.y, b.w, b.h, 1, kInk);
}

// The paper page of the shopper with its three tabs (cars, parts, events).
constexpr std::array<Box, 3> kTabs{{{20, 8, 180, 34}, {210, 8, 180, 34}, {400, 8, 180, 34}}};
constexpr std::array<const char*, 3> kTabNames{"AUTO DEALS", "AUTO PARTS", "EVENTS"};

// Draws what both shopper pages share. The tabs end at y 42, so the ruled lines start at 48 and
// run every 24 pixels down to 576. The callers still have to copy kTabs into rids 0 to 2, since
// nothing here touches the ref map.
Canvas shopperPage(const std::string& title) {
    Canvas back(800, 600, kPaper);
    for (int y = 48; y < 600; y += 24) back.fillRect(0, y, 800, 1, {214, 204, 174});
    text(back, 600, 12, title, 24, kInk);
    for (std::size_t t = 0; t < kTabs.size(); ++t) {
        back.paste(stateFace(kTabs[t].w, kTabs[t].h, kTabNames[t], {150, 130, 96}, 20), kTabs[t].x, kTabs[t].y);
    }
    return back;
}

// A lit tab, as a rollover or as the page's own tab.
void tabPicture(SampleGame& game, const std::string& path, std::size_t tab, const std::string& readBy) {
    // Same size as the unlit tab pasted by shopperPage, so that it covers that tab completely when
    // shown in its place.
    Canvas c = stateFace(kTabs[tab].w, kTabs[tab].h, kTabNames[tab], {200, 60, 40}, 22);
    c.strokeRect(0, 0, kTabs[tab].w, kTabs[tab].h, 2, {255, 240, 200});
    jpeg(game, path, c, readBy);
}

// --- used cars -----------------------------------------------------------------------

constexpr int kCarPictureW = 160, kCarPictureH = 90;
constexpr int kDescW = 245, kDescH = 80;
// One key per advert slot, in steps of 4. The page's buttons use 252, 248, 220 and 216, outside
// this run, so no two targets share a key.
constexpr std::array<std::uint8_t, 6> kAdKeys{244, 240, 236, 232, 228, 224};

// Three columns by two rows: slot 4 is column 1, row 1, so x is 20 + 255 = 275 and y is 56 + 230 =
// 286. The step of 255 leaves 10 pixels between columns.
Box adCell(int slot) { return {20 + (slot % 3) * 255, 56 + (slot / 3) * 230, 245, 215}; }

// The length is repeated as the bound of the loop in addCarPage, which numbers the advert pictures
// from 01 to 17; change both together.
const char* const kAdLines[17] = {
    "ONE OWNER",       "LOW MILES",       "NEEDS WORK",   "GARAGE KEPT",  "MUST SELL",  "FAST!",
    "NEW PAINT",       "BEST OFFER",      "CLEAN TITLE",  "RUNS GREAT",   "RARE FIND",  "PROJECT CAR",
    "WEEKEND RACER",   "NO RUST",         "RECORD HOLDER", "BARN FIND",   "CHEAP",
};

// Works in an order the other page builders follow too: boxes go into refs, the drawing onto back
// and the pick areas into hits, then the buttons are added, and last the background and the maps
// are made from those values. A box has to be set before the button that names its rid.
void addCarPage(SampleGame& game) {
    const std::string page = "shopper, used cars";
    std::vector<Box> refs = places(24);
    for (std::size_t t = 0; t < kTabs.size(); ++t) refs[t] = kTabs[t];
    // Rids run in threes along a row, pictures, then texts, then prices, and the second row
    // continues at 12: slot 4 has picture 13, text 16 and price 19.
    constexpr int kPictureRef[6] = {3, 4, 5, 12, 13, 14};
    constexpr int kDescRef[6] = {6, 7, 8, 15, 16, 17};
    constexpr int kPriceRef[6] = {9, 10, 11, 18, 19, 20};
    Canvas back = shopperPage("CLASSIFIEDS");
    std::vector<HitBox> hits;
    for (int s = 0; s < 6; ++s) {
        const Box cell = adCell(s);
        refs[static_cast<std::size_t>(kPictureRef[s])] = {cell.x, cell.y, kCarPictureW, kCarPictureH};
        // Stacked inside the 215-pixel cell: the picture ends at 90, the text runs from 96 to 176
        // and the price from 184 to 210.
        refs[static_cast<std::size_t>(kDescRef[s])] = {cell.x, cell.y + 96, kDescW, kDescH};
        refs[static_cast<std::size_t>(kPriceRef[s])] = {cell.x, cell.y + 184, 140, 26};
        back.strokeRect(cell.x - 2, cell.y - 2, cell.w + 4, cell.h + 4, 1, kInk);
        field(back, refs[static_cast<std::size_t>(kPriceRef[s])]);
        hits.push_back(hit(cell, kAdKeys[static_cast<std::size_t>(s)]));
    }
    refs[21] = {40, 540, 200, 44};
    refs[22] = {300, 546, 200, 30};
    refs[23] = {560, 540, 200, 44};
    field(back, refs[22]);
    // Each row starts with a rid whose box is set above and ends with its pick key. Rid 0 is
    // absent because it is this page's own tab, which tabPicture draws lit.
    const PageButton buttons[] = {
        {1, "AUTO PARTS", "menu\\shopper_cars\\shopper_cars_autoparts_roll.jpg", 252},
        {2, "EVENTS", "menu\\shopper_cars\\shopper_cars_events_roll.jpg", 248},
        {21, "VIEW CAR", "menu\\shopper_cars\\shopper_cars_viewcar_roll.jpg", 216},
        {23, "BACK", "menu\\shopper_cars\\shopper_cars_back_roll.jpg", 220},
    };
    addButtons(game, back, refs, buttons, hits, page);
    addBackground(game, "menu\\shopper_cars\\shopper_cars_background.jpg", back, page);
    addMaps(game, "menu\\shopper_cars\\shopper_cars", refs, hits, page);

    const std::string readBy = "shopper cars: ";
    tabPicture(game, "menu\\shopper_cars\\shopper_cars_autodeals_roll.jpg", 0, readBy + "the page's own tab");
    // The stamp has the car picture's size and a transparent ground, so the car stays visible
    // around the band, which is itself slightly see-through (alpha 200 of 255).
    Canvas sold(kCarPictureW, kCarPictureH, {0, 0, 0, 0});
    sold.fillRect(10, 30, kCarPictureW - 20, 30, {200, 20, 20, 200});
    paintTextCentred(sold, 10, 30, kCarPictureW - 20, 30, "SOLD", {24, {255, 255, 255}, {120, 0, 0}});
    game.add(Place::Archive, "menu\\shopper_cars\\shopper_cars_sold.tga", readBy + "sold stamp", encodeTga(sold));
    game.add(Place::Archive, "menu\\shopper_cars\\shopper_cars_selected.tga", readBy + "selection frame",
             outline(kCarPictureW, kCarPictureH, {255, 200, 0}, 4));
    for (int d = 0; d < 17; ++d) {
        Canvas c(kDescW, kDescH, {250, 246, 230});
        paintText(c, 6, 6, kAdLines[d], {22, kInk, {250, 246, 230}});
        paintText(c, 6, 40, fmt::format("AD {:02}", d + 1), {18, {120, 100, 80}, {250, 246, 230}});
        jpeg(game, fmt::format("menu\\shopper_cars\\shopper_cars_desc_{:02}.jpg", d + 1), c, readBy + "advert text");
    }
    // The name entry: its text goes at (238, 274), its OK box is 538..604 x 266..298.
    Canvas name = popupPanel(400, kPopupH, "NAME YOUR CAR", "", false);
    // These are panel coordinates. OK at 326, 72 here and at 538, 266 on the screen puts the
    // panel's corner at 212, 194; the white field then starts at 234, 266, so text at 238, 274
    // falls inside it.
    name.fillRect(22, 72, 300, 34, {255, 255, 255});
    name.strokeRect(22, 72, 300, 34, 1, kInk);
    name.paste(buttonFace(67, 33, "OK", false, 255, 0, 20), 326, 72);
    jpeg(game, "menu\\shopper_cars\\shopper_cars_namecar_popup.JPG", name, readBy + "name-entry popup");
    // Has the size of the OK face pasted above: 538..604 by 266..298, counted inclusively, is 67
    // by 33.
    Canvas ok(67, 33, {250, 236, 200});
    ok.strokeRect(0, 0, 67, 33, 2, {120, 80, 30});
    paintTextCentred(ok, 0, 0, 67, 33, "OK", {22, {120, 40, 20}, {250, 236, 200}});
    jpeg(game, "menu\\generic\\popup_paper_ok_roll.JPG", ok, "shopper cars: OK highlight of the name entry");
    addPopup(game, "menu\\shopper_cars\\shopper_cars_nomoney_popup.JPG", "NOT ENOUGH MONEY", "for this car", false,
             page);
    addPopup(game, "menu\\shopper_cars\\shopper_cars_yousure_popup.JPG", "BUY THIS CAR?", "", true, page);
}

// --- used parts ----------------------------------------------------------------------

constexpr int kPicW = 60, kPicH = 40;  // a part picture's place (the pictures are 42 x 31)

// Five columns by three rows: slot 7 is column 2, row 1, at x 20 + 304 = 324 and y 60 + 150 = 210.
Box usedCell(int slot) { return {20 + (slot % 5) * 152, 60 + (slot / 5) * 150, 148, 100}; }

void addUsedPartPage(SampleGame& game) {
    const std::string page = "shopper, used parts";
    std::vector<Box> refs = places(36);
    for (std::size_t t = 0; t < kTabs.size(); ++t) refs[t] = kTabs[t];
    refs[3] = kTip;
    Canvas back = shopperPage("CLASSIFIEDS");
    std::vector<HitBox> hits;
    for (int s = 0; s < 15; ++s) {
        const Box cell = usedCell(s);
        // Two rids per part, picture then text: slot 0 has 4 and 5, slot 14 has 32 and 33, which
        // leaves 34 and 35 for the value field and BACK.
        refs[static_cast<std::size_t>(2 * s + 4)] = {cell.x, cell.y, kPicW, kPicH};
        refs[static_cast<std::size_t>(2 * s + 5)] = {cell.x, cell.y + 46, cell.w, 40};
        back.strokeRect(cell.x - 2, cell.y - 2, cell.w + 4, cell.h + 4, 1, kInk);
        // Runs from 244 down to 188 for slot 14. BACK has 184 and the tip 180, so a sixteenth slot
        // would collide with BACK.
        hits.push_back(hit(cell, static_cast<std::uint8_t>(244 - 4 * s)));
    }
    refs[34] = {300, 546, 200, 30};
    refs[35] = {40, 540, 200, 44};
    field(back, refs[34]);
    hits.push_back(hit(kTip, 180));
    const PageButton buttons[] = {
        {0, "AUTO DEALS", "menu\\shopper_parts\\shopper_parts_autodeals_roll.jpg", 255},
        {2, "EVENTS", "menu\\shopper_parts\\shopper_parts_events_roll.jpg", 248},
        {35, "BACK", "menu\\shopper_parts\\shopper_parts_back_roll.jpg", 184},
    };
    addButtons(game, back, refs, buttons, hits, page);
    addBackground(game, "menu\\shopper_parts\\shopper_parts_background.jpg", back, page);
    addMaps(game, "menu\\shopper_parts\\shopper_parts", refs, hits, page);
    tabPicture(game, "menu\\shopper_parts\\shopper_parts_autoparts_roll.jpg", 1, "shopper parts: the page's own tab");
    // Added once for two pages: the part store's pictures use the same kPicW by kPicH box, so a
    // change of size has to suit both.
    game.add(Place::Archive, "menu\\generic\\garage_select.tga", "shopper parts and part store: selection frame",
             outline(kPicW, kPicH, {255, 200, 0}, 3));
    addPopup(game, "menu\\shopper_parts\\shopper_parts_popup_nomoney.JPG", "NOT ENOUGH MONEY", "for this part",
             false, page);
    addPopup(game, "menu\\shopper_parts\\shopper_parts_popup_yousure.JPG", "BUY THIS PART?", "", true, page);
}

// --- paint shop ----------------------------------------------------------------------

constexpr std::array<int, 8> kThumbRefs{1, 2, 7, 8, 12, 13, 15, 16};
// Paired by index with kThumbRefs: thumb 2 has rid 7 and key 0xE0.
constexpr std::array<std::uint8_t, 8> kThumbKeys{0xE8, 0xE4, 0xE0, 0xDC, 0xD8, 0xD4, 0xD0, 0xCC};
// thumbnail() draws its pictures at this size too, so picture and box match.
constexpr int kThumbW = 110, kThumbH = 62;

// Two columns by four rows: thumb 5 lands at x 600, y 200. The last row ends at y 332, clear of
// the NO DECAL box at 342.
Box thumbBox(int t) { return {480 + (t % 2) * 120, 60 + (t / 2) * 70, kThumbW, kThumbH}; }
// One box per slider, used alike for the ref map, the drawing and the pick area, so the three
// cannot drift apart.
Box trackBox(int s) { return {480, 400 + s * 36, 280, 24}; }

// The hue track runs from 360 degrees at its left end to 0 at its right.
Canvas hueTrack(const Box& b) {
    Canvas c(b.w, b.h, {0, 0, 0});
    for (int x = 0; x < b.w; ++x) {
        // Dividing by the width less one makes both ends exact: 360 at x = 0 and 0 at the last
        // column. The box has to be wider than one pixel, or this divides by zero.
        const float h = 360.0f * (1.0f - static_cast<float>(x) / static_cast<float>(b.w - 1));
        const float f = h / 60.0f;
        // A hue of 360 gives f = 6, which the remainder folds to sector 0, so the left end is the
        // same red as the right and the index stays within rgb.
        const int i = static_cast<int>(f) % 6;
        const float t = f - static_cast<float>(static_cast<int>(f));
        // u rises and d falls within a sector. A hue of 90 gives f = 1.5, so sector 1 and t = 0.5,
        // hence d = 127 and the colour 127, 255, 0.
        const auto u = static_cast<std::uint8_t>(255 * t), d = static_cast<std::uint8_t>(255 * (1 - t));
        const Rgba rgb[6] = {{255, u, 0}, {d, 255, 0}, {0, 255, u}, {0, d, 255}, {u, 0, 255}, {255, 0, d}};
        c.fillRect(x, 4, 1, b.h - 8, rgb[i]);
    }
    return c;
}

void addPaintShopPage(SampleGame& game) {
    const std::string page = "paint shop";
    std::vector<Box> refs = places(31);
    refs[0] = {20, 50, 440, 330};
    for (int t = 0; t < 8; ++t) refs[static_cast<std::size_t>(kThumbRefs[static_cast<std::size_t>(t)])] = thumbBox(t);
    refs[3] = kTip;
    // From left to right these are zoom in, zoom out, left, right, up and down. The sixth box ends
    // at 20 + 365 + 68 = 453, within the right edge of the large box above at 460.
    const int viewRefs[6] = {4, 6, 14, 17, 9, 11};
    for (int i = 0; i < 6; ++i) refs[static_cast<std::size_t>(viewRefs[i])] = {20 + i * 73, 390, 68, 34};
    refs[5] = {720, 60, 60, 40};
    refs[10] = {720, 292, 60, 40};
    refs[18] = {480, 342, 230, 30};
    refs[19] = {20, 430, 140, 30};
    refs[20] = {165, 430, 140, 30};
    refs[21] = {20, 512, 200, 30};
    for (int s = 0; s < 3; ++s) refs[static_cast<std::size_t>(22 + s)] = trackBox(s);
    refs[25] = {230, 512, 260, 30};
    refs[26] = {20, 550, 140, 40};
    refs[27] = {170, 550, 140, 40};
    for (int g = 0; g < 3; ++g) refs[static_cast<std::size_t>(28 + g)] = {20 + g * 145, 470, 140, 34};

    Canvas back = menuPage("", {34, 26, 40}, {10, 8, 14});
    text(back, 20, 12, "PAINT SHOP", 26, kGold);
    back.fillRect(refs[0].x, refs[0].y, refs[0].w, refs[0].h, {40, 40, 48});
    for (int t = 0; t < 8; ++t) {
        const Box b = thumbBox(t);
        back.fillRect(b.x, b.y, b.w, b.h, {26, 26, 32});
        back.strokeRect(b.x, b.y, b.w, b.h, 1, {90, 90, 100});
    }
    // Only track 0 shows colours; the loop below starts at 1 and gives the other two a plain
    // 6-pixel groove, centred in the 24 rows by the offset of 9.
    back.paste(hueTrack(trackBox(0)), trackBox(0).x, trackBox(0).y);
    for (int s = 1; s < 3; ++s) {
        const Box b = trackBox(s);
        back.fillRect(b.x, b.y + 9, b.w, 6, {150, 150, 160});
    }
    text(back, 480, 378, "HUE  SATURATION  VALUE", 16, kGold);
    // These two boxes have neither a button row nor a pick area, so their dark ground is painted
    // here.
    for (const int r : {21, 25}) {
        back.fillRect(refs[static_cast<std::size_t>(r)].x, refs[static_cast<std::size_t>(r)].y,
                      refs[static_cast<std::size_t>(r)].w, refs[static_cast<std::size_t>(r)].h, {10, 10, 16});
    }
    std::vector<HitBox> hits;
    for (int t = 0; t < 8; ++t) hits.push_back(hit(thumbBox(t), kThumbKeys[static_cast<std::size_t>(t)]));
    const std::uint8_t sliderKeys[3] = {0xB4, 0xB0, 0xAC};
    for (int s = 0; s < 3; ++s) hits.push_back(hit(trackBox(s), sliderKeys[s]));
    hits.push_back(hit(kTip, 0x94));
    // With the thumbs, sliders and tip this makes 28 keys, all different; a new one has to avoid
    // them all. The rows need not follow rid order, since each names its rid.
    const PageButton buttons[] = {
        {4, "ZOOM+", "menu\\paintshop\\paint_zoomin_roll.jpg", 0xFF},
        {5, "^", "menu\\paintshop\\paint_decalarrow_up.jpg", 0xC8},
        {6, "ZOOM-", "menu\\paintshop\\paint_zoomout_roll.jpg", 0xFC},
        {9, "UP", "menu\\paintshop\\paint_rotateup_roll.jpg", 0xF8},
        {10, "v", "menu\\paintshop\\paint_decalarrow_down.jpg", 0xC4},
        {11, "DOWN", "menu\\paintshop\\paint_rotatedown_roll.jpg", 0xF4},
        {14, "LEFT", "menu\\paintshop\\paint_rotateleft_roll.jpg", 0xF0},
        {17, "RIGHT", "menu\\paintshop\\paint_rotateright_roll.jpg", 0xEC},
        {18, "NO DECAL", "menu\\paintshop\\paint_nodecal_roll.jpg", 0xC0},
        {19, "AUTO TURN", "menu\\paintshop\\paint_autorotate_roll.jpg", 0xBC},
        {20, "RESET", "menu\\paintshop\\paint_resetdefault_roll.jpg", 0xB8},
        {28, "RATTLE CAN", "menu\\paintshop\\paint_gloss_rattlecan_select.JPG", 0xA4},
        {29, "STANDARD", "menu\\paintshop\\paint_gloss_standard_select.jpg", 0xA0},
        {30, "CUSTOM", "menu\\paintshop\\paint_gloss_custom_select.jpg", 0x9E},
        {26, "BUY IT", "menu\\paintshop\\paint_buyit_roll.jpg", 0x98},
        {27, "BACK", "menu\\paintshop\\paint_back_roll.jpg", 0xA8},
    };
    addButtons(game, back, refs, buttons, hits, page);
    addBackground(game, "menu\\paintshop\\paint_background.jpg", back, page);
    addMaps(game, "menu\\paintshop\\paint", refs, hits, page);
    // Both knobs are 24 pixels tall, the height of a track box, and equal in size, so one can
    // replace the other during a drag.
    Canvas red(12, 24, {200, 30, 30});
    red.strokeRect(0, 0, 12, 24, 2, {255, 200, 200});
    Canvas green(12, 24, {30, 190, 60});
    green.strokeRect(0, 0, 12, 24, 2, {200, 255, 200});
    jpeg(game, "menu\\paintshop\\paint_redslider.jpg", red, "paint shop: slider knob");
    jpeg(game, "menu\\paintshop\\paint_greenslider.jpg", green, "paint shop: knob being dragged");
    addPopup(game, "menu\\paintshop\\paint_nomoney_popup.JPG", "NOT ENOUGH MONEY", "for this paint job", false, page);
    addPopup(game, "menu\\paintshop\\paint_areyousure_popup.JPG", "PAINT THE CAR?", "", true, page);
}

// --- part store ----------------------------------------------------------------------

constexpr std::array<std::array<int, 3>, 5> kGridPictures{{{1, 3, 5}, {10, 12, 14}, {16, 18, 20}, {25, 27, 29},
                                                           {31, 33, 35}}};
// Indexed by row, then column. The arrows take keys left free in the run: 0xF0, 0xE8 and 0xE0 for
// up, 0xCC, 0xC4 and 0xBC for down.
constexpr std::array<std::array<std::uint8_t, 3>, 5> kGridKeys{{{0xFF, 0xFC, 0xF8}, {0xF4, 0xEC, 0xE4},
                                                                {0xDC, 0xD8, 0xD4}, {0xD0, 0xC8, 0xC0},
                                                                {0xB8, 0xB4, 0xB0}}};

// Column 2, row 4 gives x 540, y 400 and ends at y 472, above the down arrows at 482; the up
// arrows fill 48 to 76, above row 0.
Box storeCell(int column, int row) { return {20 + column * 260, 80 + row * 80, 250, 72}; }

void addPartStorePage(SampleGame& game) {
    const std::string page = "part store";
    std::vector<Box> refs = places(39);
    refs[0] = kTip;
    Canvas back = menuPage("", {40, 30, 20}, {12, 8, 6});
    text(back, 510, 552, "PART STORE", 26, kGold);
    const char* columnNames[3] = {"BODY", "CHASSIS", "ENGINE"};
    std::vector<HitBox> hits;
    for (int c = 0; c < 3; ++c) {
        text(back, storeCell(c, 0).x + 80, 22, columnNames[c], 20, kGold);
        for (int r = 0; r < 5; ++r) {
            const Box cell = storeCell(c, r);
            const auto pic = static_cast<std::size_t>(kGridPictures[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
            refs[pic] = {cell.x, cell.y, kPicW, kPicH};
            // The text box takes the rid after its picture's: row 0 uses 1 to 6, and the up arrows
            // follow with 7 to 9. Its width is 250 - 60 - 4 = 186.
            refs[pic + 1] = {cell.x + kPicW + 4, cell.y, cell.w - kPicW - 4, 40};
            back.fillRect(cell.x, cell.y, cell.w, cell.h, {30, 24, 18});
            back.strokeRect(cell.x, cell.y, cell.w, cell.h, 1, {110, 90, 60});
            hits.push_back(hit(cell, kGridKeys[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
        }
        // The column number sets the rid, so the button list has to keep body, chassis and engine
        // in this order: 7, 8, 9 and 22, 23, 24.
        refs[static_cast<std::size_t>(7 + c)] = {storeCell(c, 0).x, 48, 250, 28};
        refs[static_cast<std::size_t>(22 + c)] = {storeCell(c, 0).x, 482, 250, 28};
    }
    refs[37] = {20, 540, 160, 44};
    refs[38] = {300, 546, 200, 30};
    back.fillRect(refs[38].x, refs[38].y, refs[38].w, refs[38].h, {10, 10, 16});
    hits.push_back(hit(kTip, 0xA8));
    const PageButton buttons[] = {
        {7, "^", "menu\\partstore\\parts_body_uparrow.jpg", 0xF0},
        {22, "v", "menu\\partstore\\parts_body_dnarrow.jpg", 0xCC},
        {8, "^", "menu\\partstore\\parts_chassis_uparrow.jpg", 0xE8},
        {23, "v", "menu\\partstore\\parts_chassis_dnarrow.jpg", 0xC4},
        {9, "^", "menu\\partstore\\parts_engine_uparrow.jpg", 0xE0},
        {24, "v", "menu\\partstore\\parts_engine_dnarrow.jpg", 0xBC},
        {37, "BACK", "menu\\partstore\\parts_back_roll.jpg", 0xAC},
    };
    addButtons(game, back, refs, buttons, hits, page);
    addBackground(game, "menu\\partstore\\parts_background.jpg", back, page);
    addMaps(game, "menu\\partstore\\parts", refs, hits, page);
    addPopup(game, "menu\\partstore\\parts_nomoney_popup.JPG", "NOT ENOUGH MONEY", "for this part", false, page);
    addPopup(game, "menu\\partstore\\parts_areyousure_popup.JPG", "BUY THIS PART?", "", true, page);
}

// --- the cars' adverts and decals --------------------------------------------------

// Each catalogue car file's PICTURE row names "<file stem>.jpg", found in images.
constexpr const char* kCarStems[] = {"Car01", "Car02", "CarA", "CarB", "carc", "CARD", "CarE", "CarF",
                                     "carG",  "CarH",  "CarI", "CarJ", "CarK", "carl", "CarM", "CarN",
                                     "CARO",  "CarP",  "CarQ", "CarR", "CarS", "CarT", "CarU", "carv",
                                     "CarW",  "CarX",  "CarY", "CarZ", "Car_Pace", "Car_HotRod"};

void addCarPictures(SampleGame& game) {
    int serial = 0;
    for (const char* stem : kCarStems) {
        // The remainder binds before the sum, so red stays within 40 to 199 and blue within 51 to
        // 200, and both fit a byte; serial 23 gives red 40 + 161 % 160 = 41.
        Canvas c(kCarPictureW, kCarPictureH, {static_cast<std::uint8_t>(40 + serial * 7 % 160), 60,
                                              static_cast<std::uint8_t>(200 - serial * 5 % 150)});
        c.fillRect(20, 42, 120, 26, {20, 20, 24});
        c.fillRect(40, 28, 70, 18, {30, 30, 36});
        c.fillRect(30, 62, 22, 22, {8, 8, 8});
        c.fillRect(108, 62, 22, 22, {8, 8, 8});
        paintText(c, 6, 4, stem, {18, {255, 255, 255}, {0, 0, 0}});
        // Stored, since JPEG data hardly shrinks when deflated. The name keeps the stem's letter
        // case.
        game.add(Place::Archive, fmt::format("images\\{}.jpg", stem), "shopper cars: catalogue car picture",
                 encodeJpeg(c), ZipMethod::Stored);
        ++serial;
    }
}

Bytes thumbnail(const std::string& label, int pattern) {
    static constexpr Rgba kColours[4] = {{220, 90, 20}, {30, 120, 220}, {230, 210, 40}, {200, 200, 200}};
    Canvas c(kThumbW, kThumbH, {24, 24, 30});
    c.fillRect(8, 20, kThumbW - 16, 22, kColours[pattern % 4]);
    paintText(c, 4, 4, label, {14, {255, 255, 255}, {0, 0, 0}});
    return encodeJpeg(c);
}

// Each row yields a thumbnail, and a decal texture as well when existing is false; both go to the
// same place under one stem.
struct DecalFile {
    Place place;
    const char* path;       // the decal's own file, in its stored letter case
    const char* model;      // the body whose paint atlas it is
    int pattern;
    bool existing;          // written with the catalogue already; only its thumbnail here
};
// Archive rows use backslashes and vary the folder's letter case; folder rows spell each body's
// folder one way, so they share a directory even on a case-sensitive disk.
constexpr DecalFile kDecals[] = {
    {Place::Folder, "Paintshop/CARA_01/Flames_01", "CARA_01", 0, true},
    {Place::Folder, "Paintshop/CARA_01/Stripes_02", "CARA_01", 1, true},
    {Place::Archive, "Paintshop\\cara_01\\Tribal_03", "CARA_01", 2, true},
    {Place::Folder, "Paintshop/carb_02/Stars_01", "CARB_02", 2, true},
    {Place::Folder, "Paintshop/carb_02/Flames_02", "CARB_02", 0, true},
    {Place::Archive, "Paintshop\\CARB_02\\Bolt_03", "CARB_02", 1, false},
    {Place::Archive, "Paintshop\\carb_02\\checks_04", "CARB_02", 3, false},
    {Place::Folder, "Paintshop/carb_02/Racer_05", "CARB_02", 1, false},
    {Place::Folder, "Paintshop/carb_02/WAVES_06", "CARB_02", 2, false},
    {Place::Archive, "Paintshop\\Carb_02\\Comet_07", "CARB_02", 0, false},
    {Place::Folder, "Paintshop/carb_02/dots_08", "CARB_02", 3, false},
    {Place::Archive, "Paintshop\\CARB_02\\Number_09", "CARB_02", 1, false},
    {Place::Archive, "Paintshop\\Carb_01\\Pace_Stripes", "CARB_01", 1, false},
    {Place::Folder, "Paintshop/CARB_01/pace_checks", "CARB_01", 3, false},
};

void addDecals(SampleGame& game) {
    for (const DecalFile& d : kDecals) {
        const std::string stem = d.path;
        // Looks for either separator, as the rows use both. Without one, npos + 1 wraps to 0 and
        // the whole string is kept.
        const std::string name = stem.substr(stem.find_last_of("/\\") + 1);
        // SampleGame::add does not look for duplicates, so without this test a decal written with
        // the catalogue would be listed twice.
        if (!d.existing) {
            game.add(d.place, stem + ".tga", fmt::format("paint shop and car paint: decal of {}", d.model),
                     decalTexture(d.model, d.pattern));
        }
        // Built from the stem, not from the .tga name: Racer_05 has Racer_05.tga and
        // Racer_05_GUI.jpg.
        game.add(d.place, stem + "_GUI.jpg", "paint shop: decal thumbnail", thumbnail(name, d.pattern));
    }
}

}  // namespace

// The order of the calls sets only the order of the entries. The part store also needs
// garage_select.tga, which addUsedPartPage adds, so that call cannot be dropped alone.
void addShopPages(SampleGame& game) {
    addCarPage(game);
    addUsedPartPage(game);
    addPaintShopPage(game);
    addPartStorePage(game);
    addCarPictures(game);
    addDecals(game);
}

}  // namespace tvx::sampledata
