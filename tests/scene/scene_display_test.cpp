// The sample car drawn by both back ends through the application's session:
// car A with the stock wheels at its tyre nodes and its brake lights on,
// painted red with gloss and the candy-coat environment map, under a sun,
// on a grey ground. The pictures are written as
// "model-opengl.png" and "model-vulkan.png" into the working folder (the
// test's binary folder) and compared with each other.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "devtools/frame_capture.h"
#include "display_fixtures.h"
#include "platform/display.h"
#include "scene/asset_cache.h"
#include "scene/camera.h"
#include "scene/model.h"
#include "scene/model_instance.h"
#include "scene_fixtures.h"
#include "test_scene.h"

namespace tvx::scene {
namespace {

using render::Backend;

constexpr std::int32_t kWidth = 640, kHeight = 480;
// The two back ends rasterise and filter a little apart (edges, mip
// levels); on this picture they stay within this root-mean-square difference
// of the colour values (0 to 255).
constexpr double kBackendRmse = 3.0;

using Rgb = std::array<int, 3>;

struct Picture {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0, height = 0;
    render::FrameParams params;

    // Where a point of the world lands.
    Rgb at(const Float3& world) const {
        const render::Vec2 p = tvx::test::projectToWindow(params, world, width, height);
        return pixel(static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y));
    }
    Rgb pixel(std::int32_t x, std::int32_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

std::string show(const Rgb& c) { return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")"; }

render::FrameParams carLight(const Camera& camera) {
    render::FrameParams p;
    p.view = camera.view();
    p.proj = camera.projection(static_cast<float>(kWidth) / static_cast<float>(kHeight));
    p.cameraPos = {camera.world[12], camera.world[13], camera.world[14]};
    p.ambient = {0.35f, 0.35f, 0.38f};
    p.sunDir = {-0.5f, -1.0f, 0.6f};
    p.sunColor = {0.85f, 0.83f, 0.78f};
    p.shadowCenter = {0, 0, 0};
    p.shadowExtent = 2;
    return p;
}

// Draws the car once and reads the frame back.
bool drawCar(render::IRenderer& renderer, const core::Vfs& vfs, Picture& out, std::string& error) {
    AssetCache cache(&renderer, &vfs);
    const auto body = loadModel(cache, "CARA_01.QVT", &error);
    const auto left = loadModel(cache, "STOCK_B_L.qvt", &error);
    const auto right = loadModel(cache, "STOCK_B_R.qvt", &error);
    const auto lamp = loadModel(cache, "Car_BrakeLight_01.qvt", &error);
    if (!body || !left || !right || !lamp) return false;
    ModelInstance car(body);
    car.tint = {0.78f, 0.08f, 0.06f};
    car.gloss = 48.0f / 255.0f;
    ModelInstance wheels[4] = {ModelInstance(left), ModelInstance(right), ModelInstance(left), ModelInstance(right)};
    const char* tires[4] = {"TIRE_FRONT_LEFT", "TIRE_FRONT_RIGHT", "TIRE_BACK_LEFT", "TIRE_BACK_RIGHT"};
    for (int i = 0; i < 4; ++i) car.attach(car.findNode(tires[i]), &wheels[i], Mat4{});
    ModelInstance lights[2] = {ModelInstance(lamp), ModelInstance(lamp)};
    car.attach(car.findNode("BRAKELIGHT_01"), &lights[0], Mat4{});
    car.attach(car.findNode("BRAKELIGHT_02"), &lights[1], Mat4{});

    const SpecularSettings coat{cache.texture("Images/CANDYCOAT_01.TGA"), {0.8f, 0.8f, 0.8f}, 500};
    if (coat.texture == 0) {
        error = "no candy-coat environment map";
        return false;
    }
    const Camera camera = orbitCamera({0, 0.2f, 0}, 2.45f, 0.2f, 2.1f);
    out.params = carLight(camera);
    DrawContext context;
    context.renderer = &renderer;
    context.view = out.params.view;
    context.cameraPos = out.params.cameraPos;
    context.specular = &coat;

    const std::uint32_t ground = tvx::test::createMesh(renderer, tvx::test::groundQuad(12), render::Topology::Triangles, "ground");
    for (int frame = 0; frame < 2; ++frame) {
        if (!renderer.beginFrame({0.55f, 0.65f, 0.8f, 1})) {
            error = "the back end refused the frame";
            return false;
        }
        renderer.setViewport({0, 0, kWidth, kHeight});
        renderer.setFrameParams(out.params);
        render::DrawItem floor;
        floor.mesh = ground;
        floor.color = {0.5f, 0.52f, 0.5f, 1};
        renderer.draw(floor);
        car.draw(context);
        renderer.endFrame();
    }
    renderer.destroyMesh(ground);
    if (!renderer.readback(out.pixels, out.width, out.height)) {
        error = "no frame to read back";
        return false;
    }
    return true;
}

class ModelPicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(platform::init(error)) << error;
    }
    static void TearDownTestSuite() { platform::shutdown(); }

