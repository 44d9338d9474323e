// The sample drag strip drawn by both back ends through the application's
// session: car A (red, flames decal) on start marker 0 and car B (blue candy
// paint) on start marker 1, at noon with sun shadows, at midnight under the
// street lamps with brake lights and flames, and the tyre smoke at the
// start. The pictures are written as "level-noon-{backend}.png",
// "level-night-{backend}.png" and "smoke-{backend}.png" into the working
// folder (the test's binary folder) and compared across the back ends.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <iostream>

#include "devtools/frame_capture.h"
#include "display_fixtures.h"
#include "platform/display.h"
#include "render/backend.h"
#include "sample_world.h"
#include "test_scene.h"

namespace tvx::scene {
namespace {

using render::Backend;

constexpr std::int32_t kWidth = 640, kHeight = 480;
constexpr render::Rect kViewport{0, 0, kWidth, kHeight};
// The two back ends rasterise and filter a little apart (edges, mip levels,
// shadow-map taps); on these pictures they stay within this root-mean-square
// difference of the colour values (0 to 255).
constexpr double kBackendRmse = 3.0;

using Rgb = std::array<int, 3>;

enum Shot { kNoon, kNight, kSmoke, kShots };
constexpr const char* kShotNames[kShots] = {"level-noon", "level-night", "smoke"};

struct Picture {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0, height = 0;
    render::FrameParams params;

    Rgb at(const Float3& world) const {
        const render::Vec2 p = tvx::test::projectToWindow(params, world, width, height);
        const auto x = static_cast<std::int32_t>(p.x), y = static_cast<std::int32_t>(p.y);
        if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

std::string show(const Rgb& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}
int brightness(const Rgb& c) { return c[0] + c[1] + c[2]; }

Camera shotCamera(Shot shot) {
    Camera c;
    switch (shot) {
    case kNoon: c = Camera::lookAt({3.1f, 1.55f, -7.9f}, {-0.45f, 0.1f, -3.7f}, {0, 1, 0}); break;
    case kNight: c = Camera::lookAt({0.9f, 1.05f, 0.6f}, {-0.3f, 0.3f, -7.0f}, {0, 1, 0}); break;
    default: c = Camera::lookAt({3.9f, 0.85f, -0.6f}, {1.5f, 0.3f, -3.6f}, {0, 1, 0}); break;
    }
    c.fovY = 0.87266463f;  // 50 degrees
    return c;
}

// Draws every shot with one scene and reads each back.
bool drawShots(render::IRenderer& renderer, const core::Vfs& vfs, std::array<Picture, kShots>& out, std::string& error) {
    tvx::test::StripScene strip(renderer, vfs);
    if (!strip.load(error)) return false;
    for (int shot = 0; shot < kShots; ++shot) {
        const Camera camera = shotCamera(static_cast<Shot>(shot));
        strip.setHour(shot == kNight ? 0.0 : 12.0);
        strip.carA->setBrakeLights(shot == kNight);
        strip.carB->setBrakeLights(shot == kNight);
        strip.smoke->emitting = shot == kSmoke;
        if (shot == kSmoke) {
            strip.startSmoke();
            strip.run(40);
        }
        Picture& p = out[static_cast<std::size_t>(shot)];
        p.params = strip.level->frameParams(camera, static_cast<float>(kWidth) / static_cast<float>(kHeight));
        if (!strip.drawFrame(renderer, camera, kViewport)) {
            error = "the back end refused the frame";
            return false;
        }
        if (!renderer.readback(p.pixels, p.width, p.height)) {
            error = "no frame to read back";
            return false;
        }
    }
    return true;
}

class LevelPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(platform::init(error)) << error;
    }
    static void TearDownTestSuite() { platform::shutdown(); }

