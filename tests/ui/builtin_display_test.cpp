// Every built-in screen and a picture of the title video, drawn for real by
// both back ends through the application's session on the sample menu
// pages: the title video after 1.2 s, the main menu with the play button
// lit, the options, the sound settings, the controls capturing a key, the
// profiles with two profiles and the save question, the best times, the
// credits and the splash screen. The pictures are written as
// "builtin-<screen>-<back end>.png" into the test's binary folder and
// compared between the back ends.

#include <gtest/gtest.h>

#include <string>

#include "display_pictures.h"
#include "game/career.h"
#include "platform/display.h"
#include "sample_catalogue.h"
#include "sample_media.h"
#include "save/best_times.h"
#include "save/profile_manager.h"
#include "save/settings_blob.h"
#include "temp_dir.h"
#include "ui/builtin_screens.h"
#include "ui/key_codes.h"
#include "ui/menu_system.h"
#include "ui_fixtures.h"
#include "ui/screen_ids.h"

namespace tvx::ui {
namespace {

using render::Backend;
using test::Picture;
using test::Pictures;
using test::closeTo;
using test::show;

// Upper limit, itself excluded, for the RMSE between the two back ends' pictures of the same
// screen.
constexpr double kBackendRmse = 3.0;

// Pixels in the box that are plainly light (text, white outlines).
int lightPixels(const Picture& p, std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h) {
    int n = 0;
    for (std::int32_t y = y0; y < y0 + h; ++y) {
        // Picture::at gives -1 outside the picture, so a box that reaches over the edge counts
        // nothing there. Blue is not looked at, so light yellow counts as well as white.
        for (std::int32_t x = x0; x < x0 + w; ++x) n += p.at(x, y)[0] > 200 && p.at(x, y)[1] > 200;
    }
    return n;
}

// The menu pages of the sample game with its title video, in memory.
struct PagesWithVideo : test::MenuArt {
    PagesWithVideo() {
        sampledata::Bytes avi;
        std::string error;
        // EXPECT and not ASSERT, since a constructor cannot hold the return statement that ASSERT
        // contains.
        EXPECT_TRUE(sampledata::titleVideoAvi(sampledata::VideoCodec::MsMpeg4v2, avi, error)) << error;
        archive->add("videos\\title.avi", avi);
    }
};

class BuiltinPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(platform::init(error)) << error;
        registerBuiltinScreens();
    }
    static void TearDownTestSuite() { platform::shutdown(); }

    // Every picture from exactly this back end, with validation on.
    void capture(Backend backend, Pictures& pictures) {
        test::drawWithBackend(backend, [&](render::IRenderer& renderer) { draw(renderer, backend, pictures); });
    }

