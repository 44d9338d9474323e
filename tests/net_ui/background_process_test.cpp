// A game in the background still plays its network game: torvex runs a
// multiplayer scenario (both back ends) against the test peer with its window
// minimised or without the focus. A host away from the screen is found by a
// search of the machine, takes the peer in and reads its chat line, and
// answers once it is back; a joiner minimised in the lobby when the host
// starts the race runs that race to its end, each of its frames drawing
// nothing and paced as the game's loop paces such frames, and both sides
// score the same times; a racer that loses the focus
// with "pause on focus loss" keeps sending its car every race step.
// Each case is one scenario made from the steps below, run by a torvex of
// its own on an X server of its own (a window manager on it minimises).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "game_process.h"
#include "own_network.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "window_manager.h"

namespace tvx::net_ui::test {
namespace {

using nlohmann::json;
using tvx::test::ChildFolders;
using tvx::test::ChildResult;

constexpr double kGameSeconds = 900;  // a run still going after this has hung

// A career of one raceable car under `name`, then the multiplayer screens.
json careerSteps(const std::string& name, int seed) {
    return json::array({
        {{"op", "ui_goto"}, {"screen", "main"}, {"frames", 1}},
        {{"op", "ui_click"}, {"button", 0}, {"frames", 3}},
        {{"op", "ui_click"}, {"button", 9}, {"frames", 2}},
        {{"op", "ui_key"}, {"text", name}},
        {{"op", "ui_click"}, {"button", 13}, {"frames", 3}},
        {{"op", "ui_goto"}, {"screen", "main"}, {"frames", 2}},
        {{"op", "net_profile"}, {"seed", seed}, {"name", name}},
        {{"op", "ui_click"}, {"button", 4}, {"frames", 30}},
        {{"op", "ui_expect_screen"}, {"screen", "multiset_host"}},
    });
}

json hostSteps() {
    json steps = careerSteps("NETHOST", 1);
    steps.push_back({{"op", "ui_click"}, {"button", 10}, {"frames", 3}});
    steps.push_back({{"op", "ui_expect_screen"}, {"screen", "multilobby"}});
    return steps;
}

const json kMinimize = {{"op", "display_minimize"}};
const json kRestore = {{"op", "display_minimize"}, {"minimize", false}};

json focus(bool gained, bool pause) { return {{"op", "app_focus_event"}, {"gained", gained}, {"pause", pause}}; }

// The host in its lobby goes away; a peer finds it by a search of this
// machine, joins and says hello; the host comes back and answers.
json awayHost(const json& away, const json& back) {
    json steps = hostSteps();
    for (const json& step : json::array({
             away,
             {{"op", "net_peer_start"}, {"name", "BRAVO"}, {"search", true}, {"chat", "hello from the peer"}},
             {{"op", "net_peer_wait"}, {"until", "joined"}},
             {{"op", "net_peer_wait"}, {"until", "lobby"}},
             {{"op", "net_lobby_wait"}, {"until", "chat"}, {"text", "hello from the peer"}},
             {{"op", "net_lobby_wait"}, {"until", "peer_ready"}},
             back,
             {{"op", "render_frames"}, {"count", 3}},
             {{"op", "ui_text_contains"}, {"text", ": hello from the peer"}},
             {{"op", "ui_key"}, {"text", "gg"}},
             {{"op", "ui_key"}, {"key", "Return"}},
             {{"op", "net_peer_wait"}, {"until", "chat"}},
             {{"op", "net_peer_expect"}, {"chat", "gg"}, {"ui_name", "NETHOST"}},
             {{"op", "net_peer_stop"}},
         })) {
        steps.push_back(step);
    }
    return steps;
}

// The game joins the peer's game by its address and says ready, then is
// minimised; the peer starts the race, which the game drives to its end
// without a drawn frame.
json minimisedJoiner() {
    json steps = careerSteps("NETJOIN", 3);
    // The peer hosts once the career is made (which stops any peer).
    const json peer = json::array({
        {{"op", "net_peer_start"}, {"mode", "host"}, {"name", "HOSTPEER"}, {"start", true}},
        {{"op", "net_peer_wait"}, {"until", "hosting"}},
    });
    steps.insert(steps.begin() + 7, peer.begin(), peer.end());
    for (const json& step : json::array({
             {{"op", "ui_click"}, {"x", 400}, {"y", 115}, {"frames", 3}},
             {{"op", "ui_expect_screen"}, {"screen", "multiset_internet"}},
             {{"op", "ui_key"}, {"text", "127.0.0.1"}},
             {{"op", "ui_key"}, {"key", "Return"}},
             {{"op", "ui_key"}, {"key", "Return"}},
             {{"op", "ui_expect_screen"}, {"screen", "multilobby"}},
             {{"op", "net_peer_wait"}, {"until", "lobby"}},
             {{"op", "ui_click"}, {"x", 335}, {"y", 118}, {"frames", 1}},  // ready: the peer starts the race
             kMinimize,
             {{"op", "net_lobby_wait"}, {"until", "race"}},
             {{"op", "net_race_bind"}},
             {{"op", "race_drive"}, {"max_seconds", 90}, {"expect_screen", 25}},
             {{"op", "net_peer_wait"}, {"until", "finished"}},
             {{"op", "net_peer_expect"}, {"finished", true}, {"results_agree", true}},
             kRestore,
             {{"op", "render_frames"}, {"count", 3}},
             {{"op", "ui_text_contains"}, {"text", " of 1"}},
             {{"op", "net_peer_stop"}},
         })) {
        steps.push_back(step);
    }
    return steps;
}

// The host races the peer and loses the focus one second after the green
// light, with the game set to pause on a focus loss: each race step of the
// second that follows still sends its snapshot (every frame drawn here is
// one race step), and the race ends on both times.
json unfocusedRacer() {
    json steps = hostSteps();
    for (const json& step : json::array({
             {{"op", "net_peer_start"}, {"name", "BRAVO"}, {"ready", true}},
             {{"op", "net_peer_wait"}, {"until", "lobby"}},
             {{"op", "net_peer_wait"}, {"until", "joined"}},
             {{"op", "ui_click"}, {"x", 335}, {"y", 118}, {"frames", 2}},
             {{"op", "net_lobby_wait"}, {"until", "peer_ready"}},
             {{"op", "ui_click"}, {"button", 29}, {"frames", 3}},
             {{"op", "net_race_bind"}},
             {{"op", "race_drive"}, {"stop_et", 1.0}},
             focus(false, true),
             {{"op", "net_peer_wait"}, {"until", "snapshots"}, {"count", 60}, {"frames", 120}},
             focus(true, false),
             {{"op", "race_drive"}, {"max_seconds", 90}, {"expect_screen", 25}},
             {{"op", "net_peer_wait"}, {"until", "finished"}},
             {{"op", "net_peer_expect"}, {"finished", true}, {"results_agree", true}},
             {{"op", "net_peer_stop"}},
         })) {
        steps.push_back(step);
    }
    return steps;
}

struct Case {
    std::string name;
    json steps;
};

std::vector<Case> cases() {
    return {
        {"HostMinimised", awayHost(kMinimize, kRestore)},
        {"HostUnfocusedPauseOn", awayHost(focus(false, true), focus(true, false))},
        {"HostUnfocusedPauseOff", awayHost(focus(false, false), focus(true, false))},
        {"JoinerMinimisedInTheRace", minimisedJoiner()},
        {"RacerUnfocusedPauseOn", unfocusedRacer()},
    };
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class BackgroundGame : public ::testing::TestWithParam<Case> {};

TEST_P(BackgroundGame, PlaysOn) {
    if (!enterOwnNetwork() && std::getenv("TVX_REQUIRE_NETNS") != nullptr) FAIL() << "no network namespace";
    const Case& c = GetParam();
    tvx::test::TempDir temp;
    tvx::test::PrivateDisplay display;
    std::string error;
    ASSERT_TRUE(display.start(error)) << error;
    {
        const tvx::test::ScopedEnv onDisplay("DISPLAY", display.name());
        ASSERT_TRUE(tvx::test::ensureWindowManager(error)) << error;
    }
    const json scenario = {{"name", "background " + c.name},
                           {"requires_game", true},
                           {"renderer", "both"},
                           {"window", {{"width", 400}, {"height", 300}}},
                           {"steps", c.steps}};
    const auto file = temp / (c.name + ".json");
    tvx::test::writeFile(file, scenario.dump(2));
    const ChildFolders folders(temp / "game");
    const std::string report = "background-" + c.name + ".report.json";
    const ChildResult game = runGame(folders, file.string(), report, kGameSeconds, {{"DISPLAY", display.name()}});
    EXPECT_EQ(game.exitCode, 0) << game.out << "\n" << game.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, BackgroundGame, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace tvx::net_ui::test
