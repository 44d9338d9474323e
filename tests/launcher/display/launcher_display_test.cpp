// The launcher (with the sample game's menu font and background, and with
// no game folder at all) and the in-game display screen with its video and
// lighting pages, drawn for real by both back ends. The pictures are written
// as "launcher-<name>-<back end>.png" into the test's binary folder and
// compared between the back ends.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/settings.h"
#include "display_pictures.h"
#include "launcher/game_screens.h"
#include "launcher/launcher.h"
#include "launcher/launcher_model.h"
#include "launcher_fixtures.h"
#include "memory_archive.h"
#include "sample_game.h"
#include "save/settings_blob.h"
#include "temp_dir.h"
#include "ui/menu_system.h"

namespace tvx::launcher {
namespace {

using render::Backend;
using ui::test::closeTo;
using ui::test::Picture;
using ui::test::Pictures;
using ui::test::show;

// Both back ends draw the same sprites; the pages' GPU line, which names the
// back end, is left out of the comparison.
constexpr double kBackendRmse = 3.0;

struct MenuPages : tvx::test::MemoryGame {
    MenuPages() {
        static const sampledata::SampleGame game = sampledata::buildSampleGame();
        for (const sampledata::GameFile& file : game.files) {
            if (file.place == sampledata::Place::Archive && file.path.starts_with("menu")) {
                archive->add(file.path, file.data);
            }
        }
    }
};

class LauncherPictures : public ui::test::PictureSuite {
protected:
    static void SetUpTestSuite() {
        PictureSuite::SetUpTestSuite();
        registerGameScreens();
    }

    void draw(render::IRenderer& renderer, Backend backend, Pictures& pictures) override {
        drawLauncher(renderer, backend, std::nullopt, "fallback", pictures);
        drawLauncher(renderer, backend, test::sampleGameDir(), "fonts", pictures);
        drawScreens(renderer, backend, pictures);
    }

    void drawLauncher(render::IRenderer& renderer, Backend backend, const std::optional<std::filesystem::path>& game,
                      const std::string& name, Pictures& pictures) {
        tvx::test::TempDir dir;
        core::Settings settings;
        const std::unique_ptr<Model> model =
            loadLauncherModel(&settings, {dir / "settings.json", dir / "saves", dir / "input.json"}, game);
        model->savesDir = "/saves";  // the same text on every machine
        Launcher launcher(*model);
        launcher.setRenderer(&renderer);
        model->setGpuInfo("", "", 16.0f);  // no device of this machine in the picture
        launcher.hover = 3;
        launcher.focus = 27;
        for (int i = 0; i < 2; ++i) launcher.draw(ui::test::kPictureWidth, ui::test::kPictureHeight);
        ui::test::keepPicture(renderer, backend, "launcher-" + name, pictures[name]);
        launcher.releaseRenderer();
    }

    void drawScreens(render::IRenderer& renderer, Backend backend, Pictures& pictures) {
        tvx::test::TempDir dir;
        core::Settings settings;
        save::SettingsBlob record;
        save::defaultSettings(record);
        record.entry(7).value = 1;
        record.entry(11).value = 1;
        ui::MenuDeps deps;
        deps.vfs = &pages_.vfs;
        deps.coreSettings = &settings;
        deps.settingsPath = dir / "settings.json";
        deps.savesDir = dir.path();
        deps.retailSettings = &record;
        ui::MenuSystem menus(std::move(deps));
        std::string error;
        ASSERT_TRUE(menus.start(error)) << error;
        menus.titleVideoActive = false;
        menus.sprites.renderer = &renderer;
        for (const auto& [id, name] : {std::pair{3, "display"}, std::pair{64, "video"}, std::pair{65, "lighting"}}) {
            menus.gotoScreen(id);
            menus.setCursor(700, 530);  // over "More" (none on the lighting page)
            for (int i = 0; i < 2; ++i) menus.frame(1.0 / 60.0, ui::test::kPictureWidth, ui::test::kPictureHeight);
            Picture& picture = pictures[name];
            ui::test::keepPicture(renderer, backend, std::string("launcher-") + name, picture);
            // The pages' GPU line names the back end: it stays out of the comparison.
            if (id != 3) {
                std::fill(picture.pixels.begin() + 510 * 800 * 4, picture.pixels.begin() + 545 * 800 * 4, 0);
            }
        }
        menus.sprites.releaseAll();
    }

    MenuPages pages_;
};

void expectPicturesLookRight(const Pictures& pictures, const char* backend) {
    SCOPED_TRACE(backend);
    const Picture& fallback = pictures.at("fallback");
    EXPECT_TRUE(closeTo(fallback.at(5, 5), {77, 20, 8}, 12)) << "the band " << show(fallback.at(5, 5));
    EXPECT_TRUE(closeTo(fallback.at(625, 533), {122, 37, 14}, 12)) << "QUIT enabled " << show(fallback.at(625, 533));
    EXPECT_TRUE(closeTo(fallback.at(445, 533), {44, 44, 44}, 12)) << "LAUNCH disabled " << show(fallback.at(445, 533));

    const Picture& fonts = pictures.at("fonts");
    EXPECT_TRUE(closeTo(fonts.at(445, 533), {210, 80, 22}, 30)) << "LAUNCH enabled and focused "
                                                             << show(fonts.at(445, 533));
    EXPECT_FALSE(closeTo(fonts.at(5, 5), {77, 20, 8}, 12)) << "the dimmed background, not the band";

    const Picture& display = pictures.at("display");
    EXPECT_TRUE(closeTo(display.at(90 + 22 * 4 + 10, 255), {255, 150, 30}, 40)) << "gamma level 4 lit";
    EXPECT_FALSE(closeTo(display.at(90 + 22 * 5 + 10, 255), {255, 150, 30}, 40)) << "segment 6 dark";
    EXPECT_TRUE(closeTo(display.at(700, 508), {237, 28, 34}, 20)) << "the More button " << show(display.at(700, 508));

    const Picture& video = pictures.at("video");
    EXPECT_TRUE(closeTo(video.at(30, 300), {9, 10, 23}, 10)) << "the rows' panel " << show(video.at(30, 300));
    const Picture& lighting = pictures.at("lighting");
    EXPECT_FALSE(closeTo(lighting.at(700, 508), {237, 28, 34}, 20)) << "no More on the lighting page";
}

TEST_F(LauncherPictures, BothBackEndsDrawTheLauncherAndTheDisplayPagesAlike) {
    Pictures openGl, vulkan;
    capture(Backend::OpenGL, openGl);
    if (HasFatalFailure()) return;
    capture(Backend::Vulkan, vulkan);
    if (HasFatalFailure()) return;
    expectPicturesLookRight(openGl, "opengl");
    expectPicturesLookRight(vulkan, "vulkan");
    ui::test::expectBackEndsAlike(openGl, vulkan, kBackendRmse);
}

}  // namespace
}  // namespace tvx::launcher
