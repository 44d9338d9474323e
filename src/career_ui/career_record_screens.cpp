// The career record (29, the awards reached from the calendar): the
// player's name, earnings, places, hours, wins and losses, best time and a
// list of the dragstrip events placed in, four rows at a time. With covers
// won it leads to the magazine (30), which shows one cover at a time, full
// screen, read from the career's covers folder below the saves folder.

#include <fmt/format.h>

#include <array>
#include <optional>
#include <vector>

#include "career_ui/screen_flow.h"
#include "career_ui/screen_parts.h"
#include "core/image.h"
#include "core/log.h"
#include "core/path_text.h"
#include "game/career.h"
#include "game/career_calendar.h"
#include "game/career_tables.h"
#include "game/text_helpers.h"
#include "save/covers_folder.h"
#include "ui/key_codes.h"
#include "ui/menu_system.h"

namespace tvx::career_ui {

namespace {

// Puts one byte into the top eight bits of a pick key. key(0xF8) is 0xF8000000, a negative number
// as a signed value, so keys are compared for equality and not by size.
constexpr std::int32_t key(std::uint32_t topByte) { return static_cast<std::int32_t>(topByte << 24); }

// State image numbers follow the order of the addStateImage calls in enter: the covers picture is
// 0 and title t is 1 + t. Another picture added before these would shift them.
constexpr std::int32_t kCoversImage = 0;
constexpr std::int32_t kFirstTitlePicture = 1;  // 1..14 by title index
constexpr std::int32_t kTitles = 14;
constexpr std::size_t kListRows = 4;
// The first reference of each list row. A row uses four references in a run: picture, class, place
// and prize. The rows take 2..5, 6..9, 10..13 and 15..18; 14 is left out because it belongs to the
// scroll-down button.
constexpr std::array<std::int32_t, kListRows> kRowRefs{2, 6, 10, 15};
constexpr std::array<const char*, 4> kClassLabels{"20 - 22 sec", "15 - 20 sec", "12 - 15 sec", "sub 12 sec"};
constexpr std::array<const char*, 6> kPlaceLabels{"1st", "2nd", "3rd", "4th", "5th", "6th"};

// A missing career counts as having no covers, so callers need no null check of their own.
bool hasCovers(const game::Career* career) { return career != nullptr && career->state.covers > 0; }

// enter copies the placed events out of the career, drawOptionStates draws the four from scrollTop
// on, and onClick moves scrollTop. The totals in drawOverlay are read from the career at each
// draw, while the list stays as it was on entry.
class CareerScreen final : public ui::Screen {
public:
    explicit CareerScreen(ui::MenuSystem& m)
        : Screen(m, kCareerScreen, "menu\\career\\career_background.jpg", "menu\\career\\career_hit.tga",
                 "menu\\career\\career_ref.tga") {}

    void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) override {
        // Without covers the button gets no highlight, matching onClick, which then ignores it.
        if (pickKey == key(0xF8) && !hasCovers(menus.career)) return;
        Screen::drawHover(pickKey, dx, dy);
    }

    void drawOptionStates() override {
        if (hasCovers(menus.career)) drawRefImage(kCoversImage);
        for (std::size_t row = 0; row < kListRows; ++row) {
            const std::size_t at = static_cast<std::size_t>(scrollTop) + row;
            // The list may be shorter than four rows; the remaining ones stay empty.
            if (at >= placedEvents.size()) break;
            drawRow(placedEvents[at], kRowRefs[row]);
        }
        Screen::drawOptionStates();
    }

    void drawOverlay(std::int32_t) override {
        const game::Career* career = menus.career;
        if (career == nullptr) return;
        const game::CareerState& s = career->state;
        textAtRef(*this, kLargeFont, 0, 4, 4, game::stringFromCharField(s.name));
        textAtRef(*this, kLargeFont, 19, 0, 0, fmt::format("${}", s.lifetimeEarnings));
        for (std::size_t i = 0; i < 3; ++i) {
            textAtRef(*this, kLargeFont, 21 + static_cast<std::int32_t>(i), 0, 0, fmt::format("{}", s.placeCounts[i]));
        }
        textAtRef(*this, kLargeFont, 24, 0, 0, fmt::format("{} hours", s.hours));
        textAtRef(*this, kLargeFont, 25, 0, 0, fmt::format("{}/{}", s.raceWins, s.raceLosses));
        // A best time above 99 is shown as dashes. Others get two decimals: 9.5 becomes "9.50".
        textAtRef(*this, kLargeFont, 26, 0, 0, s.bestEt > 99.0 ? std::string("--.--") : fmt::format("{:04.2f}", s.bestEt));
    }

