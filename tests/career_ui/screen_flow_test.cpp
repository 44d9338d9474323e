// The career screens' shared flow: the way out of the event pages, street
// races booked (and refused) through the pending race, and the way into a
// dragstrip event.

#include <gtest/gtest.h>

#include "career_fixture.h"
#include "career_ui/screen_flow.h"
#include "game/career_calendar.h"
#include "race/race_setup.h"

namespace tvx::career_ui {
namespace {

using test::CareerScreenTest;

// Calls the flow functions directly, without clicking through screens, and checks the current
// screen, the shared ShopReturn record, the career and the pending race. eventThisWeek prepares a
// calendar event for the way out of the event pages, and roster supplies opponents for the street
// races. ShopReturn and the pending race live outside the menus and carry over from call to call,
// so the tests reset, copy or take them before they check the next step.
class ScreenFlowTest : public CareerScreenTest {
protected:
    ScreenFlowTest() { start(); }

    // An event in the current week, registered or not, at that bracket.
    std::int32_t eventThisWeek(bool registered, std::uint32_t bracket) {
        const game::CalendarTime now = game::splitCalendarHours(career->state.hours);
        std::int32_t index = career->findEventByWeek(static_cast<std::int32_t>(now.week));
        // No event this week: one is put at the front and gets index 0. The events already there
        // move up by one, so an index obtained earlier no longer fits.
        if (index < 0) {
            game::CalendarEvent event;
            event.week = now.week;
            event.title = 3;
            career->state.events.insert(career->state.events.begin(), event);
            index = 0;
        }
        // Taken after the insertion, which would have invalidated an earlier reference.
        auto& event = career->state.events[static_cast<std::size_t>(index)];
        event.registered = registered ? 1 : 0;
        event.bracket = bracket;
        return index;
    }

