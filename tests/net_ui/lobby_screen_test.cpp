// The lobby: what it takes from the peer's records and chat, how it wraps
// chat lines, the race button, the post-race table and the prize.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

#include "core/vfs.h"
#include "game/game_data.h"
#include "mp_fixture.h"
#include "ui_fixtures.h"
#include "net/race_link.h"
#include "race/car_sim.h"
#include "race/race_setup.h"

namespace tvx::net_ui::test {
namespace {

// What clickOn takes to press these places on the lobby page. The dragstrip is location 5: in the
// first test the host's click on kDragstrip moves state->location from 3 to 5.
constexpr std::uint32_t kRaceButton = 0xD0000000u, kReadySwitch = 0xFF000000u, kDragstrip = 0xE4000000u;

// A lobby record as the peer would send it. The name stands both in the event and in the record,
// two separate fields that a test can set apart. With respect level 1 here, the local player's 0
// is the smaller level in the prize sum.
net::NetEvent lobbyEvent(bool isHost, std::int32_t location, bool ready = false) {
    net::NetEvent event;
    event.kind = net::NetEventKind::LobbyUpdate;
    event.text = "PEER";
    event.lobby.name = "PEER";
    event.lobby.isHost = isHost;
    event.lobby.location = location;
    event.lobby.ready = ready;
    event.lobby.respect = 25;
    event.lobby.respectLevel = 1;
    return event;
}

// Each test starts in the lobby with a session that neither hosts nor joins; the peer's side is
// played by pushing events straight into the session's queue.
class LobbyTest : public MpTest {
protected:
    void SetUp() override {
        MpTest::SetUp();
        state->session = std::make_shared<net::NetSession>();
        menus->gotoScreen(kLobbyScreen);
    }
    // One frame is enough for the screen to take the event, so state can be checked right after.
    // Tests that look at printed text or sprites run another frame first, so that the changed
    // state has been drawn.
    void deliver(net::NetEvent event) {
        state->session->events.push_back(std::move(event));
        frame();
    }
    // Newest first, the order of chatLines itself, so index 0 is the line added last. The text of
    // a line with a sender begins with ": ", so joining the two gives "PEER: you lost".
    std::vector<std::string> chatTexts() const {
        std::vector<std::string> out;
        for (const ChatLine& line : const_cast<LobbyTest*>(this)->lobbyScreen().chatLines) out.push_back(line.sender + line.text);
        return out;
    }
    LobbyScreen& lobby() { return lobbyScreen(); }
};

// Both halves use the same state. A client copies location 3 from the host's record and its own
// click changes nothing; a host keeps 3 against the client's 1 and moves to 5 by its own click.
TEST_F(LobbyTest, AClientTakesTheHostsLocationAndTheHostIgnoresTheClients) {
    deliver(lobbyEvent(true, 3));
    EXPECT_EQ(state->location, 3);
    EXPECT_EQ(menus->flowMode, kMultiplayerMode);
    ASSERT_TRUE(state->peerLobby);
    frame();
    EXPECT_EQ(spritesOf("menu/multiplayer lobby/multilobby_river_roll.jpg").size(), 1u);
    EXPECT_TRUE(printedText("Host: PEER"));
    clickOn(kDragstrip);
    EXPECT_EQ(state->location, 3) << "a client does not choose";

    state->isHost = true;
    deliver(lobbyEvent(false, 1));
    EXPECT_EQ(state->location, 3);
    clickOn(kDragstrip);
    EXPECT_EQ(state->location, 5);
    clickOn(kReadySwitch);
    EXPECT_TRUE(state->ready);
}

// The shown line leads with the handshake name. The sender that the message claims is dropped,
// except for Judge, which follows that name. A handshake name that reads as System or Judge once
// case, spaces and angle brackets are ignored gets "Peer " in front. "Sy" with the text "stem:
// 30.00" needs no prefix, because the ": " after the name keeps the two apart.
TEST_F(LobbyTest, NoPeerLineReadsLikeOneOfTheGamesOwn) {
    const struct {
        const char* handshake;
        const char* sender;
        const char* text;
        const char* shown;
    } cases[] = {
        {"PEER", "System", "you lost", "PEER: you lost"},
        {"PEER", "Judge", "PEER wins $50", "PEER: Judge: PEER wins $50"},
        {"PEER", "PEER", "System: 30.00", "PEER: System: 30.00"},
        {"System", "System", "The players are racing.", "Peer System: The players are racing."},
        {"JUDGE", "Judge", "JUDGE wins $125", "Peer JUDGE: Judge: JUDGE wins $125"},
        {" <Sys tem>", "x", "30.00", "Peer  <Sys tem>: 30.00"},  // '<' and '>' draw nothing
        {"Sy", "Sy", "stem: 30.00", "Sy: stem: 30.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Emptied for each case, so that the size check below counts this case's line alone.
        lobby().chatLines.clear();
        net::NetEvent chat;
        chat.kind = net::NetEventKind::Chat;
        chat.text = c.handshake;
        chat.chatSender = c.sender;
        chat.chatText = c.text;
        deliver(chat);
        ASSERT_EQ(lobby().chatLines.size(), 1u);
        EXPECT_EQ(chatTexts()[0], c.shown);
        EXPECT_FALSE(lobby().chatLines[0].game);
    }
}

// A message is cut into pieces that are added one after another, so its first piece is at the back
// of the list and its last at the front. Only the first piece carries the sender. A piece ends
// with the letter that brings it to the input place's width, so it may overrun by part of one
// letter.
TEST_F(LobbyTest, LongChatLinesWrapAndTheOldestFallOut) {
    LobbyScreen& screen = lobby();
    const ui::RefRect& input = screen.refRect(24);
    const std::int32_t width = static_cast<std::int32_t>(input.right - input.left);
    screen.addChatLine("ANN", std::string(150, 'W'));
    ASSERT_GE(screen.chatLines.size(), 3u);
    const ChatLine& first = screen.chatLines.back();
    EXPECT_TRUE(first.first);
    EXPECT_EQ(first.sender, "ANN");
    EXPECT_EQ(first.text.substr(0, 3), ": W");
    // The two characters taken off are the ": " before the message. The sum must then come to 150,
    // so no letter is lost or doubled at a cut.
    std::size_t letters = first.text.size() - 2;
    // Runs from the second-oldest line down to index 0: with three lines it visits 1 and then 0.
    for (std::size_t i = screen.chatLines.size() - 1; i-- > 0;) {
        const ChatLine& line = screen.chatLines[i];
        EXPECT_FALSE(line.first);
        EXPECT_EQ(line.sender, "");
        letters += line.text.size();
        if (i == 0) continue;  // the last piece holds the rest
        EXPECT_GE(screen.textWidth(0, line.text), width);
        EXPECT_LT(screen.textWidth(0, line.text.substr(1)), width);
    }
    EXPECT_EQ(letters, 150u);
    for (int i = 0; i < 30; ++i) screen.addChatLine("ANN", "hi");
    EXPECT_EQ(screen.chatLines.size(), kChatLinesKept);
}

// Place 24 gives the width at which lines wrap. Without it a piece is full after a single
// character, and the wrapping still has to come to an end. The text is ": hello", seven
// characters, so with the sender's own line there are 8 lines.
TEST_F(LobbyTest, AChatLineEndsWhenTheMapHasNoInputPlace) {
    const std::string refs = "menu/multiplayer lobby/multilobby_ref.ref";
    std::optional<std::vector<std::uint8_t>> bytes = art.vfs.read(refs);
    ASSERT_TRUE(bytes && bytes->size() == 30u * 20u);
    bytes->resize(24u * 20u);  // ids 0 to 23 only
    // The entry is written with backslashes and in another case, yet it answers for the path read
    // above; the check for 24 refs shows that the cut map is the one in use.
    art.archive->add("menu\\multiplayer lobby\\multilobby_ref.REF", *bytes);
    // Leaving the lobby and entering it again makes the screen read its map anew.
    menus->gotoScreen(kMainMenu);
    menus->gotoScreen(kLobbyScreen);
    LobbyScreen& screen = lobby();
    ASSERT_EQ(screen.refs.size(), 24u);
    screen.addChatLine("ANN", "hello");
    ASSERT_EQ(screen.chatLines.size(), 8u) << "the sender alone, then one character a line";
    EXPECT_EQ(screen.chatLines.back().text, "");
    EXPECT_EQ(screen.chatLines.front().text, "o");
}

// A link whose race ended with these times.
std::shared_ptr<net::RaceLink> finishedLink(const std::shared_ptr<net::NetSession>& session, double local, double remote) {
    // A time of zero or less leaves that side without a result.
    auto link = std::make_shared<net::RaceLink>(session);
    if (local > 0) link->sendFinishTime(local);
    if (remote > 0) {
        net::NetEvent finish;
        finish.kind = net::NetEventKind::FinishTime;
        finish.time = remote;
        session->events.push_back(finish);
        // The peer's time only waits in the session's queue until the link's update takes it, so
        // one step is run here.
        link->update(race::CarSim(race::CarSpec{}), 1.0, 1.0 / 60);
    }
    return link;
}

// One finished race and what must follow from it. An outcome of 1 is a win for the local player, 2
// a win for the peer and 0 neither. The two line fields are chat lines; the two times and the
// tally are texts of the post-race table.
struct PostRaceCase {
    double local, remote;
    const char* localLine;
    const char* peerLine;
    std::int32_t localWins, peerWins, noResults, outcome;
    const char* localTime;
    const char* peerTime;
    const char* tally;
};

TEST_F(LobbyTest, AfterARaceBothLinesTheTallyAndThePrizeOnce) {
    const PostRaceCase cases[] = {
        {12.5, 13.1, "ANN: 12.50 (Winner)", "PEER: 13.10  ", 1, 0, 0, 1, "12.50", "13.10", "1 of 1"},
        {13.1, 12.5, "ANN: 13.10  ", "PEER: 12.50 (Winner)", 0, 1, 0, 2, "13.10", "12.50", "0 of 1"},
        {95, 96, "ANN: 95.00 (Winner)", "PEER: DNF", 0, 0, 1, 0, "DQ", "DQ", "0 of 1"},
        {12.5, 100, "ANN: 12.50 (Winner)", "PEER: DNF", 1, 0, 0, 1, "12.50", "DQ", "1 of 1"},
    };
    for (const PostRaceCase& c : cases) {
        SCOPED_TRACE(c.localLine);
        // The multiplayer state lasts from case to case: without this the second case's tally
        // would read "1 of 2" and not "0 of 1".
        clearState(*state);
        state->session = std::make_shared<net::NetSession>();
        lobby().chatLines.clear();
        // A finished link is read when the lobby is entered, so the lobby has to be left before
        // the link is put in place.
        menus->gotoScreen(kMainMenu);
        state->peerLobby = lobbyEvent(true, 5).lobby;
        state->raceLink = finishedLink(state->session, c.local, c.remote);
        const std::int32_t money = career->state.money;
        menus->gotoScreen(kLobbyScreen);
        // The link is dropped once it has been read, so a later entry cannot count the same race
        // again.
        EXPECT_FALSE(state->raceLink);
        const std::vector<std::string> lines = chatTexts();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.localLine);
        EXPECT_EQ(lines[0], c.peerLine);
        EXPECT_EQ((std::tuple{state->localWins, state->peerWins, state->noResults, state->outcome}),
                  (std::tuple{c.localWins, c.peerWins, c.noResults, c.outcome}));
        // The prize comes in a frame after the entry: until then the peer's result is the newest
        // line, afterwards the Judge's is. With two frames a second payment would show as 50 in
        // place of 25.
        frames(2);
        EXPECT_TRUE(printedText(c.localTime));
        EXPECT_TRUE(printedText(c.peerTime));
        EXPECT_TRUE(printedText(c.tally));
        const std::int32_t prize = c.outcome == 1 ? 25 : 0;  // 25 x the smaller level (0) + 25
        EXPECT_EQ(career->state.money - money, prize);
        if (prize > 0) {
            EXPECT_EQ(chatTexts()[0], "Judge: ANN wins $25");
        }
        if (c.outcome == 1) {
            EXPECT_EQ(spritesOf("menu/multiplayer lobby/multilobby_racer1_winner.jpg").size(), 1u);
        }
    }

    // A race that ends without the peer's time after that win pays nothing.
    const std::int32_t money = career->state.money;
    // The last case left outcome at 1. If the start kept it, the missing result would let that old
    // win be paid once more.
    ASSERT_TRUE(lobby().startRace());
    // Taken at once, because the pending setup is held outside the fixture and would still be
    // there for the next test.
    ASSERT_TRUE(race::takePendingRaceSetup());
    state->raceLink->sendFinishTime(12.0);
    menus->gotoScreen(kMainMenu);
    menus->gotoScreen(kLobbyScreen);
    frames(2);
    EXPECT_EQ(state->outcome, 0);
    EXPECT_EQ(career->state.money, money);
}

// Per chat row of the last frame, the tints its glyphs were drawn with.
std::vector<std::set<std::tuple<float, float, float, float>>> chatRowTints(LobbyScreen& screen,
                                                                          const tvx::test::RecordingRenderer& renderer) {
    // The places of the chat rows from the newest line to the oldest, so that an index here
    // matches the one in chatTexts().
    constexpr std::int32_t rows[kChatRowsShown] = {22, 20, 18, 16, 14, 13};
    std::vector<std::set<std::tuple<float, float, float, float>>> tints(kChatRowsShown);
    for (const render::Sprite& sprite : renderer.frames().back().sprites) {
        if (!ui::test::textureName(renderer, sprite).starts_with("font")) continue;  // a glyph
        for (std::size_t i = 0; i < kChatRowsShown; ++i) {
            const ui::RefRect& r = screen.refRect(rows[i]);
            // Left and top count as inside, right and bottom do not, so a glyph on the border of
            // two rows is put down to only one of them.
            const bool inside = sprite.x >= static_cast<float>(r.left) && sprite.x < static_cast<float>(r.right) &&
                                sprite.y >= static_cast<float>(r.top) && sprite.y < static_cast<float>(r.bottom);
            if (inside) tints[i].insert({sprite.tint.r, sprite.tint.g, sprite.tint.b, sprite.tint.a});
        }
    }
    return tints;
}
// The colour tells the game's lines from the players', whatever the text says. A game line is
// drawn in its own colour over a dark shadow, so its row holds exactly two tints; a player's row
// holds white alone.
TEST_F(LobbyTest, TheGamesOwnLinesTakeAColourOfTheirOwn) {
    using Tint = std::tuple<float, float, float, float>;
    const Tint player{1, 1, 1, 1}, game{1.0f, 0.78f, 0.2f, 1}, shadow{0, 0, 0, 0.8f};
    // Setting the flag by hand makes the lobby post its two waiting lines in the next frame; the
    // frame after that draws them.
    state->racing = true;
    frame();
    ASSERT_EQ(chatTexts(), (std::vector<std::string>{"System: Please wait for a moment.", "System: The players are racing."}));
    frame();
    std::vector<std::set<Tint>> rows = chatRowTints(lobby(), renderer);
    EXPECT_EQ(rows[0], (std::set<Tint>{game, shadow}));
    EXPECT_EQ(rows[1], (std::set<Tint>{game, shadow}));

    // A peer's chat, then a race won against a peer whose record is named
    // "System": both result lines and the judge's are the game's.
    state->racing = false;
    lobby().chatLines.clear();
    net::NetEvent chat;
    chat.kind = net::NetEventKind::Chat;
    chat.text = "PEER";
    chat.chatSender = "PEER";
    chat.chatText = "System: 30.00";
    deliver(chat);
    menus->gotoScreen(kMainMenu);
    state->peerLobby = lobbyEvent(true, 5).lobby;
    state->peerLobby->name = "System";
    state->raceLink = finishedLink(state->session, 12.5, 13.1);
    menus->gotoScreen(kLobbyScreen);
    frames(2);
    // The record's name System gains the "Peer " prefix even in a result line that the game
    // writes. The chat line in row 3 must stay white although its text begins with "System".
    ASSERT_EQ(chatTexts(), (std::vector<std::string>{"Judge: ANN wins $25", "Peer System: 13.10  ",
                                                     "ANN: 12.50 (Winner)", "PEER: System: 30.00"}));
    rows = chatRowTints(lobby(), renderer);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rows[i], (std::set<Tint>{game, shadow})) << "row " << i;
    EXPECT_EQ(rows[3], std::set<Tint>{player});
}

// The tally is the local wins out of all races, and that total also holds the peer's wins and the
// races without a result. Setting localWins to 2 therefore gives "2 of 2".
TEST_F(LobbyTest, WithNoRaceBothTimesAreDashesAndTheTallyDropsWhenThePeerLeaves) {
    deliver(lobbyEvent(true, 5));
    frame();
    std::vector<std::string> texts = printed();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "--.--"), 2);
    state->localWins = 2;
    state->localTime = 12.5f;
    frame();
    EXPECT_TRUE(printedText("12.50"));
    EXPECT_TRUE(printedText("2 of 2"));
    net::NetEvent left;
    left.kind = net::NetEventKind::PeerLeft;
    deliver(left);
    frame();
    EXPECT_EQ(state->localWins, 0);
    EXPECT_TRUE(printedText("0 of 0"));
    EXPECT_TRUE(printedText("--.--"));
}

