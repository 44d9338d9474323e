// The career's menu pages: the garage with its car block, shelf and
// buttons, the last-minute tuning sliders, the city map, the racers of a
// location with their message pictures, and the street-race result. Each
// page has its ref map (the places its images and texts go, by rid) and its
// hit map (the regions, pick key in byte 2) at the rids and keys the career
// screens use; every label is painted in the sample font.

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "menu_font.h"
#include "menu_layout.h"
#include "menu_page_kit.h"
#include "menu_paint.h"
#include "sample_game.h"

namespace tvx::sampledata {

namespace {

// A single pixel in the top left corner. A rid that no page code fills in keeps this box, so the
// list has an entry for every number up to its size.
constexpr Box kUnused{0, 0, 1, 1};
constexpr Rgba kLabel{255, 210, 60};

// A ref list of `count` unused places, filled in by rid.
std::vector<Box> refList(int count) { return std::vector<Box>(static_cast<std::size_t>(count), kUnused); }

// Stores the picture alone and gives it no ref or hit region. A picture meant for a place must
// therefore be made in the size of that place's box.
void addStatePicture(SampleGame& game, const std::string& path, const Canvas& c, const std::string& readBy) {
    game.add(Place::Archive, path, readBy, encodeJpeg(c));
}

// A dark panel with a thin gold frame: where a screen prints a value.
void valueBox(Canvas& back, const Box& b) {
    back.fillRect(b.x, b.y, b.w, b.h, {10, 10, 16});
    back.strokeRect(b.x, b.y, b.w, b.h, 1, {120, 100, 40});
}

// A label left of a value box.
void labelled(Canvas& back, const Box& b, const std::string& label, int labelX, int height = 20) {
    // The label is drawn before the box, so a label that is too long is cut off by the box and
    // does not cover the value.
    text(back, labelX, b.y + 1, label, height, kLabel);
    valueBox(back, b);
}

// Transparent pictures drawn blended over a place.
Bytes frameTga(int w, int h, Rgba colour, int thickness) {
    Canvas c(w, h, {0, 0, 0, 0});
    c.strokeRect(0, 0, w, h, thickness, colour);
    return encodeTga(c);
}

// Draws one diagonal from the upper left to the lower right, and with `cross` the mirrored one
// too. At size 12, i runs from 2 to 9 and the mirrored x is 11 - i, which keeps both strokes clear
// of the one-pixel border.
Bytes badgeTga(int size, Rgba fill, bool cross) {
    Canvas c(size, size, {0, 0, 0, 0});
    c.fillRect(0, 0, size, size, fill);
    c.strokeRect(0, 0, size, size, 1, {20, 20, 20});
    for (int i = 2; i < size - 2; ++i) {
        c.set(i, i, {255, 255, 255});
        if (cross) c.set(size - 1 - i, i, {255, 255, 255});
    }
    return encodeTga(c);
}

// Two strokes of 4 by 4 squares that meet at (10, 20): the short one comes down from (3, 13), the
// long one climbs to (23, 7). The furthest painted column is 26, so the mark fits its 28 pixels.
Bytes checkmarkTga() {
    Canvas c(28, 28, {0, 0, 0, 0});
    for (int i = 0; i < 8; ++i) c.fillRect(3 + i, 13 + i, 4, 4, {60, 220, 70});
    for (int i = 0; i < 14; ++i) c.fillRect(10 + i, 20 - i, 4, 4, {60, 220, 70});
    return encodeTga(c);
}

// The voice-tip picture pair exists once (menu\generic); this is its place.
constexpr Box kVoiceTipBox{680, 520, 100, 60};

// --- garage -------------------------------------------------------------------------------

// The garage's places by rid.
constexpr Box kGarageCalendar{20, 8, 380, 26};
constexpr Box kGarageMoney{600, 4, 190, 30};
constexpr Box kGarageTip{680, 256, 100, 60};
constexpr Box kSellParts{470, 216, 150, 30};  // reaches y 245: a drop there sells, not installs
constexpr Box kSellCar{630, 216, 150, 30};
constexpr Box kShelfUp{445, 44, 24, 44};
constexpr Box kShelfDown{445, 94, 24, 44};
constexpr Box kCarName{20, 256, 330, 32};
constexpr Box kCarLeft{355, 256, 40, 32};
constexpr Box kCarRight{400, 256, 40, 32};
constexpr Box kStageBox{472, 327, 285, 214};
// The tab boxes, keys and names share one index, the group number that carBlock also takes: 0
// engine, 1 body, 2 chassis.
constexpr Box kBlockTabs[3] = {{470, 40, 100, 28}, {575, 40, 100, 28}, {680, 40, 100, 28}};
constexpr std::uint8_t kBlockKeys[3] = {0xAC, 0xB4, 0xB0};
constexpr const char* kBlockNames[3] = {"ENGINE", "BODY", "CHASSIS"};
// Two runs of seven rids, 7 to 13 for the upper row and 18 to 24 for the lower one. The keys below
// follow the same order and go down in steps of 4, but leave out 0xD8 between the rows, which the
// shelf's up arrow uses.
constexpr int kShelfRefs[14] = {7, 8, 9, 10, 11, 12, 13, 18, 19, 20, 21, 22, 23, 24};
constexpr std::uint8_t kShelfKeys[14] = {0xF4, 0xF0, 0xEC, 0xE8, 0xE4, 0xE0, 0xDC,
                                         0xD4, 0xD0, 0xCC, 0xC8, 0xC4, 0xC0, 0xBC};
constexpr int kInfoRefs[7] = {4, 6, 14, 15, 17, 25, 26};

// Seven places to a row. Place 9 is column 2 of row 1, so its box starts at (20 + 2 * 60, 44 + 50)
// = (140, 94). The steps leave gaps of 4 pixels across and 6 down.
Box shelfBox(int place) { return {20 + (place % 7) * 60, 44 + (place / 7) * 50, 56, 44}; }

// The car's figures below the shelf: rid, label, column, row.
struct Figure {
    int ref;
    const char* label;
    int column, row;
};
constexpr Figure kFigures[] = {{51, "BEST ET", 0, 0}, {52, "POWER", 0, 1},     {57, "CONDITION", 0, 2},
                               {58, "RESPECT", 0, 3}, {59, "VALUE", 1, 0},     {61, "TOP SPEED", 1, 1},
                               {60, "HOURS", 1, 2}};

// The car block of one group: every cell, the group's own lit and named.
Canvas carBlock(int group) {
    Canvas c(kGarageBlock.w, kGarageBlock.h, {16, 18, 26});
    static constexpr Rgba kLit[3] = {{120, 40, 30}, {30, 60, 130}, {36, 100, 46}};
    // How many cells belong to each group, counted from the group's first cell in
    // kGarageGroupCell. The two tables must agree, or cells are lit in the wrong group or in none.
    static constexpr int kCounts[3] = {24, 18, 18};
    for (int cell = 0; cell < kGarageCells; ++cell) {
        const Box b = garageSlotCell(cell);
        // Cell boxes are in page coordinates, while this canvas starts at the block's own corner.
        const int x = b.x - kGarageBlock.x, y = b.y - kGarageBlock.y;
        const bool own = cell >= kGarageGroupCell[group] && cell < kGarageGroupCell[group] + kCounts[group];
        // The fill is one pixel smaller on each side, so neighbouring cells stay apart by a thin
        // line of the background colour.
        c.fillRect(x + 1, y + 1, b.w - 2, b.h - 2, own ? kLit[group] : Rgba{34, 34, 40});
        if (own) {
            // Numbers start again at 00 in each group: the engine's cells read 00 to 23, those of
            // the body and the chassis 00 to 17.
            paintText(c, x + 4, y + 8, fmt::format("{:02}", cell - kGarageGroupCell[group]),
                      {14, {200, 200, 200}, {10, 10, 10}});
        }
    }
    c.strokeRect(0, 0, kGarageBlock.w, kGarageBlock.h, 2, kGold);
    return c;
}

void addGaragePage(SampleGame& game) {
    const std::string page = "garage";
    // The cells' rids come last, so the list is just long enough for the final cell. Any lower rid
    // that is not set below stays an unused box.
    std::vector<Box> refs = refList(kGarageSlotRefBase + kGarageCells);
    refs[0] = kSellParts;
    refs[1] = kGarageCalendar;
    refs[2] = kGarageTip;
    refs[3] = kGarageMoney;
    // Seven lines of 18 pixels with one pixel between them. The last starts at y 75 + 19 * 6 = 189
    // and ends at 207, above the sell places at 216.
    for (int k = 0; k < 7; ++k) refs[static_cast<std::size_t>(kInfoRefs[k])] = {470, 75 + 19 * k, 310, 18};
    refs[5] = kShelfUp;
    refs[16] = kShelfDown;
    for (int p = 0; p < 14; ++p) refs[static_cast<std::size_t>(kShelfRefs[p])] = shelfBox(p);
    refs[27] = kGarageBlock;
    refs[28] = kSellCar;
    refs[30] = kCarLeft;
    refs[31] = kCarRight;
    refs[37] = kCarName;
    refs[39] = {kStageBox.x, kStageBox.y, kStageBox.w, kStageBox.h};
    // The rids follow no order, so the position comes from column and row. HOURS, in column 1 and
    // row 2, gets the corner (120 + 240, 150 + 48) = (360, 198).
    for (const Figure& f : kFigures) refs[static_cast<std::size_t>(f.ref)] = {120 + 240 * f.column, 150 + 24 * f.row, 110, 22};
    for (int cell = 0; cell < kGarageCells; ++cell) refs[static_cast<std::size_t>(kGarageSlotRefBase + cell)] = garageSlotCell(cell);

    Canvas back = menuPage("", {24, 28, 44}, {8, 8, 14});
    // The title goes into the gap between the calendar box, which ends at x 400, and the money
    // box, which starts at 600.
    text(back, 420, 8, "GARAGE", 26, kLabel);
    back.fillRect(kGarageCalendar.x, kGarageCalendar.y, kGarageCalendar.w, kGarageCalendar.h, {10, 10, 16});
    valueBox(back, kGarageMoney);
    for (int k = 0; k < 7; ++k) valueBox(back, refs[static_cast<std::size_t>(kInfoRefs[k])]);
    // The board behind the shelf. The places cover x 20 to 436 and y 44 to 138, so it shows as a
    // rim of 6 pixels at the left and top and 4 at the right and bottom.
    back.fillRect(14, 38, 426, 104, {30, 26, 20});
    for (int p = 0; p < 14; ++p) {
        const Box b = shelfBox(p);
        back.fillRect(b.x, b.y, b.w, b.h, {54, 46, 34});
        back.strokeRect(b.x, b.y, b.w, b.h, 1, {100, 86, 60});
    }
    valueBox(back, kCarName);
    for (const Figure& f : kFigures) labelled(back, refs[static_cast<std::size_t>(f.ref)], f.label, 20 + 230 * f.column, 15);
    back.fillRect(kStageBox.x, kStageBox.y, kStageBox.w, kStageBox.h, {40, 40, 48});
    paintTextCentred(back, kStageBox.x, kStageBox.y, kStageBox.w, kStageBox.h, "NO CAR", {26, {120, 120, 130}, {0, 0, 0}});
    // The background has the engine group painted in. The three group pictures stored further down
    // come from the same function, so they have the same size and cover this one cell for cell.
    back.paste(carBlock(0), kGarageBlock.x, kGarageBlock.y);

    std::vector<HitBox> hits;
    for (int cell = 0; cell < kGarageCells; ++cell) hits.push_back(hit(garageSlotCell(cell), garageSlotKey(cell)));
    for (int g = 0; g < 3; ++g) {
        // The tabs are painted and hit-tested only: they have no ref and no rollover picture, so
        // they are not in the button list.
        paintFace(back, kBlockTabs[g], kBlockNames[g], 20);
        hits.push_back(hit(kBlockTabs[g], kBlockKeys[g]));
    }
    for (int p = 0; p < 14; ++p) hits.push_back(hit(shelfBox(p), kShelfKeys[p]));
    // Each row gives a rid, a label, the rollover picture and the pick key. The position is not
    // repeated here but comes from `refs`. A new button needs a key that no shelf place, tab or
    // cell uses.
    const PageButton buttons[] = {
        {0, "SELL PART", "menu\\garage\\garage_sellparts_roll.JPG", 0xFC},
        {2, "  TIP", "menu\\generic\\voicetip_roll.JPG", 0xFF},
        {5, "^", "menu\\garage\\garage_shelf_uparrow_roll.JPG", 0xD8},
        {16, "v", "menu\\garage\\garage_shelf_downarrow_roll.JPG", 0xB8},
        {28, "SELL CAR", "menu\\garage\\garage_sellcar_roll.JPG", 0xF8},
        {29, "PARTS", "menu\\garage\\garage_parts_store_roll.JPG", 0x94},
        {30, "-", "menu\\garage\\garage_carselect_leftarrow_roll.JPG", 0x90},
        {31, "+", "menu\\garage\\garage_carselect_rightarrow_roll.JPG", 0x8C},
        {38, "PAINT", "menu\\garage\\garage_paintshop_roll.JPG", 0x74},
        {40, "CARS", "menu\\garage\\garage_shopper_roll.JPG", 0x70},
        {46, "DATES", "menu\\garage\\garage_calendar_roll.JPG", 0x44},
        {62, "RACE", "menu\\garage\\garage_race_roll.JPG", 0x38},
        {63, "SAVES", "menu\\garage\\garage_profiles_roll.JPG", 0x48},
        {64, "VIEW", "menu\\garage\\garage_viewcar_roll.JPG", 0x40},
        {65, "TEST", "menu\\garage\\garage_testrack_roll.JPG", 0x3C},
    };
    const int bottomRefs[] = {29, 38, 40, 46, 62, 63, 64, 65};
    // Spreads eight buttons along the bottom in the order of bottomRefs. The last one starts at x
    // 12 + 7 * 98 = 698 and ends at 790. The boxes must be set before addButtons gets the list.
    for (int i = 0; i < 8; ++i) refs[static_cast<std::size_t>(bottomRefs[i])] = {12 + i * 98, 550, 92, 38};
    addButtons(game, back, refs, buttons, hits, page);

    // The canvas, refs and hits are handed over here, after the last step that works on them.
    // Anything painted or added later would miss the stored files.
    addBackground(game, "menu\\garage\\garage_background.jpg", back, page);
    addMaps(game, "menu\\garage\\garage", refs, hits, page);
    const std::string readBy = "garage: ";
    // Sized from cell 0, so the one frame fits the others only while all cells share that size.
    game.add(Place::Archive, "menu\\garage\\garage_select.tga", readBy + "selection frame",
             frameTga(garageSlotCell(0).w, garageSlotCell(0).h, {255, 240, 80}, 3));
    game.add(Place::Archive, "menu\\garage\\garage_no_durable.tga", readBy + "worn-part mark",
             badgeTga(12, {230, 170, 20}, false));
    game.add(Place::Archive, "menu\\garage\\garage_broken.tga", readBy + "broken-part mark",
             badgeTga(12, {210, 30, 30}, true));
    game.add(Place::Archive, "menu\\garage\\garage_engine_block.jpg", readBy + "car block, engine", encodeJpeg(carBlock(0)));
    game.add(Place::Archive, "menu\\garage\\garage_body_block.jpg", readBy + "car block, body", encodeJpeg(carBlock(1)));
    game.add(Place::Archive, "menu\\garage\\garage_chassis_block.jpg", readBy + "car block, chassis", encodeJpeg(carBlock(2)));
    // The flag is true for the two questions and false for the notice that the car is on blocks.
    addPopup(game, "menu\\garage\\garage_sellparts_popup.jpg", "SELL THE PART?", "", true, page);
    addPopup(game, "menu\\garage\\garage_sellcar_popup.jpg", "SELL THE CAR?", "", true, page);
    addPopup(game, "menu\\garage\\garage_onblocks_popup.jpg", "CAR ON BLOCKS", "fit every required part first", false,
             page);
}

// --- last-minute tuning ------------------------------------------------------------------

void addLastMinutePage(SampleGame& game) {
    const std::string page = "last-minute tuning";
    std::vector<Box> refs = refList(8);
    refs[0] = kVoiceTipBox;
    const Box tracks[3] = {{200, 180, 400, 30}, {200, 260, 400, 30}, {200, 340, 400, 30}};
    // The tracks take the odd rids 1, 3 and 5. The even ones between them belong to the
    // keep-tweaks mark and to the cover of the third slider.
    refs[1] = tracks[0];
    refs[3] = tracks[1];
    refs[5] = tracks[2];
    refs[2] = {200, 430, 30, 30};
    // The cover spans x 150 to 650 and y 312 to 380. That hides all of the third slider: its name
    // at y 316, its track at 340 to 370, and the 0 and 1 beside it. The grey picture stored below
    // has the same 500 by 68 pixels.
    refs[4] = {150, 312, 500, 68};
    refs[6] = {40, 520, 200, 50};
    refs[7] = {300, 520, 200, 50};
    Canvas back = menuPage("LAST-MINUTE TUNING", {40, 24, 20}, {10, 6, 6});
    const char* names[3] = {"TUNING A", "TUNING B", "TUNING C (C_Shocks_02)"};
    for (int i = 0; i < 3; ++i) {
        text(back, tracks[i].x, tracks[i].y - 24, names[i], 20, kLabel);
        // The bar is 6 pixels high with 12 above and 12 below, so it runs through the middle of
        // the 30-pixel track box. The knobs are 30 high and fill that box.
        back.fillRect(tracks[i].x, tracks[i].y + 12, tracks[i].w, 6, {120, 120, 130});
        text(back, tracks[i].x - 40, tracks[i].y + 2, "0", 20);
        text(back, tracks[i].x + tracks[i].w + 22, tracks[i].y + 2, "1", 20);
    }
    // The clickable region is 250 wide and takes in the words, while rid 2 is only the 30-pixel
    // square at its left, where the mark goes.
    const Box keep{200, 430, 250, 30};
    back.fillRect(keep.x, keep.y, 30, 30, {10, 10, 16});
    back.strokeRect(keep.x, keep.y, 30, 30, 2, kGold);
    text(back, keep.x + 40, keep.y + 3, "KEEP TWEAKS", 22);
    // Sliders and the keep-tweaks line have no rollover picture, so their regions are listed by
    // hand; the buttons are handled by addButtons.
    std::vector<HitBox> hits = {hit(tracks[0], 0xFC), hit(tracks[1], 0xEC), hit(tracks[2], 0xD8), hit(keep, 0xF4)};
    const PageButton buttons[] = {
        {0, "  TIP", "menu\\generic\\voicetip_roll.jpg", 0xDC},
        {6, "BACK", "menu\\lastminute\\lastmin_back_roll.jpg", 0xE4},
        {7, "RACE", "menu\\lastminute\\lastmin_race_roll.jpg", 0xE0},
    };
    addButtons(game, back, refs, buttons, hits, page);
    addBackground(game, "menu\\lastminute\\lastmin_background.jpg", back, page);
    addMaps(game, "menu\\lastminute\\lastmin", refs, hits, page);
    // Both knobs have the same size and differ in colour only, so one can take the other's place
    // at the same position.
    Canvas red(16, 30, {200, 30, 30});
    red.strokeRect(0, 0, 16, 30, 2, {255, 200, 200});
    Canvas green(16, 30, {30, 190, 60});
    green.strokeRect(0, 0, 16, 30, 2, {200, 255, 200});
    addStatePicture(game, "menu\\lastminute\\lastmin_redslider.jpg", red, "last-minute: slider knob");
    addStatePicture(game, "menu\\lastminute\\lastmin_greenslider.jpg", green, "last-minute: knob being dragged");
    Canvas mark(30, 30, {30, 190, 60});
    mark.strokeRect(0, 0, 30, 30, 2, kGold);
    addStatePicture(game, "menu\\lastminute\\lastmin_keeptweaks.jpg", mark, "last-minute: keep-tweaks mark");
    addStatePicture(game, "menu\\lastminute\\lastmin_greyout.jpg",
                    stateFace(500, 68, "NEEDS C_Shocks_02", {70, 70, 74}, 20), "last-minute: third slider covered");
}

// --- map ----------------------------------------------------------------------------------

struct MapPlace {
    int ref;
    Box box;
    const char* label;
    const char* picture;
    const char* rollover;
    std::uint8_t key;
    Rgba colour;
};
// The picture names lack folder and extension, which addMapPage adds. One row yields three faces
// of the same size: a grey one painted into the background, the coloured one for an open place,
// and a brighter rollover.
const MapPlace kMapPlaces[] = {
    {0, {40, 110, 200, 120}, "COUNTRY ROAD", "map_countryroad", "map_countryroad_roll", 0xF8, {60, 120, 40}},
    {5, {300, 90, 200, 120}, "OFFICE PARK", "map_officepark", "map_officepark_roll", 0xF0, {70, 80, 110}},
    {8, {560, 110, 200, 120}, "MAIN STREET", "map_mainstreet", "map_mainstreet_roll", 0xF4, {130, 80, 40}},
    {1, {40, 310, 200, 120}, "RIVER", "map_river", "map_river_roll", 0xFC, {40, 80, 150}},
    {3, {300, 330, 200, 120}, "LAKEFRONT", "map_lake", "map_lake_roll", 0xFF, {30, 110, 130}},
    {7, {560, 310, 200, 120}, "DRAGSTRIP", "map_dragstrip", "map_dragstrip_roll", 0xEC, {120, 30, 30}},
};

void addMapPage(SampleGame& game) {
    const std::string page = "map";
    std::vector<Box> refs = refList(10);
    Canvas back = menuPage("CITY MAP", {20, 34, 24}, {6, 10, 6});
    // Roads between the places.
    back.fillRect(140, 230, 20, 80, {70, 70, 70});
    // Each road fills only the gap between two places, here from x 240, where the left box ends,
    // to 300, where the middle one begins.
    back.fillRect(240, 160, 60, 16, {70, 70, 70});
    back.fillRect(500, 160, 60, 16, {70, 70, 70});
    back.fillRect(240, 380, 60, 16, {70, 70, 70});
    back.fillRect(500, 380, 60, 16, {70, 70, 70});
    std::vector<HitBox> hits;
    for (const MapPlace& p : kMapPlaces) {
        refs[static_cast<std::size_t>(p.ref)] = p.box;
        back.paste(stateFace(p.box.w, p.box.h, p.label, {44, 44, 48}, 20), p.box.x, p.box.y);
        // The dragstrip, rid 7, is the only place without this word. It is part of the background,
        // so an open place's picture, being as large as the box, covers it.
        if (p.ref != 7) paintTextCentred(back, p.box.x, p.box.y + 84, p.box.w, 30, "LOCKED", {18, {170, 170, 170}, {0, 0, 0}});
        const std::string folder = "menu\\map\\";
        addStatePicture(game, folder + p.picture + ".jpg", stateFace(p.box.w, p.box.h, p.label, p.colour, 22),
                        "map: open place");
        // The sum is cut to 8 bits, so a colour part above 175 would wrap round to a dark value.
        // The highest in the table is the river's blue, 150, which becomes 230.
        Canvas lit = stateFace(p.box.w, p.box.h, p.label, {static_cast<std::uint8_t>(p.colour.r + 80),
                                                            static_cast<std::uint8_t>(p.colour.g + 80),
                                                            static_cast<std::uint8_t>(p.colour.b + 80)}, 24);
        lit.strokeRect(0, 0, p.box.w, p.box.h, 4, {255, 255, 255});
        addStatePicture(game, folder + p.rollover + ".jpg", lit, "map: place rollover");
        // Region and ref use the same box, so what lights up is exactly what can be clicked. These
        // places are not in the button list, as their pictures are made here.
        hits.push_back(hit(p.box, p.key));
    }
    // Sits just below the dragstrip, whose box ends at y 430, and has the size of the race-day
    // picture stored next.
    refs[4] = {560, 440, 200, 40};
    addStatePicture(game, "menu\\map\\map_raceday.jpg", stateFace(200, 40, "RACE DAY!", {200, 40, 40}, 24),
                    "map: race-day picture");
    refs[2] = kVoiceTipBox;
    refs[6] = kUnused;
    refs[9] = {40, 520, 200, 50};
    const PageButton buttons[] = {
        {2, "  TIP", "menu\\generic\\voicetip_roll.jpg", 0xE4},
        {9, "BACK", "menu\\map\\map_back_roll.jpg", 0xE8},
    };
    addButtons(game, back, refs, buttons, hits, page);
    addBackground(game, "menu\\map\\map_background.jpg", back, page);
    addMaps(game, "menu\\map\\map", refs, hits, page);
}

// --- racers -------------------------------------------------------------------------------

constexpr std::uint8_t kRacerRowKeys[6] = {0xF8, 0xF0, 0xFF, 0xEC, 0xF4, 0xFC};

const char* const kYesLines[10] = {"YOU'RE ON!",     "LET'S GO!",       "BRING IT!",  "SEE YOU AT THE LINE", "DEAL!",
                                   "READY WHEN YOU ARE", "FINE BY ME", "YOU ASKED FOR IT", "ON YOUR MARKS", "LET'S RACE"};
const char* const kNoLines[10] = {"WHO ARE YOU?",      "GET SOME RESPECT", "NOT WITH YOU", "COME BACK LATER",
                                  "YOU'RE NOBODY",     "EARN IT FIRST",    "NO WAY",       "NOT TODAY",
                                  "WIN SOME RACES",    "TRY SOMEONE ELSE"};

void addRacersPage(SampleGame& game) {
    const std::string page = "racers";
    std::vector<Box> refs = refList(21);
    // Has the size of the location pictures made below, 360 by 120. In the same way rid 7 matches
    // the 376 by 150 message panels; change box and picture together.
    refs[0] = {20, 50, 360, 120};
    refs[1] = {20, 8, 380, 26};
    refs[3] = {560, 110, 200, 24};
    refs[4] = {560, 50, 120, 24};
    refs[5] = {560, 80, 120, 24};
    refs[6] = kVoiceTipBox;
    refs[7] = {400, 345, 376, 150};
    // Rids 8 to 13 are the six racer rows, 50 pixels high with 5 between them. The last starts at
    // y 185 + 55 * 5 = 460 and ends at 510, above the buttons at 520.
    for (int s = 0; s < 6; ++s) refs[static_cast<std::size_t>(8 + s)] = {20, 185 + 55 * s, 360, 50};
    refs[14] = {540, 190, 240, 22};
    refs[15] = {540, 216, 240, 22};
    refs[17] = {540, 242, 240, 22};
    refs[18] = {540, 268, 240, 22};
    refs[16] = {420, 296, kPartPictureW, kPartPictureH};
    refs[19] = {420, 520, 120, 50};
    refs[20] = {550, 520, 120, 50};
    Canvas back = menuPage("", {34, 20, 40}, {8, 6, 12});
    text(back, 560, 8, "STREET RACERS", 24, kLabel);
    labelled(back, refs[4], "BEST ET", 420);
    labelled(back, refs[5], "RESPECT", 420);
    labelled(back, refs[3], "MONEY", 420);
    labelled(back, refs[14], "NAME", 420);
    labelled(back, refs[15], "ET", 420);
    labelled(back, refs[17], "RESPECT", 420);
    labelled(back, refs[18], "STAKE", 420);
    std::vector<HitBox> hits;
    for (int s = 0; s < 6; ++s) {
        // Read back from the refs, so the painted row, its ref and its region cannot drift apart.
        // Row s takes key s of kRacerRowKeys.
        const Box& b = refs[static_cast<std::size_t>(8 + s)];
        back.fillRect(b.x, b.y, b.w, b.h, {20, 20, 30});
        hits.push_back(hit(b, kRacerRowKeys[s]));
    }
    const PageButton buttons[] = {
        {6, "  TIP", "menu\\generic\\voicetip_roll.jpg", 0xE0},
        {20, "BACK", "menu\\racers\\racers_back_roll.jpg", 0xE8},
        {19, "RACE", "menu\\racers\\racers_race_roll.jpg", 0xE4},
    };
    addButtons(game, back, refs, buttons, hits, page);
    addBackground(game, "menu\\racers\\racers_background.jpg", back, page);
    addMaps(game, "menu\\racers\\racers", refs, hits, page);

    // Three lists with one index: the word in the file name, the title shown and the colour.
    // Titles and colours repeat those of kMapPlaces, so a location looks the same on both pages.
    // The dragstrip has no picture here.
    const char* locations[5] = {"country", "business", "mainstreet", "river", "lakefront"};
    const char* shown[5] = {"COUNTRY ROAD", "OFFICE PARK", "MAIN STREET", "RIVER", "LAKEFRONT"};
    const Rgba colours[5] = {{60, 120, 40}, {70, 80, 110}, {130, 80, 40}, {40, 80, 150}, {30, 110, 130}};
    for (int i = 0; i < 5; ++i) {
        addStatePicture(game, fmt::format("menu\\racers\\racer_location_{}.jpg", locations[i]),
                        stateFace(360, 120, shown[i], colours[i], 30), "racers: location picture");
    }
    for (int i = 0; i < 10; ++i) {
        addStatePicture(game, fmt::format("menu\\racers\\racers_yes_{:02}.jpg", i + 1),
                        popupPanel(376, 150, kYesLines[i], "any key or click: race", false), "racers: race accepted");
        addStatePicture(game, fmt::format("menu\\racers\\racers_no_{:02}.jpg", i + 1),
                        popupPanel(376, 150, kNoLines[i], "more respect needed", false), "racers: race refused");
    }
    addPopup(game, "menu\\racers\\racers_slips_popup.jpg", "RACE FOR PINK SLIPS?", "", true, page);
    // Made in the size of the yes and no panels, so it fits the same place on the page, rid 7.
    Canvas partOffer = popupPanel(376, 150, "RACE FOR MY PART!", "any key or click: race", false);
    game.add(Place::Archive, "menu\\racers\\racers_part_popup.jpg", "racers: race accepted, prize part",
             encodeJpeg(partOffer));
    game.add(Place::Archive, "menu\\racers\\Checkmark.tga", "racers: beaten racer", checkmarkTga());
}

// --- street-race result -------------------------------------------------------------------

void addStatsPage(SampleGame& game) {
    const std::string page = "street-race result";
    std::vector<Box> refs = refList(12);
    // The banner place. The three result pictures, lost, won and won with a new area, all have its
    // 400 by 64 pixels.
    refs[0] = {200, 92, 400, 64};
    const char* labels[] = {"YOUR TIME", "THEIR TIME", "MONEY", "RESPECT", "TOP SPEED"};
    const int valueRefs[] = {1, 2, 3, 4, 5};
    // Five rows, 30 pixels apart. The last ends at y 170 + 120 + 24 = 314, which leaves room for
    // the rematch stake at 320.
    for (int i = 0; i < 5; ++i) refs[static_cast<std::size_t>(valueRefs[i])] = {300, 170 + 30 * i, 460, 24};
    refs[8] = {300, 320, 200, 24};
    // Place for the notes about the car. The pictures for a broken part and a lost car are both
    // 400 by 80, like this box.
    refs[6] = {200, 360, 400, 80};
    // The four button places are 170 wide and start 180 apart, at x 40, 220, 400 and 580. From
    // left to right they are rids 7, 9, 10 and 11, whatever order the button list below has.
    refs[7] = {40, 524, 170, 38};
    refs[9] = {220, 524, 170, 38};
    refs[10] = {400, 524, 170, 38};
    refs[11] = {580, 524, 170, 38};
    Canvas back = menuPage("RACE RESULT", {20, 30, 44}, {6, 8, 12});
    for (int i = 0; i < 5; ++i) labelled(back, refs[static_cast<std::size_t>(valueRefs[i])], labels[i], 60);
    labelled(back, refs[8], "REMATCH STAKE", 60);
    std::vector<HitBox> hits;
    const PageButton buttons[] = {
        {11, "SAVE", "menu\\stats\\stats_save_profile_roll.jpg", 0xF8},
        {7, "RACE AGAIN", "menu\\Stats\\stats_race_roll.jpg", 0xFF},
        {10, "RETURN", "menu\\Stats\\stats_return_roll.jpg", 0xFC},
        {9, "GARAGE", "menu\\Stats\\stats_garage_roll.jpg", 0xF4},
    };
    addButtons(game, back, refs, buttons, hits, page);
    addBackground(game, "menu\\Stats\\stats_background.jpg", back, page);
    addMaps(game, "menu\\Stats\\stats", refs, hits, page);
    const std::string readBy = "street-race result: ";
    addStatePicture(game, "menu\\Stats\\stats_you_lost.jpg", stateFace(400, 64, "YOU LOST", {150, 30, 30}, 40),
                    readBy + "lost");
    addStatePicture(game, "menu\\Stats\\stats_you_won.jpg", stateFace(400, 64, "YOU WON", {30, 140, 50}, 40),
                    readBy + "won");
    addStatePicture(game, "menu\\Stats\\stats_you_won_unlock.jpg",
                    stateFace(400, 64, "YOU WON - NEW AREA!", {30, 120, 150}, 32), readBy + "won, map opened");
    addStatePicture(game, "menu\\Stats\\stats_blow_part.JPG",
                    stateFace(400, 80, "A PART BROKE - REPAIR IT", {160, 90, 20}, 26), readBy + "car needs repairs");
    addStatePicture(game, "menu\\Stats\\stats_cargone.JPG", stateFace(400, 80, "YOUR CAR IS GONE", {90, 20, 20}, 32),
                    readBy + "car lost on pink slips");
    // A separate picture of the plain button, in the size of its place at rid 9. The fourth
    // argument is false for a plain face and true for the lit one, as the main-menu pair below
    // shows.
    addStatePicture(game, "menu\\Stats\\stats_garage.jpg", buttonFace(170, 38, "GARAGE", false, 255, 0, 22), readBy + "garage button");
    addStatePicture(game, "menu\\Stats\\stats_mainmenu.jpg", buttonFace(170, 38, "MAIN MENU", false, 255, 0, 22),
                    readBy + "loaded, not drawn");
    addStatePicture(game, "menu\\Stats\\stats_mainmenu_roll.jpg", buttonFace(170, 38, "MAIN MENU", true, 255, 0, 22),
                    readBy + "loaded, not drawn");
    addStatePicture(game, "menu\\Stats\\stats_quickrace_popup.jpg", stateFace(400, 80, "QUICK RACE", {40, 40, 90}, 30),
                    readBy + "loaded, not drawn");
}

}  // namespace

// Each call builds its own canvas, refs and regions and shares nothing but `game` with the others.
// A new career page needs a function of that kind and a call here.
void addCareerPages(SampleGame& game) {
    addGaragePage(game);
    addLastMinutePage(game);
    addMapPage(game);
    addRacersPage(game);
    addStatsPage(game);
}

}  // namespace tvx::sampledata
