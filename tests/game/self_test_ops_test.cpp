// The career's self-test operations on the sample game: their messages in a
// row of steps (golden files), and the hours that whole days take.

#include "game/self_test_ops.h"

#include <gtest/gtest.h>

#include "core/game_mount.h"
#include "core/vfs.h"
#include "sample_game.h"
#include "scenario_golden.h"
#include "temp_dir.h"

namespace tvx::game {
namespace {

const std::filesystem::path kData = TVX_GAME_TEST_DATA;

TEST(CareerSelfTestOps, MessagesOfEveryOperation) {
    const test::TempDir dir;
    std::string error;
    ASSERT_TRUE(sampledata::writeSampleGame(sampledata::buildSampleGame(), dir.path(), error)) << error;
    core::Vfs vfs;
    ASSERT_TRUE(core::mountGameData(vfs, dir.path(), {}, error)) << error;
    registerSelfTestOps();
    devtools::Context context;
    context.vfs = &vfs;
    test::expectGoldenOutput(kData, "career_ops", test::runGoldenSteps(kData, "career_ops", context));

    devtools::Context noGame;
    EXPECT_EQ(ensureCareerSession(noGame, error), nullptr);
    EXPECT_EQ(error, "no game data mounted");
}

TEST(CareerSelfTestOps, HoursForDays) {
    struct Case {
        std::uint64_t hour, days, hours;
    } const cases[] = {
        {2, 1, 6},     // to day 1 at hour 8
        {28, 1, 8},    // day 6 lasts until the next week
        {0, 7, 36},    // a whole week
        {36, 2, 12},   // days 0 and 1 of the second week
        {35, 1, 1},    // the last hour of a week
        {10, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(hoursForDays(c.hour, c.days), c.hours) << c.hour << " + " << c.days;
}

}  // namespace
}  // namespace tvx::game
