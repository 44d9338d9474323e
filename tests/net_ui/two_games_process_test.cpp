// Two torvex processes race each other: each runs a self-test scenario with
// per-user folders and an X server of its own (so neither window takes the
// other's focus), both in one network namespace that this test makes. The
// first hosts; once it has logged "net: hosting" the second is started and
// joins it through the typed address. Both bind the network race that the
// host starts and drive it to its end; back in the lobby both show the
// tally and the winner's judge line. (OpenGL on both sides: a race frame of
// the Vulkan back end costs lavapipe about twice an OpenGL one here, and
// scenario mp_race drives the network race on Vulkan.)

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "game_process.h"
#include "own_network.h"
#include "temp_dir.h"

namespace tvx::net_ui::test {
namespace {

using tvx::test::ChildFolders;
using tvx::test::ChildResult;

// A game still running after this long has hung: both games end within some
// minutes on a busy machine.
constexpr double kGameSeconds = 900;

TEST(TwoGamesTest, OneHostsTheOtherJoinsByAddressAndTheyRace) {
    if (!enterOwnNetwork() && std::getenv("TVX_REQUIRE_NETNS") != nullptr) FAIL() << "no network namespace";
    tvx::test::TempDir temp;
    const ChildFolders hostFolders(temp / "host");
    const ChildFolders joinFolders(temp / "join");
    tvx::test::PrivateDisplay hostDisplay, joinDisplay;
    std::string error;
    ASSERT_TRUE(hostDisplay.start(error)) << error;
    ASSERT_TRUE(joinDisplay.start(error)) << error;

    ChildResult host, join;
    std::thread hostThread([&] {
        host = runGame(hostFolders, "two_host.json", "two-host.report.json", kGameSeconds,
                       {{"DISPLAY", hostDisplay.name()}});
    });
    const bool hosting = waitForLine(hostFolders, "net: hosting");
    if (hosting)
        join = runGame(joinFolders, "two_join.json", "two-join.report.json", kGameSeconds,
                       {{"DISPLAY", joinDisplay.name()}});
    hostThread.join();
    ASSERT_TRUE(hosting) << "the host never hosted:\n" << host.out << host.err;
    EXPECT_EQ(host.exitCode, 0) << "host:\n" << host.out << "\n" << host.err;
    EXPECT_EQ(join.exitCode, 0) << "joiner:\n" << join.out << "\n" << join.err;
}

}  // namespace
}  // namespace tvx::net_ui::test
