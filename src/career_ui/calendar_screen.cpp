// The calendar (15): one month of the career's weeks, four rows of seven
// days, today marked and the event weeks marked registered or not (the
// championship tour with pictures of its own). For the selected row it
// shows the event, the hours until its race and, once registered, its
// prize, fee and ET class. From here: register for an event, skip to race
// day (and on to the event), the shopper's event pages, the career record
// and the garage.

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "audio/ui_sounds.h"
#include "career_ui/screen_flow.h"
#include "career_ui/screen_parts.h"
#include "game/career.h"
#include "game/career_calendar.h"
#include "game/career_tables.h"
#include "game/text_helpers.h"
#include "ui/key_codes.h"
#include "ui/menu_system.h"

namespace tvx::career_ui {

namespace {

constexpr auto kCalendarVoice = static_cast<std::int32_t>(audio::UiSound::RacingEvents);
constexpr auto kSkipVoice = static_cast<std::int32_t>(audio::UiSound::SkipToRaceDay);
constexpr std::int32_t kVoiceHint = 15;
constexpr std::int32_t kRows = 4;

// Pick keys carry their value in the top byte with the lower 24 bits zero. 0xFC becomes
// 0xFC000000, which is negative as an int32, so compare keys for equality and not by sign or size.
constexpr std::int32_t key(std::uint32_t topByte) { return static_cast<std::int32_t>(topByte << 24); }

// Row r: its pick key, the ref of its day-0 cell, and of its week number.
constexpr std::array<std::uint32_t, kRows> kRowKeys{0xFC, 0xF8, 0xF4, 0xF0};
// Day d of a row is its first ref plus d, and the steps between rows are uneven, so the refs are
// listed. Race day of row 1 is 17 + 6 = 23, just before that row's week number at 24.
constexpr std::array<std::int32_t, kRows> kRowFirstDay{7, 17, 28, 39};
constexpr std::array<std::int32_t, kRows> kRowWeekRef{15, 24, 35, 46};
// The event mark of a row goes on its race day (day 6).
constexpr std::int32_t markRef(std::int32_t row) { return kRowFirstDay[static_cast<std::size_t>(row)] + 6; }

// These are positions in the list of state images, so they must match the order of the
// addStateImage calls in enter. Seven marks take 0 to 6, the twelve month pictures 7 to 18, and
// the two voice tips follow; an image inserted in one place only would shift all those after it.
enum Image : std::int32_t {
    kToday,
    kRegistered,
    kUnregistered,
    kEventRoll,
    kTourRegistered,
    kTourUnregistered,
    kTourRoll,
    kFirstMonthPicture,  // 7..18, one per month
    kVoiceTipCalendar = 19,
    kVoiceTipSkip = 20,
};

// Compared with the popup number that handlePopups returns, where 0 means there is none to deal
// with. enter adds the two popups in this same order.
enum Popup : std::int32_t { kNoPopup, kBadCarPopup, kSkipPopup };

// -1 for a key that is not a row.
std::int32_t rowOfKey(std::int32_t pickKey) {
    for (std::int32_t r = 0; r < kRows; ++r) {
        if (key(kRowKeys[static_cast<std::size_t>(r)]) == pickKey) return r;
    }
    return -1;
}

// The remainder makes the tour come round in the same week of each career year.
bool isTourWeek(std::uint32_t week) { return week % game::kWeeksPerYear == game::kTourWeek; }

// Hours from the counter to the event's race (hour 28 of its week), in 64
// bits so that a race already begun gives a negative figure, not a wrap.
std::int64_t hoursUntilRace(const game::CalendarEvent& event, std::uint32_t hours) {
    // With an event in week 0 and the counter at 30 this gives 28 - 30 = -2: the race began two
    // hours ago.
    return std::int64_t{event.week} * game::kHoursPerWeek + game::kRaceDayHour - std::int64_t{hours};
}

// week and day are a copy of the career clock, taken by takeToday on entry and again after a skip.
// The rows, marks and texts are worked out from that copy and the career's event list on each
// call, so a changed registration shows without reloading anything. Without a career the grid
// still draws, but with no events and no car.
class CalendarScreen final : public ui::Screen {
public:
    explicit CalendarScreen(ui::MenuSystem& m)
        : Screen(m, kCalendarScreen, "menu\\calendar\\calendar_background.jpg", "menu\\calendar\\calendar_hit.tga",
                 "menu\\calendar\\calendar_ref.tga") {}

