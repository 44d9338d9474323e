// The menu runtime drawn for real by both back ends through the
// application's session: the sample test page with a rollover lit, its
// yes/no popup with the yes highlight, the placeholder of screen 8 and the
// loading screen at 50 %. The pictures are written as "menu-<picture>-<back
// end>.png" into the working folder (the test's binary folder) and compared
// between the back ends.

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <map>
#include <string>

#include "app/session.h"
#include "core/image.h"
#include "devtools/frame_capture.h"
#include "menu_layout.h"
#include "platform/display.h"
#include "render/backend.h"
#include "render/gl/gl_debug.h"
#include "render/vk/vk_renderer.h"
#include "save/settings_blob.h"
#include "test_page.h"
#include "ui/bitmap_font.h"
#include "ui/menu_system.h"
#include "ui/screen_registry.h"
#include "ui_fixtures.h"

namespace tvx::ui {
namespace {

using render::Backend;
using Rgb = std::array<int, 3>;

constexpr std::int32_t kWidth = 800, kHeight = 600;
// Both back ends sample the same textures linearly; they differ a little at
// the edges of scaled glyphs and stretched pictures.
constexpr double kBackendRmse = 3.0;

struct Picture {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0, height = 0;

    Rgb at(std::int32_t x, std::int32_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

using Pictures = std::map<std::string, Picture>;

std::string show(const Rgb& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

bool near(const Rgb& c, const Rgb& want, int tolerance = 24) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::abs(c[i] - want[i]) > tolerance) return false;
    }
    return true;
}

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

    static bool read(render::IRenderer& renderer, Picture& out) {
        return renderer.readback(out.pixels, out.width, out.height);
    }

    // Every picture from exactly this back end, with validation on.
    void capture(Backend backend, Pictures& pictures) {
        app::Session session;
        session.hidden = true;
        session.noVsync = true;
        platform::WindowOptions window;
        window.title = "torvex menu test";
        window.width = kWidth;
        window.height = kHeight;
        window.hidden = true;
        render::InitOptions init;
        init.vsync = false;
        init.validation = true;
        std::string error;
        ASSERT_TRUE(session.createRenderer(backend, window, init, error)) << error;
        const std::uint32_t vulkanBefore = render::vk::validationMessageCount();
        const std::int32_t openGlBefore = render::gl::validationMessageCount();

        save::SettingsBlob record;
        save::defaultSettings(record);
        MenuDeps deps;
        deps.vfs = &art_.vfs;
        deps.retailSettings = &record;
        MenuSystem menus(std::move(deps));
        ASSERT_TRUE(menus.start(error)) << error;
        menus.titleVideoActive = false;
        menus.sprites.renderer = session.renderer();
        menus.gotoScreen(test::TestPage::kId);
        auto& page = static_cast<test::TestPage&>(*menus.current);
        const sampledata::Box& click = sampledata::kTestRefs[sampledata::kTestClick];

        const auto shoot = [&](const std::string& name, auto&& draw) {
            draw();
            Picture& p = pictures[name];
            ASSERT_TRUE(read(*session.renderer(), p)) << name;
            ASSERT_EQ(p.width, kWidth);
            ASSERT_EQ(p.height, kHeight);
            core::Image image{p.width, p.height, p.pixels};
            const std::string file = "menu-" + name + "-" + std::string(render::backendName(backend)) + ".png";
            ASSERT_TRUE(core::writePng(file, image, error)) << error;
        };
        shoot("page", [&] {
            menus.setCursor(click.x + 150, click.y + 30);
            menus.frame(1.0 / 60.0, kWidth, kHeight);
        });
        shoot("popup", [&] {
            page.askVisible = true;
            menus.setCursor(test::TestPage::kPopupX + 100, test::TestPage::kPopupY + 80);
            menus.frame(1.0 / 60.0, kWidth, kHeight);
        });
        shoot("placeholder", [&] {
            menus.gotoScreen(8);
            menus.setCursor(700, 500);
            menus.frame(1.0 / 60.0, kWidth, kHeight);
        });
        shoot("loading", [&] { drawLoadingScreen(menus.sprites, 50, kWidth, kHeight); });

        menus.sprites.releaseAll();
        EXPECT_EQ(render::vk::validationMessageCount(), vulkanBefore) << "Vulkan validation messages (see stderr)";
        EXPECT_EQ(render::gl::validationMessageCount(), openGlBefore) << "OpenGL debug messages";
    }

    test::MenuArt art_;
};

void expectPicturesLookRight(const Pictures& pictures, const char* backend) {
    SCOPED_TRACE(backend);
    const Picture& page = pictures.at("page");
    // The lit rollover of the click button against the plain glow button.
    const Rgb lit = page.at(70, 150), plain = page.at(70, 230);
    EXPECT_TRUE(near(lit, {80, 110, 235})) << show(lit);
    EXPECT_TRUE(near(plain, {30, 30, 70})) << show(plain);
    EXPECT_TRUE(near(page.at(330, 390), {30, 150, 40})) << "the ON state " << show(page.at(330, 390));
    EXPECT_TRUE(near(page.at(213, 176), {255, 255, 255})) << "the cursor " << show(page.at(213, 176));
    int textPixels = 0;
    for (std::int32_t x = 24; x < 400; ++x) textPixels += page.at(x, 528)[0] > 200;
    EXPECT_GT(textPixels, 20) << "the overlay text";

    const Picture& popup = pictures.at("popup");
    EXPECT_TRUE(near(popup.at(215, 290), {236, 226, 200})) << "the panel " << show(popup.at(215, 290));
    EXPECT_TRUE(near(popup.at(285, 310), {90, 200, 90})) << "the yes highlight " << show(popup.at(285, 310));
    EXPECT_TRUE(near(popup.at(455, 310), {40, 90, 40})) << "the plain no " << show(popup.at(455, 310));

    const Picture& placeholder = pictures.at("placeholder");
    EXPECT_EQ(placeholder.at(10, 10), (Rgb{255, 255, 255})) << "a white canvas";
    int dark = 0;
    for (std::int32_t x = 250; x < 550; ++x) {
        for (std::int32_t y = 290; y < 313; ++y) dark += placeholder.at(x, y)[0] < 100;
    }
    EXPECT_GT(dark, 200) << "the outlined text on the panel";

    const Picture& loading = pictures.at("loading");
    EXPECT_TRUE(near(loading.at(200, 560), {255, 150, 30})) << "the bar " << show(loading.at(200, 560));
    EXPECT_TRUE(near(loading.at(600, 560), {18, 18, 22})) << "the track past 50 % " << show(loading.at(600, 560));
    int label = 0;
    for (std::int32_t x = 190; x < 610; ++x) label += near(loading.at(x, 180), {255, 210, 60}, 30);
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
    for (const auto& [name, a] : openGl) {
        const Picture& b = vulkan.at(name);
        const devtools::ImageDiff diff =
            devtools::compareImages(a.pixels, a.width, a.height, b.pixels, b.width, b.height);
        ASSERT_TRUE(diff.sameSize) << name;
        EXPECT_LT(diff.rmse, kBackendRmse) << name << ": largest difference " << diff.maxAbs;
        std::cout << "[ picture  ] " << name << ", OpenGL and Vulkan: RMSE " << diff.rmse << ", PSNR " << diff.psnr
                  << " dB, largest difference " << diff.maxAbs << "\n";
    }
}

}  // namespace
}  // namespace tvx::ui
