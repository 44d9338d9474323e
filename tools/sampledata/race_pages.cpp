// The race's menu pages: the dragstrip event page (menu\dragstrip\: the
// event titles, the ladder marks, the place numbers and final standings, the
// three buttons), the quick stats page (menu\quick stats\ with the won and
// lost banners of menu\Stats\), and the ten magazine cover templates
// (menu\magazine\magazine_01.tga to _10.tga: a masthead and a frame around a
// clear middle).

#include <fmt/format.h>

#include <array>
#include <string>
#include <vector>

#include "game/career_tables.h"
#include "menu_font.h"
#include "menu_layout.h"
#include "menu_paint.h"
#include "sample_game.h"

namespace tvx::sampledata {

namespace {

// Both pages of this file fill the boxes behind their values with this colour.
constexpr Rgba kPanel{18, 18, 28};

// Encodes the canvas at once, so later painting on it doesn't reach the stored picture. The text
// in readBy goes into the game's entry as the description of what uses the file.
void addJpeg(SampleGame& game, const std::string& path, const Canvas& c, const std::string& readBy) {
    game.add(Place::Archive, path, readBy, encodeJpeg(c));
}

// --- dragstrip ----------------------------------------------------------------

constexpr int kRowTop = 190, kRowStep = 65, kRowH = 50;
// Row 0 starts at y 190 and row 3 at 190 + 3 x 65 = 385, so a gap of 15 is left between rows. The
// ref map and the painted background both take their boxes from here, so a change of the row
// constants moves both together.
Box slotBox(int row) { return {170, kRowTop + row * kRowStep, 190, kRowH}; }
// Starts 15 to the right of the slot, which ends at 170 + 190 = 360, and shares its row's top and
// height.
Box timeBox(int row) { return {375, kRowTop + row * kRowStep, 130, kRowH}; }

// The dragstrip page's ref map, refs 0 to 17.
std::vector<Box> dragstripRefs() {
    // A box's position in this list is its ref number, so inserting or removing an entry renumbers
    // every box after it. The numbers used with at() when the page is painted would then have to
    // change too.
    return {
        {40, 80, 420, 84},   // 0 event title
        {480, 80, 280, 36},  // 1 class label
        {480, 124, 280, 36}, // 2 stage label
        slotBox(0),          // 3 qualifying
        timeBox(0),          // 4
        {530, 190, 230, 50}, // 5 final standing (picture not drawn)
        slotBox(1),          // 6 stage 1
        timeBox(1),          // 7
        slotBox(2),          // 8 stage 2
        timeBox(2),          // 9
        {530, 255, 110, 110},// 10 place number
        slotBox(3),          // 11 stage 3
        timeBox(3),          // 12
        {40, 500, 220, 60},  // 13 last minute
        {290, 500, 220, 60}, // 14 race
        {655, 300, 120, 40}, // 15 prize
        {540, 500, 220, 60}, // 16 garage
        {530, 385, 230, 50}, // 17 final standing
    };
}

// Paints the background step by step, gathers the hit boxes on the way, and stores both once they
// are complete. The separate pictures that follow take their sizes from the same ref boxes, so
// each fits the place it is shown in.
void addDragstripPage(SampleGame& game) {
    const std::string page = "dragstrip page";
    const std::string dir = "menu\\dragstrip\\";
    const std::vector<Box> refs = dragstripRefs();
    // There is no range check here: ref must lie between 0 and 17.
    const auto at = [&](int ref) { return refs[static_cast<std::size_t>(ref)]; };

    Canvas back = menuPage("DRAGSTRIP", {40, 20, 20}, {10, 6, 6});
    const char* rows[] = {"QUALIFY", "STAGE 1", "STAGE 2", "STAGE 3"};
    for (int i = 0; i < 4; ++i) {
        const Box s = slotBox(i), t = timeBox(i);
        paintText(back, 40, s.y + 12, rows[i], {24, {255, 210, 60}, {12, 12, 16}});
        back.fillRect(s.x, s.y, s.w, s.h, kPanel);
        back.strokeRect(s.x, s.y, s.w, s.h, 2, {90, 90, 110});
        back.fillRect(t.x, t.y, t.w, t.h, kPanel);
    }
    // The fixed boxes outside the ladder rows. Ref 5 is left out because its picture isn't drawn,
    // so nothing on the background marks its place.
    for (const int ref : {0, 1, 2, 10, 15, 17}) {
        const Box b = at(ref);
        back.fillRect(b.x, b.y, b.w, b.h, kPanel);
        back.strokeRect(b.x, b.y, b.w, b.h, 2, {90, 90, 110});
    }
    // Stands to the left of the prize box, which begins at x 655.
    paintText(back, 530, 305, "PRIZE", {24, {255, 210, 60}, {12, 12, 16}});

    struct Button {
        int ref;
        const char* label;
        const char* file;
        std::uint8_t key;
    };
    // Each button has its own key, which goes with its box into the hit map, so no two buttons of
    // the page may share one.
    const Button buttons[] = {{13, "LAST MINUTE", "dragstrip_lastminute", 0xFF},
                              {14, "RACE", "dragstrip_raceback", 0xFC},
                              {16, "GARAGE", "dragstrip_garageback", 0xF8}};
    std::vector<HitBox> hits;
    for (const Button& b : buttons) {
        const Box box = at(b.ref);
        // The page shows the buttons dimmed; the state picture lights the
        // ones that work, the rollover highlights them.
        back.paste(buttonFace(box.w, box.h, b.label, false, 255, 0, 26), box.x, box.y);
        back.fillRect(box.x, box.y, box.w, box.h, {20, 20, 24});
        paintTextCentred(back, box.x, box.y, box.w, box.h, b.label, {26, {90, 90, 96}, {10, 10, 10}});
        // The lit face has exactly the size of the button's box, so it covers the dimmed one
        // painted on the background.
        addJpeg(game, dir + b.file + ".JPG", buttonFace(box.w, box.h, b.label, false, 255, 0, 26), page + " button");
        addRollover(game, dir + b.file + "_roll.jpg", box, b.label, page, 26);
        hits.push_back(hit(box, b.key));
    }
    // Must come after the loop, which still paints the dimmed buttons on the background and adds
    // the hit boxes.
    addBackground(game, dir + "dragstrip_background.jpg", back, page);
    addMaps(game, dir + "dragstrip", refs, hits, page);

    const Box standing = at(17);
    addJpeg(game, dir + "dragstrip_finalstanding.JPG", stateFace(standing.w, standing.h, "FINAL STANDING", {60, 60, 70}),
            page + " final standing");
    struct Mark {
        const char* file;
        const char* label;
        Rgba colour;
    };
    const Mark marks[] = {{"nextup", "NEXT UP", {200, 140, 20}},   {"upcoming", "UPCOMING", {60, 60, 80}},
                          {"win", "WIN", {30, 140, 40}},           {"loss", "LOSS", {170, 30, 30}},
                          {"qualified", "QUALIFIED", {30, 110, 170}}, {"disqualified", "DISQUALIFIED", {120, 20, 20}}};
    // All four slots are 190 by 50, so one picture of each mark, sized from row 0, fits any row of
    // the ladder.
    const Box slot = slotBox(0);
    for (const Mark& m : marks) {
        addJpeg(game, dir + "dragstrip_msg_" + m.file + ".JPG", stateFace(slot.w, slot.h, m.label, m.colour, 22),
                page + " ladder mark");
    }
    const char* places[] = {"firstplace", "secondplace", "thirdplace", "fourthplace", "fifthplace", "lastplace"};
    const char* placeLabels[] = {"FIRST PLACE", "SECOND PLACE", "THIRD PLACE", "FOURTH PLACE", "FIFTH PLACE",
                                 "LAST PLACE"};
    for (int i = 0; i < 6; ++i) {
        // Gold for first place, grey for second and third, dark red for the rest.
        const Rgba colour = i == 0 ? Rgba{200, 160, 20} : i < 3 ? Rgba{120, 120, 140} : Rgba{90, 40, 40};
        addJpeg(game, dir + "dragstrip_msg_" + places[i] + ".JPG",
                stateFace(standing.w, standing.h, placeLabels[i], colour, 24), page + " final standing");
    }
    const Box number = at(10);
    const char* numbers[] = {"dq", "first", "second", "third", "fourth", "fifth", "sixth"};
    const char* numberLabels[] = {"DQ", "1ST", "2ND", "3RD", "4TH", "5TH", "6TH"};
    // With the DQ mark at index 0, the index of each other picture equals its place: index 3 is
    // "third" with the label 3RD.
    for (int i = 0; i < 7; ++i) {
        addJpeg(game, dir + "dragstrip_number_" + numbers[i] + ".JPG",
                stateFace(number.w, number.h, numberLabels[i], i == 0 ? Rgba{140, 20, 20} : Rgba{30, 60, 130}, 40),
                page + " place number");
    }
    const Box title = at(0);
    // Fourteen titles, numbered from 0. The number picks both the text and the file name, so event
    // 7 gives dragstrip_event_07.JPG. Title 0 is set larger than the others.
    for (std::uint32_t i = 0; i <= 13; ++i) {
        Canvas c(title.w, title.h, {30, 24, 60});
        verticalGradient(c, 0, title.h, {70, 40, 120}, {20, 14, 40});
        // Drawn after the gradient, which would otherwise paint over the border.
        c.strokeRect(0, 0, title.w, title.h, 3, kGold);
        paintTextCentred(c, 0, 0, title.w, title.h, std::string(game::eventTitle(i)),
                         {i == 0 ? 30 : 26, {255, 230, 120}, {12, 8, 20}});
        addJpeg(game, fmt::format("{}dragstrip_event_{:02d}.JPG", dir, i), c, page + " event title");
    }
}

// --- quick stats --------------------------------------------------------------

void addQuickStatsPage(SampleGame& game) {
    const std::string page = "quick stats page";
    const std::string dir = "menu\\quick stats\\";
    // As on the dragstrip page, the position in the list is the ref number; the banner and the two
    // buttons below are picked out by it.
    const std::vector<Box> refs = {
        {200, 90, 400, 90},   // 0 won or lost
        {430, 220, 220, 40},  // 1 player's time
        {430, 280, 220, 40},  // 2 opponent's time
        {150, 220, 260, 40},  // 3 its label
        {150, 280, 260, 40},  // 4 its label
        {430, 340, 260, 40},  // 5 top speed
        {100, 480, 260, 60},  // 6 race again
        {440, 480, 260, 60},  // 7 main menu
    };
    Canvas back = menuPage("QUICK RACE", {20, 30, 50}, {6, 8, 14});
    const char* labels[] = {"YOUR TIME", "OPPONENT", "TOP SPEED"};
    for (int i = 0; i < 3; ++i) {
        paintText(back, 150, 222 + 60 * i, labels[i], {26, {255, 210, 60}, {12, 12, 16}});
        // Each panel frames the value box of its row: for the player's time it runs from y 214 to
        // 262 round a box from 220 to 260. The step of 60 matches the spacing of refs 1, 2 and 5.
        back.fillRect(420, 214 + 60 * i, 280, 48, kPanel);
    }
    std::vector<HitBox> hits;
    const Box again = refs[6], menu = refs[7];
    // The buttons are painted in full on the background here, so unlike on the dragstrip page no
    // separate lit picture is written for them.
    paintFace(back, again, "RACE AGAIN");
    paintFace(back, menu, "MAIN MENU");
    addRollover(game, dir + "quickstats_raceagain_roll.jpg", again, "RACE AGAIN", page);
    addRollover(game, dir + "quickstats_gotomenu_roll.jpg", menu, "MAIN MENU", page);
    hits.push_back(hit(again, 0xFF));
    hits.push_back(hit(menu, 0xFC));
    // Stored only after the panels and both buttons have been painted on it.
    addBackground(game, dir + "quickstats_background.jpg", back, page);
    addMaps(game, dir + "quickstats", refs, hits, page);

    // Both results are drawn at the size of ref 0, 400 by 90, so either one fills the same place.
    const Box banner = refs[0];
    addJpeg(game, "menu\\Stats\\stats_you_won.jpg", stateFace(banner.w, banner.h, "YOU WON", {30, 140, 40}, 48),
            "won banner (quick stats, statistics)");
    addJpeg(game, "menu\\Stats\\stats_you_lost.jpg", stateFace(banner.w, banner.h, "YOU LOST", {170, 30, 30}, 48),
            "lost banner (quick stats, statistics)");
}

// --- magazine covers -------------------------------------------------------------

Canvas coverTemplate(int number) {
    // Starts fully transparent; the middle, x 16 to 784 and y 110 to 540, is never painted and
    // stays clear.
    Canvas c(800, 600, {0, 0, 0, 0});
    const Rgba ink{200, 30, 40, 255};
    c.fillRect(0, 0, 800, 110, ink);
    paintTextCentred(c, 0, 4, 800, 80, "DRAG WEEKLY", {72, {255, 255, 255}, {60, 0, 0}});
    paintText(c, 24, 80, fmt::format("ISSUE {}", number), {24, {255, 230, 120}, {60, 0, 0}});
    paintText(c, 560, 80, "TOUR CHAMPION", {24, {255, 230, 120}, {60, 0, 0}});
    // The side bars begin under the masthead and reach the bottom edge, 110 + 490 = 600.
    c.fillRect(0, 110, 16, 490, ink);
    c.fillRect(784, 110, 16, 490, ink);
    c.fillRect(0, 540, 800, 60, {20, 20, 24, 210});
    paintTextCentred(c, 0, 540, 800, 60, "THE FASTEST CAR IN TOWN", {32, {255, 255, 255}, {0, 0, 0}});
    // Painted last, so that the closing bar lies over the lowest 16 rows of the caption strip.
    c.fillRect(0, 584, 800, 16, ink);
    return c;
}

void addMagazineTemplates(SampleGame& game) {
    for (int i = 1; i <= 10; ++i) {
        // Stored as TGA, since JPEG has no alpha channel to hold the clear middle. The two-digit
        // format gives 01 to 10, and the same number is printed as the issue.
        game.add(Place::Archive, fmt::format("menu\\magazine\\magazine_{:02}.tga", i),
                 "magazine cover template (race: tour cover)", encodeTga(coverTemplate(i)));
    }
}

}  // namespace

// The file's one entry point. The three parts share nothing but the game they add their files to.
void addRacePages(SampleGame& game) {
    addDragstripPage(game);
    addQuickStatsPage(game);
    addMagazineTemplates(game);
}

}  // namespace tvx::sampledata
