// Two torvex processes race each other: each runs a self-test scenario with
// per-user folders and an X server of its own (so neither window takes the
// other's focus), both in one network namespace that this test makes. The
// first hosts; once it has logged "net: hosting" the second is started and
// joins it through the typed address. Both bind the network race that the
// host starts and drive it to its end; back in the lobby both show the
// tally and the winner's judge line, the winner's career has gained the
// prize and the loser's money has not changed. (OpenGL on both sides: a race
// frame of the Vulkan back end costs lavapipe about twice an OpenGL one here,
// and scenario mp_race drives the network race on Vulkan.)

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include "game_process.h"
#include "own_network.h"
#include "temp_dir.h"

namespace tvx::net_ui::test {
namespace {

using tvx::test::ChildFolders;
using tvx::test::ChildResult;

constexpr double kGameSeconds = 240;

// What a game's report says of the race: the judge's line that it showed
// ("ALPHA wins $25"), and how far its career's money moved over the race.
struct RaceMoney {
    std::string winner;
    int prize = -1;
    double moneyChange = -1;
};

RaceMoney raceMoney(const std::string& report) {
    RaceMoney money;
    const nlohmann::json doc = nlohmann::json::parse(report, nullptr, false);
    if (doc.is_discarded() || !doc.contains("runs") || doc["runs"].empty()) return money;
    const std::regex judged(R"((\w+) wins \$(\d+))"), moved(R"(^money = (-?[0-9.]+)$)");
    for (const nlohmann::json& step : doc["runs"][0]["steps"]) {
        const std::string message = step.value("message", "");
        std::smatch m;
        if (step.value("op", "") == "ui_text_contains" && std::regex_search(message, m, judged)) {
            money.winner = m[1];
            money.prize = std::stoi(m[2]);
        }
        if (step.value("op", "") == "career_ui_expect" && std::regex_search(message, m, moved)) {
            money.moneyChange = std::stod(m[1]);
        }
    }
    return money;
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

    const RaceMoney hostMoney = raceMoney(reportText("two-host.report.json"));
    const RaceMoney joinMoney = raceMoney(reportText("two-join.report.json"));
    EXPECT_EQ(hostMoney.winner, joinMoney.winner) << "both show the same judge's line";
    EXPECT_EQ(hostMoney.prize, joinMoney.prize);
    ASSERT_GT(hostMoney.prize, 0);
    ASSERT_TRUE(hostMoney.winner == "ALPHA" || hostMoney.winner == "BRAVO") << hostMoney.winner;
    const bool hostWon = hostMoney.winner == "ALPHA";
    EXPECT_EQ(hostMoney.moneyChange, hostWon ? hostMoney.prize : 0) << "the host's money";
    EXPECT_EQ(joinMoney.moneyChange, hostWon ? 0 : joinMoney.prize) << "the joiner's money";
}

}  // namespace
}  // namespace tvx::net_ui::test