    // Takes one MenuSystem through the screens in turn. A picture shows the last frame drawn, so
    // each shoot has to follow a run that drew the wanted state. A failed ASSERT leaves only this
    // method, which is why the test asks HasFatalFailure after each capture.
    void draw(render::IRenderer& renderer, Backend backend, Pictures& pictures) {
        std::string error;
        // A fresh folder for each back end, so that the second run does not meet the profiles
        // saved by the first.
        tvx::test::TempDir saves;
        game::CareerRng rng;
        game::Career career(tvx::test::sampleCatalogue(), rng);
        save::ProfileManager profiles(saves.path());
        for (const char* name : {"ALPHA", "BRAVO"}) {
            ASSERT_TRUE(profiles.createProfile(name, career) && profiles.saveCurrent(career) && profiles.writeMaster());
            // Added after the save, so ALPHA is written before any hours are added here and BRAVO
            // after 40.
            career.state.hours += 40;
        }
        std::vector<save::BestTime> bestTimes;
        // Three entries, so that the picture can be checked for an empty fourth row.
        for (const auto& [name, time] : {std::pair{"ALPHA", 11.42}, std::pair{"BRAVO", 9.5}, std::pair{"CHARLIE", 12.875}}) {
            save::insertBestTime(bestTimes, name, time);
        }
        save::SettingsBlob record;
        save::defaultSettings(record);
        MenuDeps deps;
        // The dependencies are pointers to the fixture and to locals of this method. The menu
        // system is declared after all of them and so is destroyed first; keep that order.
        deps.vfs = &art_.vfs;
        deps.savesDir = saves.path();
        // The menus get the address of record, so the values written to it further down reach the
        // screens without a new MenuSystem.
        deps.retailSettings = &record;
        deps.profiles = &profiles;
        deps.career = &career;
        deps.bestTimes = &bestTimes;
        MenuSystem menus(std::move(deps));
        ASSERT_TRUE(menus.start(error)) << error;
        menus.sprites.renderer = &renderer;

        const auto run = [&](int frames, double dt = 1.0 / 60.0) {
            for (int i = 0; i < frames; ++i) menus.frame(dt, test::kPictureWidth, test::kPictureHeight);
        };
        const auto centreOf = [&](std::int32_t rid) {
            // Reads the rectangle from the current screen, so it must be called after gotoScreen;
            // the same number on another screen is another place.
            const RefRect& r = menus.current->refRect(rid);
            return std::pair{static_cast<std::int32_t>((r.left + r.right) / 2),
                             static_cast<std::int32_t>((r.top + r.bottom) / 2)};
        };
        const auto clickRef = [&](std::int32_t rid) {
            const auto [x, y] = centreOf(rid);
            menus.setCursor(x, y);
            // The click is only a flag for the next frame, so one is run at once, while the cursor
            // is still on the item.
            menus.clicked = true;
            run(1);
        };
        const auto shoot = [&](const std::string& name) {
            test::keepPicture(renderer, backend, "builtin-" + name, pictures[name]);
        };

        // Twelve steps of 0.1 s bring the video to 1.2 s.
        run(12, 0.1);
        ASSERT_TRUE(menus.titleVideoActive);
        shoot("title");
        // The key is held for exactly one frame, enough to end the title video, and let go so that
        // later screens do not see it.
        menus.keys.press(kDikSpace);
        run(1);
        menus.keys.release(kDikSpace);
        ASSERT_FALSE(menus.titleVideoActive);

        // Putting the cursor on the item and drawing one frame lights it; expectPicturesLookRight
        // relies on this for the lit colours.
        menus.setCursor(centreOf(0).first, centreOf(0).second);
        run(1);
        shoot("main");

        menus.gotoScreen(kOptionsScreen);
        menus.setCursor(centreOf(2).first, centreOf(2).second);
        run(1);
        shoot("options");

        // Set before the screen is opened and drawn, so that the picture shows these values.
        record.entry(14).value = 6;
        record.entry(16).value = 3;
        record.entry(15).value = 0;
        record.entry(46).value = 1;
        menus.gotoScreen(kSoundScreen);
        menus.setCursor(centreOf(13).first, centreOf(13).second);
        run(1);
        shoot("sound");

        record.entry(2).value = 2;
        menus.gotoScreen(kControlsScreen);
        clickRef(23);  // Brake's row
        // Moves the cursor off the clicked row and draws once more, so the picture shows the state
        // the click left behind.
        menus.setCursor(centreOf(39).first, centreOf(39).second);
        run(1);
        shoot("controls");

        menus.gotoScreen(kProfileScreen);
        // Changed in memory only, after the profiles were saved; this difference is what brings up
        // the save question.
        career.state.money += 2500;
        clickRef(1);   // ALPHA's row
        clickRef(12);  // next: the career differs from ALPHA's file
        // clickRef has already run the frame that handles the click; this further one draws the
        // screen with the question up.
        run(1);
        shoot("profile");

        menus.gotoScreen(kHiScoresScreen);
        run(1);
        shoot("hiscores");

        menus.gotoScreen(kCreditsScreen);
        menus.setCursor(centreOf(0).first, centreOf(0).second);
        run(1);
        shoot("credits");

        menus.gotoScreen(kSplashScreen);
        menus.setCursor(700, 100);
        run(1);
        shoot("splash");

        // The textures have to go back while the renderer still exists: drawWithBackend ends the
        // session soon after this method returns.
        menus.sprites.releaseAll();
    }

    PagesWithVideo art_;
};

