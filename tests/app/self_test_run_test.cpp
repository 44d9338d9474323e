// One self-test run after another on the application's own session, drawn
// by a recording renderer in a window under the X server.

#include <gtest/gtest.h>

#include "app/self_test.h"
#include "app/session.h"
#include "app_fixtures.h"
#include "core/settings.h"
#include "devtools/frame_capture.h"
#include "platform/display.h"
#include "recording_renderer.h"
#include "ui/menu_system.h"

namespace tvx::app {
namespace {

// The sample game folder is built once and shared by the suite, while settings is new for each
// test.
class SelfTestRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(platform::init(error)) << error;
        game = std::make_unique<test::SampleGameFolder>();
    }
    static void TearDownTestSuite() {
        // Released by hand, in reverse order of set-up. As a static it would otherwise outlive the
        // platform shutdown.
        game.reset();
        platform::shutdown();
    }

    static std::unique_ptr<test::SampleGameFolder> game;
    core::Settings settings;
};

std::unique_ptr<test::SampleGameFolder> SelfTestRunTest::game;

TEST_F(SelfTestRunTest, ARunLendsTheMenusItsSessionAndTakesItsTexturesBack) {
    SelfTestWorld world(settings, game->game, &game->vfs);
    ASSERT_NE(world.app(), nullptr);
    ui::MenuSystem& menus = *world.app()->menus();
    // Two runs share one world, but each has its own session and renderer. The second pass shows
    // that the menus kept nothing from the first.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Filled in when createRenderer calls the second function below. The session owns the
        // renderer, so the pointer is good only within this pass.
        tvx::test::RecordingRenderer* recording = nullptr;
        Session session({[](render::Backend, const render::InitOptions&) {},
                         [&](render::Backend backend, SDL_Window*, const render::InitOptions&, std::string&) {
                             auto made = std::make_unique<tvx::test::RecordingRenderer>("run", nullptr, backend);
                             recording = made.get();
                             // The lambda's return type is deduced from this line, so the pointer
                             // is converted to the interface type here.
                             return std::unique_ptr<render::IRenderer>(std::move(made));
                         }});
        std::string error;
        ASSERT_TRUE(session.createRenderer(render::Backend::OpenGL, {"t", 640, 480}, {}, error)) << error;
        devtools::Context context = world.contextTemplate();
        // The session and renderer go into the context before prepareRun, which hands them on to
        // the menus.
        context.session = &session;
        context.renderer = session.renderer();
        world.prepareRun(context);
        EXPECT_EQ(context.get<ui::MenuSystem>(), &menus);
        EXPECT_EQ(recording->liveTextures(), 0u) << "no texture is cached from the run before";
        EXPECT_FALSE(menus.services.quit) << "a quit in the menus does nothing";
        // Switched on so that finishRun has something to switch off.
        menus.titleVideoActive = true;
        ASSERT_TRUE(devtools::renderFrames(context, 3).ok);
        // Without textures made by these frames, the zero after finishRun would show nothing.
        EXPECT_GT(recording->liveTextures(), 0u);
        // Has to come before the session ends with this pass: the menus live on in the world and
        // would keep a pointer to a destroyed renderer.
        world.finishRun(context);
        EXPECT_EQ(recording->liveTextures(), 0u);
        EXPECT_EQ(menus.sprites.renderer, nullptr);
        EXPECT_FALSE(menus.video);
        EXPECT_FALSE(menus.titleVideoActive);
    }
}

}  // namespace
}  // namespace tvx::app
