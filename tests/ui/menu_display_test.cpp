// The menu runtime drawn for real by both back ends through the
// application's session: the sample test page with a rollover lit, its
// yes/no popup with the yes highlight, the placeholder of screen 8 and the
// loading screen at 50 %. The pictures are written as "menu-<picture>-<back
// end>.png" into the working folder (the test's binary folder) and compared
// between the back ends.

#include <gtest/gtest.h>

#include <string>

#include "display_pictures.h"
#include "menu_layout.h"
#include "platform/display.h"
#include "save/settings_blob.h"
#include "test_page.h"
#include "ui/bitmap_font.h"
#include "ui/menu_system.h"
#include "ui/screen_registry.h"
#include "ui_fixtures.h"

namespace tvx::ui {
namespace {

using render::Backend;
using test::Picture;
using test::Pictures;
using test::Rgb;
using test::closeTo;
using test::show;

// Both back ends sample the same textures linearly; they differ a little at
// the edges of scaled glyphs and stretched pictures.
constexpr double kBackendRmse = 3.0;

class MenuPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(platform::init(error)) << error;
        for (const std::int32_t id : {test::TestPage::kId}) {
            registerScreen(id, [id](MenuSystem& menus) { return std::make_unique<test::TestPage>(menus, id); });
        }
    }
    static void TearDownTestSuite() { platform::shutdown(); }

    // Every picture from exactly this back end, with validation on.
    void capture(Backend backend, Pictures& pictures) {
        test::drawWithBackend(backend, [&](render::IRenderer& renderer) { draw(renderer, backend, pictures); });
    }

    void draw(render::IRenderer& renderer, Backend backend, Pictures& pictures) {
        save::SettingsBlob record;
        save::defaultSettings(record);
        MenuDeps deps;
        deps.vfs = &art_.vfs;
        deps.retailSettings = &record;
        MenuSystem menus(std::move(deps));
        std::string error;
        ASSERT_TRUE(menus.start(error)) << error;
        menus.titleVideoActive = false;
        menus.sprites.renderer = &renderer;
        menus.gotoScreen(test::TestPage::kId);
        auto& page = static_cast<test::TestPage&>(*menus.current);
        const sampledata::Box& click = sampledata::kTestRefs[sampledata::kTestClick];

        const auto shoot = [&](const std::string& name, auto&& drawIt) {
            drawIt();
            test::keepPicture(renderer, backend, "menu-" + name, pictures[name]);
        };
        shoot("page", [&] {
            menus.setCursor(click.x + 150, click.y + 30);
            menus.frame(1.0 / 60.0, test::kPictureWidth, test::kPictureHeight);
        });
        shoot("popup", [&] {
            page.askVisible = true;
            menus.setCursor(test::TestPage::kPopupX + 100, test::TestPage::kPopupY + 80);
            menus.frame(1.0 / 60.0, test::kPictureWidth, test::kPictureHeight);
        });
        shoot("placeholder", [&] {
            menus.gotoScreen(8);
            menus.setCursor(700, 500);
            menus.frame(1.0 / 60.0, test::kPictureWidth, test::kPictureHeight);
        });
        shoot("loading", [&] { drawLoadingScreen(menus.sprites, 50, test::kPictureWidth, test::kPictureHeight); });
        menus.sprites.releaseAll();
    }

    test::MenuArt art_;
};

void expectPicturesLookRight(const Pictures& pictures, const char* backend) {
    SCOPED_TRACE(backend);
    const Picture& page = pictures.at("page");
    // The lit rollover of the click button against the plain glow button.
    const Rgb lit = page.at(70, 150), plain = page.at(70, 230);
    EXPECT_TRUE(closeTo(lit, {80, 110, 235})) << show(lit);
    EXPECT_TRUE(closeTo(plain, {30, 30, 70})) << show(plain);
    EXPECT_TRUE(closeTo(page.at(330, 390), {30, 150, 40})) << "the ON state " << show(page.at(330, 390));
    EXPECT_TRUE(closeTo(page.at(213, 176), {255, 255, 255})) << "the cursor " << show(page.at(213, 176));
    int textPixels = 0;
    for (std::int32_t x = 24; x < 400; ++x) textPixels += page.at(x, 528)[0] > 200;
    EXPECT_GT(textPixels, 20) << "the overlay text";

    const Picture& popup = pictures.at("popup");
    EXPECT_TRUE(closeTo(popup.at(215, 290), {236, 226, 200})) << "the panel " << show(popup.at(215, 290));
    EXPECT_TRUE(closeTo(popup.at(285, 310), {90, 200, 90})) << "the yes highlight " << show(popup.at(285, 310));
    EXPECT_TRUE(closeTo(popup.at(455, 310), {40, 90, 40})) << "the plain no " << show(popup.at(455, 310));

    const Picture& placeholder = pictures.at("placeholder");
    EXPECT_EQ(placeholder.at(10, 10), (Rgb{255, 255, 255})) << "a white canvas";
    int dark = 0;
    for (std::int32_t x = 250; x < 550; ++x) {
        for (std::int32_t y = 290; y < 313; ++y) dark += placeholder.at(x, y)[0] < 100;
    }
    EXPECT_GT(dark, 200) << "the outlined text on the panel";

    const Picture& loading = pictures.at("loading");
    EXPECT_TRUE(closeTo(loading.at(200, 560), {255, 150, 30})) << "the bar " << show(loading.at(200, 560));
    EXPECT_TRUE(closeTo(loading.at(600, 560), {18, 18, 22})) << "the track past 50 % " << show(loading.at(600, 560));
    int label = 0;
    for (std::int32_t x = 190; x < 610; ++x) label += closeTo(loading.at(x, 180), {255, 210, 60}, 30);
    EXPECT_GT(label, 60) << "the LOADING label";
}

TEST_F(MenuPictures, BothBackEndsDrawTheMenusAlike) {
    Pictures openGl, vulkan;
    capture(Backend::OpenGL, openGl);
    if (HasFatalFailure()) return;
    capture(Backend::Vulkan, vulkan);
    if (HasFatalFailure()) return;
    expectPicturesLookRight(openGl, "opengl");
    expectPicturesLookRight(vulkan, "vulkan");
    test::expectBackEndsAlike(openGl, vulkan, kBackendRmse);
}

}  // namespace
}  // namespace tvx::ui
