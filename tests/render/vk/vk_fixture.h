#pragma once
// Display tests of the Vulkan back end: a window with SDL's Vulkan flag, the
// back end with the validation layer on, and a check after every test that
// the layer reported nothing.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/window.h"
#include "render/renderer.h"

namespace tvx::render::vk::test {

using Pixel = std::array<std::uint8_t, 4>;

InitOptions validatedOptions();

class VkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Opens the window and starts the back end on it.
    void start(std::int32_t width = 160, std::int32_t height = 120, bool hidden = true,
               const InitOptions& options = validatedOptions());
    // The window of the last start.
    SDL_Window* window() const;
    // Asks for a new window size and waits (up to 2 s) until the window has
    // it in pixels: a window manager may take its time.
    bool resizeWindow(std::int32_t width, std::int32_t height);

    std::uint32_t solidTexture(Pixel color, std::uint32_t size = 1, bool mipmaps = false);
    // The square -1..1 in x and y at z 0, facing +z, indexed (6 indices).
    std::uint32_t quad(bool dynamic = false);
    // One frame: beginFrame (expected to succeed), the body, endFrame.
    void frame(const Color& clear, const std::function<void()>& body);
    // Reads the last frame back; fails the test when it cannot.
    std::vector<std::uint8_t> read(std::int32_t& width, std::int32_t& height);
    static Pixel at(const std::vector<std::uint8_t>& rgba, std::int32_t width, std::int32_t x, std::int32_t y);

    // A 2D canvas as large as the window.
    void canvas();
    // Identity view and projection: the quad fills the view.
    static FrameParams flatParams();
    static DrawItem unlitItem(std::uint32_t mesh, std::uint32_t texture);

    std::unique_ptr<platform::Window> window_;
    std::unique_ptr<IRenderer> renderer_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;

private:
    std::uint32_t messagesBefore_ = 0;
};

}  // namespace tvx::render::vk::test