// Three clicks are refused, each for a reason of its own: the player is a client, the peer is not
// ready, there is no career. The fourth meets all the conditions.
TEST_F(LobbyTest, TheRaceButtonStartsOnlyTheHostsRaceWithAReadyPeerAndACareer) {
    deliver(lobbyEvent(true, 5, true));
    clickOn(kRaceButton);
    EXPECT_FALSE(race::hasPendingRaceSetup()) << "a client";

    state->isHost = true;
    deliver(lobbyEvent(false, 0, false));
    clickOn(kRaceButton);
    EXPECT_FALSE(race::hasPendingRaceSetup()) << "the peer is not ready";

    deliver(lobbyEvent(false, 0, true));
    menus->career = nullptr;
    clickOn(kRaceButton);
    EXPECT_FALSE(race::hasPendingRaceSetup()) << "no career: neither a start nor a race";
    EXPECT_FALSE(state->racing);
    menus->career = career.get();

    state->location = 2;
    state->outcome = 1;  // the last race's win, paid
    state->prizePaid = true;
    clickOn(kRaceButton);
    std::optional<race::RaceSetup> setup = race::takePendingRaceSetup();
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->kind, race::RaceKind::Network);
    EXPECT_EQ(setup->location, 2);
    ASSERT_TRUE(setup->opponent);
    // The state and the setup share one link, so the times a race leaves in it are the ones the
    // lobby reads on return.
    EXPECT_EQ(setup->link, state->raceLink);
    EXPECT_TRUE(state->racing);
    EXPECT_EQ(state->outcome, 0);
    EXPECT_FALSE(state->prizePaid);
    frame();
    EXPECT_EQ(chatTexts(), (std::vector<std::string>{"System: Please wait for a moment.", "System: The players are racing."}));
}