    void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) override {
        drawPopups();
        // Once the popup buttons have claimed the hover, neither a row's roll nor the today mark
        // is drawn.
        if (drawPopupButtons()) return;
        const std::int32_t row = rowOfKey(pickKey);
        if (row >= 0) {
            if (eventOfRow(row) != nullptr) {
                drawAtRef(*this, isTourWeek(rowWeek(row)) ? kTourRoll : kEventRoll, markRef(row));
            }
            // Comes after the roll because both use the same cell when today is day 6 of the
            // hovered row.
            drawTodayMark();
            return;
        }
        drawTodayMark();
        Screen::drawHover(pickKey, dx, dy);
    }

    void drawOptionStates() override {
        drawRefImage(kVoiceTipCalendar);
        drawRefImage(kVoiceTipSkip);
        // Wraps at the year's end: in week 47 the month is 11, and the next month gives 12 % 12 =
        // 0, image 7 again.
        drawRefImage(kFirstMonthPicture + static_cast<std::int32_t>((week / 4 + showNextMonth) % 12));
        for (std::int32_t row = 0; row < kRows; ++row) {
            const game::CalendarEvent* event = eventOfRow(row);
            if (event == nullptr) continue;
            const bool registered = event->registered != 0;
            const std::int32_t image = isTourWeek(rowWeek(row)) ? (registered ? kTourRegistered : kTourUnregistered)
                                                                : (registered ? kRegistered : kUnregistered);
            drawAtRef(*this, image, markRef(row));
        }
        Screen::drawOptionStates();
    }

    void drawOverlay(std::int32_t) override {
        // Days and weeks are counted from 0 inside and shown from 1.
        textAtRef(*this, kLargeFont, 2, 4, 6, fmt::format("{}", day + 1));
        textAtRef(*this, kLargeFont, 1, 4, 6, fmt::format("{}", week + 1));
        for (std::int32_t row = 0; row < kRows; ++row) {
            // Numbers the rows within the year, while the figure above counts weeks of the whole
            // career. In week 50 that one reads 51, and row 2 of the same month reads 2 + 0 + 0 +
            // 1 = 3.
            const auto number = static_cast<std::uint32_t>(row) + month() * 4 +
                                static_cast<std::uint32_t>(showNextMonth) * 4 + 1;
            textAtRef(*this, kLargeFont, kRowWeekRef[static_cast<std::size_t>(row)], 4, 4, fmt::format("{}", number));
        }
        // From here on the texts need a career, and they are held back while the skip popup is up.
        if (skipPopupShown || menus.career == nullptr) return;
        const game::Career& career = *menus.career;
        if (const game::OwnedCar* car = career.state.findCurrentCar()) {
            // Cut to 20 characters, whatever length the name has.
            textAtRef(*this, kLargeFont, 26, 4, 4, game::stringFromCharField(car->name).substr(0, 20));
        }
        if (selectedRow < 0 || selectedRow >= kRows) return;
        const game::CalendarEvent* event = eventOfRow(selectedRow);
        if (event == nullptr) return;
        textAtRef(*this, kLargeFont, 4, 4, 4, game::eventTitle(event->title));
        // Held at 0 for display only; registerSelected tests the unclamped figure to refuse a race
        // that has begun.
        const std::int64_t until = std::max<std::int64_t>(0, hoursUntilRace(*event, career.state.hours));
        textAtRef(*this, kLargeFont, 16, 4, 4, fmt::format("{}", until));
        if (event->registered == 0) return;
        const auto bracket = static_cast<std::int32_t>(event->bracket);
        textAtRef(*this, kLargeFont, 6, 4, 4, fmt::format("{}", game::eventPrize(bracket, 1)));
        textAtRef(*this, kLargeFont, 14, 4, 4, fmt::format("{}", game::eventPrize(bracket, 0)));
        // Only brackets up to 4 get a class label; for a higher one the field stays blank.
        if (event->bracket <= 4) textAtRef(*this, kLargeFont, 5, 4, 4, game::etBracketLabel(bracket));
    }

