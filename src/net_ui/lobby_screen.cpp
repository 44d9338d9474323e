/*
 * Runs the multiplayer lobby between two players: it shows both, takes chat and clicks, and starts
 * the race. Each update first keeps the game's books and then polls the session, whose events
 * change the shared MpState that the drawing methods read. A click changes the same state and
 * sends the local record to the peer. startRace leaves a race link in that state and asks the
 * menus for the race; when the screen is entered again, postRace takes the link, books the times
 * and clears it, and the next update pays a prize that is due.
 */
#include "net_ui/lobby_screen.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/ascii.h"
#include "core/log.h"
#include "game/career.h"
#include "game/career_tables.h"
#include "game/game_data.h"
#include "net/net_session.h"
#include "net/race_link.h"
#include "race/race_builders.h"
#include "ui/bitmap_font.h"
#include "ui/key_codes.h"
#include "ui/menu_system.h"

namespace tvx::net_ui {

namespace {

constexpr const char* kFolder = "menu\\multiplayer lobby\\";
constexpr std::int32_t kChatSound = 2;
using ui::kGarageScreen;
using ui::kProfileScreen;
constexpr double kNoTimeStandIn = 30;  // a negative time, when two are compared
constexpr std::int32_t kMaxRespectLevel = 4;
// The game's own chat lines: amber over a shadow. Players' lines keep the
// font's own colours.
constexpr render::Color kGameVoice{1.0f, 0.78f, 0.2f, 1.0f};
constexpr render::Color kGameVoiceShadow{0.0f, 0.0f, 0.0f, 0.8f};
constexpr std::int32_t kShadowOffset = 2;
constexpr std::string_view kPeerMark = "Peer ";

// One picture of the screen and the ref id it is placed by. A pickKey other than 0 makes it a
// rollover button, and its top byte is the button's region in the hit map.
struct Image {
    const char* file;
    std::int32_t ref;
    std::uint32_t pickKey;  // 0 for a state image
};

// The order matters: entries 0 to 5 are the locations and are drawn with the location number as
// index, and entries 6 to 10 are named by the constants below. A new picture placed before them
// would shift them all.
constexpr Image kImages[] = {
    {"multilobby_countryroad_roll.JPG", 23, 0}, {"multilobby_officepark_roll.JPG", 21, 0},
    {"multilobby_mainstreet_roll.JPG", 15, 0},  {"multilobby_river_roll.JPG", 17, 0},
    {"multilobby_lake_roll.JPG", 19, 0},        {"multilobby_dragstrip_roll.JPG", 25, 0},
    {"multilobby_racer1_winner.JPG", 11, 0},    {"multilobby_racer2_winner.JPG", 12, 0},
    {"multilobby_racer1_ready_roll.JPG", 1, 0}, {"multilobby_racer2_ready_roll.JPG", 2, 0},
    {"multilobby_gamespy.jpg", 0, 0},           {"multilobby_garage_roll.jpg", 28, 0xD4000000u},
    {"multilobby_profile_roll.jpg", 27, 0xD8000000u}, {"multilobby_back_roll.jpg", 26, 0xDC000000u},
    {"multilobby_race_roll.jpg", 29, 0xD0000000u},
};

// Image list indices.
constexpr std::int32_t kLocalWinner = 6, kPeerWinner = 7, kLocalReady = 8, kPeerReady = 9, kNotifyMark = 10;

// Ref ids.
enum LobbyRef : std::int32_t {
    kLocalRespectRef = 3,
    kPeerRespectRef = 4,
    kLocalNameRef = 5,
    kPeerNameRef = 6,
    kLocalTimeRef = 7,
    kPeerTimeRef = 8,
    kLocalTallyRef = 9,
    kPeerTallyRef = 10,
    kChatInputRef = 24,
    kBackRef = 26,
    kProfileRef = 27,
    kGarageRef = 28,
    kRaceRef = 29,
};
// Entry i belongs to chatLines[i], so ref 22 shows the newest line and ref 13 the oldest one
// visible.
constexpr std::int32_t kChatRowRefs[kChatRowsShown] = {22, 20, 18, 16, 14, 13};

// The hit-map region of each location, 0 to 5, and of the ready switch.
constexpr std::uint32_t kLocationRegions[6] = {232, 236, 248, 244, 240, 228};
constexpr std::uint32_t kReadyRegion = 255;

// Region 248, for example, is location 2; a region that belongs to no location gives -1.
std::int32_t locationOfRegion(std::uint32_t region) {
    for (std::int32_t i = 0; i < 6; ++i) {
        if (kLocationRegions[i] == region) return i;
    }
    return -1;
}

// "(Winner)" when a beats b, "(Tie)" when equal, else one space; a negative
// time stands as 30 s.
const char* resultMark(double a, double b) {
    // A time of -1 against 14.2 counts as 30 and loses; two negative times tie.
    if (a < 0) a = kNoTimeStandIn;
    if (b < 0) b = kNoTimeStandIn;
    if (a < b) return "(Winner)";
    if (a == b) return "(Tie)";
    return " ";
}

std::string timeText(std::int32_t races, float seconds) {
    // The negated comparison also catches a NaN, which would pass a test for seconds <= 0.
    if (races == 0 || !(seconds > 0)) return "--.--";
    if (seconds > net::kNoResultTime) return "DQ";
    return fmt::format("{:4.2f}", seconds);
}

// The sine of ten times the time is positive for about 0.31 units of time and then negative for as
// long, which makes the caret blink evenly.
bool caretShown(double time) { return std::sin(time * 1000.0 * 0.01) > 0; }

std::int32_t totalRespect(const ui::MenuSystem& menus) {
    return menus.career != nullptr ? menus.career->state.totalRespect(menus.career->data()) : 0;
}

char typedCase(char c, bool shifted) { return shifted ? core::asciiUpper(c) : core::asciiLower(c); }

}  // namespace

// Without a career a default car stands in, so the lobby record can still be filled.
race::RaceCar localRaceCar(const ui::MenuSystem& menus) {
    return menus.career != nullptr ? race::currentRaceCar(*menus.career) : race::RaceCar{};
}

// The peer's car comes from the network, so its body and wheels are used only when the local game
// data knows them; otherwise the default takes their place. The body is compared without regard to
// case, the wheels exactly. The other fields pass unchanged.
race::RaceCar acceptedPeerCar(const race::RaceCar& car, const game::GameData& data) {
    const race::RaceCar defaults;
    race::RaceCar accepted = car;
    const bool knownBody = std::any_of(data.cars.begin(), data.cars.end(), [&](const game::CatalogCar& c) {
        return core::equalsNoCase(c.model, car.body);
    });
    if (!knownBody) accepted.body = defaults.body;
    // The default wheels are accepted by themselves, whether or not the tyre list names them.
    const bool knownWheels = car.wheels == defaults.wheels ||
                             std::find(data.tyres.begin(), data.tyres.end(), car.wheels) != data.tyres.end();
    if (!knownWheels) accepted.wheels = defaults.wheels;
    return accepted;
}

LobbyScreen::LobbyScreen(ui::MenuSystem& menus, std::shared_ptr<MpState> mp)
    : Screen(menus, kLobbyScreen, std::string(kFolder) + "multilobby_background.jpg",
             std::string(kFolder) + "multilobby_hit.tga", std::string(kFolder) + "multilobby_ref.tga"),
      state(std::move(mp)) {}

void LobbyScreen::enter() {
    loadRefMap();
    addImages();
    // While preloading, the link stays in the state, so that the real entry after the race finds
    // it and books the result.
    if (menus.preloading || !state->raceLink) return;
    postRace();
}

void LobbyScreen::addImages() {
    for (const Image& image : kImages) {
        const std::string path = std::string(kFolder) + image.file;
        if (image.pickKey == 0) {
            addStateImage(path, image.ref, 0, 0, false);
        } else {
            addRollover(path, image.ref, static_cast<std::int32_t>(image.pickKey), 0, 0, false);
        }
    }
}

// Books a finished race: times, tallies, outcome and one chat line for each player. The prize is
// left to keepGame, which sees the outcome set here.
void LobbyScreen::postRace() {
    // The link leaves the state first, so that entering the screen again cannot count the same
    // race twice.
    const std::shared_ptr<net::RaceLink> link = std::move(state->raceLink);
    state->raceLink.reset();
    const double local = link->localFinishTime();
    const double remote = link->remoteFinishTime();
    state->racing = false;
    state->localTime = static_cast<float>(local);
    state->peerTime = static_cast<float>(remote);
    // When either time is missing nothing is tallied, and the outcome stays at the 0 that
    // startRace set.
    if (local > 0 && remote > 0) {
        // raceWinner answers 0 for this player, 1 for the peer and 2 for no result; the outcome
        // drawn later has its own numbering, 1 for this player and 2 for the peer.
        const int winner = net::raceWinner(local, remote);
        if (winner == 0) ++state->localWins;
        if (winner == 1) ++state->peerWins;
        if (winner == 2) ++state->noResults;
        state->outcome = net::raceOutcome(local, remote);
    }
    const race::RaceResult& last = race::lastRaceResult();
    // The local foul is known from the race's own result. For the peer only its time is at hand,
    // so there a time above kNoResultTime stands for it.
    const bool fouled = last.valid && last.outcome == race::RaceOutcome::Foul;
    addGameLine(playerName(menus),
                fouled ? "DNF" : fmt::format("{} {}", net::formatRaceTime(local), resultMark(local, remote)));
    if (state->peerLobby) {
        addGameLine(peerSender(state->peerLobby->name),
                    remote > net::kNoResultTime
                        ? std::string("DNF")
                        : fmt::format("{} {}", net::formatRaceTime(remote), resultMark(remote, local)));
    }
}

std::uint32_t LobbyScreen::chatWidth() const {
    const ui::RefRect& r = refRect(kChatInputRef);
    // A rectangle with its edges reversed gives 0, since the unsigned difference would wrap to a
    // huge width.
    return r.right >= r.left ? r.right - r.left : 0;
}

void LobbyScreen::addChatLine(std::string_view sender, const std::string& message) {
    addLines(sender, message, false);
}

void LobbyScreen::addGameLine(std::string_view sender, const std::string& message) {
    addLines(sender, message, true);
}

// Gives the name under which the peer's lines are shown. A name that would read like one of the
// game's own two senders gets the peer mark in front; every other name is returned as it came.
std::string LobbyScreen::peerSender(std::string_view name) const {
    // What the font draws of the name: no blanks and no characters without
    // a glyph, which a name could use to hide in front.
    std::string drawn;
    for (const char c : name) {
        if (c != ' ' && textWidth(0, std::string_view(&c, 1)) > 0) drawn += core::asciiLower(c);
    }
    // A prefix is enough to count, so adding letters after the game's sender name does not avoid
    // the mark. Both sides are in lower case, which makes the test blind to case.
    const bool posing = drawn.starts_with(core::asciiLower(kSystemSender)) ||
                        drawn.starts_with(core::asciiLower(kJudgeSender));
    return posing ? std::string(kPeerMark) + std::string(name) : std::string(name);
}

// Breaks a message into rows by character width and puts them at the front of the list one after
// another, so the last piece of a long message ends up as the newest row. The sender takes its
// width from the first row only.
void LobbyScreen::addLines(std::string_view sender, const std::string& message, bool game) {
    const std::string line = ": " + message;
    const auto width = static_cast<std::int32_t>(chatWidth());
    // With width 100, a sender of 40 and characters of 8, the first row takes 8 characters and a
    // full continuation 13. A character is taken while at least 1 pixel is left, so the last one
    // may reach slightly past the edge.
    std::int32_t room = width - textWidth(0, sender);
    std::size_t next = 0;
    bool first = true;
    do {
        std::string piece;
        // A continuation takes at least one character, so that a line
        // narrower than any character still ends.
        while (next < line.size() && (room >= 1 || (!first && piece.empty()))) {
            piece += line[next];
            room -= textWidth(0, std::string_view(&line[next], 1));
            ++next;
        }
        // The oldest row goes first, which keeps the list at kChatLinesKept at most.
        if (chatLines.size() >= kChatLinesKept) chatLines.pop_back();
        // The first row is stored even when the sender leaves no room and its piece is empty; the
        // text then begins on the next row.
        chatLines.push_front({first ? std::string(sender) : std::string(), std::move(piece), first, game});
        first = false;
        room = width;
    } while (next < line.size());
    menus.ensureSound(kChatSound);
}

// Sends the complete local record and not just a change. The receiver replaces its copy with it,
// so sending it again does no harm and makes up for changes not sent before. Without a session
// nothing happens.
void LobbyScreen::sendLocalState() {
    if (!state->session) return;
    net::LobbyState local;
    local.name = playerName(menus);
    local.ready = state->ready;
    local.location = state->location;
    local.isHost = state->isHost;
    local.notify = state->notify;
    local.racing = state->racing;
    local.car = localRaceCar(menus);
    const std::int32_t respect = totalRespect(menus);
    local.respect = static_cast<std::uint32_t>(respect);
    local.respectLevel = static_cast<std::uint32_t>(game::respectLevelForTotal(respect));
    state->session->sendLobbyState(local);
}

void LobbyScreen::onHover(std::int32_t) { chatInputStep(); }

void LobbyScreen::networkStep() {
    // What comes after the race start is the race's: its link takes it.
    if (!state->session || menus.raceRequested) return;
    net::NetSession& session = *state->session;
    session.poll();
    for (net::NetEvent event; session.pollEvent(event);) {
        // The events left in the queue after a race start belong to the race link. After leaveGame
        // the state has been reset and may have released the session, so the loop must not use the
        // reference again.
        if (!handleEvent(event)) break;
    }
}

// Applies one event to the shared state. False tells networkStep to stop reading events in this
// update.
bool LobbyScreen::handleEvent(const net::NetEvent& event) {
    using net::NetEventKind;
    switch (event.kind) {
        case NetEventKind::Connected:
            sendLocalState();
            break;
        case NetEventKind::PeerLeft:
            // With the record gone, the next keepGame sets the tallies back to zero.
            state->peerLobby.reset();
            state->peerReady = false;
            break;
        case NetEventKind::Hosting:
            // A link still in the state means that a race has not been booked yet; postRace clears
            // the flag in that case.
            if (!state->raceLink) state->racing = false;
            state->peerReady = false;
            state->isHost = true;
            state->ready = false;
            sendLocalState();
            break;
        case NetEventKind::LobbyUpdate:
            // The host decides on the location, the notify mark and the racing flag, and a guest
            // copies them from its record. A host ignores those fields, so two records can never
            // overrule each other in turn.
            if (event.lobby.isHost && !state->isHost) {
                state->location = event.lobby.location;
                state->notify = event.lobby.notify;
                state->racing = event.lobby.racing;
                menus.flowMode = kMultiplayerMode;
            }
            state->peerLobby = event.lobby;
            state->peerReady = event.lobby.ready;
            break;
        case NetEventKind::Chat:
            // The peer speaks under its handshake name, never as the game: the
            // judge's announcement of the peer's game says so after that name.
            addChatLine(peerSender(event.text),
                        event.chatSender == kJudgeSender ? fmt::format("{}: {}", kJudgeSender, event.chatText)
                                                         : event.chatText);
            break;
        case NetEventKind::RaceStart:
            // The ready switch holds for one race only and has to be set again for the next.
            state->ready = false;
            if (!startRace()) {
                // The host races already: a ready and a forfeit let its race
                // start and end.
                core::logWarn("net: cannot race (no career, game data or peer record); forfeit sent");
                state->session->sendReady();
                state->session->sendFinishTime(net::kForfeitTime);
            }
            return false;
        case NetEventKind::Rejected:
        case NetEventKind::Error:
            leaveGame();
            return false;
        default:
            break;
    }
    return true;
}

// Works off the typed keys and then the Return key. A character is added only while the whole text
// stays narrower than the input box, so the input remains on one row and needs no scrolling.
void LobbyScreen::chatInputStep() {
    ui::KeyState& keys = menus.keys;
    const auto width = static_cast<std::int32_t>(chatWidth());
    while (const std::optional<ui::KeyPress> press = keys.takeTyped()) {
        if (press->code == ui::kDikBackspace) {
            if (!chatInput.empty()) chatInput.pop_back();
        } else if (press->code == ui::kDikSpace) {
            if (textWidth(0, chatInput + " ") < width) chatInput += ' ';
        } else if (const std::string typed = chatInput + typedCase(ui::dikToChar(press->code), press->shift);
                   textWidth(0, typed) < width) {
            chatInput = typed;
            // Stopping the sound first lets it start afresh for each character during quick
            // typing.
            menus.stopSound(kChatSound);
            menus.playSound(kChatSound);
        }
    }
    // Return is looked at after the loop, so characters typed before it in the same frame are
    // still part of the message. An empty input sends nothing.
    if (keys.consume(ui::kDikReturn) && !chatInput.empty()) {
        const std::string name = playerName(menus);
        // The player's own line is shown here directly, so it appears even without a session.
        addChatLine(name, chatInput);
        if (state->session) state->session->sendChat({name, chatInput});
        chatInput.clear();
    }
}

// The game goes on whether or not a frame can be drawn (a minimised window
// draws none): the peer is served, its events acted on and the record sent
// again every 5 s. Only the chat input waits for a drawn frame.
void LobbyScreen::update() {
    if (menus.keys.consume(ui::kDikEscape)) {
        // Returning at once keeps the steps below from working on a state that has just been
        // reset.
        leaveGame();
        return;
    }
    keepGame();
    networkStep();
}

// The one way out of the game, used by Escape, the back button and a rejected or broken session.
// The state is shared, so it is reset here and not left to this screen's end.
void LobbyScreen::leaveGame() {
    state->reset();
    chatLines.clear();
    menus.gotoScreen(kMainMenu);
}

// Handles the rollover buttons first and then the plain regions of the hit map. The buttons return
// early; a location or ready click falls through to the sending of the new record.
void LobbyScreen::onClick(std::int32_t pickKey) {
    const std::int32_t index = findRollover(pickKey);
    if (index >= 0) {
        switch (rollovers[static_cast<std::size_t>(index)].refId) {
            case kBackRef:
                leaveGame();
                break;
            case kProfileRef:
                state->ready = false;
                menus.gotoScreen(kProfileScreen);
                break;
            case kGarageRef:
                state->ready = false;
                menus.gotoScreen(kGarageScreen);
                break;
            case kRaceRef:
                // The host needs a ready peer, while its own ready switch is not asked.
                menus.flowMode = kMultiplayerMode;
                // The start goes out only when this side will race too.
                if (state->isHost && state->peerLobby && state->peerLobby->ready && menus.career != nullptr &&
                    menus.vfs != nullptr) {
                    // The test above covers everything startRace can refuse, so it cannot fail
                    // after the peer has been told to start.
                    if (state->session) state->session->sendRaceStart();
                    startRace();
                }
                break;
            default:
                break;
        }
        return;
    }
    // The region is the top byte: key 0xE8000000 gives 232, which is location 0. The cast to
    // unsigned keeps the sign bit from being spread by the shift.
    const std::uint32_t region = static_cast<std::uint32_t>(pickKey) >> 24;
    const std::int32_t location = locationOfRegion(region);
    if (location >= 0 && state->isHost) {
        // A new location withdraws the host's own ready, which was given for the old one. Guests
        // cannot choose a location.
        state->ready = false;
        state->location = location;
    } else if (region == kReadyRegion) {
        state->ready = !state->ready;
    }
    sendLocalState();
}

// Prepares the network race on either side and asks the menus to run it. It returns false, with
// nothing changed, when the career, the game files or the peer's record is absent; the caller must
// then answer a peer that is already racing.
bool LobbyScreen::startRace() {
    if (menus.career == nullptr || menus.vfs == nullptr || !state->peerLobby) return false;
    auto link = std::make_shared<net::RaceLink>(state->session);
    // The state keeps one reference for postRace, and the race setup gets the other by the move
    // below.
    state->raceLink = link;
    race::RaceSetup setup;
    setup.kind = race::RaceKind::Network;
    setup.location = state->location;
    setup.player = race::currentRaceCar(*menus.career);
    setup.opponent = acceptedPeerCar(state->peerLobby->car, menus.career->data());
    setup.carStats = race::loadCarStats(*menus.vfs);
    setup.link = std::move(link);
    race::setPendingRaceSetup(std::move(setup));
    // Together with the outcome this makes the prize due again: it is paid only for outcome 1
    // while prizePaid is false.
    state->prizePaid = false;
    state->outcome = 0;  // a race without both times must not pay the last win again
    state->racing = true;
    menus.flowMode = kMultiplayerMode;
    // From here on networkStep leaves the session alone, so the race link receives the events.
    menus.raceRequested = true;
    return true;
}

void LobbyScreen::drawOptionStates() {
    if (state->ready) drawRefImage(kLocalReady);
    if (state->peerReady) drawRefImage(kPeerReady);
    // A guest's location comes from the host's record, so its range is tested before it serves as
    // an image index.
    if (state->location >= 0 && state->location <= 5) drawRefImage(state->location);
    if (state->outcome == 1) drawRefImage(kLocalWinner);
    if (state->outcome == 2) drawRefImage(kPeerWinner);
    Screen::drawOptionStates();
}

// Pays this player's win and announces it on both sides. The caller must make sure that the peer's
// record is there, as the peer's level is read from it.
void LobbyScreen::payPrize() {
    // Set before anything else, so that the following updates do not pay again.
    state->prizePaid = true;
    const std::int32_t localLevel = game::respectLevelForTotal(totalRespect(menus));
    // The peer's level comes from the network: only the five levels count.
    const auto peerLevel = static_cast<std::int32_t>(
        std::min<std::uint32_t>(state->peerLobby->respectLevel, static_cast<std::uint32_t>(kMaxRespectLevel)));
    // The minimum is taken before the cast to a signed type: a received 0xFFFFFFFF becomes 4 and
    // not -1.
    const std::int32_t prize = net::racePrize(localLevel, peerLevel);
    if (menus.career != nullptr) menus.career->addMoney(prize);
    const std::string text = fmt::format("{} wins ${}", playerName(menus), prize);
    addGameLine(kJudgeSender, text);
    // The peer's lobby recognises this sender and shows the line behind the handshake name of the
    // player who sent it.
    if (state->session) state->session->sendChat({std::string(kJudgeSender), text});
}

// Brings the books up to date once per update: the prize, the tallies, the notice during a race
// and the regular sending of the record.
void LobbyScreen::keepGame() {
    if (state->peerLobby) {
        state->peerReady = state->peerLobby->ready;
        if (state->outcome == 1 && !state->prizePaid) payPrize();
    } else {
        // The tallies count the races against one peer, so they start again from zero when there
        // is none.
        state->localWins = 0;
        state->peerWins = 0;
        state->noResults = 0;
    }
    // The two lines fill the list themselves, so the notice does not repeat with each update.
    if (chatLines.empty() && state->racing) {
        addGameLine(kSystemSender, "The players are racing.");
        addGameLine(kSystemSender, "Please wait for a moment.");
    }
    resendTimer += menus.dt;
    if (resendTimer > kResendSeconds) {
        // The regular record also carries changes that no click sends, such as the ready switch
        // cleared on the way to the garage.
        sendLocalState();
        resendTimer = 0;
    }
}

void LobbyScreen::drawOverlay(std::int32_t) {
    if (menus.current != this) return;
    drawPlayers();
    drawChat();
    if (state->notify) drawRefImage(kNotifyMark);
}

void LobbyScreen::drawPlayers() {
    // Races without a winner count too: 2 wins, 1 loss and 1 without a result show as 2 of 4 for
    // this player and 1 of 4 for the peer.
    const std::int32_t races = state->localWins + state->peerWins + state->noResults;
    const std::string name = playerName(menus);
    drawAtRef(kLocalRespectRef, fmt::format("{}", totalRespect(menus)));
    drawAtRef(kLocalNameRef, state->isHost ? "Host: " + name : name);
    drawAtRef(kLocalTimeRef, timeText(races, state->localTime));
    drawAtRef(kLocalTallyRef, fmt::format("{} of {}", state->localWins, races));
    // Without a record the peer's half of the screen stays empty.
    if (!state->peerLobby) return;
    const net::LobbyState& peer = *state->peerLobby;
    drawAtRef(kPeerRespectRef, fmt::format("{}", peer.respect));
    drawAtRef(kPeerNameRef, peer.isHost ? "Host: " + peer.name : peer.name);
    drawAtRef(kPeerTimeRef, timeText(races, state->peerTime));
    drawAtRef(kPeerTallyRef, fmt::format("{} of {}", state->peerWins, races));
}

void LobbyScreen::drawChat() {
    for (std::size_t i = 0; i < kChatRowsShown && i < chatLines.size(); ++i) {
        const ChatLine& line = chatLines[i];
        const ui::RefRect& r = refRect(kChatRowRefs[i]);
        const auto left = static_cast<std::int32_t>(r.left), top = static_cast<std::int32_t>(r.top);
        // Only the first row of a message has a sender. Its text starts where the sender ends and
        // brings its own colon, which addLines put in front.
        if (line.first) {
            drawChatText(line, left + 4, top + 4, line.sender);
            drawChatText(line, left + textWidth(0, line.sender) + 4, top + 4, line.text);
        } else {
            drawChatText(line, left + 4, top + 4, line.text);
        }
    }
    drawAtRef(kChatInputRef, caretShown(menus.time) ? chatInput + "|" : chatInput);
}

void LobbyScreen::drawChatText(const ChatLine& line, std::int32_t x, std::int32_t y, std::string_view text) {
    if (!line.game) {
        drawText(0, x, y, text);
        return;
    }
    // The shadow is drawn first, so that the amber text lies on top of it.
    ui::drawTextTinted(menus.fonts[0], menus.sprites, text, x + kShadowOffset, y + kShadowOffset, kGameVoiceShadow);
    drawTextTinted(0, x, y, text, kGameVoice);
}

// Draws in the screen's first font, 4 pixels in from the top left corner of the ref's rectangle,
// the same inset the chat rows use.
void LobbyScreen::drawAtRef(std::int32_t rid, std::string_view text) {
    const ui::RefRect& r = refRect(rid);
    drawText(0, static_cast<std::int32_t>(r.left) + 4, static_cast<std::int32_t>(r.top) + 4, text);
}

std::unique_ptr<ui::Screen> makeLobbyScreen(ui::MenuSystem& menus, std::shared_ptr<MpState> state) {
    return std::make_unique<LobbyScreen>(menus, std::move(state));
}

}  // namespace tvx::net_ui
