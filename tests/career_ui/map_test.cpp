// The city map: locations opened by the map tier, and the dragstrip by the
// race time and this week's event.

#include <gtest/gtest.h>

#include "career_fixture.h"
#include "career_ui/screen_flow.h"

namespace tvx::career_ui {
namespace {

using test::CareerScreenTest;

// Location pick keys in location order, and the dragstrip's.
constexpr std::uint32_t kPlaceKeys[5] = {0xF8, 0xF0, 0xF4, 0xFC, 0xFF};
constexpr std::uint32_t kDragstrip = 0xEC;

class MapTest : public CareerScreenTest {
protected:
    MapTest() { start(); }

    // Week 0 holds one event; the calendar stands at its race time.
    void raceDay(bool registered, std::uint16_t title) {
        // The list is replaced, not extended, so this event has index 0. Hour 28 lies within the
        // race time of week 0.
        game::CalendarEvent event;
        event.week = 0;
        event.title = title;
        event.registered = registered ? 1 : 0;
        event.bracket = 2;
        career->state.events = {event};
        career->state.hours = 28;
    }
};

TEST_F(MapTest, TheMapTierOpensTheLocations) {
    // The two ends of the range: tier 0 opens location 0 alone, and tier 4 opens all five.
    for (const std::uint32_t tier : {0u, 4u}) {
        career->state.mapTier = tier;
        for (int location = 0; location < 5; ++location) {
            SCOPED_TRACE(testing::Message() << "tier " << tier << " location " << location);
            // An open location leaves the map, so the map is entered again before the next click.
            go(kMapScreen);
            clickOn(kPlaceKeys[location]);
            const bool open = static_cast<std::uint32_t>(location) <= tier;
            EXPECT_EQ(menus->currentId, open ? kRacersScreen : kMapScreen);
            if (open) {
                EXPECT_EQ(shopReturn().location, location);
            }
        }
    }
    career->state.mapTier = 0;
    go(kMapScreen);
    EXPECT_TRUE(drawn("menu\\map\\map_countryroad.jpg"));
    EXPECT_FALSE(drawn("menu\\map\\map_officepark.jpg"));
    // Location 1 needs tier 1, so at tier 0 pointing at it must change nothing.
    pointAt(kPlaceKeys[1]);
    frame();
    EXPECT_FALSE(drawn("menu\\map\\map_officepark_roll.jpg")) << "no highlight on a locked place";
}

TEST_F(MapTest, TheDragstripByRaceTimeAndEvent) {
    go(kMapScreen);
    clickOn(kDragstrip);
    EXPECT_EQ(menus->currentId, kCalendarScreen) << "no race time";

    raceDay(true, 3);
    go(kMapScreen);
    EXPECT_TRUE(drawn("menu\\map\\map_raceday.jpg"));
    clickOn(kDragstrip);
    EXPECT_EQ(menus->currentId, kDragstripScreen);
    // Entering the strip copies the event's bracket, 2 from raceDay, into the career.
    EXPECT_EQ(career->eventBracket, 2);
    EXPECT_EQ(shopReturn().location, kDragstripLocation);

    raceDay(true, 0);  // the tour asks for custom paint
    // A gloss of 1 does not count as custom paint, so the click is refused and the map stays,
    // although the player is registered.
    car().gloss = 1;
    go(kMapScreen);
    clickOn(kDragstrip);
    EXPECT_EQ(menus->currentId, kMapScreen);

    // Without a registration the click opens the event's own page, which is told the event's index
    // and to return to the map.
    raceDay(false, 3);
    go(kMapScreen);
    clickOn(kDragstrip);
    EXPECT_EQ(menus->currentId, kEventPageScreen);
    EXPECT_EQ(shopReturn().eventIndex, 0);
    EXPECT_EQ(shopReturn().returnScreen, kMapScreen);

    raceDay(false, 0);
    // The previous step left the map as the return screen; clearing it shows that this click sets
    // it again.
    shopReturn().returnScreen = -1;
    go(kMapScreen);
    clickOn(kDragstrip);
    EXPECT_EQ(menus->currentId, kTourPageScreen);
    EXPECT_EQ(shopReturn().returnScreen, kMapScreen);
}

TEST_F(MapTest, EnterStartsOnlyAPendingRace) {
    go(kMapScreen);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(startedRaces.empty());
    // Escape leading to the garage also shows that Enter had not left the map.
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, kGarageScreen);
}

}  // namespace
}  // namespace tvx::career_ui
