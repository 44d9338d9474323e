// The racers of a location: the respect the racers ask (R + 8 accepted,
// R + 9 refused), pink slips without the money, the confirming key taken,
// a refused booking, and a location outside the street locations.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "career_fixture.h"
#include "career_ui/screen_flow.h"
#include "game/game_data.h"
#include "log_capture.h"

namespace tvx::career_ui {
namespace {

using test::CareerScreenTest;

// Challenges the racers of a location by key and checks the answer, the booking and the texts.
// enterRacers predicts the roster the screen will draw, racerOf turns a roster slot into a
// catalogue racer, and respectShortBy then sets the career's respect against that racer, so the
// calls come in this order. The tests then change money, cars or respect with the screen already
// open, and confirm the challenge to see whether a race gets booked.
class RacersTest : public CareerScreenTest {
protected:
    RacersTest() {
        start();
        // Plenty of money, so that a booking fails for lack of it only where a test takes it away.
        career->state.money = 100000;
    }

    // Enters the racers of the location and returns the roster the screen
    // drew (the same draws from the same generator state).
    game::StreetRoster enterRacers(std::int32_t location, std::int32_t shown = -1) {
        const game::CareerRng saved = rng;
        // `shown` names the location whose racers are expected when the screen falls back to
        // another one; left negative, it is the location itself.
        const game::StreetRoster roster = game::makeLocationRoster(*career, shown < 0 ? location : shown);
        // Put back before the screen opens. Otherwise the screen would draw from a generator that
        // has already moved on, and its roster would differ from the returned one.
        rng = saved;
        shopReturn().location = location;
        go(kRacersScreen);
        return roster;
    }

    const game::CatalogRacer& racerOf(const game::StreetRoster& roster, std::int32_t slot) {
        // The catalogue holds ten racers per tier: tier 2 and a slot value of 3 give racer 23.
        return career->data().racers[static_cast<std::size_t>(roster.tier * 10 + roster.racerSlots[static_cast<std::size_t>(slot)])];
    }

    // Total respect = the racer's respect minus `short`.
    void respectShortBy(const game::CatalogRacer& racer, std::int32_t shortBy) {
        // Cleared first, so that base is the respect that comes from everything else. With 50
        // required, 8 short and a base of 12, the earned respect becomes 30 and the total 42. The
        // result may be negative.
        career->state.earnedRespect = 0;
        const std::int32_t base = career->state.totalRespect(career->data());
        career->state.earnedRespect = racer.requiredRespect - shortBy - base;
    }

    bool anyDrawn(const std::string& stem) {
        // The answer pictures are numbered 01 to 10, and any of them counts.
        for (int i = 1; i <= 10; ++i) {
            if (drawn(fmt::format("menu\\racers\\{}_{:02}.jpg", stem, i))) return true;
        }
        return false;
    }
};

TEST_F(RacersTest, RespectPlusEightIsEnough) {
    for (const std::int32_t shortBy : {8, 9}) {
        // Entered anew in each pass, so the racer has to come from this pass's roster.
        const game::StreetRoster roster = enterRacers(2);
        respectShortBy(racerOf(roster, 0), shortBy);
        tap(SDL_SCANCODE_RETURN);
        frame();
        // An acceptance shows either a yes picture or the part popup. For a racer who asks for 50,
        // a total of 42 is accepted and 41 refused.
        EXPECT_EQ(anyDrawn("racers_yes") || drawn("menu\\racers\\racers_part_popup.jpg"), shortBy == 8) << shortBy;
        EXPECT_EQ(anyDrawn("racers_no"), shortBy == 9) << shortBy;
    }
}

TEST_F(RacersTest, WithoutTheMoneyTheRacerOffersPinkSlips) {
    const game::StreetRoster roster = enterRacers(1);
    respectShortBy(racerOf(roster, 0), 20);  // too little respect as well
    career->state.money = 0;
    tap(SDL_SCANCODE_RETURN);
    frame();
    EXPECT_TRUE(drawn("menu\\racers\\racers_slips_popup.jpg"));
    // Being 20 short would be refused by itself, so the offer shows that the lack of money is
    // looked at before the respect.
    EXPECT_FALSE(anyDrawn("racers_no"));
    tap(SDL_SCANCODE_Y);
    EXPECT_EQ(menus->currentId, kLastMinuteScreen);
    EXPECT_TRUE(shopReturn().matchPinkSlip);
    EXPECT_EQ(shopReturn().matchRacer, roster.tier * 10 + roster.racerSlots[0]);
}

TEST_F(RacersTest, TheConfirmingKeyDoesNotStartTheRace) {
    const game::StreetRoster roster = enterRacers(0);
    respectShortBy(racerOf(roster, 0), 0);
    tap(SDL_SCANCODE_RETURN);  // challenge
    key(SDL_SCANCODE_RETURN, true);  // confirm, held for a few frames
    frame();
    EXPECT_EQ(menus->currentId, kLastMinuteScreen);
    // The key is still down while the last-minute screen runs, which must not take it as a fresh
    // press.
    frames(3);
    key(SDL_SCANCODE_RETURN, false);
    EXPECT_EQ(menus->currentId, kLastMinuteScreen);
    EXPECT_TRUE(startedRaces.empty()) << "the last-minute screen waits for its own Race";
    EXPECT_TRUE(race::hasPendingRaceSetup());
}

TEST_F(RacersTest, ARefusedBookingIsLoggedAndTheScreenStays) {
    const game::StreetRoster roster = enterRacers(0);
    respectShortBy(racerOf(roster, 0), 0);
    tap(SDL_SCANCODE_RETURN);
    // The car goes after the challenge was accepted, so it is the booking that fails and not the
    // challenge.
    career->state.cars.clear();
    career->state.currentCar = -1;
    // Opened just before the confirmation, so the count covers that key press alone.
    tvx::test::LogCapture log;
    tap(SDL_SCANCODE_SPACE);
    EXPECT_EQ(log.count("racers: street race refused (no car?)"), 1);
    EXPECT_EQ(menus->currentId, kRacersScreen);
    EXPECT_FALSE(race::hasPendingRaceSetup());
}

TEST_F(RacersTest, ALocationBeyondTheStreetsShowsTheFirst) {
    const game::StreetRoster roster = enterRacers(kDragstripLocation, 0);
    EXPECT_TRUE(drawn("menu\\racers\\racer_location_country.jpg"));
    EXPECT_FALSE(anyDrawn("racers_yes"));
    EXPECT_TRUE(printedText(racerOf(roster, 0).text1)) << "the country road's racers";
}

TEST_F(RacersTest, RowsAndTexts) {
    const game::StreetRoster roster = enterRacers(0);
    career->state.racerWins[static_cast<std::size_t>(roster.racerSlots[1])] = 1;
    tap(SDL_SCANCODE_DOWN);
    frame();
    EXPECT_TRUE(printedText(racerOf(roster, 1).text1));
    EXPECT_TRUE(printedText("--.--")) << "a new career has no best time";
    EXPECT_EQ(spritesOf("menu\\racers\\Checkmark.tga").size(), 1u);
    tap(SDL_SCANCODE_UP);
    // The second press must neither wrap round to the last racer nor leave the list.
    tap(SDL_SCANCODE_UP);  // at slot 0 already
    frame();
    EXPECT_TRUE(printedText(racerOf(roster, 0).text1));
}

}  // namespace
}  // namespace tvx::career_ui
