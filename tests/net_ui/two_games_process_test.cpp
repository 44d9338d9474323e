// Two torvex processes race each other: each runs a self-test scenario with
// per-user folders and an X server of its own (so neither window takes the
// other's focus), both in one network namespace that this test makes. The
// first hosts; once it has logged "net: hosting" the second is started and
// joins it through the typed address. Both bind the network race that the
// host starts and drive it to its end; back in the lobby both show the
// tally and the winner's judge line. (OpenGL on both sides: a
// whole race drawn by the Vulkan back end costs minutes here.)

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "child_process.h"
#include "own_network.h"
#include "temp_dir.h"

namespace tvx::net_ui::test {
namespace {

namespace fs = std::filesystem;
using tvx::test::ChildFolders;
using tvx::test::ChildResult;

constexpr double kGameSeconds = 240;

ChildResult runGame(const ChildFolders& folders, const tvx::test::PrivateDisplay& display, const std::string& scenario,
                    const std::string& report) {
    const fs::path file = fs::path(TVX_NET_UI_SCENARIOS) / scenario;
    return tvx::test::runChild(TVX_TORVEX_EXE,
                               {"--game-dir", TVX_SCENARIO_GAME, "--self-test", file.string(), "--self-test-report",
                                (fs::path(TVX_NET_UI_OUTPUT) / report).string()},
                               folders, {{"SDL_AUDIO_DRIVER", "dummy"}, {"DISPLAY", display.name()}}, kGameSeconds);
}

// Waits (at most a minute) until the game's console shows the text.
bool waitForLine(const ChildFolders& folders, const std::string& text) {
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < until;) {
        if (tvx::test::readFile(folders.root / "child.err").find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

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
    std::thread hostThread([&] { host = runGame(hostFolders, hostDisplay, "two_host.json", "two-host.report.json"); });
    const bool hosting = waitForLine(hostFolders, "net: hosting");
    if (hosting) join = runGame(joinFolders, joinDisplay, "two_join.json", "two-join.report.json");
    hostThread.join();
    ASSERT_TRUE(hosting) << "the host never hosted:\n" << host.out << host.err;
    EXPECT_EQ(host.exitCode, 0) << "host:\n" << host.out << "\n" << host.err;
    EXPECT_EQ(join.exitCode, 0) << "joiner:\n" << join.out << "\n" << join.err;
}

}  // namespace
}  // namespace tvx::net_ui::test