    void onClick(std::int32_t pickKey) override {
        if (cycleOption(pickKey)) return;
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        // Buttons are told apart by the reference number given to addRollover in enter, so the
        // case values and those calls must agree.
        switch (rollovers[static_cast<std::size_t>(index)].refId) {
        case 1:
            if (scrollTop > 0) --scrollTop;
            break;
        case 14:
            // Stops with the last event in the bottom row. With six events scrollTop goes 0, 1, 2
            // and stays, as 2 + 4 is not below 6; four or fewer never scroll.
            if (static_cast<std::size_t>(scrollTop) + kListRows < placedEvents.size()) ++scrollTop;
            break;
        case 20:
            if (hasCovers(menus.career)) menus.gotoScreen(kMagazineScreen);
            break;
        case 27: menus.gotoScreen(kGarageScreen); break;
        default: break;
        }
    }

    void update() override {
        if (menus.keys.consume(ui::kDikEscape)) menus.gotoScreen(kGarageScreen);
    }

    void enter() override {
        loadRefMap();
        scrollTop = 0;
        // The screen object can be entered again, so the list of the last visit has to go first.
        placedEvents.clear();
        if (const game::Career* career = menus.career) {
            const std::uint32_t week = game::splitCalendarHours(career->state.hours).week;
            for (const game::CalendarEvent& event : career->state.events) {
                // Ends at the first event after the current week, which relies on the events being
                // stored in week order. One out of order behind it would be missed.
                if (event.week > week) break;
                if (event.registered != 0 && event.place != 0) placedEvents.push_back(event);
            }
        }
        addStateImage("menu\\career\\career_covers.jpg", 20, 0, 0, false);
        // Title 0 loads career_event_00.jpg and title 13 career_event_13.jpg. drawRow finds them
        // by number, so all fourteen are added whether or not an event uses them.
        for (int t = 0; t < kTitles; ++t) {
            addStateImage(fmt::format("menu\\career\\career_event_{:02}.jpg", t), 0, 0, 0, false);
        }
        addRollover("menu\\career\\career_scroll_up_roll.JPG", 1, key(0xFF), 0, 0, false);
        addRollover("menu\\career\\career_scroll_down_roll.JPG", 14, key(0xFC), 0, 0, false);
        addRollover("menu\\career\\career_back_roll.jpg", 27, key(0xF4), 0, 0, false);
        addRollover("menu\\career\\career_covers_roll.jpg", 20, key(0xF8), 0, 0, false);
    }

    std::vector<game::CalendarEvent> placedEvents;
    std::int32_t scrollTop = 0;

private:
    // Title, class and place are each checked against their table before use, so a value outside
    // it leaves that field blank and the rest of the row is still drawn.
    void drawRow(const game::CalendarEvent& event, std::int32_t first) {
        if (event.title < kTitles) drawAtRef(*this, kFirstTitlePicture + event.title, first);
        if (event.bracket < kClassLabels.size()) {
            textAtRef(*this, kLargeFont, first + 1, 0, 0, kClassLabels[event.bracket]);
        }
        if (event.place >= 1 && event.place <= kPlaceLabels.size()) {
            textAtRef(*this, kLargeFont, first + 2, 0, 0, kPlaceLabels[event.place - 1u]);
        }
        // Prizes are looked up for the first three places; a fourth or lower place shows $0.
        const std::int32_t prize =
            event.place <= 3 ? game::eventPrize(static_cast<std::int32_t>(event.bracket), event.place) : 0;
        textAtRef(*this, kLargeFont, first + 3, 0, 0, fmt::format("${}", prize));
    }
};

// onClick steps coverIndex and calls loadCover, which reads one picture from disk and hands it to
// the sprite cache. Drawing then goes through coverKey, so no file is read per frame.
class MagazineScreen final : public ui::Screen {
public:
    explicit MagazineScreen(ui::MenuSystem& m)
        : Screen(m, kMagazineScreen, "", "menu\\magazine\\magazine_hit.tga", "menu\\magazine\\magazine_ref.tga") {}