    void onClick(std::int32_t pickKey) override {
        // While the skip popup is up its answer is collected by update, so the click must not also
        // reach the rows and buttons.
        if (skipPopupShown) return;
        const std::int32_t row = rowOfKey(pickKey);
        if (row >= 0) {
            // Selecting does nothing else, and a row without an event can be selected too; users
            // of selectedRow have to cope with a null event.
            selectedRow = row;
            return;
        }
        if (cycleOption(pickKey)) return;
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        // The cases are the ref numbers given to addRollover in enter. A button moved to another
        // ref there needs its case changed here, or its click falls through to the default.
        switch (rollovers[static_cast<std::size_t>(index)].refId) {
        case 0:
            // Each tip button silences the other tip first, so the two voices do not talk over
            // each other.
            menus.stopSound(kSkipVoice);
            menus.playSound(kCalendarVoice);
            break;
        case 38:
            menus.stopSound(kCalendarVoice);
            menus.playSound(kSkipVoice);
            break;
        case 25:
            if (menus.career != nullptr) menus.career->previousCar();
            break;
        case 27:
            if (menus.career != nullptr) menus.career->nextCar();
            break;
        case 36: askSkip(); break;
        case 37: registerSelected(); break;
        case 47: showNextMonth = 0; break;
        case 48: showNextMonth = 1; break;
        case 49: leaveFor(kGarageScreen); break;
        case 50: shopper(); break;
        case 51: leaveFor(kCareerScreen); break;
        default: break;
        }
    }

    void update() override {
        const ui::PopupResult answer = handlePopups();
        if (answer.closed && answer.popup == kSkipPopup && answer.accepted && menus.career != nullptr) {
            // The skip waits for this yes; askSkip only raised the popup. Returning at once keeps
            // Escape from being read after the skip may have changed screens.
            skipToRaceDay();
            return;
        }
        // A popup dealt with in this pass ends it, so Escape is not also taken as leaving for the
        // garage.
        if (answer.popup != kNoPopup) return;
        if (menus.keys.consume(ui::kDikEscape)) leaveFor(kGarageScreen);
    }

