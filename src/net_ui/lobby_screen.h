#pragma once
// The multiplayer lobby (screen 25): both players with their respect, last
// race time and tally, the host's choice of the six locations, readiness on
// both sides, a chat with the judge's and the system's lines, the garage and
// profile screens, and the race. Once a frame, drawn or not, it polls the
// session and acts on its events; every 5 s it sends the local lobby record
// again. A race started here comes back to this screen, which scores it and
// pays the winner's prize once.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "net_ui/mp_state.h"
#include "race/race_setup.h"
#include "ui/screen.h"

namespace tvx::game {
struct GameData;
}
namespace tvx::net {
struct NetEvent;
}

namespace tvx::net_ui {

inline constexpr std::size_t kChatLinesKept = 21;
inline constexpr std::size_t kChatRowsShown = 6;
inline constexpr double kResendSeconds = 5.0;

struct ChatLine {
    std::string sender;  // on the first line of a message only
    std::string text;    // ": " and the message, as much as fits the line
    bool first = false;
    bool game = false;  // the game's own words, in a colour that no player's line takes
};

// The senders of the game's own lines.
inline constexpr std::string_view kSystemSender = "System";
inline constexpr std::string_view kJudgeSender = "Judge";

class LobbyScreen final : public ui::Screen {
public:
    LobbyScreen(ui::MenuSystem& menus, std::shared_ptr<MpState> state);

    void drawOptionStates() override;
    void onClick(std::int32_t pickKey) override;
    void onHover(std::int32_t pickKey) override;  // the chat input
    void update() override;                       // Esc, the game's bookkeeping and the network step
    void enter() override;
    void drawOverlay(std::int32_t pickKey) override;

    void sendLocalState();
    // Wraps the message into lines of the chat's width; newest at the front.
    void addChatLine(std::string_view sender, const std::string& message);
    // The same for a line of the game's own: the system's, the judge's and
    // the race results.
    void addGameLine(std::string_view sender, const std::string& message);
    // A name the peer chose, as the chat shows it: "Peer " in front when, as
    // drawn, it would begin like the sender of one of the game's own lines.
    std::string peerSender(std::string_view name) const;
    // Hands a network race to the drag race; false (and nothing done) without
    // a career, game data or the peer's record.
    bool startRace();
    void drawAtRef(std::int32_t rid, std::string_view text);

    std::shared_ptr<MpState> state;
    std::string chatInput;
    std::deque<ChatLine> chatLines;
    double resendTimer = 0;

private:
    void addImages();
    void postRace();
    // False when the frame's events end here.
    bool handleEvent(const net::NetEvent& event);
    // The peer's readiness, the prize, the tally without a peer, the
    // system's lines during a race and the periodic resend.
    void keepGame();
    void networkStep();
    void chatInputStep();
    void leaveGame();
    void payPrize();
    void drawPlayers();
    void addLines(std::string_view sender, const std::string& message, bool game);
    void drawChat();
    void drawChatText(const ChatLine& line, std::int32_t x, std::int32_t y, std::string_view text);
    std::uint32_t chatWidth() const;
};

// The career's current car, or the default car without a career.
race::RaceCar localRaceCar(const ui::MenuSystem& menus);

// The peer's car as a race may load it: a body that is no catalogue car's
// model, or wheels that are neither "Stock_B" nor a tyre of the catalogue,
// become the default car's.
race::RaceCar acceptedPeerCar(const race::RaceCar& car, const game::GameData& data);

std::unique_ptr<ui::Screen> makeLobbyScreen(ui::MenuSystem& menus, std::shared_ptr<MpState> state);

}  // namespace tvx::net_ui