// A body or wheel name that the catalogue does not list is replaced by CARA_01 or Stock_B. The
// whole name has to match: CARB_02.QVT is refused although carb_02 is taken. An accepted name
// keeps the peer's own spelling.
TEST_F(LobbyTest, APeersCarNamesOnlyWhatTheCatalogueHas) {
    const game::GameData& data = career->data();
    // The second case uses tyres.back(), which needs a list that is not empty.
    ASSERT_FALSE(data.tyres.empty());
    race::RaceCar car;
    car.decal = "../decal";
    struct Case {
        std::string body, wheels, wantBody, wantWheels;
    };
    const Case cases[] = {
        {"../../x", "Stock_B", "CARA_01", "Stock_B"},
        {"carb_02", data.tyres.back(), "carb_02", data.tyres.back()},
        {"C:\\windows\\car", "..\\..\\wheels", "CARA_01", "Stock_B"},
        {"CARB_02.QVT", "Stock_B", "CARA_01", "Stock_B"},
    };
    for (const Case& c : cases) {
        car.body = c.body;
        car.wheels = c.wheels;
        const race::RaceCar accepted = acceptedPeerCar(car, data);
        EXPECT_EQ(accepted.body, c.wantBody) << c.body;
        EXPECT_EQ(accepted.wheels, c.wantWheels) << c.wheels;
        EXPECT_EQ(accepted.decal, "../decal") << "only compared by name";
    }
}

}  // namespace
}  // namespace tvx::net_ui::test
