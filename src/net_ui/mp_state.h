#pragma once
// What a two-player game keeps while its screens change and while a race
// runs: the network session, the link of the network race, the hosts the
// last search found, the local choices, the peer's lobby record and the
// tally of the races against this peer. One process-wide record, shared by
// the set-up screens, the lobby and the multiplayer self-test operations.
// Main thread only; no lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/lan_discovery.h"
#include "net/lobby_state.h"
#include "ui/screen_ids.h"

namespace tvx::net {
class NetSession;
class RaceLink;
}  // namespace tvx::net
namespace tvx::ui {
class MenuSystem;
}

namespace tvx::net_ui {

// The multiplayer screens, and the main menu they lead back to.
using ui::kHostScreen;
using ui::kInternetScreen;
using ui::kLobbyScreen;
using ui::kNetworkScreen;
inline constexpr std::int32_t kMainMenu = ui::kMainScreen;
// The menus' game mode while a multiplayer game is under way.
inline constexpr std::int32_t kMultiplayerMode = 3;

struct MpState {
    // Made on the first host or join and kept; a reset closes it.
    std::shared_ptr<net::NetSession> session;
    // The link of the network race under way or just finished.
    std::shared_ptr<net::RaceLink> raceLink;
    std::vector<net::LanHost> hosts;  // the last search's
    std::int32_t selectedHost = 0;
    bool searched = false;
    bool notify = true;
    bool isHost = false;
    bool ready = false;
    bool peerReady = false;
    std::int32_t location = 0;  // 0 to 5, 5 the dragstrip
    bool racing = false;
    std::optional<net::LobbyState> peerLobby;
    std::int32_t localWins = 0;
    std::int32_t peerWins = 0;  // ties included
    std::int32_t noResults = 0;
    float localTime = 0;  // the last race's, seconds as sent
    float peerTime = 0;
    std::int32_t outcome = 0;  // 1 won, 2 lost, 0 no result
    bool prizePaid = false;
    std::unique_ptr<net::LanDiscovery> discovery;

    ~MpState();

    // Ends any multiplayer game: closes the session (the object stays),
    // drops the race link, the peer's record and the host list, clears the
    // game's flags and the outcome. Choices, tallies and times stay.
    void reset();
    // Made on first use.
    net::LanDiscovery& lanDiscovery();
};

// The one state of the process; the same object on every call.
std::shared_ptr<MpState> mpState();

// A two-player game is under way: the session hosts, joins or is connected,
// or a network race runs. The peer cannot wait for this game, so it must not
// pause while the window is in the background.
bool networkGameOpen();

// The name the local player shows and sends: the career's player name, or
// "Player" without a career.
std::string playerName(const ui::MenuSystem& menus);

// Registers the screens 22 to 25 with the menus' screen registry.
void registerScreens();

}  // namespace tvx::net_ui
