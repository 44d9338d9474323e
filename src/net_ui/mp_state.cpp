/*
 * Holds the one multiplayer record in a function-local static and hands it to the screen
 * factories, so set-up screens and lobby work on the same data. reset() ends a game but keeps the
 * session object and the discovery object, which is made on first use.
 */
#include "net_ui/mp_state.h"

#include "game/career.h"
#include "game/text_helpers.h"
#include "net/net_session.h"
#include "net/race_link.h"
#include "net_ui/lobby_screen.h"
#include "net_ui/setup_screen.h"
#include "ui/menu_system.h"
#include "ui/screen_registry.h"

namespace tvx::net_ui {

MpState::~MpState() = default;

void MpState::reset() {
    if (session) session->close();
    raceLink.reset();
    peerLobby.reset();
    peerReady = false;
    racing = false;
    isHost = false;
    ready = false;
    outcome = 0;
    hosts.clear();
}

net::LanDiscovery& MpState::lanDiscovery() {
    if (!discovery) discovery = std::make_unique<net::LanDiscovery>();
    return *discovery;
}

std::shared_ptr<MpState> mpState() {
    static const std::shared_ptr<MpState> state = std::make_shared<MpState>();
    return state;
}

bool networkGameOpen() {
    const std::shared_ptr<MpState> state = mpState();
    // A held race link is enough on its own, even when the session is idle or was never made.
    return state->raceLink != nullptr || (state->session && state->session->role != net::NetRole::Idle);
}

std::string playerName(const ui::MenuSystem& menus) {
    if (menus.career == nullptr) return "Player";
    return game::stringFromCharField(menus.career->state.name);
}

void registerScreens() {
    const std::shared_ptr<MpState> state = mpState();
    // The mode is added to kHostScreen, so the three set-up screen ids must stay consecutive.
    for (const std::int32_t mode : {0, 1, 2}) {
        ui::registerScreen(kHostScreen + mode,
                           [state, mode](ui::MenuSystem& menus) { return makeSetupScreen(menus, mode, state); });
    }
    ui::registerScreen(kLobbyScreen, [state](ui::MenuSystem& menus) { return makeLobbyScreen(menus, state); });
}

}  // namespace tvx::net_ui
