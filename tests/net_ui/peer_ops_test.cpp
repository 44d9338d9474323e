// The test peer on its own thread against a session the test drives, and
// the multiplayer self-test operations against the game's own screens: the
// game hosts and the peer joins, and the peer hosts and the game joins it by
// its typed address.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include <nlohmann/json.hpp>

#include "devtools/registry.h"
#include "game/text_helpers.h"
#include "mp_fixture.h"
#include "net_ui/self_test_ops.h"
#include "net_ui/test_peer.h"
#include "race/race_setup.h"

namespace tvx::net_ui::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Polls the session every millisecond until `done` or 5 s.
bool pollUntil(net::NetSession& session, const std::function<bool()>& done) {
    // The condition is tested after each poll, so it can drain the events that the poll has just
    // queued. It is tested once more when the time is up.
    for (const auto until = Clock::now() + std::chrono::seconds(5); Clock::now() < until;) {
        session.poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Plays the game's side by hand against a peer on its own thread: the records and chat, the race
// start, ready on both sides, the snapshots and last the finish times.
TEST(PeerTest, ItRacesAConstantAccelerationCarInStepWithTheGamesSnapshots) {
    net::NetSession game;
    ASSERT_TRUE(game.host("GAME", kGamePort));
    Peer peer;
    // Set before launch, while no other thread uses the peer yet.
    peer.chat = "hi there";
    peer.launch();
    std::vector<net::NetEvent> events;
    // Drains the session into events and keeps what was there, so a kind that came in earlier is
    // still found. The check for the lobby record relies on this, as the record was collected
    // while waiting for the chat.
    auto collect = [&](net::NetEventKind kind) {
        for (net::NetEvent e; game.pollEvent(e);) events.push_back(e);
        return std::any_of(events.begin(), events.end(), [&](const net::NetEvent& e) { return e.kind == kind; });
    };
    ASSERT_TRUE(pollUntil(game, [&] { return collect(net::NetEventKind::Chat); }));
    ASSERT_TRUE(collect(net::NetEventKind::LobbyUpdate)) << "its record comes before its chat line";
    const auto record = std::find_if(events.begin(), events.end(),
                                     [](const net::NetEvent& e) { return e.kind == net::NetEventKind::LobbyUpdate; });
    EXPECT_EQ(record->lobby.car.body, "CARB_01");
    EXPECT_EQ(record->lobby.location, 5);

    net::LobbyState mine;
    mine.name = "GAME";
    mine.isHost = true;
    game.sendLobbyState(mine);
    game.sendRaceStart();
    // Emptied so that the PeerReady found next can only be an answer to the race start.
    events.clear();
    ASSERT_TRUE(pollUntil(game, [&] { return collect(net::NetEventKind::PeerReady); }));
    game.sendReady();

    // The game's car: a snapshot every 1/60 s of race time, each answered.
    const double finish = std::sqrt(314.174 / 8.0);
    std::vector<race::CarSnapshot> answers;
    double peerFinish = -1;
    // Eleven seconds of race time are enough: the peer stands for 3 s and then drives for the
    // square root of 314.174 / 8, about 6.27 s, which is the time to cover 157.087 at an
    // acceleration of 8.
    for (int step = 0; step < 11 * 60 && peerFinish < 0; ++step) {
        race::CarSnapshot snapshot;
        // The race time starts at 5 and not at 0, to show that the peer counts from the first
        // snapshot it gets.
        snapshot.time = 5.0 + step / 60.0;
        game.sendSnapshot(snapshot);
        // The next snapshot waits until this one is answered, so answers[i] belongs to step i.
        const std::size_t before = answers.size();
        pollUntil(game, [&] {
            for (net::NetEvent e; game.pollEvent(e);) {
                if (e.kind == net::NetEventKind::Snapshot) answers.push_back(e.snapshot);
                if (e.kind == net::NetEventKind::FinishTime) peerFinish = e.time;
            }
            return answers.size() > before;
        });
    }
    ASSERT_GT(peerFinish, 0);
    EXPECT_NEAR(peerFinish, finish, 1e-9);
    ASSERT_GT(answers.size(), 200u);
    EXPECT_EQ(answers[0].time, 0.0) << "the first snapshot is the origin";
    // Index 179 is 2.983 s and index 181 is 3.017 s after the first snapshot, one on each side of
    // the start; 180 would fall on the 3 s mark itself.
    EXPECT_EQ(answers[179].distance, 0.0f) << "still for 3 s";
    EXPECT_GT(answers[181].distance, 0.0f);
    EXPECT_EQ(answers.back().gear, 2);
    EXPECT_NEAR(answers.back().distance, 157.087f, 0.01f);

    // The game's race goes on stepping until both times are known.
    game.sendFinishTime(12.0);
    for (const auto until = Clock::now() + std::chrono::seconds(5); Clock::now() < until;) {
        race::CarSnapshot snapshot;
        snapshot.time = 20.0;
        game.sendSnapshot(snapshot);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        game.poll();
        // The peer's thread writes these fields, so they are read under its mutex. The lock ends
        // with each round, which lets the thread go on.
        std::lock_guard lock(peer.mutex);
        if (peer.finished) break;
    }
    // Declared after the peer, so the lock is released before the peer is destroyed.
    std::lock_guard lock(peer.mutex);
    EXPECT_TRUE(peer.finished);
    EXPECT_NEAR(peer.peerEt, finish, 1e-9);
    EXPECT_EQ(peer.uiEt, 12.0);
}

// The peer joins by default. With no host to find it has to give up by itself, and left is then
// set without joined.
TEST(PeerTest, AJoiningPeerWithNothingHostingSaysItLeft) {
    Peer peer;
    peer.launch();
    for (const auto until = Clock::now() + std::chrono::seconds(8); Clock::now() < until;) {
        {
            // The inner scope frees the mutex before the sleep, so the peer's thread is not held
            // up meanwhile.
            std::lock_guard lock(peer.mutex);
            if (peer.left) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard lock(peer.mutex);
    EXPECT_TRUE(peer.left);
    EXPECT_FALSE(peer.joined);
}

// Runs the operations as a self-test script would: each step is a JSON object whose "op" names a
// registered function. The context's drawFrame runs the fixture's own frame, so an operation that
// waits also moves the menus on.
class OpsTest : public MpTest {
protected:
    void SetUp() override {
        MpTest::SetUp();
        // Registered once per process, as the registry outlives the single test.
        static const bool registered = [] {
            registerSelfTestOps();
            return true;
        }();
        (void)registered;
        context.renderer = &renderer;
        context.drawFrame = [this](render::IRenderer&) { frame(); };
        context.pumpEvents = [] {};
        context.services[std::type_index(typeid(ui::MenuSystem))] = menus.get();
    }
    // Also runs after a test that ended at a failed assertion, so no peer thread stays behind.
    // Stopping without a peer counts as success.
    void TearDown() override { op({{"op", "net_peer_stop"}}); }

    devtools::StepResult op(const json& step) {
        const devtools::OpFunction* function = devtools::findOp(step.at("op").get<std::string>());
        if (function == nullptr) return {false, "no such operation"};
        return (*function)(context, step);
    }
    void expectOk(const json& step, const std::string& message = "") {
        const devtools::StepResult result = op(step);
        EXPECT_TRUE(result.ok) << step.dump() << ": " << result.message;
        // An empty expected message means that the text is not compared, only the success.
        if (!message.empty()) {
            EXPECT_EQ(result.message, message) << step.dump();
        }
    }

    devtools::Context context;
};

TEST_F(OpsTest, WithoutAPeerTheWaitAndTheCheckSaySo) {
    for (const char* name : {"net_peer_wait", "net_peer_expect"}) {
        const devtools::StepResult result = op({{"op", name}});
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, "no peer") << name;
    }
    expectOk({{"op", "net_peer_stop"}}, "");
    const devtools::StepResult race = op({{"op", "net_race_bind"}});
    EXPECT_EQ(race.message, "no race running");
}

// The same seed has to give the same car: 2.9 is cut to 2 and so yields the same message. A value
// of the wrong JSON type throws and does not come back as a failed step.
TEST_F(OpsTest, TheProfileIsAFreshCareerWithARaceableCar) {
    const devtools::StepResult two = op({{"op", "net_profile"}, {"seed", 2}});
    ASSERT_TRUE(two.ok) << two.message;
    // rfind with position 0 finds the text only at the very start, so this tests a prefix.
    EXPECT_EQ(two.message.rfind("car Net Car: ", 0), 0u) << two.message;
    ASSERT_NE(career->state.currentCarRecord(), nullptr);
    EXPECT_TRUE(career->isCarRaceable(*career->state.currentCarRecord()));
    EXPECT_EQ(game::stringFromCharField(career->state.name), "HOSTTEST");
    EXPECT_EQ(op({{"op", "net_profile"}, {"seed", 2.9}}).message, two.message) << "the seed is truncated";
    EXPECT_THROW(op({{"op", "net_profile"}, {"seed", "x"}}), json::type_error);
    EXPECT_THROW(op({{"op", "net_peer_start"}, {"ready", "yes"}}), json::type_error);
}

// Goes through a whole lobby with the game as host. The peer says it is not ready, which makes the
// wait for peer_ready run out and the first click on the race button do nothing.
TEST_F(OpsTest, TheGameHostsThePeerJoinsTheyChatAndTheHostStartsTheRace) {
    menus->gotoScreen(kHostScreen);
    clickOn(0xEC000000u);  // next: host
    ASSERT_EQ(menus->currentId, kLobbyScreen);
    expectOk({{"op", "net_peer_start"}, {"chat", "hello from the peer"}, {"ready", false}});
    expectOk({{"op", "net_peer_wait"}, {"until", "lobby"}});
    // The peer has to have joined before it can have the lobby record, so this wait ends at once.
    // The message counts the frames that were run.
    expectOk({{"op", "net_peer_wait"}, {"until", "joined"}}, "after 0 frames");
    expectOk({{"op", "net_peer_wait"}, {"until", "frames"}, {"frames", 10}}, "");
    // An unknown condition is not refused; it simply runs out of its 3 frames.
    EXPECT_EQ(op({{"op", "net_peer_wait"}, {"until", "bogus"}, {"frames", 3}}).message, "timed out waiting for bogus");
    // The game's own side, as a second game process would wait on it.
    expectOk({{"op", "net_lobby_wait"}, {"until", "peer"}}, "after 0 frames");
    expectOk({{"op", "net_lobby_wait"}, {"until", "lobby"}}, "after 0 frames");
    EXPECT_EQ(op({{"op", "net_lobby_wait"}, {"until", "peer_ready"}, {"frames", 3}}).message,
              "timed out waiting for peer_ready") << "the peer said it is not ready";
    EXPECT_EQ(op({{"op", "net_lobby_wait"}, {"until", "race"}, {"frames", 2}}).message, "timed out waiting for race");
    EXPECT_EQ(op({{"op", "net_lobby_wait"}, {"until", "alone"}, {"frames", 2}}).message, "timed out waiting for alone");
    EXPECT_TRUE(printedText("Peer"));
    EXPECT_EQ(lobbyScreen().chatLines.front().sender + lobbyScreen().chatLines.front().text, "Peer: hello from the peer");

    // The keys are tapped without shift, so the peer receives "gg", as the failure message below
    // shows.
    type("GG");
    tap(SDL_SCANCODE_RETURN);
    expectOk({{"op", "net_peer_wait"}, {"until", "chat"}});
    const devtools::StepResult missing = op({{"op", "net_peer_expect"}, {"chat", "nothing"}});
    EXPECT_EQ(missing.message, "chat not received: nothing; got [ANN: gg]");

    clickOn(0xE4000000u);  // the dragstrip
    clickOn(0xFF000000u);  // ready
    expectOk({{"op", "net_peer_wait"}, {"until", "frames"}, {"frames", 20}});
    // An ET of -1.000 stands for a time that is not known yet.
    expectOk({{"op", "net_peer_expect"}, {"ui_ready", true}, {"ui_track", 5}, {"ui_name", "ANN"}},
             "ui ANN ready true track 5; peer ET -1.000 ui ET -1.000");
    // A failed check answers with the name of the field that did not match.
    EXPECT_EQ(op({{"op", "net_peer_expect"}, {"finished", true}}).message, "finished");

    clickOn(0xD0000000u);
    EXPECT_FALSE(race::hasPendingRaceSetup()) << "the peer said it is not ready";
    ASSERT_TRUE(state->peerLobby);
    // The peer sent its record as not ready, so the flag is raised in the game's copy of it.
    state->peerLobby->ready = true;
    clickOn(0xD0000000u);
    std::optional<race::RaceSetup> setup = race::takePendingRaceSetup();
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->location, 5);
    ASSERT_TRUE(setup->opponent);
    EXPECT_EQ(setup->opponent->body, "CARB_01");
    EXPECT_EQ(setup->opponent->rating, 15.0f);
    expectOk({{"op", "net_peer_stop"}});
    // The stopped peer's record has to disappear from the game's state, which is what this wait
    // looks for.
    const devtools::StepResult alone = op({{"op", "net_lobby_wait"}, {"until", "alone"}});
    EXPECT_TRUE(alone.ok) << "the peer's record goes when it leaves: " << alone.message;
}

// The roles are turned round: the peer hosts and starts the race as soon as the game is ready, and
// the game takes the location from the peer's record.
TEST_F(OpsTest, ThePeerHostsAndStartsAndTheGameJoinsItByItsTypedAddress) {
    expectOk({{"op", "net_peer_start"}, {"mode", "host"}, {"start", true}, {"name", "HOSTPEER"}});
    // The search below would find no host if the peer were not listening yet.
    expectOk({{"op", "net_peer_wait"}, {"until", "hosting"}});
    menus->gotoScreen(kInternetScreen);
    type("127.0.0.1");
    tap(SDL_SCANCODE_RETURN);  // search
    ASSERT_EQ(state->hosts.size(), 1u);
    tap(SDL_SCANCODE_RETURN);  // join
    ASSERT_EQ(menus->currentId, kLobbyScreen);
    expectOk({{"op", "net_peer_wait"}, {"until", "lobby"}});
    // The record arrives over the network some frames after the lobby opens, so the location can
    // be checked only after this wait.
    ASSERT_TRUE(framesUntil([&] { return state->peerLobby.has_value(); }));
    EXPECT_EQ(state->location, 5) << "taken from the host";
    frame();
    EXPECT_TRUE(printedText("Host: HOSTPEER"));
    clickOn(0xFF000000u);  // ready: the peer starts the race
    ASSERT_TRUE(framesUntil([] { return race::hasPendingRaceSetup(); }));
    std::optional<race::RaceSetup> setup = race::takePendingRaceSetup();
    EXPECT_EQ(setup->kind, race::RaceKind::Network);
    EXPECT_EQ(setup->location, 5);
    EXPECT_FALSE(state->ready) << "a race start clears it";
}

}  // namespace
}  // namespace tvx::net_ui::test
