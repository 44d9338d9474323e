// The street-race result: the verdicts and their texts, the rematch (for
// pink slips without the money), a broken car's dead buttons, and a save
// that fails without harming the profile on disk.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>

#include "career_fixture.h"
#include "career_ui/screen_flow.h"
#include "log_capture.h"
#include "small_disk.h"
#include "race/race_setup.h"
#include "temp_dir.h"

namespace tvx::career_ui {
namespace {

using test::CareerScreenTest;

constexpr std::uint32_t kSave = 0xF8, kRaceAgain = 0xFF, kReturn = 0xFC;

// Each test gets a new fixture with 5000 in money and the garage on screen. No race is ever
// driven: result() writes the outcome by hand and the tests then look at what the result screen
// draws and where its buttons and keys lead.
class StatsTest : public CareerScreenTest {
protected:
    StatsTest() {
        start();
        career->state.money = 5000;
        roster = game::makeLocationRoster(*career, 0);
        go(kGarageScreen);
    }

    // Books slot 0, then shows the result of that race.
    void result(std::int32_t code, bool pinkSlip, double playerEt = 13.25, std::int32_t moneyChange = 0) {
        // A failed ASSERT leaves only this helper, so the calling test still goes on to its next
        // line.
        ASSERT_TRUE(startStreetRace(*menus, roster, 0, pinkSlip));
        // The setup that the booking left pending is taken and dropped, since the result is filled
        // in below instead.
        race::takePendingRaceSetup();
        // Only the reported change is set here, not the career's money, which is why the tests
        // build the "Cur" amount from the money as it stands.
        career->streetDelta = moneyChange;
        race::RaceResult& r = race::lastRaceResult();
        r.resultCode = code;
        r.playerEt = playerEt;
        r.opponentEt = 14.5;
        r.topSpeedMph = 101.25;
        r.valid = true;
        go(kStatsScreen);
    }

    std::int32_t racer() const { return shopReturn().matchRacer; }

    game::StreetRoster roster;
};

TEST_F(StatsTest, Verdicts) {
    result(1, false, 13.25, 320);
    EXPECT_TRUE(drawn("menu\\Stats\\stats_you_won.jpg"));
    EXPECT_TRUE(printedText("13.25"));
    EXPECT_TRUE(printedText("14.50"));
    EXPECT_TRUE(printedText("101.25 mph"));
    EXPECT_TRUE(printedText(fmt::format("$320 (Cur: ${})", career->state.money)));

    // The same won race stays in place; only the career around it changes. One win and a map tier
    // of 1 against the 0 noted for the match turn the plain winning picture into the unlock one.
    career->state.racerWins[static_cast<std::size_t>(racer())] = 1;  // this was the first win
    career->state.mapTier = 1;                                        // and it opened the map
    shopReturn().matchMapTier = 0;
    go(kStatsScreen);
    EXPECT_TRUE(drawn("menu\\Stats\\stats_you_won_unlock.jpg"));
    EXPECT_FALSE(drawn("menu\\Stats\\stats_you_won.jpg"));
    EXPECT_TRUE(printedText(fmt::format("+2 (Cur: {})", career->state.totalRespect(career->data()))));

    // A player time of 0 stands for a race not finished, so the text is DNF and not 0.00.
    result(2, false, 0);
    EXPECT_TRUE(drawn("menu\\Stats\\stats_you_lost.jpg"));
    EXPECT_TRUE(printedText("DNF"));

    result(3, false, 13.25, -150);
    EXPECT_FALSE(drawn("menu\\Stats\\stats_you_lost.jpg"));
    EXPECT_FALSE(drawn("menu\\Stats\\stats_you_won.jpg"));
    EXPECT_TRUE(printedText(fmt::format("$-150 Damage (Cur: ${})", career->state.money)));

    result(2, true);
    EXPECT_TRUE(drawn("menu\\Stats\\stats_cargone.JPG"));
    EXPECT_TRUE(printedText("lost car"));
    // The click must change nothing here, while the space key still leaves for the garage and
    // clears the pink slip mark.
    clickOn(kRaceAgain);
    EXPECT_EQ(menus->currentId, kStatsScreen) << "no rematch for a lost car";
    tap(SDL_SCANCODE_SPACE);
    EXPECT_EQ(menus->currentId, kGarageScreen);
    EXPECT_FALSE(shopReturn().matchPinkSlip);
}

TEST_F(StatsTest, ARematchWithoutTheMoneyIsForPinkSlips) {
    result(2, false);
    // The money goes only after result() has booked the race, so it is the rematch and not the
    // booking that meets the empty purse.
    career->state.money = 0;
    clickOn(kRaceAgain);
    EXPECT_EQ(menus->currentId, kLastMinuteScreen);
    EXPECT_TRUE(shopReturn().matchPinkSlip);
    EXPECT_EQ(career->prizeOffered, 0) << "a rematch never carries the prize part";

    career->state.money = 5000;
    result(2, false);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, kRacersScreen);
}

TEST_F(StatsTest, ABrokenCarLeadsToTheGarage) {
    result(2, false);
    // The parts break after the booking, and the screen is then entered again so that it is drawn
    // for the broken car.
    for (game::PartInstance& part : car().parts) part.life = 0;
    go(kStatsScreen);
    EXPECT_TRUE(drawn("menu\\Stats\\stats_blow_part.JPG"));
    // The button is dead but the Return key is not, so the player still has a way out, to the
    // garage.
    clickOn(kReturn);
    EXPECT_EQ(menus->currentId, kStatsScreen);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(menus->currentId, kGarageScreen);
}

// The saves folder on a small disk of the test's own, full when the player
// saves.
TEST_F(StatsTest, AFailedSaveLeavesTheProfileAsItWas) {
    tvx::test::SmallDisk disk(saves.path(), 1 << 20);
    tvx::test::requireSmallDisk(disk);
    // A fatal failure or a skip inside requireSmallDisk returns from that function alone, so the
    // test has to ask for it and stop here itself.
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(profiles->createProfile("Tester", *career));
    game::addSpecialCar(*career, "Test Car", "Car01.ini");
    ASSERT_TRUE(profiles->saveCurrent(*career));
    const std::filesystem::path file = profiles->profilePath(profiles->current());
    const std::string before = tvx::test::readFile(file);
    // Without this check, two failed reads could compare equal at the end and pass as an unharmed
    // profile.
    ASSERT_FALSE(before.empty());
    result(1, false);
    // The disk fills up only now, because the profile and its first save above need the room.
    disk.fill();
    tvx::test::LogCapture log;
    clickOn(kSave);
    tap(SDL_SCANCODE_Y);
    EXPECT_EQ(log.count("stats: save failed"), 1) << log.text();
    EXPECT_EQ(tvx::test::readFile(file), before);
    EXPECT_EQ(menus->currentId, kStatsScreen);
}

}  // namespace
}  // namespace tvx::career_ui
