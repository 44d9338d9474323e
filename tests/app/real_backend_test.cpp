// The session on the real back ends: Vulkan on lavapipe, OpenGL on llvmpipe.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "app/session.h"
#include "core/log.h"
#include "platform/display.h"
#include "hidden_vulkan.h"
#include "temp_dir.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using render::Backend;

class RealBackendSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(platform::init(error)) << error;
    }
    static void TearDownTestSuite() { platform::shutdown(); }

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
        ASSERT_GE(pixels.size(), 4u);
        EXPECT_EQ(pixels[2], 255) << "the clear colour's blue";
    }
};

TEST_F(RealBackendSession, AutoOpensVulkanOnLavapipe) {
    Session session;
    std::string error;
    ASSERT_TRUE(session.open(settings("auto"), error)) << error;
    EXPECT_EQ(session.swappable().backend(), Backend::Vulkan);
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
    test::TempDir dir;
    const test::HiddenVulkanDrivers hidden(dir / "no-such-driver.json");
    core::openLogFile({core::LogLevel::Info, dir.path(), 1, false});
    Session session;
    std::string error = "stale";
    const bool opened = session.open(settings("auto"), error);
    const fs::path log = core::logFilePath();
    core::closeLogFile();
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(session.swappable().backend(), Backend::OpenGL);
    const std::string text = test::readTextFile(log);
    EXPECT_NE(text.find("[warn] renderer auto: unavailable ("), std::string::npos) << text;
    EXPECT_NE(text.find("), falling back to opengl\n"), std::string::npos) << text;
    drawsAFrame(session);
}

}  // namespace
}  // namespace tvx::app