    void capture(Backend backend, std::array<Picture, kShots>& pictures) {
        test::drawWithBackend(backend, kWidth, kHeight, [&](render::IRenderer& renderer, std::string& error) {
            return drawShots(renderer, world_.vfs, pictures, error);
        });
        if (HasFatalFailure()) return;
        for (int shot = 0; shot < kShots; ++shot) {
            const Picture& p = pictures[static_cast<std::size_t>(shot)];
            ASSERT_EQ(p.width, kWidth);
            ASSERT_EQ(p.height, kHeight);
            test::writePicture(kShotNames[shot], backend, p.pixels, p.width, p.height);
        }
    }

    tvx::test::SampleWorld world_;
};

bool greyish(const Rgb& c) { return std::abs(c[0] - c[1]) < 12 && std::abs(c[1] - c[2]) < 12; }

void expectStripLooksRight(const std::array<Picture, kShots>& p, const char* backend) {
    SCOPED_TRACE(backend);
    // Noon: car A's red paint in the sun, car B's blue, the asphalt, and the
    // start tree's shadow on it.
    const Picture& noon = p[kNoon];
    const Rgb red = noon.at({2.045f, 0.25f, -3.8f}), blue = noon.at({-1.9f, 0.22f, -3.7f});
    EXPECT_GT(red[0], 90) << show(red);
    EXPECT_GT(red[0], 2 * red[1]) << show(red);
    EXPECT_GT(blue[2], 80) << show(blue);
    EXPECT_GT(blue[2], 2 * blue[0]) << show(blue);
    const Rgb asphalt = noon.at({0.2f, 0.002f, -4.6f}), shadow = noon.at({-0.57f, 0.002f, -4.6f});
    EXPECT_TRUE(greyish(asphalt)) << show(asphalt);
    EXPECT_GT(brightness(asphalt), 3 * 50) << show(asphalt);
    EXPECT_LT(brightness(shadow), brightness(asphalt) * 2 / 3) << show(shadow);
    // Midnight: the brake light glows, the ground under a lamp is lit and
    // the ground between lamps is dark.
    const Picture& night = p[kNight];
    const Rgb brake = night.at({1.9575f, 0.31f, -3.217f});
    EXPECT_GT(brake[0], 180) << show(brake);
    EXPECT_GT(brake[0], 3 * brake[1]) << show(brake);
    const Rgb lit = night.at({3.9f, 0, -14}), dark = night.at({-0.3f, 0, -24});
    EXPECT_GT(brightness(lit), 3 * brightness(dark)) << show(lit) << " " << show(dark);
    EXPECT_LT(brightness(dark), 3 * 30) << show(dark);
    // The smoke: pale grey over the asphalt beside the tyre.
    const Rgb puff = p[kSmoke].at({2.1f, 0.1f, -3.4f});
    EXPECT_TRUE(greyish(puff)) << show(puff);
    EXPECT_GT(brightness(puff), brightness(asphalt) + 3 * 40) << show(puff);
}

TEST_F(LevelPictures, BothBackEndsDrawTheStripAlike) {
    std::array<Picture, kShots> openGl, vulkan;
    capture(Backend::OpenGL, openGl);
    if (HasFatalFailure()) return;
    capture(Backend::Vulkan, vulkan);
    if (HasFatalFailure()) return;
    expectStripLooksRight(openGl, "opengl");
    expectStripLooksRight(vulkan, "vulkan");
    for (int shot = 0; shot < kShots; ++shot) {
        const Picture& a = openGl[static_cast<std::size_t>(shot)];
        const Picture& b = vulkan[static_cast<std::size_t>(shot)];
        const devtools::ImageDiff diff = devtools::compareImages(a.pixels, a.width, a.height, b.pixels, b.width, b.height);
        ASSERT_TRUE(diff.sameSize);
        EXPECT_LT(diff.rmse, kBackendRmse) << kShotNames[shot] << ": largest difference " << diff.maxAbs;
        std::cout << "[ picture  ] " << kShotNames[shot] << ", OpenGL and Vulkan: RMSE " << diff.rmse << ", PSNR "
                  << diff.psnr << " dB, largest difference " << diff.maxAbs << "\n";
    }
}

}  // namespace
}  // namespace tvx::scene
