/*
 * Runs a drawing callback on a real renderer in a hidden window and saves pictures as PNG files.
 * Drawing goes through session setup, the callback and then a comparison of validation counters. A
 * failed assertion only leaves the helper itself, so callers check for a fatal failure before they
 * use what was drawn.
 */
#include "display_fixtures.h"

#include <gtest/gtest.h>

#include "app/session.h"
#include "core/image.h"
#include "render/backend.h"
#include "render/gl/gl_debug.h"
#include "render/vk/vk_renderer.h"

namespace tvx::scene::test {

void drawWithBackend(render::Backend backend, std::int32_t width, std::int32_t height,
                     const std::function<bool(render::IRenderer&, std::string&)>& draw) {
    app::Session session;
    session.hidden = true;
    session.noVsync = true;
    platform::WindowOptions window;
    window.title = "torvex scene test";
    window.width = width;
    window.height = height;
    window.hidden = true;
    render::InitOptions init;
    init.vsync = false;
    init.validation = true;
    std::string error;
    ASSERT_TRUE(session.createRenderer(backend, window, init, error)) << error;
    // A session that came up with another back end would make the comparison of pictures
    // meaningless, so it stops here.
    ASSERT_EQ(session.swappable().backend(), backend);
    // Both counters are compared with their values from before the drawing, so messages from
    // earlier work are not blamed on it.
    const std::uint32_t vulkanBefore = render::vk::validationMessageCount();
    const std::int32_t openGlBefore = render::gl::validationMessageCount();
    ASSERT_TRUE(draw(*session.renderer(), error)) << error;
    EXPECT_EQ(render::vk::validationMessageCount(), vulkanBefore) << "Vulkan validation messages (see stderr)";
    EXPECT_EQ(render::gl::validationMessageCount(), openGlBefore) << "OpenGL debug messages";
}

void writePicture(const std::string& name, render::Backend backend, const std::vector<std::uint8_t>& pixels,
                  std::int32_t width, std::int32_t height) {
    std::string error;
    const std::string file = name + "-" + std::string(render::backendName(backend)) + ".png";
    EXPECT_TRUE(core::writePng(file, core::Image{width, height, pixels}, error)) << error;
}

}  // namespace tvx::scene::test