    void enter() override {
        loadRefMap();
        showNextMonth = 0;
        skipPopupShown = badCarPopupShown = false;
        const std::string folder = "menu\\calendar\\";
        // The order of these calls fixes the numbers in Image.
        addStateImage(folder + "calendar_x.TGA", 0, 0, 0, true);
        addStateImage(folder + "calendar_e_active_event.JPG", 0, 0, 0, false);
        addStateImage(folder + "calendar_e_inactive_event.JPG", 0, 0, 0, false);
        addStateImage(folder + "calendar_e_roll.JPG", 0, 0, 0, false);
        addStateImage(folder + "calendar_tvx_active.jpg", 0, 0, 0, false);
        addStateImage(folder + "calendar_tvx_inactive.jpg", 0, 0, 0, false);
        addStateImage(folder + "calendar_tvx_roll.jpg", 0, 0, 0, false);
        // Month m lands at image 6 + m: file 01 at 7 and file 12 at 18.
        for (int m = 1; m <= 12; ++m) addStateImage(fmt::format("{}calendar_car_{:02}.jpg", folder, m), 3, 0, 0, false);
        addStateImage("menu\\generic\\voicetip.jpg", 0, 0, 0, false);
        addStateImage("menu\\generic\\voicetip.jpg", 38, 0, 0, false);
        // The popup receives the address of the flag, so setting the flag is all that askSkip does
        // to show it.
        addPopup(folder + "calendar_badcar_popup.jpg", &badCarPopupShown, 0, 212, 194);
        addPopup(folder + "calendar_yousure_popup.jpg", &skipPopupShown, 1, 212, 194);
        // No button may take a row's key (0xF0, 0xF4, 0xF8 or 0xFC): onClick tries the rows first,
        // so such a button would never be reached.
        addRollover(folder + "calendar_leftarrow_roll.JPG", 25, key(0xEC), 0, 0, false);
        addRollover(folder + "calendar_rightarrow_roll.JPG", 27, key(0xE8), 0, 0, false);
        addRollover("menu\\generic\\voicetip_roll.JPG", 0, key(0xFF), 0, 0, false);
        addRollover("menu\\generic\\voicetip_roll.JPG", 38, key(0xDC), 0, 0, false);
        addRollover(folder + "calendar_currentmonth_roll.JPG", 47, key(0xD8), 0, 0, false);
        addRollover(folder + "calendar_nextmonth_roll.JPG", 48, key(0xD4), 0, 0, false);
        addRollover(folder + "calendar_register_roll.jpg", 37, key(0xE4), 0, 0, false);
        addRollover(folder + "calendar_skip_roll.jpg", 36, key(0xE0), 0, 0, false);
        addRollover(folder + "calendar_garage_roll.jpg", 49, key(0xD0), 0, 0, false);
        addRollover(folder + "calendar_shopper_roll.jpg", 50, key(0xCC), 0, 0, false);
        addRollover(folder + "calendar_awards_roll.jpg", 51, key(0xC8), 0, 0, false);
        // Has to come before the event loop below, which compares against week.
        takeToday();
        if (const game::Career* career = menus.career) {
            const auto& events = career->state.events;
            for (std::size_t i = 0; i < events.size() && i < kRows; ++i) {
                if (events[i].week == week) selectedRow = static_cast<std::int32_t>(i);
            }
        }
        if (menus.firstTime(kVoiceHint)) menus.playSound(kCalendarVoice);
    }

    // Career week counted from 0 and not reduced to the year.
    std::uint32_t week = 0;
    std::int32_t day = 0;
    // Not reset on entry, so an earlier choice remains unless the loop in enter finds an event for
    // this week.
    std::int32_t selectedRow = 0;
    // Either 0 or 1; kept as a number because it is added straight into the month sums.
    std::int32_t showNextMonth = 0;
    bool skipPopupShown = false;
    bool badCarPopupShown = false;

private:
    // Every month has four weeks: week 6 is month 1, and week 50 is 12 % 12 = month 0 of a later
    // year.
    std::uint32_t month() const { return (week / 4) % 12; }

    std::uint32_t rowWeek(std::int32_t row) const {
        const std::uint32_t yearBase = week / game::kWeeksPerYear * game::kWeeksPerYear;
        // In week 6 row 2 is 0 + (1 + 0) * 4 + 2 = 6, and 10 with the next month shown. The month
        // sum is not wrapped here, so the month after month 11 starts 48 weeks from the start of
        // the year.
        return yearBase + (month() + static_cast<std::uint32_t>(showNextMonth)) * 4 + static_cast<std::uint32_t>(row);
    }

    // The event of a row's week and its index, or null / -1.
    const game::CalendarEvent* eventOfRow(std::int32_t row, std::int32_t* index = nullptr) const {
        // Leaves *index untouched, so a caller that reads it must preset it, as registerSelected
        // does with -1.
        if (menus.career == nullptr) return nullptr;
        const game::Career& career = *menus.career;
        const std::int32_t found = career.findEventByWeek(static_cast<std::int32_t>(rowWeek(row)));
        if (index != nullptr) *index = found;
        // Points into the career's own list; it is looked up again for each use and not kept.
        return found < 0 ? nullptr : &career.state.events[static_cast<std::size_t>(found)];
    }

