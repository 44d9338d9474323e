// The title video on the sample game's video: its pictures, the title music
// and the ducked ambience, the skip inputs, and the splash screen when the
// game has no video.

#include <gtest/gtest.h>

#include <algorithm>

#include "builtin_fixture.h"
#include "log_capture.h"
#include "media/video_player.h"
#include "ui/screen_ids.h"

namespace tvx::ui {
namespace {

using audio::UiSoundEvent;
using test::BuiltinTest;
using tvx::test::LogCapture;

// Pick keys mean something only within one screen's hit map; the sound screen uses the same number
// for its left minus.
constexpr std::uint32_t kPlayKey = 0xFF000000u;

// Finds the event anywhere in the log and says nothing about its order or how often it came.
bool logged(const std::vector<UiSoundEvent>& log, UiSoundEvent event) {
    return std::find(log.begin(), log.end(), event) != log.end();
}

class TitleVideoTest : public BuiltinTest {
protected:
    void SetUp() override { start(true); }

    // Gives null once the player is gone, so a caller has to look the texture up again after each
    // frame.
    const tvx::test::RecordingRenderer::Texture* videoTexture() const {
        return menus->video ? renderer.texture(menus->video->texture()) : nullptr;
    }
};

TEST_F(TitleVideoTest, ItsPicturesFillTheCanvasUntilItEndsThenTheMainMenuShows) {
    frame();
    ASSERT_TRUE(menus->titleVideoActive);
    EXPECT_EQ(menus->currentId, 0) << "the main menu waits behind the video";
    EXPECT_TRUE(logged(soundLog(), {'I', 15})) << "the title music";
    EXPECT_FLOAT_EQ(ambienceVolume(), 0.1f) << "the menu ambience is ducked";
    const auto* texture = videoTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->desc.width, 320u);
    EXPECT_EQ(texture->desc.height, 240u);
    const auto& sprites = renderer.frames().back().sprites;
    ASSERT_EQ(sprites.size(), 1u) << "only the video";
    EXPECT_EQ(sprites[0].texture, menus->video->texture());
    // The 320 x 240 picture is stretched to the 800 x 600 canvas, 2.5 times each way.
    EXPECT_EQ((std::array{sprites[0].x, sprites[0].y, sprites[0].w, sprites[0].h}), (std::array{0.f, 0.f, 800.f, 600.f}));
    EXPECT_EQ(sprites[0].mode, render::BlendMode::Opaque);

