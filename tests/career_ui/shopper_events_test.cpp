// The shopper's event pages: the event the events page chooses, the time to
// the event, the brackets and the fee against the money (doubled on race
// day), the tour page's figures and paint-job demand, and the ways out.

#include <gtest/gtest.h>

#include "calendar_events.h"
#include "career_fixture.h"
#include "career_ui/screen_flow.h"
#include "game/career_calendar.h"
#include "log_capture.h"

namespace tvx::career_ui {
namespace {

using test::CareerScreenTest;
using test::eventAt;

// The index is the bracket number: a click on kBracketKeys[2] followed by a confirmed Register
// leaves e.bracket at 2 in the fee test.
constexpr std::uint32_t kBracketKeys[4] = {244, 240, 236, 232};
constexpr std::uint32_t kRegister = 220;
constexpr std::uint32_t kBack = 228;
// A top byte has a meaning only on the page that is open. 236 and 240 are also the keys of
// brackets 2 and 1 on the events page, so the tour constants may be clicked only after
// kTourPageScreen has been opened.
constexpr std::uint32_t kTourRegister = 236;
constexpr std::uint32_t kTourBack = 240;
// The tour page takes its no-money and are-you-sure popups from this stem too; its week pictures,
// check and paint-job popup have the shopper_tvx stem instead.
const std::string kStem = "menu\\shopper_events\\shopper_events_";

class ShopperEventsTest : public CareerScreenTest {
protected:
    ShopperEventsTest() { start(); }

