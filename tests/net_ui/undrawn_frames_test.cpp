// The multiplayer screens while no frame can be drawn (a minimised window):
// the menu frames still run, and the lobby and the search serve the game.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "mp_fixture.h"
#include "net/race_link.h"
#include "net_ui/test_peer.h"
#include "race/race_setup.h"

namespace tvx::net_ui::test {
namespace {

constexpr std::uint32_t kHostNext = 0xEC000000u;

// Polls the session every millisecond, drawing no menu frame, until `done`
// or 5 s.
bool pollUntil(net::NetSession& session, const std::function<bool()>& done) {
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         std::chrono::steady_clock::now() < until;) {
        session.poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// The events waiting in a session, taken out.
std::vector<net::NetEvent> takeEvents(net::NetSession& session) {
    std::vector<net::NetEvent> events;
    for (net::NetEvent event; session.pollEvent(event);) events.push_back(event);
    return events;
}

std::size_t countOf(const std::vector<net::NetEvent>& events, net::NetEventKind kind) {
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(), [kind](const net::NetEvent& e) { return e.kind == kind; }));
}

TEST_F(MpTest, AHostThatDrawsNoFrameTakesItsPeerInChatsAndSendsItsRecordAgain) {
    menus->gotoScreen(kHostScreen);
    clickOn(kHostNext);
    ASSERT_EQ(menus->currentId, kLobbyScreen);
    renderer.refuseFrames = true;
    const std::size_t drawn = renderer.frames().size();

    net::NetSession peer;
    ASSERT_TRUE(peer.connect("127.0.0.1", kGamePort, "BOB"));
    ASSERT_TRUE(framesUntil([&] { return peer.isConnected(); }, &peer)) << "the welcome came without a drawn frame";
    peer.sendLobbyState(Peer::lobbyRecord("BOB", true, false));
    peer.sendChat({"BOB", "hi there"});
    ASSERT_TRUE(framesUntil([&] { return state->peerLobby.has_value() && !lobbyScreen().chatLines.empty(); }, &peer));
    EXPECT_EQ(lobbyScreen().chatLines.front().sender + lobbyScreen().chatLines.front().text, "BOB: hi there");
    EXPECT_TRUE(state->peerReady);
    ASSERT_TRUE(framesUntil([&] { return countOf(takeEvents(peer), net::NetEventKind::LobbyUpdate) > 0; }, &peer))
        << "the host's record on the connection";

    // Six seconds of frames: the record goes out again.
    frames(60, 0.1);
    ASSERT_TRUE(pollUntil(peer, [&] { return countOf(takeEvents(peer), net::NetEventKind::LobbyUpdate) > 0; }));
    EXPECT_EQ(renderer.frames().size(), drawn) << "not one frame was drawn";
}

TEST_F(MpTest, AJoinerThatDrawsNoFrameStartsTheHostsRaceAndLeavesItsEventsToIt) {
    net::NetSession host;
    ASSERT_TRUE(host.host("HOST", kGamePort));
    state->session = std::make_shared<net::NetSession>();
    ASSERT_TRUE(state->session->connect("127.0.0.1", kGamePort, "ANN"));
    ASSERT_TRUE(framesUntil([&] {
        state->session->poll();
        return state->session->isConnected();
    }, &host));
    menus->gotoScreen(kLobbyScreen);
    renderer.refuseFrames = true;
    int starts = 0;
    std::optional<race::RaceSetup> started;
    menus->services.startRace = [&] {
        ++starts;
        started = race::takePendingRaceSetup();
        return started.has_value();
    };

    host.sendLobbyState(Peer::lobbyRecord("HOST", true, true));
    ASSERT_TRUE(framesUntil([&] { return state->peerLobby.has_value(); }, &host));
    host.sendRaceStart();
    host.sendReady();
    race::CarSnapshot snapshot;
    snapshot.time = 0.5;
    host.sendSnapshot(snapshot);
    // The three arrive together: the race start ends the lobby's events for
    // the frame, and the race that starts at its end finds the rest.
    ASSERT_TRUE(pollUntil(*state->session, [&] { return state->session->events.size() >= 3; }));
    frame();
    ASSERT_EQ(starts, 1) << "the race started at the end of a frame that drew nothing";
    ASSERT_TRUE(started);
    EXPECT_EQ(started->kind, race::RaceKind::Network);
    EXPECT_EQ(started->link, state->raceLink);
    const std::vector<net::NetEvent> left = takeEvents(*state->session);
    EXPECT_EQ(countOf(left, net::NetEventKind::PeerReady), 1u);
    EXPECT_EQ(countOf(left, net::NetEventKind::Snapshot), 1u);
    state->raceLink.reset();  // the race never ran
    state->racing = false;
}

}  // namespace
}  // namespace tvx::net_ui::test