    void drawOptionStates() override {
        // The cache keeps the decoded cover: after a release of the
        // textures it is uploaded again from there.
        if (!coverKey.empty()) cover = menus.sprites.fromImage(coverKey, core::Image{});
        if (cover != nullptr) menus.sprites.draw(cover, 0, 0, false, render::Color{1, 1, 1, 1});
        Screen::drawOptionStates();
    }

    void onClick(std::int32_t pickKey) override {
        if (cycleOption(pickKey)) return;
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        // The steps below wrap around at both ends. With three covers, next goes from 2 to 0 and
        // previous from 0 to 2.
        const std::int32_t count = menus.career != nullptr ? menus.career->state.covers : 0;
        switch (rollovers[static_cast<std::size_t>(index)].refId) {
        case 1:
            coverIndex = coverIndex + 1 == count ? 0 : coverIndex + 1;
            loadCover();
            break;
        case 0:
            coverIndex = coverIndex - 1 < 0 ? count - 1 : coverIndex - 1;
            loadCover();
            break;
        case 2: menus.gotoScreen(kCareerScreen); break;
        default: break;
        }
    }

    void update() override {
        if (menus.keys.consume(ui::kDikEscape)) menus.gotoScreen(kCareerScreen);
    }

    void enter() override {
        loadRefMap();
        coverIndex = 0;
        loadCover();
        addRollover("menu\\magazine\\magazine_leftarrow_roll.jpg", 0, key(0xFF), 0, 0, false);
        addRollover("menu\\magazine\\magazine_rightarrow_roll.jpg", 1, key(0xFC), 0, 0, false);
        addRollover("menu\\magazine\\magazine_back_roll.jpg", 2, key(0xFB), 0, 0, false);
    }

    std::int32_t coverIndex = 0;
    ui::UiImage* cover = nullptr;  // owned by the sprite cache
    std::string coverKey;          // its key there; empty for none

private:
    // The cover of coverIndex from the covers folder, which the profile
    // names: a name that would leave the saves folder shows no cover.
    void loadCover() {
        // Cleared before any check, so a failure further down shows no cover instead of the
        // previous one.
        cover = nullptr;
        coverKey.clear();
        const game::Career* career = menus.career;
        if (!hasCovers(career) || menus.preloading) return;
        const std::string folderName = game::stringFromCharField(career->state.coversDir);
        std::string error;
        const std::optional<std::filesystem::path> folder = save::coversFolderPath(menus.savesDir, folderName, error);
        if (!folder) {
            core::logError("magazine: covers folder '{}' leaves the saves folder", folderName);
            return;
        }
        // File numbers start at 0 like coverIndex: the first cover is COVER0.JPG.
        const std::string fileName = fmt::format("COVER{}.JPG", coverIndex);
        const std::filesystem::path file = *folder / fileName;
        std::optional<core::Image> image = core::loadImageFile(file, error);
        if (!image) {
            core::logError("magazine: {}: {}", core::pathToUtf8(file), error);
            return;
        }
        // The folder is part of the key because the file names repeat from one covers folder to
        // another. Folder "A" gives "cover:A/COVER0.JPG" once the separators are changed below.
        std::string imageKey = "cover:" + folderName + "\\" + fileName;
        for (char& c : imageKey) {
            if (c == '\\') c = '/';
        }
        cover = menus.sprites.fromImage(imageKey, *image);
        // Set last: drawOptionStates passes an empty image with this key, so it may only name a
        // picture that the cache has already received.
        coverKey = std::move(imageKey);
    }
};

}  // namespace

std::unique_ptr<ui::Screen> makeCareerScreen(ui::MenuSystem& menus) { return std::make_unique<CareerScreen>(menus); }
std::unique_ptr<ui::Screen> makeMagazineScreen(ui::MenuSystem& menus) {
    return std::make_unique<MagazineScreen>(menus);
}

}  // namespace tvx::career_ui
