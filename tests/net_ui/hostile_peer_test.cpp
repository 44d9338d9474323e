// The game hosting a hostile client that speaks the protocol by hand: a
// chat flood, a lobby record whose car names a path, a finish time that is
// not a number and a bare reject. The race it starts has a catalogue body,
// and afterwards the game still hosts in the lobby with bounded lists.

#include <gtest/gtest.h>

#include <limits>

#include "mp_fixture.h"
#include "net/lobby_state.h"
#include "net/wire.h"
#include "net_fixtures.h"
#include "race/race_setup.h"

namespace tvx::net_ui::test {
namespace {

using net::test::RawPeer;

TEST_F(MpTest, AHostileClientLeavesTheHostInTheLobbyWithACatalogueCar) {
    menus->gotoScreen(kHostScreen);
    clickOn(0xEC000000u);  // next: host
    ASSERT_EQ(menus->currentId, kLobbyScreen);
    RawPeer evil(kGamePort);
    ASSERT_TRUE(evil.connected());
    ASSERT_TRUE(evil.sendAll(net::test::helloFrame("EVIL")));
    ASSERT_TRUE(framesUntil([&] { return state->session->isConnected(); }));

    net::LobbyState record;
    record.name = "System";
    record.ready = true;
    record.car.body = "../../x";
    record.car.wheels = "../../../etc/wheels";
    ASSERT_TRUE(evil.sendAll(net::test::frame(net::MsgType::Lobby, net::encodeLobbyState(record))));
    for (int batch = 0; batch < 10; ++batch) {
        net::Bytes flood;
        for (int i = 0; i < 200; ++i) {
            const net::Bytes line = net::test::frame(net::MsgType::Chat, net::encodeChat({"ANN", "flood " + std::to_string(i)}));
            flood.insert(flood.end(), line.begin(), line.end());
        }
        ASSERT_TRUE(evil.sendAll(flood));
        frame();
    }
    ASSERT_TRUE(evil.sendAll(
        net::test::frame(net::MsgType::FinishTime, net::encodeFinishTime(std::numeric_limits<double>::quiet_NaN()))));
    ASSERT_TRUE(framesUntil([&] { return state->peerLobby.has_value() && lobbyScreen().chatLines.size() == kChatLinesKept; }));
    frames(20);
    EXPECT_EQ(lobbyScreen().chatLines.size(), kChatLinesKept);
    EXPECT_EQ(lobbyScreen().chatLines.front().sender, "EVIL") << "not as the local player";
    EXPECT_LE(state->session->events.size(), net::kMaxQueuedEvents);

    clickOn(0xD0000000u);  // race
    std::optional<race::RaceSetup> setup = race::takePendingRaceSetup();
    ASSERT_TRUE(setup);
    ASSERT_TRUE(setup->opponent);
    EXPECT_EQ(setup->opponent->body, "CARA_01");
    EXPECT_EQ(setup->opponent->wheels, "Stock_B");
    state->raceLink.reset();  // the race never ran
    state->racing = false;

    ASSERT_TRUE(evil.sendAll(net::test::rawFrame(1, net::kBareRejectType, {})));
    ASSERT_TRUE(framesUntil([&] { return !state->peerLobby.has_value(); }));
    frames(3);
    EXPECT_EQ(menus->currentId, kLobbyScreen);
    EXPECT_EQ(state->session->role, net::NetRole::Host);
    EXPECT_TRUE(state->isHost);
}

}  // namespace
}  // namespace tvx::net_ui::test
