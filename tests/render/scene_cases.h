#pragma once
// Drawing cases that every back end must pass, written against IRenderer
// alone. A back end joins them with one instantiation next to its own tests:
//
//   INSTANTIATE_TEST_SUITE_P(OpenGL, SceneTest, ::testing::Values(BackendCase{
//       "opengl", render::Backend::OpenGL, <factory>}), backendCaseName);
//
// Each case opens its own window (prepared and flagged for the back end)
// under the X server of the test run, draws through the factory's renderer
// and checks pixels of the readback. The fixed scene's picture is written as
// "scene-<name>.png" into the working folder (the test's binary folder).

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"
#include "render/renderer.h"

struct SDL_Window;

namespace tvx::test {

using RendererFactory =
    std::function<std::unique_ptr<render::IRenderer>(SDL_Window*, const render::InitOptions&, std::string&)>;

struct BackendCase {
    std::string name;          // in test names and the picture's file name
    render::Backend backend;   // how the window is prepared and flagged
    RendererFactory create;    // starts the back end on the window
};

std::string backendCaseName(const ::testing::TestParamInfo<BackendCase>& info);
void PrintTo(const BackendCase& backend, std::ostream* out);

using Rgba = std::array<int, 4>;

// A readback.
struct Picture {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;

    Rgba at(std::int32_t x, std::int32_t y) const;
    Rgba at(render::Vec2 point) const;
};

::testing::AssertionResult closeTo(const Rgba& actual, const Rgba& expected, int tolerance);

class SceneTest : public ::testing::TestWithParam<BackendCase> {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void TearDown() override;

    // A window of that size with the back end on it; false (with a test
    // failure) when either cannot be made. Replaces what the test had open.
    bool open(std::int32_t width, std::int32_t height, const render::InitOptions& options = quickOptions());
    static render::InitOptions quickOptions();  // no vsync, so frames do not wait

    // The last presented frame; fails the test when there is none.
    Picture capture();

    render::IRenderer& renderer() { return *renderer_; }
    platform::Window& window() { return *window_; }

    std::unique_ptr<platform::Window> window_;
    std::unique_ptr<render::IRenderer> renderer_;
};

}  // namespace tvx::test