    // Sets the clock as one running hour count, so at(4, 28) is 4 * kHoursPerWeek + 28. An
    // hourOfWeek of kHoursPerWeek or more would spill into the next week. The tests call it before
    // go(), because the page picks its event on opening.
    void at(std::uint32_t week, std::uint32_t hourOfWeek = 0) {
        career->state.hours = week * game::kHoursPerWeek + hourOfWeek;
    }
};

// All cases stand in week 2. An event of the current week still counts as ahead, which is why the
// tour in week 2 is chosen in the fourth case. The events page is the one asked for there as well,
// and it leads on to the tour page by itself.
TEST_F(ShopperEventsTest, TheEventChosenWithoutAHandOver) {
    struct Case {
        const char* name;
        std::vector<game::CalendarEvent> events;
        // The expected index into events, or -1 where no event is to be shown.
        std::int32_t shown;
        std::int32_t screen;
    };
    const Case cases[] = {
        {"the first unregistered event ahead", {eventAt(1, 2, true, 1), eventAt(3, 4), eventAt(5, 6)}, 1, kEventPageScreen},
        {"only registered ones ahead: the last", {eventAt(3, 4, true, 1), eventAt(5, 6, true, 2)}, 1, kEventPageScreen},
        {"the last lies behind", {eventAt(0, 4), eventAt(1, 6)}, -1, kEventPageScreen},
        {"the tour", {eventAt(2, 0), eventAt(3, 6)}, 0, kTourPageScreen},
        {"no events", {}, -1, kEventPageScreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        career->state.events = c.events;
        at(2);
        // A stale index that no case expects, so a page that failed to write its choice would be
        // noticed.
        shopReturn().eventIndex = 7;
        go(kEventPageScreen);
        EXPECT_EQ(shopReturn().eventIndex, c.shown);
        EXPECT_EQ(menus->currentId, c.screen);
        if (c.screen != kEventPageScreen) continue;
        EXPECT_EQ(drawn(kStem + "noevent.JPG"), c.shown < 0);
        // Only the second case gets inside: the first also shows index 1, but that event is
        // unregistered. Testing shown first also keeps events[1] from being read when the list is
        // empty.
        if (c.shown == 1 && c.events[1].registered != 0) {
            EXPECT_TRUE(drawn(kStem + "stamp.tga"));
            const auto marks = spritesOf(kStem + "check.jpg");
            ASSERT_EQ(marks.size(), 1u);
            // The check for a bracket lies on rectangle 8 + 2 * bracket, so bracket 2 gives
            // rectangle 12.
            EXPECT_EQ(marks[0].y, menus->current->refRect(8 + 2 * 2).top) << "on the registered bracket 2";
        }
    }
}

TEST_F(ShopperEventsTest, TheTimeToTheEvent) {
    struct Case {
        std::uint32_t eventWeek;
        const char* picture;  // null: none
    };
    const char* pictures[3] = {"this_weekend.JPG", "two_weeks.JPG", "three_weeks.JPG"};
    // The pictures count the current week in: seen from week 10, an event in week 10 is this
    // weekend, week 11 is two weeks and week 12 is three weeks. Week 13 is past the last picture.
    for (const Case c : {Case{10, pictures[0]}, Case{11, pictures[1]}, Case{12, pictures[2]}, Case{13, nullptr}}) {
        SCOPED_TRACE(testing::Message() << "event week " << c.eventWeek);
        career->state.events = {eventAt(c.eventWeek, 3)};
        at(10);
        go(kEventPageScreen);
        // Checks all three pictures each time, so a second one drawn by mistake fails too. The
        // null test must come first, since a std::string cannot be compared with a null pointer.
        for (const char* p : pictures) EXPECT_EQ(drawn(kStem + p), c.picture != nullptr && std::string(p) == c.picture);
        EXPECT_TRUE(drawn(kStem + "event_03.jpg"));
    }
    // An event behind the current week (handed over by the map or the
    // calendar): "Week: " and the current week.
    career->state.events = {eventAt(8, 3, true, 0)};
    at(10);
    // The index of the event handed over, set before go() so that the page finds it on opening.
    shopReturn().handedEvent = 0;
    go(kEventPageScreen);
    EXPECT_TRUE(printedText("Week: 10"));
}

TEST_F(ShopperEventsTest, TheFeeAgainstTheMoney) {
    struct Case {
        const char* name;
        std::uint32_t hourOfWeek;  // of the event's week
        std::int32_t money;
        bool confirm;
    };
    // Each fee is tried one below and exactly at the money, so having just enough must be
    // accepted. Hour 28 of the event's own week is already race day, which turns 200 into 400.
    const Case cases[] = {
        {"fee 200, money 199", 0, 199, false},
        {"fee 200, money 200", 0, 200, true},
        {"race day: fee 400, money 399", 28, 399, false},
        {"race day: fee 400, money 400", 28, 400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made afresh for each case, because a confirmed case leaves its event registered.
        career->state.events = {eventAt(4, 6)};
        at(4, c.hourOfWeek);
        career->state.money = c.money;
        go(kEventPageScreen);
        // Register comes before any bracket key on purpose: without a chosen bracket it must open
        // neither popup, even when the money would do.
        clickOn(kRegister);
        frame();
        EXPECT_FALSE(drawn(kStem + "nomoney_popup.JPG") || drawn(kStem + "areyousure_popup.JPG"))
            << "no bracket chosen: nothing";
        clickOn(kBracketKeys[2]);
        clickOn(kRegister);
        frame();
        EXPECT_EQ(drawn(kStem + "nomoney_popup.JPG"), !c.confirm);
        EXPECT_EQ(drawn(kStem + "areyousure_popup.JPG"), c.confirm);
        EXPECT_TRUE(printedText("200") && printedText("400")) << "the fee and the race-day fee";
        EXPECT_TRUE(printedText("1500")) << "bracket 2's first prize";
        if (!c.confirm) continue;
        tap(SDL_SCANCODE_Y);
        const game::CalendarEvent& e = career->state.events[0];
        EXPECT_EQ(e.registered, 1u);
        EXPECT_EQ(e.bracket, 2u);
        frame();
        EXPECT_TRUE(drawn(kStem + "stamp.tga"));
        // Bracket keys no longer change a registered event.
        clickOn(kBracketKeys[0]);
        frame();
        // Rectangle 12 is still bracket 2's; had the click on bracket 0 counted, the check would
        // sit on rectangle 8. The at(0) throws if no check was drawn, so a missing one fails the
        // test as well.
        EXPECT_EQ(spritesOf(kStem + "check.jpg").at(0).y, menus->current->refRect(12).top);
    }
}

TEST_F(ShopperEventsTest, ARefusedRegistrationOnlyLogs) {
    career->state.events = {eventAt(4, 6)};
    at(4);
    career->state.money = 1000;
    go(kEventPageScreen);
    clickOn(kBracketKeys[1]);
    clickOn(kRegister);
    // Changed only once Register has been clicked, so the refusal has to come from the check made
    // when Y confirms.
    career->state.events[0].registered = 1;  // registered meanwhile
    tvx::test::LogCapture log;
    tap(SDL_SCANCODE_Y);
    EXPECT_EQ(log.count("shopper: register: not_allowed"), 1) << log.text();
    EXPECT_EQ(career->state.money, 1000);
    EXPECT_EQ(menus->currentId, kEventPageScreen);
}

TEST_F(ShopperEventsTest, TheTourPage) {
    // Two tours lie ahead, and the nearer one must be taken: from week 18, week 20 is two weeks
    // off and gets the three-weeks picture, while week 68 would be too far for it.
    career->state.events = {eventAt(20, 0), eventAt(68, 0)};
    at(18);
    career->state.money = 100000;
    go(kTourPageScreen);
    for (const char* figure : {"500", "1000", "5000", "$100000"}) EXPECT_TRUE(printedText(figure)) << figure;
    EXPECT_TRUE(drawn("menu\\shopper_tvx\\shopper_tvx_three_weeks.JPG"));

    // Stock paint or no car: the paint-job popup, whatever the money.
    for (const std::uint16_t gloss : {0, 1}) {
        // Both 0 and 1 count as no paint job; 2, set further down, is the first value tried that
        // passes. With 100000 in hand the popup cannot be due to the money.
        car().gloss = gloss;
        clickOn(kTourRegister);
        frame();
        EXPECT_TRUE(drawn("menu\\shopper_tvx\\shopper_tvx_paintjob_popup.JPG"));
        tap(SDL_SCANCODE_SPACE);
    }
    career->state.currentCar = -1;
    clickOn(kTourRegister);
    frame();
    EXPECT_TRUE(drawn("menu\\shopper_tvx\\shopper_tvx_paintjob_popup.JPG"));
    tap(SDL_SCANCODE_SPACE);
    career->state.currentCar = 0;

    car().gloss = 2;
    career->state.money = 499;
    clickOn(kTourRegister);
    frame();
    EXPECT_TRUE(drawn(kStem + "nomoney_popup.JPG"));
    tap(SDL_SCANCODE_SPACE);
    career->state.money = 500;
    clickOn(kTourRegister);
    frame();
    EXPECT_TRUE(drawn(kStem + "areyousure_popup.JPG"));
    tap(SDL_SCANCODE_Y);
    EXPECT_EQ(career->state.events[0].registered, 1u);
    // The tour is registered under bracket 4, a number that no key in kBracketKeys stands for.
    EXPECT_EQ(career->state.events[0].bracket, 4u);
    EXPECT_EQ(career->state.money, 0);
}

TEST_F(ShopperEventsTest, WaysOut) {
    // From the map on race day: the tour page hands its event back, so a
    // registered tour leads on to the dragstrip.
    career->state.events = {eventAt(0, 0, true, 4)};
    at(0, 28);
    go(kTourPageScreen);
    shopReturn().returnScreen = kMapScreen;
    // Cleared so that the way to the dragstrip depends on the tour page handing its event back on
    // leaving.
    shopReturn().eventIndex = -1;
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, kDragstripScreen);
    EXPECT_EQ(career->eventBracket, 4);

    go(kTourPageScreen);
    shopReturn().returnScreen = kCalendarScreen;
    clickOn(kTourBack);
    EXPECT_EQ(menus->currentId, kCalendarScreen);

    // Tabs and back of the events page; opened by a tab, back is the garage.
    career->state.events = {eventAt(3, 5)};
    go(kEventPageScreen);
    clickOn(kBack);
    EXPECT_EQ(menus->currentId, kGarageScreen);
    go(kEventPageScreen);
    clickOn(255);
    EXPECT_EQ(menus->currentId, kCarShopperScreen);
    go(kTourPageScreen);
    clickOn(252);
    EXPECT_EQ(menus->currentId, 19);
}

TEST_F(ShopperEventsTest, WithoutACareer) {
    // Takes the career away from the menus alone; the pages must then cope with a null pointer,
    // show no event and ignore Register.
    menus->career = nullptr;
    tvx::test::LogCapture log;
    go(kEventPageScreen);
    EXPECT_TRUE(drawn(kStem + "noevent.JPG"));
    clickOn(kBracketKeys[0]);
    clickOn(kRegister);
    frame();
    EXPECT_FALSE(drawn(kStem + "areyousure_popup.JPG") || drawn(kStem + "nomoney_popup.JPG"));
    go(kTourPageScreen);
    clickOn(kTourRegister);
    frame();
    EXPECT_FALSE(drawn("menu\\shopper_tvx\\shopper_tvx_paintjob_popup.JPG"));
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, kGarageScreen);
    EXPECT_EQ(log.count("Could not find Torvex Kessaly event!"), 0) << "looked up only with a career";
}

TEST_F(ShopperEventsTest, NoTourAheadIsLogged) {
    // Seen from week 3, the tour of week 2 has passed, and the event of week 30 is ahead but is
    // not a tour. The page still opens and draws its check, yet Register has nothing to act on.
    career->state.events = {eventAt(2, 0), eventAt(30, 4)};
    at(3);
    tvx::test::LogCapture log;
    go(kTourPageScreen);
    EXPECT_EQ(log.count("Could not find Torvex Kessaly event!"), 1);
    clickOn(kTourRegister);
    frame();
    EXPECT_FALSE(drawn("menu\\shopper_tvx\\shopper_tvx_paintjob_popup.JPG"));
    EXPECT_TRUE(drawn("menu\\shopper_tvx\\shopper_tvx_check.jpg"));
}

}  // namespace
}  // namespace tvx::career_ui