// Checks one back end's pictures against fixed colours and light-pixel counts. The lookups by name
// need a complete set, which holds because the test stops after a capture with a fatal failure.
void expectPicturesLookRight(const Pictures& pictures, const char* backend) {
    SCOPED_TRACE(backend);
    const Picture& title = pictures.at("title");
    EXPECT_TRUE(closeTo(title.at(400, 590), {45, 45, 50}, 30)) << "the video's strip " << show(title.at(400, 590));
    EXPECT_GT(lightPixels(title, 0, 0, 800, 300), 500) << "the title and the stars";

    const Picture& main = pictures.at("main");
    EXPECT_TRUE(closeTo(main.at(50, 160), {80, 110, 235})) << "play, lit " << show(main.at(50, 160));
    // A second item in its plain colour shows that only the one under the cursor is lit, not the
    // whole menu.
    EXPECT_TRUE(closeTo(main.at(50, 225), {30, 30, 70})) << "quick race, plain " << show(main.at(50, 225));

    const Picture& options = pictures.at("options");
    EXPECT_TRUE(closeTo(options.at(280, 310), {80, 110, 235})) << "controls, lit " << show(options.at(280, 310));
    EXPECT_TRUE(closeTo(options.at(280, 160), {30, 30, 70})) << "sound, plain " << show(options.at(280, 160));

    const Picture& sound = pictures.at("sound");
    // Segments are 23 pixels apart from x = 108, counted from 0, and the 9 steps inside one.
    // Segment 7 is index 6, sampled at 108 + 138 + 9 = 255; segment 8 is sampled at 278.
    EXPECT_TRUE(closeTo(sound.at(108 + 6 * 23 + 9, 236), {255, 150, 30})) << "segment 7 of the effects, lit";
    EXPECT_FALSE(closeTo(sound.at(108 + 7 * 23 + 9, 236), {255, 150, 30})) << "segment 8, dark";
    EXPECT_TRUE(closeTo(sound.at(440, 280), {170, 30, 30})) << "the music switched off " << show(sound.at(440, 280));
    EXPECT_TRUE(closeTo(sound.at(124, 384), {70, 230, 90}, 40)) << "the ambience tick " << show(sound.at(124, 384));

    const Picture& controls = pictures.at("controls");
    EXPECT_GT(lightPixels(controls, 330, 100, 200, 36), 40) << "the Accelerate label";
    EXPECT_GT(lightPixels(controls, 534, 100, 236, 36), 40) << "W & PadA";
    EXPECT_TRUE(closeTo(controls.at(50, 160), {80, 110, 235})) << "the gamepad chosen " << show(controls.at(50, 160));

    const Picture& profile = pictures.at("profile");
    EXPECT_TRUE(closeTo(profile.at(230, 300), {236, 226, 200})) << "the save question " << show(profile.at(230, 300));
    EXPECT_GT(lightPixels(profile, 60, 110, 150, 36), 40) << "ALPHA in row 0";

    const Picture& hiscores = pictures.at("hiscores");
    EXPECT_GT(lightPixels(hiscores, 150, 100, 380, 36), 40) << "the first name";
    EXPECT_GT(lightPixels(hiscores, 540, 100, 150, 36), 20) << "the first time";
    // Rows are 40 pixels apart, so the fourth begins at 100 + 3 * 40 = 220. A few light pixels are
    // tolerated, far fewer than the 40 that a name must exceed.
    EXPECT_LT(lightPixels(hiscores, 150, 220, 380, 36), 5) << "no fourth row";

    const Picture& credits = pictures.at("credits");
    EXPECT_TRUE(closeTo(credits.at(50, 530), {80, 110, 235})) << "back, lit " << show(credits.at(50, 530));

    const Picture& splash = pictures.at("splash");
    // The sampled point lies inside the hint's box, where a letter may cover the strip's colour;
    // enough light pixels in the box are then accepted instead.
    EXPECT_TRUE(closeTo(splash.at(400, 560), {40, 40, 44}, 30) || lightPixels(splash, 300, 520, 200, 50) > 50)
        << "the strip and the hint";
    EXPECT_GT(lightPixels(splash, 150, 120, 500, 120), 500) << "the title";
}

TEST_F(BuiltinPictures, BothBackEndsDrawEveryBuiltInScreenAlike) {
    Pictures openGl, vulkan;
    capture(Backend::OpenGL, openGl);
    // Without this stop, missing pictures would make the lookups by name throw and hide the first
    // failure.
    if (HasFatalFailure()) return;
    capture(Backend::Vulkan, vulkan);
    if (HasFatalFailure()) return;
    expectPicturesLookRight(openGl, "opengl");
    expectPicturesLookRight(vulkan, "vulkan");
    // Comes on top of the fixed colours, since two back ends that are wrong in the same way would
    // still match each other.
    test::expectBackEndsAlike(openGl, vulkan, kBackendRmse);
}

}  // namespace
}  // namespace tvx::ui
