// The set-up screens: the typed address, the host list's arrows, the notify
// switch, the delayed search of the local network and the join's bound.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "log_capture.h"
#include "mp_fixture.h"
#include "net/socket.h"
#include "net_ui/test_peer.h"
#include "private_network.h"

namespace tvx::net_ui::test {
namespace {

using Clock = std::chrono::steady_clock;

// Targets for clickOn(). What a value does depends on the current screen: kNextOrRight steps
// through the host list on the network screen but starts hosting on the host screen, and kSwitch
// is the notify switch on one and the search on the other.
constexpr std::uint32_t kBackOrLeft = 0xF0000000u, kNextOrRight = 0xEC000000u, kSwitch = 0xF4000000u;
constexpr std::uint32_t kNetworkNext = 0xE4000000u, kHostTab = 0xFF000000u;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A hosting test peer, and the time its thread needs to listen.
std::shared_ptr<Peer> hostingPeer() {
    auto peer = std::make_shared<Peer>();
    peer->host = true;
    peer->launch();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return peer;
}

TEST_F(MpTest, TypedAddressesNeedThreeDotsAndAtMostFifteenCharacters) {
    menus->gotoScreen(kInternetScreen);
    SetupScreen& screen = setupScreen(kInternetScreen);
    for (const char* bad : {"192.168.0", "1.2.3", "1.2.3.4.5"}) {
        type(bad);
        tap(SDL_SCANCODE_RETURN);
        EXPECT_EQ(screen.status, "Invalid IP Address") << bad;
        EXPECT_EQ(screen.ipText, bad) << "an invalid address stays for mending";
        // Twelve presses are more than the nine characters of the longest entry, so the surplus
        // ones also show that backspace on an empty field does nothing.
        for (int i = 0; i < 12; ++i) tap(SDL_SCANCODE_BACKSPACE);
        EXPECT_EQ(screen.ipText, "");
    }
    // Sixteen characters are typed and the last, the 6, is dropped. Fifteen is the length of the
    // longest dotted address, four groups of three digits and three dots.
    type("1234567890123456");
    EXPECT_EQ(screen.ipText, "123456789012345");
    for (int i = 0; i < 16; ++i) tap(SDL_SCANCODE_BACKSPACE);

    type("127.0.0.1");
    // The field may be printed with a bar after the text, so either form is accepted.
    EXPECT_TRUE(printedText("127.0.0.1|") || printedText("127.0.0.1"));
    tap(SDL_SCANCODE_RETURN);
    // A well-formed address is cleared even when nothing answers; only a malformed one stays in
    // the field.
    EXPECT_EQ(screen.ipText, "");
    EXPECT_EQ(screen.status, "No Session Found") << "nothing hosts yet";
    EXPECT_EQ(menus->currentId, kInternetScreen);

    const std::shared_ptr<Peer> peer = hostingPeer();
    type("127.0.0.1");
    tap(SDL_SCANCODE_RETURN);
    // This has to be an ASSERT, because the next line reads element 0.
    ASSERT_EQ(state->hosts.size(), 1u);
    EXPECT_EQ(state->hosts[0].gameName, "Peer's Game");
    EXPECT_EQ(screen.status, "");
    frame();
    EXPECT_TRUE(printedText("Peer's Game"));

    // Enter now joins the host found.
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(menus->currentId, kLobbyScreen);
    ASSERT_TRUE(state->session);
    EXPECT_TRUE(state->session->isConnected());
}

TEST_F(MpTest, ArrowsStepThroughThreeHostsAndNotThroughOne) {
    menus->gotoScreen(kNetworkScreen);
    state->hosts = {{"First", "127.0.0.1", 1, 1, 2, 5}, {"Second", "127.0.0.1", 2, 1, 2, 5}, {"Third", "127.0.0.1", 3, 1, 2, 5}};
    // The selection wraps at both ends: left from index 0 of three hosts gives 2, and right from 2
    // gives 0.
    clickOn(kBackOrLeft);
    EXPECT_EQ(state->selectedHost, 2);
    frame();
    EXPECT_TRUE(printedText("Third"));
    clickOn(kNextOrRight);
    EXPECT_EQ(state->selectedHost, 0);
    // With a single host both arrows wrap back onto index 0, which is still in range for the
    // shortened list.
    state->hosts.resize(1);
    clickOn(kBackOrLeft);
    clickOn(kNextOrRight);
    EXPECT_EQ(state->selectedHost, 0);
}

TEST_F(MpTest, TheNotifySwitchIsSavedAndNamedWhenHosting) {
    menus->gotoScreen(kHostScreen);
    clickOn(kHostTab);
    EXPECT_EQ(menus->currentId, kHostScreen) << "the host tab on the host page";
    clickOn(kSwitch);
    EXPECT_FALSE(state->notify);
    // The file is there right after the click, before any game is hosted.
    EXPECT_TRUE(std::filesystem::exists(saves / "SETTINGS.CFG"));
    frame();
    // The tab mark and the switch's tick share one picture, so a count of one means that the tick
    // is gone.
    EXPECT_TRUE(spritesOf("menu/multiset/multiset_box_check.jpg").size() == 1u) << "the tab mark, no tick";

    // Made before the click, so that the line logged while the game is being hosted is counted.
    tvx::test::LogCapture log;
    clickOn(kNextOrRight);
    EXPECT_EQ(log.count("GAMESPY: Not Notified."), 1);
    EXPECT_EQ(menus->currentId, kLobbyScreen);
    ASSERT_TRUE(state->session);
    EXPECT_EQ(state->session->role, net::NetRole::Host);
    EXPECT_TRUE(state->isHost);

    // Esc ends the game; the session object stays for the next one.
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, kMainMenu);
    EXPECT_EQ(state->session->role, net::NetRole::Idle);
    EXPECT_FALSE(state->notify) << "the choice outlives the game";
}

TEST_F(MpTest, TheSearchWaitsAFewFramesThenBlocksFor800Milliseconds) {
    // A missing namespace normally skips the test. With TVX_REQUIRE_NETNS set, whatever its value,
    // it fails instead, so a run that is meant to cover the search cannot pass without it.
    if (!inPrivateNetwork()) {
        if (std::getenv("TVX_REQUIRE_NETNS") != nullptr) FAIL() << "no network namespace";
        GTEST_SKIP() << "the broadcast search runs only inside a network namespace";
    }
    const std::shared_ptr<Peer> peer = hostingPeer();
    menus->gotoScreen(kNetworkScreen);
    clickOn(kSwitch);
    SetupScreen& screen = setupScreen(kNetworkScreen);
    // The click only marks the search as pending. The blocking part comes some frames later, which
    // gives the popup a frame in which to appear.
    EXPECT_TRUE(screen.searchPending);
    frame();
    const auto popup = spritesOf("menu/main/main_multi_popup.jpg");
    ASSERT_EQ(popup.size(), 1u);
    EXPECT_EQ((std::pair{popup[0].x, popup[0].y}), (std::pair{212.f, 194.f}));

    double blocked = 0;
    int frames = 0;
    // `blocked` is overwritten by each frame, so after the loop it holds the time of the frame
    // that did the search. The limit of 60 ends the loop if the search never runs.
    while (screen.searchPending && frames++ < 60) {
        const Clock::time_point start = Clock::now();
        frame();
        blocked = secondsSince(start);
    }
    // 0.3 s is about 18 frames, and at least one was drawn before this count began, so 15 leaves
    // some slack.
    EXPECT_GE(frames, 15) << "0.3 s at 60 frames a second";
    // 800 ms and the rest of one frame (about 800 ms here; the bound leaves
    // room for a loaded machine).
    EXPECT_GE(blocked, 0.8);
    EXPECT_LT(blocked, 0.9);
    EXPECT_TRUE(state->searched);
    ASSERT_EQ(state->hosts.size(), 1u);
    frame();
    EXPECT_EQ(spritesOf("menu/multiset/multiset_getsessions_box_checked.jpg").size(), 1u);
    EXPECT_TRUE(printedText("Peer's Game"));

    clickOn(kNetworkNext);
    EXPECT_EQ(menus->currentId, kLobbyScreen);
    // The peer's thread shares these fields, so they are read under its mutex. Either sign of the
    // connection is enough, since the two ends need not notice it at the same moment. The lock is
    // declared after `peer` and is therefore released before that pointer goes.
    std::lock_guard lock(peer->mutex);
    EXPECT_TRUE(peer->joined || state->session->isConnected());
}

// A listener that takes connections but never answers the handshake.
struct SilentHost {
    net::SocketHandle fd = net::openSocket(net::SocketType::Stream);
    // Stays 0 if binding or listening fails, which the test checks before it uses the port.
    std::uint16_t port = 0;
    SilentHost() {
        // Port 0 lets the system choose a free one, read back below. Connections complete in the
        // listen queue without being accepted, so a joiner gets through at the TCP level and then
        // waits for a reply that never comes.
        if (!net::bindTo(fd, net::ipv4Address(net::kLoopbackAddress, 0)) || !net::listenOn(fd, 4)) return;
        port = net::localPort(fd);
    }
    ~SilentHost() { net::closeSocket(fd); }
};

TEST_F(MpTest, AJoinWithoutAHostDoesNothingAndOneWithoutAnAnswerEndsWithinSixSeconds) {
    menus->gotoScreen(kNetworkScreen);
    clickOn(kNetworkNext);
    EXPECT_EQ(menus->currentId, kNetworkScreen) << "no host was found";

    SilentHost silent;
    ASSERT_NE(silent.port, 0);
    state->hosts = {{"Silent", "127.0.0.1", silent.port, 1, 2, 5}};
    const Clock::time_point start = Clock::now();
    clickOn(kNetworkNext);
    // The click returns only once the join has given up; 0.2 s is allowed on top of the six
    // seconds.
    EXPECT_LT(secondsSince(start), 6.2);
    // Unlike the click with no host, a failed join leaves the screen and also forgets the hosts.
    EXPECT_EQ(menus->currentId, kMainMenu);
    EXPECT_TRUE(state->hosts.empty());
}

}  // namespace
}  // namespace tvx::net_ui::test
