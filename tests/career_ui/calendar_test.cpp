// The calendar: the week rows of a month, the event and tour marks, the
// hours until a race (also where 32 bits would wrap), registering through
// the event pages, and the skip to race day with each of its routes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar_events.h"
#include "career_fixture.h"
#include "career_ui/screen_flow.h"
#include "game/career_calendar.h"
#include "game/text_helpers.h"

namespace tvx::career_ui {
namespace {

using test::CareerScreenTest;
using test::eventAt;

// Pick keys of the four week rows, given as the top byte that clickOn and pointAt expect. A week
// is found in row week % 4, so week 22 is clicked through kRowKeys[2].
constexpr std::uint32_t kRowKeys[4] = {0xFC, 0xF8, 0xF4, 0xF0};
constexpr std::uint32_t kNextMonth = 0xD4;
constexpr std::uint32_t kRegister = 0xE4;
constexpr std::uint32_t kSkip = 0xE0;
constexpr std::uint32_t kShopper = 0xCC;

class CalendarTest : public CareerScreenTest {
protected:
    CalendarTest() { start(); }

    // Sets the career clock directly, without running anything that playing through those hours
    // would trigger. A week has 36 hours, so at(1, 28) is hour 64.
    void at(std::uint32_t week, std::uint32_t hourOfWeek = 0) {
        career->state.hours = week * game::kHoursPerWeek + hourOfWeek;
    }
};

// A year has 12 months of four weeks, 48 in all. Week 13 lies in month 3 and starts at row 13;
// week 50 is week 2 of the second year and starts at 1 again.
TEST_F(CalendarTest, RowsAreNumberedByTheShownMonth) {
    struct Case {
        std::uint32_t week;
        bool nextMonth;
        int first;
    };
    // Month m shows 4m + 1 .. 4m + 4; the next-month page of month 11
    // numbers its rows 49 to 52; a later year starts again at 1.
    for (const Case c : {Case{0, false, 1}, Case{13, false, 13}, Case{47, false, 45}, Case{44, true, 49},
                         Case{50, false, 1}}) {
        SCOPED_TRACE(testing::Message() << "week " << c.week << (c.nextMonth ? " next month" : ""));
        // With no events listed, an event's own numbers cannot be mistaken for a row number, since
        // printedText looks through all the texts on the screen.
        career->state.events.clear();
        at(c.week);
        go(kCalendarScreen);
        if (c.nextMonth) clickOn(kNextMonth);
        frame();
        for (int r = 0; r < 4; ++r) EXPECT_TRUE(printedText(std::to_string(c.first + r))) << "row " << r;
        // The number after the fourth row has to be absent, which catches a page that starts too
        // late or shows a fifth row.
        EXPECT_FALSE(printedText(std::to_string(c.first + 4)));
    }
}

TEST_F(CalendarTest, TheTourWeekHasItsOwnPicturesAndLeadsToTheTourPage) {
    // Title 0 marks the tour; other titles are ordinary events. The registered event of week 22
    // selects the active picture, so the inactive one must not appear.
    career->state.events = {eventAt(20, 0), eventAt(22, 4, true, 1)};
    at(20);
    go(kCalendarScreen);
    EXPECT_TRUE(drawn("menu\\calendar\\calendar_tvx_inactive.jpg"));
    EXPECT_TRUE(drawn("menu\\calendar\\calendar_e_active_event.JPG"));
    EXPECT_FALSE(drawn("menu\\calendar\\calendar_e_inactive_event.JPG"));
    EXPECT_TRUE(drawn("menu\\calendar\\calendar_x.TGA"));
    pointAt(kRowKeys[0]);
    frame();
    EXPECT_TRUE(drawn("menu\\calendar\\calendar_tvx_roll.jpg"));

    // The shopper button: the tour page in week 20 of every year.
    for (const std::uint32_t week : {20u, 68u, 116u, 21u, 44u}) {
        SCOPED_TRACE(testing::Message() << "week " << week);
        // Weeks 68 and 116 leave 20 when divided by 48, so they are tour weeks of later years.
        // Week 44 shares row 0 with week 20 but must still lead to the ordinary event page.
        at(week);
        career->state.events = {eventAt(week, week % 48 == 20 ? 0 : 3)};
        go(kCalendarScreen);
        clickOn(kShopper);
        EXPECT_EQ(menus->currentId, week % 48 == 20 ? kTourPageScreen : kEventPageScreen);
        EXPECT_EQ(shopReturn().returnScreen, kCalendarScreen);
    }
}

TEST_F(CalendarTest, RegisterOpensThePageOfTheSelectedEvent) {
    // The tour of this week is not registered: the page still shows week 22.
    career->state.events = {eventAt(20, 0), eventAt(22, 5)};
    at(20);
    go(kCalendarScreen);
    // The click moves the selection from the current week to week 22. Without it the register
    // button would not be tested on an event other than this week's.
    clickOn(kRowKeys[2]);
    frame();
    EXPECT_TRUE(printedText("100")) << "hours until the race of week 22: 22 * 36 + 28 - 20 * 36";
    clickOn(kRegister);
    EXPECT_EQ(menus->currentId, kEventPageScreen);
    // The index is the event's position in state.events, not its week or its title.
    EXPECT_EQ(shopReturn().eventIndex, 1);
    EXPECT_EQ(shopReturn().returnScreen, kCalendarScreen);
    EXPECT_EQ(shopReturn().handedEvent, -1) << "the page took the hand-over";
    frame();
    EXPECT_TRUE(drawn("menu\\shopper_events\\shopper_events_event_05.jpg"));

    go(kCalendarScreen);
    clickOn(kRowKeys[0]);
    clickOn(kRegister);
    EXPECT_EQ(menus->currentId, kTourPageScreen);
}

// The race is at hour 28 of its week. At that hour 0 hours remain and registering still works; one
// hour later the screen stays on the calendar. For week 1 this is 64 - 65, which would wrap in
// unsigned arithmetic, so the display has to stop at 0.
TEST_F(CalendarTest, RegisterStopsOnceTheRaceHasBegun) {
    career->state.events = {eventAt(1, 5)};
    for (const std::uint32_t hour : {28u, 29u}) {
        SCOPED_TRACE(testing::Message() << "hour " << hour);
        at(1, hour);
        go(kCalendarScreen);
        clickOn(kRowKeys[1]);
        frame();
        EXPECT_TRUE(printedText("0"));
        EXPECT_FALSE(printedText("4294967295")) << "the hours do not wrap";
        clickOn(kRegister);
        EXPECT_EQ(menus->currentId, hour == 28 ? kEventPageScreen : kCalendarScreen);
    }

    // The last week the counter reaches: its race hour lies beyond 32 bits.
    const std::uint32_t lastWeek = 0xFFFFFFFFu / game::kHoursPerWeek;
    career->state.events = {eventAt(lastWeek, 5)};
    // The largest counter value is hour 3 of week 119304647, as 119304647 * 36 = 4294967292. The
    // race at hour 28 is thus 25 hours away, although its absolute hour no longer fits in 32 bits.
    career->state.hours = 0xFFFFFFFFu;
    go(kCalendarScreen);
    clickOn(kRowKeys[lastWeek % 4]);
    frame();
    EXPECT_TRUE(printedText("25"));
    clickOn(kRegister);
    EXPECT_EQ(menus->currentId, kEventPageScreen);
}

TEST_F(CalendarTest, SkipToRaceDayRoutes) {
    // A car without a required part: the refusal, nothing skipped.
    const std::vector<game::PartInstance> parts = car().parts;
    // The parts were copied beforehand and are put back after the refusal, because the cases below
    // need a car that is allowed to race.
    car().parts.clear();
    career->state.events = {eventAt(1, 5, true, 2)};
    go(kCalendarScreen);
    clickOn(kSkip);
    frame();
    EXPECT_TRUE(drawn("menu\\calendar\\calendar_badcar_popup.jpg"));
    // Y would confirm the skip in the other popup. Here it must leave the clock at 0 and the
    // calendar open.
    tap(SDL_SCANCODE_Y);
    EXPECT_EQ(career->state.hours, 0u);
    EXPECT_EQ(menus->currentId, kCalendarScreen);
    car().parts = parts;

    struct Case {
        const char* name;
        game::CalendarEvent event;
        std::uint16_t gloss;
        std::int32_t screen;
    };
    // The route depends on registration, on title 0 for the tour, and for a registered tour on the
    // car's gloss value: 1 keeps the player on the calendar, 2 goes to the strip. The clock moves
    // forward in all five cases, even in the one that stays.
    const Case cases[] = {
        {"registered event", eventAt(1, 5, true, 2), 0, kDragstripScreen},
        {"unregistered event", eventAt(1, 5), 0, kEventPageScreen},
        {"registered tour, stock paint", eventAt(1, 0, true, 4), 1, kCalendarScreen},
        {"registered tour, custom paint", eventAt(1, 0, true, 4), 2, kDragstripScreen},
        {"unregistered tour", eventAt(1, 0), 2, kTourPageScreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hand-over record is shared by all screens, so without this reset a location or
        // return screen from the previous case could satisfy the checks of the next.
        shopReturn() = ShopReturn{};
        career->state.hours = 0;
        career->state.events = {c.event};
        car().gloss = c.gloss;
        go(kCalendarScreen);
        clickOn(kSkip);
        frame();
        EXPECT_TRUE(drawn("menu\\calendar\\calendar_yousure_popup.jpg"));
        tap(SDL_SCANCODE_Y);
        // One full week plus the race hour: the event lies in week 1 and the clock started at 0.
        EXPECT_EQ(career->state.hours, 36u + 28u);
        ASSERT_EQ(menus->currentId, c.screen);
        if (c.screen == kDragstripScreen) {
            EXPECT_EQ(career->eventBracket, static_cast<std::int32_t>(c.event.bracket));
        }
        // The skip has already taken the player to the strip's location, so these pages return to
        // the map and not to the calendar they were opened from.
        if (c.screen == kEventPageScreen || c.screen == kTourPageScreen) {
            EXPECT_EQ(shopReturn().location, kDragstripLocation);
            EXPECT_EQ(shopReturn().returnScreen, kMapScreen);
        }
    }
    // Leaving the event page without registering leads to the map.
    career->state.hours = 0;
    career->state.events = {eventAt(1, 5)};
    go(kCalendarScreen);
    clickOn(kSkip);
    tap(SDL_SCANCODE_Y);
    ASSERT_EQ(menus->currentId, kEventPageScreen);
    EXPECT_EQ(shopReturn().eventIndex, 0);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, kMapScreen);

    // No closes the popup and skips nothing.
    career->state.hours = 0;
    go(kCalendarScreen);
    clickOn(kSkip);
    tap(SDL_SCANCODE_N);
    EXPECT_EQ(career->state.hours, 0u);
    EXPECT_EQ(menus->currentId, kCalendarScreen);
}

TEST_F(CalendarTest, TheSelectedEventsTextsAndTheCarName) {
    // The name has 25 characters, of which the screen may print only the first 20, ending in the T
    // of the last word.
    game::copyToCharField(car().name, "A Name Longer Than Twenty");
    career->state.events = {eventAt(0, 5, true, 3)};
    go(kCalendarScreen);
    clickOn(kRowKeys[0]);
    frame();
    EXPECT_TRUE(printedText("28"));
    EXPECT_TRUE(printedText("2550")) << "first prize of bracket 3";
    EXPECT_TRUE(printedText("300")) << "its entry fee";
    EXPECT_TRUE(printedText("sub 12 sec."));
    EXPECT_TRUE(printedText("A Name Longer Than T"));
}

}  // namespace
}  // namespace tvx::career_ui