    // A picture from exactly this back end, with validation on.
    void capture(Backend backend, Picture& picture) {
        test::drawWithBackend(backend, kWidth, kHeight, [&](render::IRenderer& renderer, std::string& error) {
            return drawCar(renderer, game_.vfs, picture, error);
        });
        if (HasFatalFailure()) return;
        ASSERT_EQ(picture.width, kWidth);
        ASSERT_EQ(picture.height, kHeight);
        test::writePicture("model", backend, picture.pixels, picture.width, picture.height);
    }

    test::SampleModels game_;
};

void expectCarLooksRight(const Picture& p, const char* backend) {
    SCOPED_TRACE(backend);
    const Rgb sky = p.pixel(2, 2);
    EXPECT_EQ(sky, (Rgb{140, 166, 204})) << show(sky);
    // The right side's paint between the doors takes the tint.
    const Rgb paint = p.at({0.365f, 0.25f, -0.1f});
    EXPECT_GT(paint[0], 110) << show(paint);
    EXPECT_GT(paint[0], 2 * paint[1]) << show(paint);
    EXPECT_GT(paint[0], 2 * paint[2]) << show(paint);
    // The right headlight's pod on the wing: pale, not red.
    const Rgb headlight = p.at({0.147f, 0.42f, -0.746f});
    EXPECT_GT(headlight[1], 150) << show(headlight);
    EXPECT_GT(headlight[2], 120) << show(headlight);
    // The front right rim's hub: silver, grey.
    const Rgb hub = p.at({0.375f, 0.135f, -0.485f});
    EXPECT_GT(hub[0], 90) << show(hub);
    EXPECT_LT(std::abs(hub[0] - hub[2]), 40) << show(hub);
    // The tyre's tread below the body: dark.
    const Rgb tread = p.at({0.32f, 0.07f, -0.6f});
    EXPECT_LT(tread[0] + tread[1] + tread[2], 3 * 70) << show(tread);
    // The ground beside the car, in the sun.
    const Rgb ground = p.at({1.0f, 0, 0});
    EXPECT_GT(ground[1], 90) << show(ground);
    EXPECT_LT(std::abs(ground[0] - ground[1]), 20) << show(ground);
}

TEST_F(ModelPicture, BothBackEndsDrawTheSampleCarAlike) {
    Picture openGl, vulkan;
    capture(Backend::OpenGL, openGl);
    if (HasFatalFailure()) return;
    capture(Backend::Vulkan, vulkan);
    if (HasFatalFailure()) return;
    expectCarLooksRight(openGl, "opengl");
    expectCarLooksRight(vulkan, "vulkan");
    const devtools::ImageDiff diff =
        devtools::compareImages(openGl.pixels, openGl.width, openGl.height, vulkan.pixels, vulkan.width, vulkan.height);
    ASSERT_TRUE(diff.sameSize);
    EXPECT_LT(diff.rmse, kBackendRmse) << "largest difference " << diff.maxAbs;
    std::cout << "[ picture  ] OpenGL and Vulkan: RMSE " << diff.rmse << ", PSNR " << diff.psnr << " dB, largest difference "
              << diff.maxAbs << "\n";
}

}  // namespace
}  // namespace tvx::scene
