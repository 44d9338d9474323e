// The multiplayer screens drawn for real by both back ends on the sample
// menu pages: the host page with its notify tick and next lit, the address
// page with a typed address, the network page after a search, and the lobby
// before and after a won race. The pictures are written as
// "mp-<screen>-<back end>.png" into the test's binary folder and compared
// between the back ends.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "display_pictures.h"
#include "game/career.h"
#include "game/text_helpers.h"
#include "net/net_session.h"
#include "net/race_link.h"
#include "net_ui/lobby_screen.h"
#include "net_ui/mp_state.h"
#include "net_ui/setup_screen.h"
#include "race/car_sim.h"
#include "sample_catalogue.h"
#include "save/settings_blob.h"
#include "temp_dir.h"
#include "ui/menu_system.h"
#include "ui_fixtures.h"
#include "ui/screen_ids.h"

namespace tvx::net_ui {
namespace {

using render::Backend;
using ui::test::closeTo;
using ui::test::Picture;
using ui::test::Pictures;
using ui::test::show;

// The largest difference that expectBackEndsAlike accepts between the two back ends' pictures.
constexpr double kBackendRmse = 3.0;
// The colour of a button in the sample art while the cursor is on it.
constexpr ui::test::Rgb kLit{80, 110, 235};

class MultiplayerPictures : public ui::test::PictureSuite {
protected:
    static void SetUpTestSuite() {
        PictureSuite::SetUpTestSuite();
        registerScreens();
    }

    // Draws the five pictures with one back end. Each call builds its menus anew, but the
    // multiplayer state belongs to the process, so the call has to leave it empty for the next
    // one.
    void draw(render::IRenderer& renderer, Backend backend, Pictures& pictures) override {
        std::string error;
        tvx::test::TempDir saves;
        game::CareerRng rng;
        game::Career career(tvx::test::sampleCatalogue(), rng);
        game::copyToCharField(career.state.name, "ALPHA");
        save::SettingsBlob record;
        save::defaultSettings(record);
        // The dependencies are plain pointers. The career and the settings record are declared
        // before the menus, so they are destroyed after them.
        ui::MenuDeps deps;
        deps.vfs = &art_.vfs;
        deps.savesDir = saves.path();
        deps.retailSettings = &record;
        deps.career = &career;
        ui::MenuSystem menus(std::move(deps));
        ASSERT_TRUE(menus.start(error)) << error;
        menus.titleVideoActive = false;
        menus.sprites.renderer = &renderer;
        const std::shared_ptr<MpState> state = mpState();

        // Enters the screen only if it is not the current one, so that what the test has put
        // there, such as the typed address, is not disturbed. The cursor goes 6 pixels inside the
        // place's corner to light it, and the time is pinned so that both back ends catch the
        // caret in the same phase.
        const auto show = [&](std::int32_t screen, std::int32_t litRef, const std::string& name) {
            if (menus.currentId != screen) menus.gotoScreen(screen);
            const ui::RefRect& r = menus.current->refRect(litRef);
            menus.setCursor(static_cast<std::int32_t>(r.left) + 6, static_cast<std::int32_t>(r.top) + 6);
            menus.time = 0.1;  // the caret shows
            menus.frame(0, ui::test::kPictureWidth, ui::test::kPictureHeight);
            ui::test::keepPicture(renderer, backend, "mp-" + name, pictures[name]);
        };

        show(kHostScreen, 10, "host");
        menus.gotoScreen(kInternetScreen);
        dynamic_cast<SetupScreen&>(*menus.current).ipText = "127.0.0.1";
        show(kInternetScreen, 9, "address");
        // The host list is filled in by hand, so the page looks as it does after a search without
        // using the network.
        state->hosts = {{"BRAVO's Game", "127.0.0.1", 47630, 1, 2, 5}};
        state->searched = true;
        show(kNetworkScreen, 13, "network");

        state->session = std::make_shared<net::NetSession>();
        state->isHost = true;
        state->location = 5;
        state->ready = true;
        net::LobbyState peer;
        peer.name = "BRAVO";
        peer.ready = true;
        peer.respect = 25;
        peer.respectLevel = 1;
        state->peerLobby = peer;
        menus.gotoScreen(kLobbyScreen);
        auto& lobby = dynamic_cast<LobbyScreen&>(*menus.current);
        lobby.addChatLine("BRAVO", "hello, ready for the dragstrip?");
        lobby.addChatLine("ALPHA", "always");
        show(kLobbyScreen, 29, "lobby");

        // Back from a race won 12.5 s against 13.1 s.
        auto link = std::make_shared<net::RaceLink>(state->session);
        // Both times have to be in the link before the lobby is entered again; the peer's gets
        // there only when update takes the event.
        link->sendFinishTime(12.5);
        net::NetEvent finish;
        finish.kind = net::NetEventKind::FinishTime;
        finish.time = 13.1;
        state->session->events.push_back(finish);
        link->update(race::CarSim(race::CarSpec{}), 1.0, 1.0 / 60);
        state->raceLink = link;
        state->ready = false;
        // The lobby is still the current screen and reads the link on entry, so the menus go
        // through the main screen first.
        menus.gotoScreen(ui::kMainScreen);
        menus.gotoScreen(kLobbyScreen);
        // The Judge's line is added by a frame after the entry; running one here puts the line in
        // the chat before the picture is drawn.
        menus.frame(0, ui::test::kPictureWidth, ui::test::kPictureHeight);  // the prize
        show(kLobbyScreen, 26, "lobby-after-race");

        // Without this the win count would reach 2 in the second back end's run, and its lobby
        // picture would differ from the first.
        state->reset();
        state->session.reset();
        state->hosts.clear();
        state->searched = false;
        state->location = 0;
        state->localWins = state->peerWins = state->noResults = 0;
        state->prizePaid = false;
        // The sprites were drawn through this call's renderer, so they are released while it still
        // exists.
        menus.sprites.releaseAll();
    }

