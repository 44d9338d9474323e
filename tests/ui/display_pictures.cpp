/*
 * Runs a drawing callback on either back end in a hidden window of fixed size and turns its frames
 * into pictures that tests can probe and compare. The session lives only as long as the callback,
 * so keepPicture must be called inside it; it copies the pixels into memory and into a PNG, and
 * the copies outlast the renderer. Once both back ends have filled their sets, expectBackEndsAlike
 * matches them by name.
 */
#include "display_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "app/session.h"
#include "core/image.h"
#include "devtools/frame_capture.h"
#include "platform/display.h"
#include "render/backend.h"
#include "render/gl/gl_debug.h"
#include "render/vk/vk_renderer.h"
#include "ui/builtin_screens.h"

namespace tvx::ui::test {

Rgb Picture::at(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
    // Four bytes a pixel, row by row from the top: in a picture 800 wide, (1, 2) starts at byte (2
    // * 800 + 1) * 4 = 6404. Alpha is left out of the result.
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

std::string show(const Rgb& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

bool closeTo(const Rgb& c, const Rgb& want, int tolerance) {
    for (std::size_t i = 0; i < 3; ++i) {
        // Each channel is judged alone and the limit itself still passes: 45 with a tolerance of
        // 30 accepts 15 to 75.
        if (std::abs(c[i] - want[i]) > tolerance) return false;
    }
    return true;
}

void drawWithBackend(render::Backend backend, const std::function<void(render::IRenderer&)>& draw) {
    app::Session session;
    session.hidden = true;
    session.noVsync = true;
    platform::WindowOptions window;
    window.title = "torvex menu test";
    window.width = kPictureWidth;
    window.height = kPictureHeight;
    window.hidden = true;
    render::InitOptions init;
    init.vsync = false;
    init.validation = true;
    std::string error;
    ASSERT_TRUE(session.createRenderer(backend, window, init, error)) << error;
    // Both counts are taken after the renderer is created, so only messages that arrive while the
    // callback draws can fail the test, not those of earlier sessions.
    const std::uint32_t vulkanBefore = render::vk::validationMessageCount();
    const std::int32_t openGlBefore = render::gl::validationMessageCount();
    draw(*session.renderer());
    EXPECT_EQ(render::vk::validationMessageCount(), vulkanBefore) << "Vulkan validation messages (see stderr)";
    EXPECT_EQ(render::gl::validationMessageCount(), openGlBefore) << "OpenGL debug messages";
}

void keepPicture(render::IRenderer& renderer, render::Backend backend, const std::string& name, Picture& out) {
    ASSERT_TRUE(renderer.readback(out.pixels, out.width, out.height)) << name;
    // The tests look at fixed pixel positions, which mean the same place only at this size.
    ASSERT_EQ(out.width, kPictureWidth);
    ASSERT_EQ(out.height, kPictureHeight);
    std::string error;
    const std::string file = name + "-" + std::string(render::backendName(backend)) + ".png";
    ASSERT_TRUE(core::writePng(file, core::Image{out.width, out.height, out.pixels}, error)) << error;
}

void expectBackEndsAlike(const Pictures& openGl, const Pictures& vulkan, double rmseLimit) {
    for (const auto& [name, a] : openGl) {
        const auto other = vulkan.find(name);
        ASSERT_NE(other, vulkan.end()) << name;
        const Picture& b = other->second;
        const devtools::ImageDiff diff =
            devtools::compareImages(a.pixels, a.width, a.height, b.pixels, b.width, b.height);
        // Checked before the RMSE, which says nothing about pictures of different sizes.
        ASSERT_TRUE(diff.sameSize) << name;
        EXPECT_LT(diff.rmse, rmseLimit) << name << ": largest difference " << diff.maxAbs;
        // Printed for passing pictures too, so a difference growing towards the limit can be seen
        // early.
        std::cout << "[ picture  ] " << name << ", OpenGL and Vulkan: RMSE " << diff.rmse << ", PSNR " << diff.psnr
                  << " dB, largest difference " << diff.maxAbs << "\n";
    }
}

void PictureSuite::SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(platform::init(error)) << error;
    registerBuiltinScreens();
}

void PictureSuite::TearDownTestSuite() { platform::shutdown(); }

void PictureSuite::capture(render::Backend backend, Pictures& pictures) {
    // The suite's own draw supplies the screens; this only wraps it in a session for the chosen
    // back end.
    drawWithBackend(backend, [&](render::IRenderer& renderer) { draw(renderer, backend, pictures); });
}

}  // namespace tvx::ui::test
