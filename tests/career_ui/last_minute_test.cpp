// The last-minute tuning screen: slider drags, the keep-tweaks switch and
// the third slider, Back by the kind of the pending race, Race with its two
// hours on the test track, and a car that cannot race.

#include <gtest/gtest.h>

#include "career_fixture.h"
#include "career_ui/screen_flow.h"
#include "game/career_records.h"
#include "game/game_data.h"
#include "race/race_builders.h"
#include "race/race_setup.h"

namespace tvx::career_ui {
namespace {

using test::CareerScreenTest;

constexpr std::uint32_t kSlider1 = 0xEC;

class LastMinuteTest : public CareerScreenTest {
protected:
    LastMinuteTest() { start(); }

    // Sets a race of the given kind and leaves the rest of the setup at its defaults.
    void pend(race::RaceKind kind) {
        race::RaceSetup setup;
        setup.kind = kind;
        race::setPendingRaceSetup(std::move(setup));
    }

    // Presses on slider 1's track at x, moves the mouse by dx while held,
    // releases, and races: the value reached is the car's second tweak.
    double dragSlider(std::int32_t x, float dx) {
        pend(race::RaceKind::Street);
        go(kLastMinuteScreen);
        // The y is the centre of the track, so the press is sure to hit it and x alone sets the
        // value.
        menus->setCursor(x, centreOf(kSlider1).y);
        mouseButton(true);
        // This frame grabs the slider, which hides the cursor; from then on the value follows
        // mouse movement, not the cursor's place.
        frame();
        EXPECT_TRUE(menus->hideCursor);
        if (dx != 0) moveMouse(dx);
        frame();
        mouseButton(false);
        frame();
        EXPECT_FALSE(menus->hideCursor);
        EXPECT_FALSE(menus->freezeCursor);
        // RETURN writes the sliders to the car, so the tweak can be read only after it.
        tap(SDL_SCANCODE_RETURN);
        return car().tweaks[1];
    }

