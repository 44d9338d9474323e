#pragma once
// What the menu pictures of both back ends share: a window and renderer of
// exactly one back end through the application's session, the pictures read
// back and written as PNG files, colour checks, the comparison of the two
// back ends' pictures, and a suite fixture for drawing them.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "render/renderer.h"

namespace tvx::ui::test {

using Rgb = std::array<int, 3>;

inline constexpr std::int32_t kPictureWidth = 800, kPictureHeight = 600;

struct Picture {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0, height = 0;

    // (-1, -1, -1) outside the picture.
    Rgb at(std::int32_t x, std::int32_t y) const;
};
using Pictures = std::map<std::string, Picture>;

std::string show(const Rgb& c);
bool closeTo(const Rgb& c, const Rgb& want, int tolerance = 24);

// Opens the session with `backend` in a hidden 800 x 600 window (validation
// on), runs `draw` with its renderer, and expects no Vulkan validation or
// OpenGL debug message meanwhile.
void drawWithBackend(render::Backend backend, const std::function<void(render::IRenderer&)>& draw);

// Reads the last presented frame into `out` and writes it as
// "<name>-<back end>.png" into the working folder.
void keepPicture(render::IRenderer& renderer, render::Backend backend, const std::string& name, Picture& out);

// Every picture of one back end against the other's: the same size and an
// RMSE below the limit; prints the RMSE, PSNR and largest difference.
void expectBackEndsAlike(const Pictures& openGl, const Pictures& vulkan, double rmseLimit);

// A suite that draws pictures with one back end at a time: the platform is up
// while the suite runs, with the built-in screens registered (a suite that
// needs more screens registers them after this set-up).
class PictureSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    // The pictures of `draw` with that back end.
    void capture(render::Backend backend, Pictures& pictures);
    virtual void draw(render::IRenderer& renderer, render::Backend backend, Pictures& pictures) = 0;
};

}  // namespace tvx::ui::test