    // The update count is copied before each frame, since the frame that ends the video also drops
    // the player and its texture. The limit of 100 frames of 0.1 s allows 10 s for a 4 s video, so
    // a video that never ends fails the test instead of hanging it.
    std::uint32_t updates = 0;
    for (int i = 0; i < 100 && menus->titleVideoActive; ++i) {
        if (const auto* t = videoTexture()) updates = t->updates;
        frame(0.1);
    }
    EXPECT_FALSE(menus->titleVideoActive) << "a 4 s video ends";
    EXPECT_GT(updates, 20u) << "a new picture in most frames";
    EXPECT_EQ(menus->titleVideoStage, 4);
    EXPECT_EQ(menus->video, nullptr);
    EXPECT_TRUE(std::none_of(renderer.textureTable().begin(), renderer.textureTable().end(),
                             [](const auto& t) { return t.live && t.desc.name == "video"; }))
        << "its texture released";
    EXPECT_TRUE(logged(soundLog(), {'S', 15})) << "the title music stopped";
    EXPECT_FLOAT_EQ(ambienceVolume(), 1.0f);
    EXPECT_FALSE(spritesOf("menu/main/main_background.jpg").empty()) << "the menus draw in the frame the title ends";
}

// Both keys arrive before a single frame. The title takes the Space edge and ends, and the main
// menu runs in that same frame and finds the Esc edge still waiting, hence the one quit.
TEST_F(TitleVideoTest, SpaceAndEscInOneFrameTakeOnlySpace) {
    frame();
    sendKey(true, SDL_SCANCODE_SPACE);
    sendKey(true, SDL_SCANCODE_ESCAPE);
    frame();
    EXPECT_FALSE(menus->titleVideoActive);
    EXPECT_EQ(quits, 1) << "the Esc edge stayed for the main menu, which ends the game on it";
}

TEST_F(TitleVideoTest, AClickSkipsTheVideoAndNeverReachesTheMainMenu) {
    frame();
    pointAt(kPlayKey);
    sendMouseButton(true);
    sendMouseButton(false);
    frame();
    EXPECT_FALSE(menus->titleVideoActive);
    EXPECT_FALSE(menus->clicked);
    // A second frame shows that the click was dropped and not just held back until the menu ran.
    frame();
    EXPECT_EQ(menus->currentId, 0) << "the play button under the cursor was not clicked";
    EXPECT_FALSE(logged(soundLog(), {'I', 1}));
}

TEST_F(TitleVideoTest, APadButtonSkipsWhenReleasedNotWhenPressed) {
    frame();
    SDL_Event button{};
    button.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    menus->handleEvent(button);
    frame();
    EXPECT_TRUE(menus->titleVideoActive);
    button.type = SDL_EVENT_GAMEPAD_BUTTON_UP;
    menus->handleEvent(button);
    frame();
    EXPECT_FALSE(menus->titleVideoActive);
    EXPECT_EQ(menus->titleVideoStage, 4);
}

TEST_F(TitleVideoTest, AQuietAmbienceSettingKeepsTheMusicDucked) {
    // The first pass ends the title, so each pass puts the active flag and stage 3 back by hand.
    // After the skip the volume follows entry 46: 1 leaves the ambience at 0.1 and 0 brings it
    // back to 1.0.
    for (const std::int32_t quiet : {1, 0}) {
        SCOPED_TRACE(quiet);
        menus->titleVideoActive = true;
        menus->titleVideoStage = 3;
        record.entry(46).value = quiet;
        frame();
        ASSERT_TRUE(menus->titleVideoActive);
        EXPECT_FLOAT_EQ(ambienceVolume(), 0.1f);
        tap(SDL_SCANCODE_RETURN);
        EXPECT_FALSE(menus->titleVideoActive);
        EXPECT_FLOAT_EQ(ambienceVolume(), quiet != 0 ? 0.1f : 1.0f);
    }
}

class NoTitleVideoTest : public BuiltinTest {
protected:
    // The option goes through the constructor because the fixture has to know that there is no
    // video before start() runs. This class has no SetUp of its own, so the test calls start()
    // itself, after its LogCapture exists to catch the warning.
    NoTitleVideoTest() : BuiltinTest({.titleVideo = false}) {}
};

TEST_F(NoTitleVideoTest, TheSplashScreenShowsThenTheMainMenuAfterTenSecondsOrAKey) {
    LogCapture log;
    start(true);
    frame();
    EXPECT_FALSE(menus->titleVideoActive);
    EXPECT_EQ(menus->titleVideoStage, 4);
    EXPECT_EQ(menus->currentId, 32);
    EXPECT_FALSE(spritesOf("menu/splash/splash.jpg").empty()) << "drawn in the same frame";
    EXPECT_TRUE(logged(soundLog(), {'S', 15})) << "the title music stopped again at once";
    // The opening frame and these 590 make 591 sixtieths of a second, the 9.85 s of the message.
    // Ten more make 601, just past the 10 s limit.
    frames(590, 1.0 / 60.0);
    EXPECT_EQ(menus->currentId, 32) << "still at 9.85 s";
    frames(10, 1.0 / 60.0);
    EXPECT_EQ(menus->currentId, 0) << "the main menu after 10 s";
    EXPECT_EQ(log.count("[warn] title video unavailable (videos\\title.avi: not found): showing the splash screen"),
              1)
        << log.text();

    menus->gotoScreen(kSplashScreen);
    tap(SDL_SCANCODE_G);
    EXPECT_EQ(menus->currentId, 0) << "a key goes there at once";
}

}  // namespace
}  // namespace tvx::ui
