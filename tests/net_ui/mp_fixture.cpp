/*
 * Puts the multiplayer screens into a known state and drives them by keys and frames. The state is
 * shared by the whole process, so it is cleared both before and after each test; SetUp then starts
 * the menus, which the screen getters and the key taps need.
 */
#include "mp_fixture.h"

#include <chrono>
#include <thread>

#include "game/text_helpers.h"
#include "net/race_link.h"
#include "net/socket.h"
#include "ui/key_codes.h"

namespace tvx::net_ui::test {

void clearState(MpState& state) {
    state.reset();
    state.session.reset();
    state.selectedHost = 0;
    state.searched = false;
    state.notify = true;
    state.location = 0;
    state.localWins = state.peerWins = state.noResults = 0;
    state.localTime = state.peerTime = 0;
    state.prizePaid = false;
}

MpTest::MpTest() : BuiltinTest(ui::test::BuiltinOptions{.titleVideo = false, .career = true}) {
    // A static local runs its initialiser once per process, so later tests do not register the
    // screens again.
    static const bool registered = [] {
        registerScreens();
        return true;
    }();
    (void)registered;
    clearState(*state);
    game::copyToCharField(career->state.name, "ANN");
}

MpTest::~MpTest() { clearState(*state); }

void MpTest::SetUp() { start(); }

SetupScreen& MpTest::setupScreen(std::int32_t id) { return dynamic_cast<SetupScreen&>(*menus->screenFor(id)); }

LobbyScreen& MpTest::lobbyScreen() { return dynamic_cast<LobbyScreen&>(*menus->screenFor(kLobbyScreen)); }

void MpTest::type(const std::string& text) {
    for (const char c : text) {
        // The period is also what any character not matched below turns into, lower-case letters
        // included.
        SDL_Scancode code = SDL_SCANCODE_PERIOD;
        if (c >= '1' && c <= '9') code = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1'));
        if (c == '0') code = SDL_SCANCODE_0;
        if (c >= 'A' && c <= 'Z') code = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'A'));
        if (c == ' ') code = SDL_SCANCODE_SPACE;
        tap(code);
    }
}

bool MpTest::framesUntil(const std::function<bool()>& done, net::NetSession* other) {
    for (int i = 0; i < 600; ++i) {
        if (done()) return true;
        if (other != nullptr) other->poll();
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A last look, since the final frame may have met the condition.
    return done();
}

}  // namespace tvx::net_ui::test