    void takeToday() {
        // Without a career the clock counts as hour 0.
        const game::CalendarTime now = game::splitCalendarHours(menus.career != nullptr ? menus.career->state.hours : 0);
        week = now.week;
        day = static_cast<std::int32_t>(now.day);
    }

    void drawTodayMark() {
        // Today lies in the current month, so the next month has no mark.
        if (showNextMonth != 0) return;
        const std::int32_t row = static_cast<std::int32_t>(week % 4);
        // In week 6 with day 3 the row is 2 and the ref 28 + 3 = 31.
        drawAtRef(*this, kToday, kRowFirstDay[static_cast<std::size_t>(row)] + day);
    }

    void stopVoices() {
        menus.stopSound(kSkipVoice);
        menus.stopSound(kCalendarVoice);
    }

    void leaveFor(std::int32_t screen) {
        stopVoices();
        menus.gotoScreen(screen);
    }

    void askSkip() {
        stopVoices();
        const game::Career* career = menus.career;
        const game::OwnedCar* car = career != nullptr ? career->state.findCurrentCar() : nullptr;
        // A missing career or car gives the same popup as a car that may not race.
        if (car != nullptr && career->isCarRaceable(*car)) {
            skipPopupShown = true;
        } else {
            badCarPopupShown = true;
        }
    }

    void registerSelected() {
        stopVoices();
        if (menus.career == nullptr || selectedRow < 0 || selectedRow >= kRows) return;
        std::int32_t index = -1;
        const game::CalendarEvent* event = eventOfRow(selectedRow, &index);
        // Exactly 0 hours left still registers; only a negative figure means the race has begun.
        if (event == nullptr || event->registered != 0 || hoursUntilRace(*event, menus.career->state.hours) < 0) {
            return;
        }
        // Title 0 leads to the tour page, which takes no index; other titles open the page of that
        // event.
        if (event->title != 0) {
            openEventPage(menus, index);
        } else {
            menus.gotoScreen(kTourPageScreen);
        }
        // Written after the page is opened, so this value stands even if opening it sets a return
        // screen.
        shopReturn().returnScreen = kCalendarScreen;
    }

    void shopper() {
        stopVoices();
        // Goes by the current week, not by the selected row.
        menus.gotoScreen(menus.career != nullptr && isTourWeek(week) ? kTourPageScreen : kEventPageScreen);
        shopReturn().returnScreen = kCalendarScreen;
    }

    // After the skip popup's yes: to race day, then on to this week's event.
    void skipToRaceDay() {
        // update has checked that there is a career, and this relies on it.
        game::Career& career = *menus.career;
        career.skipToRaceDay();
        // The skip moved the clock, so week must be read afresh before it is used to find the
        // event.
        takeToday();
        showNextMonth = 0;
        const std::int32_t index = career.findEventByWeek(static_cast<std::int32_t>(week));
        // With no event this week the player stays on the calendar, now showing the new date.
        if (index < 0) return;
        const game::CalendarEvent& event = career.state.events[static_cast<std::size_t>(index)];
        if (event.registered != 0) {
            const game::OwnedCar* car = career.state.findCurrentCar();
            // A registered event goes straight to the strip, with one exception: title 0 with a
            // current car whose gloss is 1 or less stays on the calendar.
            if (event.title != 0 || car == nullptr || car->gloss > 1) {
                enterDragstripEvent(menus, static_cast<std::int32_t>(event.bracket));
            }
            return;
        }
        // Not registered yet, so the event's page is offered instead, with the drag strip as
        // location and the map, not the calendar, as the way back.
        shopReturn().location = kDragstripLocation;
        if (event.title != 0) {
            openEventPage(menus, index);
        } else {
            menus.gotoScreen(kTourPageScreen);
        }
        shopReturn().returnScreen = kMapScreen;
    }
};

}  // namespace

std::unique_ptr<ui::Screen> makeCalendarScreen(ui::MenuSystem& menus) {
    return std::make_unique<CalendarScreen>(menus);
}

}  // namespace tvx::career_ui
