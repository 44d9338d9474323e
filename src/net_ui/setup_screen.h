#pragma once
// The three multiplayer set-up screens, one class switched like tabs: host a
// game (screen 22, mode 0), join one by its typed IPv4 address (23, mode 1)
// or join one found on the local network (24, mode 2). A successful host or
// join opens the lobby; Esc, back and a failure end the game and open the
// main menu. The search (800 ms) and the wait for a join's handshake (at
// most 6 s) block the menu frame.

#include <cstdint>
#include <memory>
#include <string>

#include "net_ui/mp_state.h"
#include "ui/screen.h"

namespace tvx::net_ui {

inline constexpr std::uint16_t kGamePort = 47630;
inline constexpr std::int64_t kSearchTimeoutMs = 800;
inline constexpr double kSearchDelay = 0.3;
inline constexpr double kJoinWaitSeconds = 6.0;
inline constexpr std::size_t kMaxAddressLength = 15;

class SetupScreen final : public ui::Screen {
public:
    SetupScreen(ui::MenuSystem& menus, std::int32_t id, std::int32_t mode, std::shared_ptr<MpState> state);

    void drawOptionStates() override;
    void onClick(std::int32_t pickKey) override;
    void update() override;
    void enter() override;
    void drawOverlay(std::int32_t pickKey) override;

    // Hosts (true) or joins the selected host of the last search (false).
    void proceed(bool host);
    // Replaces the state's host list with what a search of the address finds.
    void searchHosts(const std::string& address);

    std::int32_t mode;
    std::shared_ptr<MpState> state;
    std::string ipText;
    std::string status;
    bool searchPending = false;
    double searchDelay = 0;

private:
    void addImages();
    void typeAddress();
    void searchWhenDue();
    void enterLobby();
    void endGame();
};

std::unique_ptr<ui::Screen> makeSetupScreen(ui::MenuSystem& menus, std::int32_t mode, std::shared_ptr<MpState> state);

}  // namespace tvx::net_ui
