// The session on the real back ends: Vulkan on lavapipe, OpenGL on llvmpipe,
// and the first frame of a quick race in it.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "app/game_app.h"
#include "app/session.h"
#include "app_fixtures.h"
#include "core/log.h"
#include "platform/display.h"
#include "platform/window.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "ui/menu_system.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using render::Backend;

class RealBackendSession : public ::testing::Test {
protected:
    // Runs once before the first test. The sessions are locals of the tests, so they are gone
    // before the platform is shut down.
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(platform::init(error)) << error;
    }
    static void TearDownTestSuite() { platform::shutdown(); }

    // drawsAFrame expects exactly this 320x240, so the two must change together. The race test
    // sets its own size and does not use that helper.
    static core::Settings settings(const std::string& backend) {
        core::Settings s;
        s.renderer.backend = backend;
        s.display.width = 320;
        s.display.height = 240;
        return s;
    }

    // One cleared frame, read back at the window's size.
    static void drawsAFrame(Session& session) {
        render::IRenderer* renderer = session.renderer();
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(renderer->beginFrame({0.0f, 0.5f, 1.0f, 1.0f}));
        renderer->endFrame();
        std::vector<std::uint8_t> pixels;
        std::int32_t w = 0, h = 0;
        ASSERT_TRUE(renderer->readback(pixels, w, h));
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(320, 240));
        // Guards the index below: four bytes are the least that one pixel with alpha can take.
        ASSERT_GE(pixels.size(), 4u);
        // Blue 1.0 becomes exactly 255, while green 0.5 scales to 127.5 and could round either
        // way. With red at 0, index 2 also tells red-first byte order from blue-first.
        EXPECT_EQ(pixels[2], 255) << "the clear colour's blue";
    }
};

TEST_F(RealBackendSession, AutoOpensVulkanOnLavapipe) {
    Session session;
    std::string error;
    ASSERT_TRUE(session.open(settings("auto"), error)) << error;
    EXPECT_EQ(session.swappable().backend(), Backend::Vulkan);
    // Lavapipe runs its shaders through llvmpipe and reports that name as its device.
    EXPECT_NE(session.swappable().info().device.find("llvmpipe"), std::string::npos)
        << session.swappable().info().device;
    drawsAFrame(session);
}

TEST_F(RealBackendSession, OpenglOpensOpenGl) {
    Session session;
    std::string error;
    ASSERT_TRUE(session.open(settings("opengl"), error)) << error;
    EXPECT_EQ(session.swappable().backend(), Backend::OpenGL);
    drawsAFrame(session);
}

TEST_F(RealBackendSession, WithoutAVulkanDriverAutoFallsBackToOpenGl) {
    tvx::test::TempDir dir;
    const std::string missing = (dir / "no-such-driver.json").string();
    // The Vulkan loader reads its driver list from these variables. Both name a file that does not
    // exist, so it finds no driver even where one is installed.
    tvx::test::ScopedEnv drivers("VK_DRIVER_FILES", missing);
    tvx::test::ScopedEnv icds("VK_ICD_FILENAMES", missing);
    core::openLogFile({core::LogLevel::Info, dir.path(), 1, false});
    Session session;
    // A successful fallback must clear the error, including what the failed Vulkan attempt may
    // have put there.
    std::string error = "stale";
    // The result is kept rather than asserted at once, so that a failed open cannot leave the test
    // with the log file still open.
    const bool opened = session.open(settings("auto"), error);
    const fs::path log = core::logFilePath();
    // Closing writes out buffered lines, which the text read below has to contain.
    core::closeLogFile();
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(session.swappable().backend(), Backend::OpenGL);
    const std::string text = tvx::test::readTextFile(log);
    EXPECT_NE(text.find("[warn] renderer auto: unavailable ("), std::string::npos) << text;
    EXPECT_NE(text.find("), falling back to opengl\n"), std::string::npos) << text;
    drawsAFrame(session);
}

// Every state a race draws in is drawn once behind its loading screen, so
// its first frame makes llvmpipe compile nothing; the menu frame before it
// shows that the count sees new states.
TEST_F(RealBackendSession, TheFirstFrameOfAQuickRaceOnOpenGlDrawsOnlyPreparedStates) {
    test::SampleGameFolder sample;
    const tvx::test::TempDir home;
    core::Settings s = settings("opengl");
    s.display.width = 800;
    s.display.height = 600;
    s.renderer.vsync = false;
    GameApp game(sample.vfs, s, sample.paths(home.path()));
    // Declared after the game, so it is destroyed first. The menus' textures therefore have to be
    // released by hand at the end of the test.
    Session session;
    std::string error;
    ASSERT_TRUE(game.init(error)) << error;
    ASSERT_TRUE(session.open(s, error)) << error;
    ASSERT_EQ(session.swappable().backend(), Backend::OpenGL);
    ui::MenuSystem& menus = *game.menus();
    // The menus draw their sprites through this pointer, so it must be set before the first frame.
    menus.sprites.renderer = session.renderer();
    menus.titleVideoActive = false;
    std::int32_t width = 0, height = 0;
    session.window()->sizeInPixels(width, height);
    game.frame(1.0 / 60, width, height);
    // The control measurement: if the counter never rose, the zero expected of the race frame
    // would prove nothing.
    EXPECT_GT(session.renderer()->frameStats().unpreparedStates, 0u) << "the menus' first frame";

    ASSERT_TRUE(menus.services.quickRace());
    ASSERT_TRUE(game.startPendingRace());
    game.frame(1.0 / 60, width, height);
    ASSERT_TRUE(game.raceRunning());
    // A copy, so the figures stay those of the race's first frame.
    const render::FrameStats first = session.renderer()->frameStats();
    // A frame that drew next to nothing would also have no unprepared states.
    EXPECT_GT(first.drawCalls, 10u);
    EXPECT_EQ(first.unpreparedStates, 0u);
    game.endRace();
    // Must run while the session and its renderer are still alive.
    menus.sprites.releaseAll();
}

}  // namespace
}  // namespace tvx::app