    game::StreetRoster roster() { return game::makeLocationRoster(*career, 0); }
};

TEST_F(ScreenFlowTest, LeavingAnEventPageGoesWhereItWasOpenedFrom) {
    struct Case {
        std::int32_t returnScreen;
        bool withCareer;
        int event;  // -1 none, 0 not registered, 1 registered
        std::int32_t screen;
    };
    // Only a map return with a career and a registered event goes on to the dragstrip. Without a
    // career the calendar is still reached, while the map gives way to the garage.
    const Case cases[] = {
        {kCalendarScreen, false, -1, kCalendarScreen}, {-1, true, 1, kGarageScreen},
        {kMapScreen, false, 1, kGarageScreen},          {kMapScreen, true, -1, kMapScreen},
        {kMapScreen, true, 0, kMapScreen},               {kMapScreen, true, 1, kDragstripScreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "return " << c.returnScreen << " career " << c.withCareer << " event "
                                        << c.event);
        // The record is shared between cases, and a dragstrip location left by an earlier one
        // would break the check for 0 below.
        shopReturn() = ShopReturn{};
        shopReturn().returnScreen = c.returnScreen;
        // 99 is meant as an index with no event behind it.
        shopReturn().eventIndex = c.event < 0 ? 99 : eventThisWeek(c.event == 1, 3);
        // Only the menus' pointer is cleared; the fixture keeps the career for the next case.
        menus->career = c.withCareer ? career.get() : nullptr;
        leaveShop(*menus);
        EXPECT_EQ(menus->currentId, c.screen);
        EXPECT_EQ(shopReturn().location, c.screen == kDragstripScreen ? kDragstripLocation : 0);
        if (c.screen == kDragstripScreen) {
            EXPECT_EQ(career->eventBracket, 3);
            EXPECT_EQ(career->eventStage, 0);
        }
    }
}

TEST_F(ScreenFlowTest, DragstripEventWithOrWithoutCareer) {
    enterDragstripEvent(*menus, 9);
    EXPECT_EQ(menus->currentId, kDragstripScreen);
    EXPECT_EQ(shopReturn().location, kDragstripLocation);
    EXPECT_EQ(career->eventBracket, 4);  // clamped by the career
    menus->career = nullptr;
    // Moved away from the dragstrip first, so that the check below sees the second call set it and
    // not a leftover of the first.
    shopReturn().location = 2;
    enterDragstripEvent(*menus, 1);
    EXPECT_EQ(menus->currentId, kDragstripScreen);
    EXPECT_EQ(shopReturn().location, kDragstripLocation);
}

TEST_F(ScreenFlowTest, ABookedStreetRaceIsTheMatchAndThePendingRace) {
    go(kGarageScreen);
    game::StreetRoster r = roster();
    const std::int32_t slot = r.prizeSlot;
    const std::int32_t money = career->state.money;
    const std::uint32_t hours = career->state.hours;
    career->state.mapTier = 0;
    ASSERT_TRUE(startStreetRace(*menus, r, slot, false));
    // A reference to the shared record, so the checks after the second booking read the new values
    // through it.
    const ShopReturn& match = shopReturn();
    EXPECT_TRUE(match.hasMatch);
    EXPECT_EQ(match.matchSlot, slot);
    // At tier 0 the catalogue index, tier * 10 plus the slot value, is the slot value itself.
    EXPECT_EQ(match.matchRacer, r.racerSlots[static_cast<std::size_t>(slot)]);
    EXPECT_FALSE(match.matchPinkSlip);
    EXPECT_EQ(match.matchRoster.prizeSlot, slot);
    // The booking itself takes the racer's value from the money and lets two hours pass, before
    // any race is run.
    EXPECT_EQ(career->state.money, money - career->racerValue(match.matchRacer));
    EXPECT_EQ(career->state.hours, hours + 2);
    EXPECT_EQ(menus->currentId, kLastMinuteScreen);
    ASSERT_TRUE(race::hasPendingRaceSetup());
    auto setup = race::takePendingRaceSetup();
    EXPECT_EQ(setup->kind, race::RaceKind::Street);
    EXPECT_TRUE(setup->opponent.has_value());

    // A second booking overwrites every match field.
    const std::int32_t other = (slot + 1) % 6;
    // A race for pink slips needs no money, so this booking must still succeed. `other` wraps
    // round the six slots: after slot 5 comes slot 0.
    career->state.money = 0;
    ASSERT_TRUE(startStreetRace(*menus, r, other, true));
    EXPECT_TRUE(match.hasMatch);
    EXPECT_EQ(match.matchSlot, other);
    EXPECT_TRUE(match.matchPinkSlip);
    EXPECT_EQ(match.matchRacer, r.racerSlots[static_cast<std::size_t>(other)]);
}

TEST_F(ScreenFlowTest, ARefusedBookingChangesNothing) {
    go(kGarageScreen);
    const game::StreetRoster r = roster();
    ASSERT_TRUE(startStreetRace(*menus, r, 1, false));
    // Takes the good booking out, so that a pending race found later could only come from a
    // refused one.
    race::takePendingRaceSetup();
    // The good booking ended on the last-minute screen; from the map, a wrong change to that
    // screen would show.
    go(kMapScreen);
    // A copy, unlike the reference in the test above, since it has to keep the old values.
    const ShopReturn before = shopReturn();
    const auto unchanged = [&] {
        EXPECT_EQ(shopReturn().matchSlot, before.matchSlot);
        EXPECT_EQ(shopReturn().matchRacer, before.matchRacer);
        EXPECT_EQ(shopReturn().matchPinkSlip, before.matchPinkSlip);
        EXPECT_EQ(menus->currentId, kMapScreen);
        EXPECT_FALSE(race::hasPendingRaceSetup());
    };
    career->state.money = 0;  // not enough for a race that is not for pink slips
    EXPECT_FALSE(startStreetRace(*menus, r, 2, false));
    unchanged();
    // For pink slips, so the empty purse plays no part and the slot number alone is the reason for
    // the refusal.
    EXPECT_FALSE(startStreetRace(*menus, r, 6, true));  // no such slot
    unchanged();
    // The slot is valid again and money does not matter, which leaves the missing car as the
    // reason.
    career->state.cars.clear();
    career->state.currentCar = -1;
    EXPECT_FALSE(startStreetRace(*menus, r, 2, true));
    unchanged();
    menus->career = nullptr;
    EXPECT_FALSE(startStreetRace(*menus, r, 2, true));
    unchanged();
}

}  // namespace
}  // namespace tvx::career_ui
