// The multiplayer pages: the three set-up pages (host, join by address,
// join on the local network) over one background, with their tabs, boxes,
// arrows and text panels, and the lobby with its two player panels, the six
// location pictures, the ready, winner and notify marks and four buttons.
// Each page has its ref map (the places its images go, by rid) and its hit
// map (the regions, the pick key in byte 2 of each value) at the rids and
// keys the multiplayer screens use; every picture is labelled in the menu
// font, and a lit picture is plainly brighter than the plain one.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "menu_font.h"
#include "menu_layout.h"
#include "menu_paint.h"
#include "sample_game.h"

namespace tvx::sampledata {

namespace {

constexpr Rgba kWhite{235, 235, 235};
constexpr Rgba kField{12, 14, 24};
constexpr Rgba kGrey{70, 70, 78};

// A region of a hit map with its pick key.
HitBox area(const Box& box, std::uint8_t key) { return {box, static_cast<std::uint32_t>(key) << 16}; }

// The archive entry gets the JPEG bytes under `path`, with `what` passed along as its description.
// No zip method is given here, so the two page backgrounds, which ask for Stored, call `game.add`
// themselves.
void addPicture(SampleGame& game, const std::string& path, const Canvas& picture, const std::string& what) {
    game.add(Place::Archive, path, what, encodeJpeg(picture));
}

// A flat panel with a centred label.
Canvas labelPanel(const Box& b, const std::string& label, Rgba colour, Rgba text, int height = 24) {
    // Only the width and height of `b` are used; painting starts at 0,0 of the picture itself.
    // Where the panel lands on the page is decided by the ref map, which should be given the same
    // box.
    Canvas c(b.w, b.h, colour);
    c.strokeRect(0, 0, b.w, b.h, 2, {110, 90, 40});
    paintTextCentred(c, 0, 0, b.w, b.h, label, {height, text, {10, 10, 14}});
    return c;
}

// A tick box: empty, or with a green tick.
Canvas tickBox(int size, bool ticked) {
    Canvas c(size, size, kField);
    c.strokeRect(0, 0, size, size, 3, kPaleGold);
    if (!ticked) return c;
    // Two strokes of 4-pixel squares make the tick. For size 32 the short one steps down from (6,
    // 14) to (15, 23) and the long one starts beside it at (16, 23) and climbs, so both loops must
    // keep the same meeting point.
    for (int i = 0; i < size / 3; ++i) c.fillRect(size / 5 + i, size / 2 + i - 2, 4, 4, {60, 230, 60});
    for (int i = 0; i < size / 2; ++i) c.fillRect(size / 5 + size / 3 + i, size / 2 + size / 3 - i - 3, 4, 4, {60, 230, 60});
    return c;
}

// An arrow button pointing left or right.
Canvas arrow(int w, int h, bool right, bool lit) {
    Canvas c = buttonFace(w, h, "", lit);
    const Rgba colour = lit ? Rgba{255, 255, 200} : kGold;
    // The triangle is drawn one column at a time from its base to its tip. For a 50 by 50 button
    // that is 19 columns: x runs from 12 to 30 for a right arrow and from 38 down to 20 for a left
    // one.
    for (int i = 0; i < w / 2 - 6; ++i) {
        const int x = right ? w / 4 + i : w - w / 4 - i;
        // Half the column's height, shrinking towards the tip. At 50 by 50 the first column gives
        // 19 * 50 / 54 = 17, so 35 pixels tall, and the last gives 0, which the `+ 1` below still
        // draws as one pixel.
        const int half = (w / 2 - 6 - i) * h / (w + 4);
        c.fillRect(x, h / 2 - half, 1, 2 * half + 1, colour);
    }
    return c;
}

// --- set-up pages ------------------------------------------------------------------

// The places every set-up page shares: the three tabs with their marks,
// and back and next.
constexpr Box kHostTab{60, 90, 200, 50}, kInternetTab{300, 90, 200, 50}, kNetworkTab{540, 90, 200, 50};
// Each mark sits 8 pixels in from its tab's left edge and 9 down, which centres 32 pixels in the
// tab's 50. The size has to stay equal to the 32-pixel tick picture that goes here.
constexpr Box kHostMark{68, 99, 32, 32}, kInternetMark{308, 99, 32, 32}, kNetworkMark{548, 99, 32, 32};
constexpr Box kBack{180, 520, 180, 50}, kNext{440, 520, 180, 50};
// A one-pixel placeholder for ref slots a page has no use for, so that the slots after it keep
// their numbers.
constexpr Box kUnused{0, 0, 1, 1};

// Host page: the notify switch and the host's text panel.
constexpr Box kNotify{100, 220, 400, 32};
constexpr Box kHostText{180, 360, 520, 80};
// Address page: the label, the field and its text panel.
constexpr Box kEnterIp{100, 200, 360, 36}, kIpWindow{100, 250, 360, 50}, kIpText{180, 360, 520, 80};
// Network page: the search switch with its label, the session window with
// its arrows, and the text panel.
constexpr Box kSearchBox{100, 200, 32, 32}, kSearchLabel{140, 200, 360, 32};
// The arrows flank the session window with a gap of 10 pixels on both sides: 100 to 150, 160 to
// 590, 600 to 650.
constexpr Box kLeftArrow{100, 270, 50, 50}, kSessions{160, 270, 430, 50}, kRightArrow{600, 270, 50, 50};
constexpr Box kSessionsText{180, 360, 520, 80};

// All three set-up pages begin their hit list with these regions, so a tab gives the same key
// whichever page is open.
std::vector<HitBox> tabHits() { return {area(kHostTab, 255), area(kInternetTab, 252), area(kNetworkTab, 248)}; }

// The three leading spaces push the centred label to the right, leaving room for the tick mark
// over the tab's left end. The host tab's size serves for all three tabs, so their boxes must stay
// equal in size.
Canvas tab(const std::string& label, bool active) {
    if (active) return buttonFace(kHostTab.w, kHostTab.h, "   " + label, true, 255, 0, 24);
    Canvas c(kHostTab.w, kHostTab.h, {40, 40, 46});
    c.strokeRect(0, 0, kHostTab.w, kHostTab.h, 2, kGrey);
    paintTextCentred(c, 0, 0, kHostTab.w, kHostTab.h, "   " + label, {24, {130, 130, 136}, {20, 20, 24}});
    return c;
}

// Each line is centred in its own half, and the halves are nudged together to keep the text off
// the border: in an 80-pixel panel they cover 4 to 44 and 38 to 78.
Canvas textPanel(const Box& b, const std::string& first, const std::string& second) {
    Canvas c(b.w, b.h, {20, 24, 40});
    c.strokeRect(0, 0, b.w, b.h, 2, kGold);
    paintTextCentred(c, 0, 4, b.w, b.h / 2, first, {22, kWhite, {10, 10, 14}});
    paintTextCentred(c, 0, b.h / 2 - 2, b.w, b.h / 2, second, {22, kWhite, {10, 10, 14}});
    return c;
}

// Back and next are painted into the shared background in their plain state, and only their lit
// versions are separate pictures. Tabs, boxes, fields and panels differ by page, so they are filed
// on their own. Sizes come from the same constants that `addSetupMaps` puts in the ref maps;
// changing a constant moves both together.
void addSetupArt(SampleGame& game) {
    const std::string page = "multiplayer set-up";
    const std::string dir = "menu\\multiset\\";
    Canvas back = menuPage("MULTIPLAYER", {20, 30, 60}, {6, 8, 16});
    back.paste(buttonFace(kBack.w, kBack.h, "BACK", false), kBack.x, kBack.y);
    back.paste(buttonFace(kNext.w, kNext.h, "NEXT", false), kNext.x, kNext.y);
    game.add(Place::Archive, dir + "multiset_background.jpg", page + " background (all three pages)",
             encodeJpeg(back), ZipMethod::Stored);
    addPicture(game, dir + "multiset_back_roll.jpg", buttonFace(kBack.w, kBack.h, "BACK", true), page + " back rollover");
    addPicture(game, dir + "multiset_next_roll.jpg", buttonFace(kNext.w, kNext.h, "NEXT", true), page + " next rollover");
    addPicture(game, dir + "multiset_box_check.jpg", tickBox(32, true), page + " tick (tab mark, notify tick)");

    // File stems and page names differ: the BY ADDRESS art is `multiset_joinnet` while that page's
    // maps are `multiset_internet`, and LOCAL is `multiset_joinlan` against `multiset_network`.
    const char* tabs[3][2] = {{"multiset_host", "HOST"}, {"multiset_joinnet", "BY ADDRESS"}, {"multiset_joinlan", "LOCAL"}};
    for (const auto& [file, label] : tabs) {
        addPicture(game, dir + file + ".jpg", tab(label, true), page + " tab, chosen");
        addPicture(game, dir + file + "_grey.jpg", tab(label, false), page + " tab, not chosen");
    }

    // The empty box is part of this picture, at its left end, with the words starting 12 pixels
    // after it. The ticked box is then laid over the same 32 by 32 corner, which is what the host
    // page's ref 7 describes.
    Canvas notify(kNotify.w, kNotify.h, {20, 24, 40});
    notify.paste(tickBox(32, false), 0, 0);
    paintText(notify, 44, 4, "NOTIFY OTHER PLAYERS", {24, kWhite, {10, 10, 14}});
    addPicture(game, dir + "multiset_notify_gamespy.jpg", notify, page + " notify switch (host page)");
    addPicture(game, dir + "multiset_host_text.jpg", textPanel(kHostText, "HOST A GAME FOR ONE MORE PLAYER", "NEXT OPENS THE LOBBY"),
               page + " host text panel");
    addPicture(game, dir + "multiset_enter_ip.jpg", labelPanel(kEnterIp, "HOST IP ADDRESS", {20, 24, 40}, kWhite),
               page + " address label (address page)");
    Canvas field(kIpWindow.w, kIpWindow.h, kField);
    field.strokeRect(0, 0, kIpWindow.w, kIpWindow.h, 3, kPaleGold);
    addPicture(game, dir + "multiset_enter_ip_window.jpg", field, page + " address field");
    addPicture(game, dir + "multiset_ipaddress_text.jpg", textPanel(kIpText, "TYPE THE HOST'S ADDRESS", "THEN PRESS ENTER"),
               page + " address text panel");

    addPicture(game, dir + "multiset_getsessions_box_unchecked.JPG", tickBox(32, false), page + " search box (network page)");
    addPicture(game, dir + "multiset_getsessions_box_checked.JPG", tickBox(32, true), page + " search box, searched");
    addPicture(game, dir + "multiset_getsessions.JPG",
               labelPanel(kSearchLabel, "SEARCH THE LOCAL NETWORK", {20, 24, 40}, kWhite), page + " search label");
    Canvas sessions(kSessions.w, kSessions.h, kField);
    sessions.strokeRect(0, 0, kSessions.w, kSessions.h, 3, kPaleGold);
    addPicture(game, dir + "multiset_getsessions_window.jpg", sessions, page + " session window");
    // The two flags are direction first, then lit.
    addPicture(game, dir + "multiset_getsessions_leftarrow.jpg", arrow(kLeftArrow.w, kLeftArrow.h, false, false), page + " left arrow");
    addPicture(game, dir + "multiset_getsessions_rtarrow.jpg", arrow(kRightArrow.w, kRightArrow.h, true, false), page + " right arrow");
    addPicture(game, dir + "multiset_getsessions_leftarrow_roll.jpg", arrow(kLeftArrow.w, kLeftArrow.h, false, true),
               page + " left arrow rollover");
    addPicture(game, dir + "multiset_getsessions_rtarrow_roll.jpg", arrow(kRightArrow.w, kRightArrow.h, true, true),
               page + " right arrow rollover");
    addPicture(game, dir + "multiset_getsessions_text.jpg",
               textPanel(kSessionsText, "TICK THE BOX TO SEARCH", "ARROWS CHOOSE, NEXT JOINS"), page + " network text panel");
}

void addSetupMaps(SampleGame& game) {
    const std::string dir = "menu\\multiset\\";
    // Refs 0 to 5 are the tabs and their marks on every page.
    const std::vector<Box> tabs = {kHostMark, kHostTab, kInternetMark, kInternetTab, kNetworkTab, kNetworkMark};
    // A box's position in the list is its rid. The page's own boxes start at 6 and the list is
    // padded to 14: the host page passes five, which take 6 to 10, and 11 to 13 become
    // placeholders. The network page's eight fill it exactly; a ninth would lengthen the list
    // rather than be cut off.
    auto refs = [&](std::initializer_list<Box> rest) {
        std::vector<Box> all = tabs;
        all.insert(all.end(), rest);
        while (all.size() < 14) all.push_back(kUnused);
        return all;
    };
    std::vector<HitBox> host = tabHits();
    // Only the box itself can be picked, not the words beside it.
    host.push_back(area({kNotify.x, kNotify.y, 32, 32}, 244));
    host.push_back(area(kBack, 0xF0));
    host.push_back(area(kNext, 0xEC));
    // The leading placeholder takes rid 6, where the address page has its label. That keeps the
    // text panel, back and next at 8, 9 and 10 on both pages.
    addPageMaps(game, dir + "multiset_host", refs({kUnused, {kNotify.x, kNotify.y, 32, 32}, kHostText, kBack, kNext}),
            host, "multiplayer host page");

    std::vector<HitBox> internet = tabHits();
    internet.push_back(area(kBack, 0xF0));
    internet.push_back(area(kNext, 0xEC));
    addPageMaps(game, dir + "multiset_internet", refs({kEnterIp, kIpWindow, kIpText, kBack, kNext}), internet,
            "multiplayer address page");

    std::vector<HitBox> network = tabHits();
    // One region spans the box, the 8-pixel gap and the label, 140 + 360 - 100 = 400 pixels wide,
    // so the words work as well as the box.
    network.push_back(area({kSearchBox.x, kSearchBox.y, kSearchLabel.x + kSearchLabel.w - kSearchBox.x, kSearchBox.h}, 244));
    // Here 0xF0 and 0xEC mean the arrows, while on the other two set-up pages they mean back and
    // next, which move to 0xE8 and 0xE4. A key can only be read together with the page it came
    // from.
    network.push_back(area(kLeftArrow, 0xF0));
    network.push_back(area(kRightArrow, 0xEC));
    network.push_back(area(kBack, 0xE8));
    network.push_back(area(kNext, 0xE4));
    addPageMaps(game, dir + "multiset_network",
            refs({kSearchBox, kSearchLabel, kLeftArrow, kRightArrow, kSessions, kSessionsText, kBack, kNext}), network,
            "multiplayer network page");
}

// --- lobby -------------------------------------------------------------------------

// The lobby's places by ref id.
std::array<Box, 30> lobbyRefs() {
    // The index is the rid. Rows and locations fill the scattered numbers between 13 and 25, and
    // together with the direct assignments all 30 slots are set; a slot missed in an edit would
    // remain an empty box at 0,0.
    std::array<Box, 30> r{};
    r[0] = {650, 14, 130, 34};  // notify mark
    r[1] = {290, 100, 90, 36};  // local ready (the ready switch)
    r[2] = {680, 100, 90, 36};  // peer ready
    r[3] = {140, 180, 130, 30};  // respect
    r[4] = {530, 180, 130, 30};
    r[5] = {30, 66, 340, 30};  // names
    r[6] = {420, 66, 340, 30};
    r[7] = {140, 140, 130, 30};  // times
    r[8] = {530, 140, 130, 30};
    r[9] = {140, 220, 130, 30};  // tallies
    r[10] = {530, 220, 130, 30};
    r[11] = {280, 150, 100, 70};  // winner marks
    r[12] = {670, 150, 100, 70};
    // The rows are numbered from the bottom up: ref 22 is the lowest at y 480, just above the chat
    // input, and ref 13 the highest at 480 - 5 * 27 = 345.
    const int rowRefs[6] = {22, 20, 18, 16, 14, 13};
    for (int i = 0; i < 6; ++i) r[static_cast<std::size_t>(rowRefs[i])] = {24, 480 - i * 27, 552, 27};
    // Left to right on the page, 128 pixels apart, so a 120-pixel picture leaves a gap of 8. The
    // last one runs from 660 to 780.
    const int locationRefs[6] = {23, 21, 15, 17, 19, 25};
    for (int i = 0; i < 6; ++i) r[static_cast<std::size_t>(locationRefs[i])] = {20 + i * 128, 268, 120, 60};
    r[24] = {24, 517, 552, 30};  // chat input
    r[26] = {600, 345, 180, 44};  // back, profile, garage, race
    r[27] = {600, 400, 180, 44};
    r[28] = {600, 455, 180, 44};
    r[29] = {600, 510, 180, 44};
    return r;
}

// Ties one location's picture to its place and its pick key: `ref` indexes the array from
// `lobbyRefs`, `region` goes into the hit map, and `file` is the middle of the rollover's file
// name.
struct Location {
    const char* file;
    const char* label;
    int ref;
    std::uint8_t region;
    Rgba colour;
};
// Order here does not set the position on the page; `ref` does. The keys must differ from one
// another and from the lobby's other keys, 255 for ready and 0xD0 to 0xDC for the buttons.
constexpr Location kLocations[6] = {
    {"countryroad", "COUNTRY ROAD", 23, 232, {60, 120, 40}}, {"officepark", "OFFICE PARK", 21, 236, {90, 90, 110}},
    {"mainstreet", "MAIN STREET", 15, 248, {130, 90, 50}},   {"river", "RIVER", 17, 244, {40, 90, 150}},
    {"lake", "LAKE", 19, 240, {40, 130, 140}},               {"dragstrip", "DRAGSTRIP", 25, 228, {150, 40, 40}},
};

// A location picture: a landscape strip in the place's colour with its name;
// chosen, it is brighter and framed.
Canvas locationPicture(const Box& b, const Location& l, bool chosen) {
    // A channel of 150 becomes 240 when chosen and 75 when not. The sum is made as an int and
    // capped before the cast, since a channel above 165 would otherwise wrap round to a dark
    // value.
    const auto lift = [&](std::uint8_t v) { return static_cast<std::uint8_t>(chosen ? std::min(255, v + 90) : v / 2); };
    Canvas c(b.w, b.h);
    verticalGradient(c, 0, b.h, {lift(l.colour.r), lift(l.colour.g), lift(l.colour.b)}, {20, 20, 24});
    c.fillRect(0, b.h * 2 / 3, b.w, 3, chosen ? Rgba{255, 255, 255} : kGrey);
    c.strokeRect(0, 0, b.w, b.h, chosen ? 4 : 2, chosen ? kPaleGold : kGrey);
    paintTextCentred(c, 0, 0, b.w, b.h, l.label, {15, chosen ? Rgba{255, 255, 200} : Rgba{170, 170, 170}, {8, 8, 10}});
    return c;
}

// Everything in its resting state is painted into one background; chosen locations, lit buttons
// and the marks are separate pictures sized from the same refs, so each covers its place exactly.
void addLobby(SampleGame& game) {
    const std::string page = "multiplayer lobby";
    const std::string dir = "menu\\multiplayer lobby\\";
    const std::array<Box, 30> refs = lobbyRefs();
    Canvas back = menuPage("LOBBY", {40, 20, 40}, {8, 6, 12}, 6);
    const TextStyle label{20, {200, 200, 210}, {10, 10, 14}};
    for (int side = 0; side < 2; ++side) {
        // Panel edges and refs must move together: the value boxes in `lobbyRefs` begin 120 pixels
        // in from these edges, at 140 and 530, and 4 pixels above the matching labels.
        const int x = side == 0 ? 20 : 410;
        back.fillRect(x, 60, 370, 196, {18, 18, 30});
        back.strokeRect(x, 60, 370, 196, 2, kGold);
        paintText(back, x + 10, 144, "TIME", label);
        paintText(back, x + 10, 184, "RESPECT", label);
        paintText(back, x + 10, 224, "WON", label);
    }
    // Only your own side gets a switch; the rival's place at ref 2 is left bare in the background.
    back.paste(buttonFace(refs[1].w, refs[1].h, "READY?", false, 255, 0, 20), refs[1].x, refs[1].y);
    for (const Location& l : kLocations) {
        const Box& b = refs[static_cast<std::size_t>(l.ref)];
        back.paste(locationPicture(b, l, false), b.x, b.y);
        addPicture(game, dir + "multilobby_" + l.file + "_roll.JPG", locationPicture(b, l, true),
                   page + " location picture, chosen");
    }
    // A single panel lies behind both the six rows, y 345 to 507, and the chat input, y 517 to
    // 547.
    back.fillRect(20, 340, 560, 212, {12, 12, 20});
    back.strokeRect(20, 340, 560, 212, 2, kGold);
    back.fillRect(refs[24].x, refs[24].y, refs[24].w, refs[24].h, kField);
    const std::pair<int, const char*> buttons[4] = {{26, "BACK"}, {27, "PROFILE"}, {28, "GARAGE"}, {29, "RACE"}};
    // Matched to `buttons` by index, so the two lists have to keep the same order.
    const char* rollovers[4] = {"multilobby_back_roll.jpg", "multilobby_profile_roll.jpg", "multilobby_garage_roll.jpg",
                                "multilobby_race_roll.jpg"};
    for (std::size_t i = 0; i < 4; ++i) {
        const Box& b = refs[static_cast<std::size_t>(buttons[i].first)];
        back.paste(buttonFace(b.w, b.h, buttons[i].second, false), b.x, b.y);
        addPicture(game, dir + rollovers[i], buttonFace(b.w, b.h, buttons[i].second, true), page + " rollover");
    }
    game.add(Place::Archive, dir + "multilobby_background.jpg", page + " background", encodeJpeg(back), ZipMethod::Stored);

    // The same size as the READY? switch painted at ref 1, so it hides the switch when shown
    // there.
    addPicture(game, dir + "multilobby_racer1_ready_roll.JPG", labelPanel(refs[1], "READY", {40, 160, 40}, {255, 255, 220}, 22),
               page + " ready mark, you");
    addPicture(game, dir + "multilobby_racer2_ready_roll.JPG", labelPanel(refs[2], "READY", {40, 160, 40}, {255, 255, 220}, 22),
               page + " ready mark, rival");
    addPicture(game, dir + "multilobby_racer1_winner.JPG", labelPanel(refs[11], "WINNER", {200, 150, 20}, {40, 20, 0}, 22),
               page + " winner mark, you");
    addPicture(game, dir + "multilobby_racer2_winner.JPG", labelPanel(refs[12], "WINNER", {200, 150, 20}, {40, 20, 0}, 22),
               page + " winner mark, rival");
    addPicture(game, dir + "multilobby_gamespy.jpg", labelPanel(refs[0], "NOTIFIED", {30, 80, 150}, kWhite, 20),
               page + " notify mark");

    std::vector<HitBox> hits;
    for (const Location& l : kLocations) hits.push_back(area(refs[static_cast<std::size_t>(l.ref)], l.region));
    // The rival's ready mark gets no region, so only your own can be picked.
    hits.push_back(area(refs[1], 255));
    hits.push_back(area(refs[26], 0xDC));
    hits.push_back(area(refs[27], 0xD8));
    hits.push_back(area(refs[28], 0xD4));
    hits.push_back(area(refs[29], 0xD0));
    // Copying the array in order keeps each box's index as its rid.
    addPageMaps(game, dir + "multilobby", std::vector<Box>(refs.begin(), refs.end()), hits, page);
}

}  // namespace

// None of the three steps reads what another has added; they agree only through the constants and
// `lobbyRefs` above.
void addMultiplayerPages(SampleGame& game) {
    addSetupArt(game);
    addSetupMaps(game);
    addLobby(game);
}

}  // namespace tvx::sampledata
