#pragma once
// The multiplayer screens on the sample game's menu pages: the built-in
// screens' fixture (recording renderer, sound bank, a career on the sample
// catalogue) with the screens 22 to 25 registered and a fresh multiplayer
// state for every test; the menus start on the main menu.

#include <memory>

#include "builtin_fixture.h"
#include "net/net_session.h"
#include "net_ui/lobby_screen.h"
#include "net_ui/mp_state.h"
#include "net_ui/setup_screen.h"

namespace tvx::net_ui::test {

// Everything a game leaves in the process-wide state cleared, the session too.
void clearState(MpState& state);

class MpTest : public ui::test::BuiltinTest {
protected:
    MpTest();
    ~MpTest() override;
    void SetUp() override;

    SetupScreen& setupScreen(std::int32_t id);
    LobbyScreen& lobbyScreen();
    // Taps the keys of the text (digits, letters and '.').
    void type(const std::string& text);
    // Polls `other` while running menu frames until `done` or about 3 s.
    bool framesUntil(const std::function<bool()>& done, net::NetSession* other = nullptr);

    std::shared_ptr<MpState> state = mpState();
};

}  // namespace tvx::net_ui::test