    ui::test::MenuArt art_;
};

// The pixels of chat row i (newest at 0) near the colour of the game's own
// lines.
int gameVoicePixels(const Picture& picture, int row) {
    // Rows are 27 pixels high and go upwards from the newest at 480, so row 2 covers 426 to 452.
    const int top = 480 - row * 27;
    int count = 0;
    for (int y = top; y < top + 27; ++y) {
        // The colour is the tint of the game's lines in bytes: 0.78 x 255 is 199 and 0.2 x 255 is
        // 51. White text is 204 away in blue, far outside the tolerance of 40.
        for (int x = 24; x < 576; ++x) count += closeTo(picture.at(x, y), {255, 199, 51}, 40) ? 1 : 0;
    }
    return count;
}

// Fixed pixels are checked for each back end by itself, because two pictures can be alike and both
// be wrong.
void expectPicturesLookRight(const Pictures& pictures, const char* backend) {
    SCOPED_TRACE(backend);
    const Picture& host = pictures.at("host");
    EXPECT_TRUE(closeTo(host.at(600, 540), kLit)) << "next, lit " << show(host.at(600, 540));
    EXPECT_TRUE(closeTo(host.at(190, 530), {30, 30, 70})) << "back, plain " << show(host.at(190, 530));
    const Picture& network = pictures.at("network");
    EXPECT_TRUE(closeTo(network.at(109, 217), {60, 230, 60}, 60)) << "the search box ticked " << show(network.at(109, 217));
    const Picture& lobby = pictures.at("lobby");
    EXPECT_TRUE(closeTo(lobby.at(760, 540), kLit)) << "race, lit " << show(lobby.at(760, 540));
    // The same pixel is tested again after the race, which shows that the mark there comes from
    // the win and not from the page.
    EXPECT_FALSE(closeTo(lobby.at(300, 160), {200, 150, 20})) << "no winner yet";
    const Picture& after = pictures.at("lobby-after-race");
    EXPECT_TRUE(closeTo(after.at(300, 160), {200, 150, 20})) << "the winner mark " << show(after.at(300, 160));
    // The judge's line and both results are the game's; the chat before
    // them is the players'.
    for (int row = 0; row < 5; ++row) {
        // Only players have spoken in this picture. After the race the three game lines take rows
        // 0 to 2 and push the chat up to row 3 and beyond.
        EXPECT_EQ(gameVoicePixels(lobby, row), 0) << "lobby row " << row;
        if (row < 3) {
            EXPECT_GT(gameVoicePixels(after, row), 100) << "after the race, row " << row;
        } else {
            EXPECT_EQ(gameVoicePixels(after, row), 0) << "after the race, row " << row;
        }
    }
}

TEST_F(MultiplayerPictures, BothBackEndsDrawTheMultiplayerScreensAlike) {
    Pictures openGl, vulkan;
    capture(Backend::OpenGL, openGl);
    capture(Backend::Vulkan, vulkan);
    // One picture for each call of show. A draw that ended early at a failed assertion would leave
    // fewer, and at() would then throw on the missing name.
    ASSERT_EQ(openGl.size(), 5u);
    ASSERT_EQ(vulkan.size(), 5u);
    expectPicturesLookRight(openGl, "opengl");
    expectPicturesLookRight(vulkan, "vulkan");
    ui::test::expectBackEndsAlike(openGl, vulkan, kBackendRmse);
}

}  // namespace
}  // namespace tvx::net_ui