    // These shocks unlock the third slider. The lookup throws if the catalogue lacks the part.
    void fitShocks() {
        const game::GameData& data = career->data();
        career->fitPart(car(), game::makePartInstance(data, data.partIndexByName.at("C_Shocks_02")));
    }
};

TEST_F(LastMinuteTest, SliderDrags) {
    go(kLastMinuteScreen);
    // The rectangle is copied, since the drags below open the screen anew.
    const ui::RefRect track = menus->current->refRect(3);
    EXPECT_DOUBLE_EQ(dragSlider(static_cast<std::int32_t>(track.left), 0), 0.0);
    EXPECT_DOUBLE_EQ(dragSlider(static_cast<std::int32_t>(track.right), 0), 1.0);
    // The press sets 0 and a movement of 100 adds 0.5, so 200 spans the whole track.
    EXPECT_DOUBLE_EQ(dragSlider(static_cast<std::int32_t>(track.left), 100), 0.5);
    // The middle gives about 0.5 and a movement of 200 adds 1.0; the sum of 1.5 is held at 1.0.
    EXPECT_DOUBLE_EQ(dragSlider(static_cast<std::int32_t>((track.left + track.right) / 2), 200), 1.0);
    EXPECT_EQ(startedRaces.size(), 4u);
}

TEST_F(LastMinuteTest, KeptTweaksAndTheThirdSlider) {
    // reserved4 is the keep-tweaks switch: at 1 the screen opens with the car's stored tweaks.
    car().reserved4 = 1;
    car().tweaks = {0.2, 0.7, 0.9};
    pend(race::RaceKind::Street);
    go(kLastMinuteScreen);
    EXPECT_TRUE(drawn("menu\\lastminute\\lastmin_greyout.jpg"));
    EXPECT_TRUE(drawn("menu\\lastminute\\lastmin_keeptweaks.jpg"));
    tap(SDL_SCANCODE_RETURN);
    // Without the shocks the third slider is greyed out and its tweak is stored as 0, whatever the
    // car held; the other two pass through unchanged.
    EXPECT_EQ(car().tweaks, (std::array<double, 3>{0.2, 0.7, 0.0}));

    fitShocks();
    car().tweaks = {0.2, 0.7, 0.9};
    pend(race::RaceKind::Street);
    go(kLastMinuteScreen);
    EXPECT_FALSE(drawn("menu\\lastminute\\lastmin_greyout.jpg"));
    // Switching off does not move the sliders on the open screen, so 0.2, 0.7 and 0.9 are still
    // stored. The defaults come the next time the screen opens.
    clickOn(0xF4);  // keep tweaks off
    EXPECT_EQ(car().reserved4, 0);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(car().tweaks, (std::array<double, 3>{0.2, 0.7, 0.9}));

    go(kLastMinuteScreen);  // without kept tweaks the sliders start at 0, 0.5, 0
    pend(race::RaceKind::Street);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(car().tweaks, (std::array<double, 3>{0.0, 0.5, 0.0}));
}

TEST_F(LastMinuteTest, BackKeepsThePendingRace) {
    const std::pair<race::RaceKind, std::int32_t> cases[] = {
        {race::RaceKind::Qualifying, kDragstripScreen},
        {race::RaceKind::EventStage, kDragstripScreen},
        {race::RaceKind::Street, kRacersScreen},
        {race::RaceKind::TestTrack, kRacersScreen},
    };
    for (const auto& [kind, screen] : cases) {
        pend(kind);
        go(kLastMinuteScreen);
        tap(SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(menus->currentId, screen) << static_cast<int>(kind);
        // Back must leave the setup pending. Taking it here proves that and also empties the slot,
        // which the check after the loop relies on.
        auto setup = race::takePendingRaceSetup();
        ASSERT_TRUE(setup);
        EXPECT_EQ(setup->kind, kind);
    }
    go(kLastMinuteScreen);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, kRacersScreen) << "without a pending race";
    EXPECT_TRUE(startedRaces.empty());
}

TEST_F(LastMinuteTest, RaceRebuildsThePlayerCarAndTheTestTrackTakesTwoHours) {
    for (const race::RaceKind kind : {race::RaceKind::TestTrack, race::RaceKind::Street}) {
        pend(kind);
        go(kLastMinuteScreen);
        // The hours are read after the screen has opened, so the difference is due to the Race
        // button alone.
        const std::uint32_t hours = career->state.hours;
        clickOn(0xE0);
        EXPECT_EQ(career->state.hours, hours + (kind == race::RaceKind::TestTrack ? 2 : 0));
    }
    ASSERT_EQ(startedRaces.size(), 2u);
    EXPECT_EQ(startedRaces[0].kind, race::RaceKind::TestTrack);
    // The pending setup was given no car. The player's car is built from the career car when the
    // race starts, so it carries the tweaks just stored.
    EXPECT_EQ(startedRaces[1].player, race::raceCarFromCareerCar(*career, car()));

    // Both races used up their setups, so nothing is pending here.
    go(kLastMinuteScreen);
    clickOn(0xE0);  // no pending race: the tweaks are stored, nothing starts
    EXPECT_EQ(menus->currentId, kLastMinuteScreen);
    EXPECT_EQ(startedRaces.size(), 2u);
}

TEST_F(LastMinuteTest, ACarThatCannotRaceGoesBackToTheGarage) {
    const std::int32_t block = career->data().findSlot("ENGINE_00");
    // The block is still fitted but has no life left, which is enough to bar the car. The screen
    // hands over to the garage on entry, before any click.
    car().parts[static_cast<std::size_t>(car().findSlotPart(career->data(), block))].life = 0;
    go(kLastMinuteScreen);
    EXPECT_EQ(menus->currentId, kGarageScreen);
}

}  // namespace
}  // namespace tvx::career_ui
