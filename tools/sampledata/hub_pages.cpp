// The career hub's calendar, event and record pages: the calendar with its
// month of week rows, event marks and month pictures; the shopper's events
// page and championship-tour page (the paper of classified advertisements);
// the career record with its list of placed events; and the magazine's
// arrows over a full-screen cover (that page has no background). Each page
// has its ref map at the rids and its hit map at the pick keys the screens
// use; every label is painted in the sample font.

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "menu_font.h"
#include "menu_layout.h"
#include "menu_page_kit.h"
#include "menu_paint.h"
#include "sample_game.h"

namespace tvx::sampledata {

namespace {

// Fills the rids a page has no use for. They must still be in the list, because a box's index is
// its rid.
constexpr Box kNowhere{0, 0, 1, 1};
constexpr Rgba kInk{52, 36, 24};
constexpr Rgba kPaper{232, 222, 192};
constexpr Rgba kHeading{255, 210, 60};
constexpr Box kTipBox{680, 520, 100, 60};  // the size of menu\generic\voicetip.jpg

// One box for each rid, all set to kNowhere; the pages then overwrite those they use. `count` has
// to be above the highest rid, as the writes that follow are not range-checked.
std::vector<Box> places(int count) { return std::vector<Box>(static_cast<std::size_t>(count), kNowhere); }

// For opaque pictures. Those that have to let the page show through are encoded as TGA, which can
// carry alpha.
void picture(SampleGame& game, const std::string& path, const Canvas& c, const std::string& readBy) {
    game.add(Place::Archive, path, readBy, encodeJpeg(c));
}

// A dark value field with a label on its left.
void field(Canvas& back, const Box& b, const std::string& label, int labelX) {
    text(back, labelX, b.y + 2, label, 18, kHeading);
    back.fillRect(b.x, b.y, b.w, b.h, {10, 10, 16});
    back.strokeRect(b.x, b.y, b.w, b.h, 1, {120, 100, 40});
}

// A field of the paper pages: a ruled box with its label in ink above.
void paperField(Canvas& back, const Box& b, const std::string& label) {
    paintText(back, b.x, b.y - 18, label, {16, kInk, kPaper});
    back.fillRect(b.x, b.y, b.w, b.h, {92, 70, 48});
    back.strokeRect(b.x, b.y, b.w, b.h, 1, kInk);
}

// Used for the face of a button or tab and for its lit version alike: the same size and label with
// another colour, so that one covers the other exactly.
Canvas paperFace(int w, int h, const std::string& label, Rgba colour, int labelHeight = 20) {
    Canvas c(w, h, colour);
    c.strokeRect(0, 0, w, h, 2, kInk);
    paintTextCentred(c, 0, 0, w, h, label, {labelHeight, kInk, colour});
    return c;
}

// A transparent picture with a frame and a label: the blended overlays.
Bytes overlayTga(int w, int h, const std::string& label, Rgba colour) {
    Canvas c(w, h, {0, 0, 0, 0});
    c.strokeRect(0, 0, w, h, 4, colour);
    paintTextCentred(c, 0, 0, w, h, label, {22, colour, {0, 0, 0}});
    return encodeTga(c);
}

// A small car seen from the side, for the month pictures.
void carSilhouette(Canvas& c, int x, int y, Rgba body) {
    // The car fills 150 by 72 pixels from (x, y): the body first, then the cabin and its windows.
    c.fillRect(x, y + 24, 150, 30, body);
    c.fillRect(x + 36, y, 70, 26, body);
    c.fillRect(x + 44, y + 5, 26, 18, {180, 210, 230});
    c.fillRect(x + 74, y + 5, 26, 18, {180, 210, 230});
    // Drawn last so that the wheels cover the lower edge of the body. Both stand 18 pixels in from
    // their end of the car: 150 - 104 - 28 = 18.
    for (const int wheel : {x + 18, x + 104}) {
        c.fillRect(wheel, y + 44, 28, 28, {20, 20, 20});
        c.fillRect(wheel + 9, y + 53, 10, 10, {170, 170, 170});
    }
}

// --- calendar -----------------------------------------------------------------------------

constexpr int kCalendarRefs = 52;
// The rid of each week row's first day; the other six follow it, so the rows take 7-13, 17-23,
// 28-34 and 39-45. The steps are uneven because other boxes have the rids between them, hence a
// table and not a formula.
constexpr std::array<int, 4> kRowFirstDay{7, 17, 28, 39};
// The rid of the week number of each row, in the same order as kRowFirstDay.
constexpr std::array<int, 4> kRowWeek{15, 24, 35, 46};
// One pick key for each week row, from the top down.
constexpr std::array<std::uint8_t, 4> kRowKeys{0xFC, 0xF8, 0xF4, 0xF0};
// Used for the box in the ref map, the blank on the background and the size of the twelve
// pictures, so the three cannot drift apart.
constexpr Box kMonthPicture{20, 110, 260, 170};
constexpr const char* kMonths[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                     "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// The week numbers stand right of the grid, clear of the popups' place
// (212..588 across), over which the screen still writes them.
Box dayCell(int row, int day) { return {300 + day * 62, 110 + row * 58, 58, 52}; }

// The boxes come first, and the background and most of the hit boxes are then taken from them, so
// a box moved in `refs` takes its art and its pick area along. The week rows are the exception:
// their place is worked out in dayCell and again in the numbers of the loops below.
void addCalendarPage(SampleGame& game) {
    const std::string page = "calendar";
    std::vector<Box> refs = places(kCalendarRefs);
    refs[0] = kTipBox;
    refs[1] = {100, 62, 70, 30};
    refs[2] = {250, 62, 50, 30};
    refs[3] = kMonthPicture;
    // Listed as they stand on the page, 34 pixels apart from y 350 to 486, and not by rid: 4, 16,
    // 6, 14, 5.
    refs[4] = {140, 350, 310, 28};
    refs[16] = {140, 384, 120, 28};
    refs[6] = {140, 418, 120, 28};
    refs[14] = {140, 452, 120, 28};
    refs[5] = {140, 486, 160, 28};
    // The car chooser: the arrows are rids 25 and 27 and the car's name stands between them in 26.
    refs[25] = {470, 356, 40, 32};
    refs[26] = {515, 356, 220, 32};
    refs[27] = {740, 356, 40, 32};
    refs[47] = {470, 402, 150, 36};
    refs[48] = {630, 402, 150, 36};
    refs[37] = {470, 446, 150, 36};
    refs[36] = {630, 446, 150, 36};
    refs[38] = {570, 520, 100, 60};
    refs[49] = {20, 540, 160, 44};
    refs[50] = {190, 540, 160, 44};
    refs[51] = {360, 540, 160, 44};
    for (int r = 0; r < 4; ++r) {
        // For example row 2, day 6 is rid 28 + 6 = 34, at x 300 + 6 * 62 = 672 and y 110 + 2 * 58
        // = 226.
        for (int d = 0; d < 7; ++d) refs[static_cast<std::size_t>(kRowFirstDay[r] + d)] = dayCell(r, d);
        // The last day cell ends at 730, which leaves 6 pixels before the week number at 736.
        refs[static_cast<std::size_t>(kRowWeek[r])] = {736, 110 + r * 58, 44, 52};
    }

    Canvas back = menuPage("CALENDAR", {26, 30, 46}, {8, 8, 16});
    field(back, refs[1], "WEEK", 20);
    field(back, refs[2], "DAY", 196);
    // Only a blank; the pictures of the months have exactly this size.
    back.fillRect(kMonthPicture.x, kMonthPicture.y, kMonthPicture.w, kMonthPicture.h, {40, 40, 48});
    const char* dayNames[7] = {"D1", "D2", "D3", "D4", "D5", "D6", "RACE"};
    paintText(back, 740, 88, "WK", {16, kHeading, {0, 0, 0}});
    std::vector<HitBox> hits;
    for (int r = 0; r < 4; ++r) {
        for (int d = 0; d < 7; ++d) {
            const Box c = dayCell(r, d);
            // The day names are written once, above the top row, and serve the whole column.
            if (r == 0) paintText(back, c.x + 4, 88, dayNames[d], {16, kHeading, {0, 0, 0}});
            // The seventh column is the race day and gets a reddish ground.
            back.fillRect(c.x, c.y, c.w, c.h, d == 6 ? Rgba{60, 36, 36} : Rgba{44, 48, 62});
            back.strokeRect(c.x, c.y, c.w, c.h, 1, {110, 110, 130});
        }
        const Box& w = refs[static_cast<std::size_t>(kRowWeek[r])];
        back.fillRect(w.x, w.y, w.w, w.h, {16, 16, 24});
        // One hit box for the whole row, from 300 to 780 and so with the week number included: a
        // pick tells the week and not the day.
        hits.push_back(hit({300, 110 + r * 58, 480, 52}, kRowKeys[static_cast<std::size_t>(r)]));
    }
    field(back, refs[4], "EVENT", 20);
    field(back, refs[16], "HOURS LEFT", 20);
    field(back, refs[6], "1ST PRIZE", 20);
    field(back, refs[14], "ENTRY FEE", 20);
    field(back, refs[5], "ET CLASS", 20);
    text(back, 470, 334, "CAR", 18, kHeading);
    back.fillRect(refs[26].x, refs[26].y, refs[26].w, refs[26].h, {10, 10, 16});
    hits.push_back(hit(kTipBox, 0xFF));
    hits.push_back(hit(refs[38], 0xDC));
    // Each entry gives the rid, the label, the rollover file and the pick key. The keys of the
    // page must all differ: next to the tip's 0xFF they use every fourth value from 0xFC down to
    // 0xC8, with the rows and rid 38 taking theirs above.
    const PageButton buttons[] = {
        {25, "-", "menu\\calendar\\calendar_leftarrow_roll.JPG", 0xEC},
        {27, "+", "menu\\calendar\\calendar_rightarrow_roll.JPG", 0xE8},
        {47, "THIS MONTH", "menu\\calendar\\calendar_currentmonth_roll.JPG", 0xD8},
        {48, "NEXT MONTH", "menu\\calendar\\calendar_nextmonth_roll.JPG", 0xD4},
        {37, "REGISTER", "menu\\calendar\\calendar_register_roll.jpg", 0xE4},
        {36, "SKIP", "menu\\calendar\\calendar_skip_roll.jpg", 0xE0},
        {49, "GARAGE", "menu\\calendar\\calendar_garage_roll.jpg", 0xD0},
        {50, "SHOPPER", "menu\\calendar\\calendar_shopper_roll.jpg", 0xCC},
        {51, "AWARDS", "menu\\calendar\\calendar_awards_roll.jpg", 0xC8},
    };
    // Has to come before the next two calls, which write out the background and the hit list that
    // this one is handed.
    addButtons(game, back, refs, buttons, hits, page);
    addBackground(game, "menu\\calendar\\calendar_background.jpg", back, page);
    addMaps(game, "menu\\calendar\\calendar", refs, hits, page);

    const std::string readBy = "calendar: ";
    // The day cells are all of one size, so a single picture of each kind fits any of them.
    const Box cell = dayCell(0, 0);
    // The one mark with a transparent ground: it can lie over a cell that already shows an event
    // without hiding it. The pictures that follow are opaque and fill the cell.
    game.add(Place::Archive, "menu\\calendar\\calendar_x.TGA", readBy + "today's mark",
             overlayTga(cell.w, cell.h, "X", {255, 60, 40}));
    picture(game, "menu\\calendar\\calendar_e_active_event.JPG", stateFace(cell.w, cell.h, "IN", {40, 130, 60}, 18),
            readBy + "registered event");
    picture(game, "menu\\calendar\\calendar_e_inactive_event.JPG",
            stateFace(cell.w, cell.h, "EVENT", {150, 100, 30}, 14), readBy + "event, not registered");
    picture(game, "menu\\calendar\\calendar_e_roll.JPG", stateFace(cell.w, cell.h, "EVENT", {230, 170, 60}, 14),
            readBy + "event row under the cursor");
    picture(game, "menu\\calendar\\calendar_tvx_active.jpg", stateFace(cell.w, cell.h, "TOUR", {40, 130, 60}, 14),
            readBy + "registered tour");
    picture(game, "menu\\calendar\\calendar_tvx_inactive.jpg", stateFace(cell.w, cell.h, "TOUR", {120, 30, 120}, 14),
            readBy + "tour, not registered");
    picture(game, "menu\\calendar\\calendar_tvx_roll.jpg", stateFace(cell.w, cell.h, "TOUR", {210, 80, 210}, 14),
            readBy + "tour row under the cursor");
    for (int m = 0; m < 12; ++m) {
        // The colours shift with the month so that no two pictures look alike. At m = 11 red is
        // 162 and blue 60, and the car's green is 194, so the casts to a byte lose nothing.
        Canvas c(kMonthPicture.w, kMonthPicture.h, {static_cast<std::uint8_t>(30 + m * 12), 50,
                                                    static_cast<std::uint8_t>(170 - m * 10)});
        c.strokeRect(0, 0, c.width(), c.height(), 3, kPaleGold);
        paintText(c, 12, 10, kMonths[m], {22, {255, 255, 255}, {10, 10, 10}});
        // Centred across the picture: (260 - 150) / 2 = 55.
        carSilhouette(c, 55, 70, {static_cast<std::uint8_t>(200 - m * 8), static_cast<std::uint8_t>(40 + m * 14), 40});
        // The files count from 01 to 12 while `m` and kMonths start at 0.
        picture(game, fmt::format("menu\\calendar\\calendar_car_{:02}.jpg", m + 1), c, readBy + "month picture");
    }
    addPopup(game, "menu\\calendar\\calendar_badcar_popup.jpg", "CAR NOT READY", "fit every required part first",
             false, page);
    addPopup(game, "menu\\calendar\\calendar_yousure_popup.jpg", "SKIP TO RACE DAY?", "", true, page);
}

// --- the shopper's event pages ------------------------------------------------------------

// The tabs across the top of every shopper page (cars, parts, events).
constexpr Box kTabs[3] = {{30, 20, 200, 40}, {240, 20, 200, 40}, {450, 20, 200, 40}};
// In the order of kTabs. The plain tabs and the lit ones both take their text from here, so a lit
// tab matches the one it covers.
constexpr const char* kTabLabels[3] = {"AUTO DEALS", "AUTO PARTS", "EVENTS"};

Canvas paperPage(const std::string& heading) {
    Canvas back(800, 600, kPaper);
    for (int y = 90; y < 600; y += 24) back.fillRect(20, y, 760, 1, {214, 202, 168});
    // All three tabs are painted plain, including that of the page itself; its lit version is a
    // separate picture.
    for (int i = 0; i < 3; ++i) back.paste(paperFace(kTabs[i].w, kTabs[i].h, kTabLabels[i], {206, 194, 160}), kTabs[i].x, kTabs[i].y);
    back.fillRect(20, 62, 760, 3, kInk);
    paintText(back, 30, 72, heading, {22, kInk, kPaper});
    return back;
}

// A paper button: its face on the page and its lit rollover as a file.
void paperButton(SampleGame& game, Canvas& back, const Box& b, const std::string& label, const std::string& rollover,
                 const std::string& page) {
    // The face goes straight onto `back`, so this must be called before the background is written.
    // The caller adds the hit box, as only it knows the key.
    back.paste(paperFace(b.w, b.h, label, {220, 208, 172}), b.x, b.y);
    game.add(Place::Archive, rollover, page + " rollover", encodeJpeg(paperFace(b.w, b.h, label, {250, 200, 80})));
}

// A lit tab of a page (drawn by the page for itself, or as a rollover).
Canvas litTab(int tab) { return paperFace(kTabs[tab].w, kTabs[tab].h, kTabLabels[tab], {250, 200, 80}); }

constexpr Box kWhen{520, 90, 250, 60};      // rid 3 of both pages
// On the events page this is rid 4, where the title of the event goes; the tour page has one fixed
// title and paints it into the background here.
constexpr Box kTitlePicture{30, 100, 460, 70};

// The when pictures of a page: this weekend, two and three weeks.
void whenPictures(SampleGame& game, const std::string& stem, const std::string& readBy) {
    // `labels` and `names` run in parallel. The stem already ends in an underscore, so the first
    // file of the events page is "shopper_events_this_weekend.JPG".
    const char* labels[3] = {"THIS WEEKEND!", "IN TWO WEEKS", "IN THREE WEEKS"};
    const char* names[3] = {"this_weekend", "two_weeks", "three_weeks"};
    for (int i = 0; i < 3; ++i) {
        picture(game, fmt::format("{}{}.JPG", stem, names[i]), paperFace(kWhen.w, kWhen.h, labels[i], {240, 120, 90}, 22),
                readBy + "time to the event");
    }
}

// A ticked box of the paper pages.
Canvas checkBox() {
    Canvas check(36, 36, {246, 240, 220});
    // The tick is two rows of 4 by 4 dots: down from (6, 16) to (13, 23), then from there up to
    // (28, 8). Its 36 by 36 sheet is the size of the check boxes on both pages.
    for (int i = 0; i < 8; ++i) check.fillRect(6 + i, 16 + i, 4, 4, {30, 140, 40});
    for (int i = 0; i < 16; ++i) check.fillRect(13 + i, 23 - i, 4, 4, {30, 140, 40});
    check.strokeRect(0, 0, 36, 36, 2, kInk);
    return check;
}

// Only the frame and the word are painted; the rest stays transparent so that the page can be read
// through the stamp.
Bytes stampTga(int w, int h) {
    Canvas c(w, h, {0, 0, 0, 0});
    c.strokeRect(0, 0, w, h, 5, {200, 20, 20, 220});
    paintTextCentred(c, 0, 0, w, h, "REGISTERED", {26, {200, 20, 20}, {120, 0, 0}});
    return encodeTga(c);
}

void addEventsPage(SampleGame& game) {
    const std::string page = "shopper events";
    const std::string stem = "menu\\shopper_events\\shopper_events_";
    std::vector<Box> refs = places(18);
    refs[0] = kTabs[0];
    refs[1] = kTabs[1];
    refs[2] = kTabs[2];
    refs[3] = kWhen;
    refs[4] = kTitlePicture;
    refs[5] = {560, 300, 150, 30};
    refs[6] = {560, 360, 150, 30};
    const char* bracketNames[4] = {"20 - 22 SEC", "15 - 20 SEC", "12 - 15 SEC", "SUB 12 SEC"};
    for (int b = 0; b < 4; ++b) {
        // Class `b` has its check box at the even rid 8 + 2b and its prize at the odd rid before
        // it. Class 2, for instance, has rid 12 at y 334 and rid 11 at y 336.
        refs[static_cast<std::size_t>(8 + 2 * b)] = {30, 210 + 62 * b, 36, 36};
        refs[static_cast<std::size_t>(7 + 2 * b)] = {300, 212 + 62 * b, 150, 30};
    }
    refs[15] = {560, 430, 200, 44};
    refs[16] = {560, 220, 180, 30};
    refs[17] = {30, 530, 200, 44};

    Canvas back = paperPage("RACING EVENTS: PICK YOUR CLASS");
    std::vector<HitBox> hits;
    for (int b = 0; b < 4; ++b) {
        const Box& check = refs[static_cast<std::size_t>(8 + 2 * b)];
        // The pick area takes in the check box, the name and the prize field. It is 50 high in
        // rows 62 apart, which leaves a gap of 12 where no class is picked.
        const Box row{check.x, check.y - 6, 460, 50};
        back.strokeRect(check.x, check.y, check.w, check.h, 2, kInk);
        paintText(back, 80, check.y + 6, bracketNames[b], {20, kInk, kPaper});
        paperField(back, refs[static_cast<std::size_t>(7 + 2 * b)], "1ST PRIZE");
        // Keys 244, 240, 236 and 232 from the top down.
        hits.push_back(hit(row, static_cast<std::uint8_t>(244 - 4 * b)));
    }
    paperField(back, refs[16], "YOUR MONEY");
    paperField(back, refs[5], "ENTRY FEE");
    paperField(back, refs[6], "FEE ON RACE DAY");
    // The same colour as the "no event" picture made below, which has this size too.
    back.fillRect(kTitlePicture.x, kTitlePicture.y, kTitlePicture.w, kTitlePicture.h, {214, 202, 168});
    // Only the first two tabs can be picked, as the third is the page already open.
    hits.push_back(hit(kTabs[0], 255));
    hits.push_back(hit(kTabs[1], 252));
    game.add(Place::Archive, stem + "autodeals_roll.jpg", page + " rollover", encodeJpeg(litTab(0)));
    game.add(Place::Archive, stem + "autoparts_roll.jpg", page + " rollover", encodeJpeg(litTab(1)));
    paperButton(game, back, refs[15], "REGISTER", stem + "register_roll.jpg", page);
    hits.push_back(hit(refs[15], 220));
    paperButton(game, back, refs[17], "BACK", stem + "back_roll.jpg", page);
    hits.push_back(hit(refs[17], 228));
    addBackground(game, stem + "background.jpg", back, page);
    addMaps(game, "menu\\shopper_events\\shopper_events", refs, hits, page);

    const std::string readBy = "shopper events: ";
    picture(game, stem + "events_roll.jpg", litTab(2), readBy + "the events tab");
    picture(game, stem + "check.jpg", checkBox(), readBy + "check mark of the chosen class");
    game.add(Place::Archive, stem + "stamp.tga", readBy + "registered stamp", stampTga(300, 60));
    picture(game, stem + "noevent.JPG", paperFace(kTitlePicture.w, kTitlePicture.h, "NO EVENT COMING UP", {214, 202, 168}, 24),
            readBy + "no event");
    // Thirteen titles, event_01 to event_13, each in the size of kTitlePicture. The red of the
    // last is 150 + 13 * 7 = 241, still within a byte.
    for (int t = 1; t <= 13; ++t) {
        // The label is left empty here because paperFace would use the sheet's own colour behind
        // the ink; the next line writes it with white instead.
        Canvas title = paperFace(kTitlePicture.w, kTitlePicture.h, "", {static_cast<std::uint8_t>(150 + t * 7), 210, 230});
        paintTextCentred(title, 0, 0, kTitlePicture.w, kTitlePicture.h, fmt::format("EVENT {:02}", t), {30, kInk, {255, 255, 255}});
        picture(game, fmt::format("{}event_{:02}.jpg", stem, t), title, readBy + "event title picture");
    }
    whenPictures(game, stem, readBy);
    addPopup(game, stem + "nomoney_popup.JPG", "NOT ENOUGH MONEY", "for the entry fee", false, page);
    addPopup(game, stem + "areyousure_popup.JPG", "REGISTER FOR THE EVENT?", "", true, page);
}

// Built like the events page but with other rids: the money is 9 here and 16 there. The tour has a
// single class, so there is one check box, rid 7, and one prize.
void addTourPage(SampleGame& game) {
    const std::string page = "shopper tour";
    const std::string stem = "menu\\shopper_tvx\\shopper_tvx_";
    std::vector<Box> refs = places(12);
    refs[0] = kTabs[0];
    refs[1] = kTabs[1];
    refs[2] = kTabs[2];
    refs[3] = kWhen;
    refs[4] = {300, 230, 150, 30};
    refs[5] = {300, 290, 150, 30};
    refs[6] = {300, 350, 150, 30};
    refs[7] = {30, 224, 36, 36};
    refs[8] = {560, 290, 150, 30};
    refs[9] = {560, 230, 180, 30};
    refs[10] = {30, 530, 200, 44};
    refs[11] = {560, 430, 200, 44};

    Canvas back = paperPage("THE TOUR: CUSTOM PAINT ONLY");
    back.paste(paperFace(kTitlePicture.w, kTitlePicture.h, "CHAMPIONSHIP TOUR", {240, 200, 90}, 30), kTitlePicture.x,
               kTitlePicture.y);
    back.strokeRect(refs[7].x, refs[7].y, refs[7].w, refs[7].h, 2, kInk);
    paintText(back, 80, 230, "SUB 10 SEC", {20, kInk, kPaper});
    paperField(back, refs[4], "ENTRY FEE");
    paperField(back, refs[5], "FEE ON RACE DAY");
    paperField(back, refs[6], "1ST PRIZE");
    paperField(back, refs[8], "YOUR BEST ET");
    paperField(back, refs[9], "YOUR MONEY");
    // The check box gets no hit box: with one class there is nothing to choose, and only the tabs
    // and the two buttons can be picked.
    std::vector<HitBox> hits = {hit(kTabs[0], 255), hit(kTabs[1], 252)};
    game.add(Place::Archive, stem + "autodeals_roll.jpg", page + " rollover", encodeJpeg(litTab(0)));
    game.add(Place::Archive, stem + "autoparts_roll.jpg", page + " rollover", encodeJpeg(litTab(1)));
    paperButton(game, back, refs[11], "REGISTER", stem + "register_roll.jpg", page);
    // Keys hold for one page only. 236 and 240 are REGISTER and BACK here, but on the events page
    // they pick a class.
    hits.push_back(hit(refs[11], 236));
    paperButton(game, back, refs[10], "BACK", stem + "back_roll.jpg", page);
    hits.push_back(hit(refs[10], 240));
    addBackground(game, stem + "background.jpg", back, page);
    addMaps(game, "menu\\shopper_tvx\\shopper_tvx", refs, hits, page);

    const std::string readBy = "shopper tour: ";
    picture(game, stem + "events_roll.jpg", litTab(2), readBy + "the events tab");
    picture(game, stem + "check.jpg", checkBox(), readBy + "check mark of the tour class");
    game.add(Place::Archive, stem + "stamp.tga", readBy + "registered stamp", stampTga(300, 60));
    whenPictures(game, stem, readBy);
    addPopup(game, stem + "paintjob_popup.JPG", "CUSTOM PAINT NEEDED", "the tour takes painted cars only", false,
             page);
}

// --- career record and magazine -----------------------------------------------------------

void addCareerRecordPage(SampleGame& game) {
    const std::string page = "career record";
    std::vector<Box> refs = places(28);
    refs[0] = {160, 60, 300, 30};
    // The first rid of each of the four event rows, which take four in turn: 2-5, 6-9, 10-13 and
    // 15-18. Rid 14 in the gap is the lower scroll arrow, so the start cannot be computed as 2 +
    // 4r.
    const int rowFirst[4] = {2, 6, 10, 15};
    for (int r = 0; r < 4; ++r) {
        const int y = 330 + r * 46;
        const std::size_t b = static_cast<std::size_t>(rowFirst[r]);
        // The title picture of the event, with three value boxes to its right. The rows stand 46
        // apart, at y 330, 376, 422 and 468.
        refs[b] = {20, y, 200, 40};
        refs[b + 1] = {230, y + 8, 160, 26};
        refs[b + 2] = {400, y + 8, 80, 26};
        refs[b + 3] = {490, y + 8, 130, 26};
    }
    refs[1] = {640, 330, 60, 40};
    refs[14] = {640, 424, 60, 40};
    // From top to bottom, and matched by index to the boxes of the next line.
    const char* labels[] = {"EARNINGS", "1ST PLACES", "2ND PLACES", "3RD PLACES", "HOURS", "WINS/LOSSES", "BEST ET"};
    // The seven values have rids 19 and 21 to 26, for 20 is the covers panel: i = 0 gives 19, i =
    // 1 gives 21 and i = 6 gives 26. The painting loop below repeats this sum, so change both
    // together.
    for (int i = 0; i < 7; ++i) refs[static_cast<std::size_t>(19 + (i == 0 ? 0 : i + 1))] = {160, 96 + i * 28, 200, 24};
    refs[20] = {420, 100, 340, 170};
    refs[27] = {20, 540, 200, 44};

    Canvas back = menuPage("", {40, 26, 20}, {10, 8, 6});
    text(back, 520, 20, "CAREER", 30, kHeading);
    field(back, refs[0], "NAME", 20);
    for (int i = 0; i < 7; ++i) field(back, refs[static_cast<std::size_t>(19 + (i == 0 ? 0 : i + 1))], labels[i], 20);
    text(back, 20, 302, "EVENTS PLACED IN", 20, kHeading);
    for (int r = 0; r < 4; ++r) {
        const int y = 330 + r * 46;
        back.fillRect(20, y, 600, 40, {26, 22, 20});
    }
    back.fillRect(refs[20].x, refs[20].y, refs[20].w, refs[20].h, {30, 30, 34});
    // Part of the background, so it shows for as long as nothing is drawn over the panel. The two
    // covers pictures have the panel's full size and hide it.
    paintTextCentred(back, refs[20].x, refs[20].y, refs[20].w, refs[20].h, "NO COVERS YET", {20, {110, 110, 110}, {0, 0, 0}});
    // The panel is picked like a button but is not in the table below, because its faces are made
    // apart from the page.
    std::vector<HitBox> hits = {hit(refs[20], 0xF8)};
    const PageButton buttons[] = {
        {1, "^", "menu\\career\\career_scroll_up_roll.JPG", 0xFF},
        {14, "v", "menu\\career\\career_scroll_down_roll.JPG", 0xFC},
        {27, "BACK", "menu\\career\\career_back_roll.jpg", 0xF4},
    };
    addButtons(game, back, refs, buttons, hits, page);
    addBackground(game, "menu\\career\\career_background.jpg", back, page);
    addMaps(game, "menu\\career\\career", refs, hits, page);

    const std::string readBy = "career record: ";
    Canvas covers = stateFace(refs[20].w, refs[20].h, "MAGAZINE COVERS", {150, 30, 30}, 26);
    picture(game, "menu\\career\\career_covers.jpg", covers, readBy + "covers button");
    Canvas coversLit = stateFace(refs[20].w, refs[20].h, "MAGAZINE COVERS", {230, 70, 60}, 28);
    // The white frame and the slightly larger text set the lit version off from the plain one.
    coversLit.strokeRect(0, 0, refs[20].w, refs[20].h, 4, {255, 255, 255});
    picture(game, "menu\\career\\career_covers_roll.jpg", coversLit, readBy + "covers rollover");
    // Picture 00 is the tour, and 01 to 13 belong to the thirteen events that have titles on the
    // shopper's page. The 200 by 40 faces fit the first box of a row.
    for (int t = 0; t < 14; ++t) {
        const std::string label = t == 0 ? "TOUR" : fmt::format("EVENT {:02}", t);
        picture(game, fmt::format("menu\\career\\career_event_{:02}.jpg", t),
                stateFace(200, 40, label, {static_cast<std::uint8_t>(60 + t * 10), 70, 110}, 20),
                readBy + "event title picture");
    }
}

void addMagazinePage(SampleGame& game) {
    const std::string page = "magazine";
    // No filler is needed, as the three rids 0 to 2 are all in use.
    std::vector<Box> refs = {{20, 270, 60, 60}, {720, 270, 60, 60}, {20, 540, 160, 44}};
    const std::vector<HitBox> hits = {hit(refs[0], 0xFF), hit(refs[1], 0xFC), hit(refs[2], 0xFB)};
    addMaps(game, "menu\\magazine\\magazine", refs, hits, page);
    // There is no canvas to paint plain buttons on, so the rollovers are made one by one and not
    // through addButtons.
    addRollover(game, "menu\\magazine\\magazine_leftarrow_roll.jpg", refs[0], "-", page);
    addRollover(game, "menu\\magazine\\magazine_rightarrow_roll.jpg", refs[1], "+", page);
    addRollover(game, "menu\\magazine\\magazine_back_roll.jpg", refs[2], "BACK", page, 22);
}

}  // namespace

// The pages share nothing but `game` and each uses a menu folder of its own, so the order here
// decides only the order in which their entries are added.
void addHubPages(SampleGame& game) {
    addCalendarPage(game);
    addEventsPage(game);
    addTourPage(game);
    addCareerRecordPage(game);
    addMagazinePage(game);
}

}  // namespace tvx::sampledata
