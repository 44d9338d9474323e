/*
 * Holds the shared drawing tests that run for each back end given to SceneTest, and compares
 * pixels and draw counts with expected values. A test gets its window and renderer through open,
 * draws between beginFrame and endFrame, then reads the presented picture with capture and looks
 * up points in it. World positions are turned into pixels by projectToWindow with the parameters
 * used for drawing, so the sample points follow the camera. Frame statistics describe the latest
 * frame and have to be read before another one is drawn.
 */
#include "scene_cases.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "core/image.h"
#include "platform/display.h"
#include "render/backend.h"
#include "render/viewport.h"
#include "test_scene.h"
#include "window_manager.h"

namespace tvx::test {

using render::BlendMode;
using render::Color;
using render::DrawItem;
using render::FrameParams;
using render::FrameStats;
using render::Rect;
using render::Sprite;
using render::Vec2;

// The result becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
std::string backendCaseName(const ::testing::TestParamInfo<BackendCase>& info) { return info.param.name; }

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const BackendCase& backend, std::ostream* out) { *out << backend.name; }

Rgba Picture::at(std::int32_t x, std::int32_t y) const {
    // A point outside gives -1 in each channel, which no stored byte equals. Against an opaque
    // colour closeTo then fails on alpha, 256 apart, even where black would be within tolerance.
    if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1, -1};
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

Rgba Picture::at(Vec2 point) const {
    // Flooring matters left of and above the window: -0.5 becomes -1 and counts as outside, where
    // a plain cast would give pixel 0.
    return at(static_cast<std::int32_t>(std::floor(point.x)), static_cast<std::int32_t>(std::floor(point.y)));
}

::testing::AssertionResult closeTo(const Rgba& actual, const Rgba& expected, int tolerance) {
    // A difference equal to the tolerance passes, so a tolerance of 0 asks for an exact match; the
    // first channel beyond it decides.
    for (std::size_t i = 0; i < 4; ++i) {
        if (std::abs(actual[i] - expected[i]) > tolerance) {
            return ::testing::AssertionFailure() << "pixel " << ::testing::PrintToString(actual) << " is not within "
                                                 << tolerance << " of " << ::testing::PrintToString(expected);
        }
    }
    return ::testing::AssertionSuccess();
}

void SceneTest::SetUpTestSuite() {
    std::string error;
    // MinimisedWindowRefusesFrames needs a window manager that carries out the request, so one is
    // made sure of before the platform layer starts.
    ASSERT_TRUE(ensureWindowManager(error)) << error;
    ASSERT_TRUE(platform::init(error)) << error;
}

void SceneTest::TearDownTestSuite() { platform::shutdown(); }

void SceneTest::TearDown() {
    renderer_.reset();
    window_.reset();
}

render::InitOptions SceneTest::quickOptions() {
    render::InitOptions options;
    options.vsync = false;
    return options;
}

// Replaces the current pair by one for the back end under test, renderer first. Failures are
// recorded here with their message, so callers only need the bool to stop. A window without a
// renderer may remain after a failure; the next open or TearDown drops it.
bool SceneTest::open(std::int32_t width, std::int32_t height, const render::InitOptions& options) {
    renderer_.reset();
    window_.reset();
    const BackendCase& backend = GetParam();
    // Comes before the window, because SDL applies OpenGL attributes at window creation.
    render::prepareBackendWindow(backend.backend, options);
    platform::WindowOptions windowOptions;
    windowOptions.title = "torvex renderer test";
    windowOptions.width = width;
    windowOptions.height = height;
    windowOptions.extraFlags = render::backendWindowFlags(backend.backend);
    std::string error;
    window_ = platform::Window::create(windowOptions, error);
    if (!window_) {
        ADD_FAILURE() << error;
        return false;
    }
    renderer_ = backend.create(window_->handle(), options, error);
    if (!renderer_) {
        ADD_FAILURE() << backend.name << ": " << error;
        return false;
    }
    return true;
}

Picture SceneTest::capture() {
    Picture picture;
    // A fatal assertion cannot be used in a function that returns a value, so a failed readback is
    // recorded and the picture is returned as it stands.
    EXPECT_TRUE(renderer_->readback(picture.pixels, picture.width, picture.height)) << "no presented frame";
    return picture;
}

namespace {

// Fills size x size texels with one colour; the default gives 16 texels, 64 bytes. With a single
// colour and no mipmaps, filtering cannot change what a draw samples.
std::uint32_t solidTexture(render::IRenderer& renderer, std::array<std::uint8_t, 4> rgba, std::uint32_t size = 4) {
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t i = 0; i < size * size; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    render::TextureDesc desc;
    desc.width = desc.height = size;
    desc.filter = render::TextureFilter::Linear;
    desc.mipmaps = false;
    desc.pixels = pixels;
    return renderer.createTexture(desc);
}

DrawItem unlit(std::uint32_t mesh, Color color, render::Float3 at) {
    DrawItem item;
    item.mesh = mesh;
    item.color = color;
    item.lit = 0;
    item.model = translation(at);
    return item;
}

// Texture 0 leaves the tint as the sprite's colour, as the expected values of the untextured
// sprites show.
Sprite sprite(float x, float y, float w, float h, Color tint, BlendMode mode = BlendMode::AlphaBlend,
              std::uint32_t texture = 0) {
    Sprite s;
    s.texture = texture;
    s.x = x, s.y = y, s.w = w, s.h = h;
    s.tint = tint;
    s.mode = mode;
    return s;
}

// Looking straight down at the origin from 20 units; screen right is +x,
// screen up is -z.
FrameParams topDown(std::int32_t width, std::int32_t height) {
    FrameParams params;
    params.cameraPos = {0, 20, 0};
    // The view runs along -y, so +y cannot serve as the up direction; -z takes its place.
    params.view = lookAt(params.cameraPos, {0, 0, 0}, {0, 0, -1});
    params.proj = perspective(0.8f, static_cast<float>(width) / static_cast<float>(height), 1, 50);
    return params;
}

// Looking down -z from the origin (view = identity).
FrameParams straightAhead(std::int32_t width, std::int32_t height) {
    FrameParams params;
    params.proj = perspective(0.9f, static_cast<float>(width) / static_cast<float>(height), 0.5f, 100);
    // A black sun gives no light and, as ShadowPassDrawsOnlyDepthWritingOpaqueCasters shows, no
    // shadow pass, so ambient light and fog can be judged alone.
    params.sunColor = {0, 0, 0};
    return params;
}

// Adds the colour channels and leaves alpha out, so the range is 0 to 765.
int brightness(const Rgba& c) { return c[0] + c[1] + c[2]; }

}  // namespace

TEST_P(SceneTest, ReadbackIsTopRowFirstWithOpaqueAlpha) {
    ASSERT_TRUE(open(320, 240));
    // Sentinel values: a readback that fails must leave the list and the size untouched.
    std::vector<std::uint8_t> pixels{1, 2, 3};
    std::int32_t width = -5, height = -5;
    EXPECT_FALSE(renderer().readback(pixels, width, height)) << "nothing presented yet";
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(width, -5);

    ASSERT_TRUE(renderer().beginFrame({0, 0, 0, 0}));
    renderer().beginCanvas({320, 240}, {0, 0, 320, 240});
    // The two sprites meet between rows 119 and 120, so a picture turned upside down or shifted by
    // one row fails the checks below.
    renderer().drawSprite(sprite(0, 0, 320, 120, {1, 0, 0, 1}, BlendMode::Opaque));
    renderer().drawSprite(sprite(0, 120, 320, 120, {0, 0, 1, 1}, BlendMode::Opaque));
    renderer().drawSprite(sprite(0, 0, 20, 20, {0, 1, 0, 0.2f}, BlendMode::AlphaTest));  // discarded
    renderer().endFrame();

    const Picture picture = capture();
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    ASSERT_EQ(picture.pixels.size(), 320u * 240 * 4);
    EXPECT_TRUE(closeTo(picture.at(0, 0), {255, 0, 0, 255}, 0)) << "the list starts with the top row";
    EXPECT_TRUE(closeTo(picture.at(319, 239), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(closeTo(picture.at(160, 119), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(closeTo(picture.at(160, 120), {0, 0, 255, 255}, 0));
    // The frame was cleared with alpha 0, yet readback has to give 255 throughout.
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) ASSERT_EQ(picture.pixels[i], 255) << "byte " << i;

    ASSERT_TRUE(renderer().beginFrame({0, 1, 0, 1}));
    EXPECT_FALSE(renderer().readback(pixels, width, height)) << "the frame being drawn is not a presented one";
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{1, 2, 3}));
    renderer().endFrame();
    EXPECT_TRUE(closeTo(capture().at(0, 0), {0, 255, 0, 255}, 0));
}

TEST_P(SceneTest, LitCubeCastsSunShadow) {
    ASSERT_TRUE(open(400, 400));
    const std::uint32_t ground = createMesh(renderer(), groundQuad(10));
    const std::uint32_t box = createMesh(renderer(), cube(1));
    FrameParams params = topDown(400, 400);
    params.ambient = {0.3f, 0.3f, 0.3f};
    params.sunDir = {1, -1, 0};  // 45 degrees: the 2-unit cube throws a shadow 2 units towards +x
    params.sunColor = {0.5f, 0.5f, 0.5f};
    params.shadowExtent = 8;

    const auto drawFrame = [&](const FrameParams& frame) {
        ASSERT_TRUE(renderer().beginFrame({0, 0, 0, 1}));
        renderer().setFrameParams(frame);
        DrawItem floor;
        floor.mesh = ground;
        renderer().draw(floor);
        DrawItem item;
        item.mesh = box;
        item.color = {1, 0.25f, 0.2f, 1};
        // Raised by 1, the cube stands on the ground with its top at y = 2. Beyond the cube its
        // shadow covers x from 1 to 3 and z from -1 to 1, so (2, 0, 0) is in it and (2, 0, 3) is
        // not.
        item.model = translation({0, 1, 0});
        renderer().draw(item);
        renderer().endFrame();
    };

    drawFrame(params);
    const Picture shadowed = capture();
    const FrameStats withShadow = renderer().frameStats();
    // ambient 0.3 + sun 0.5 x cos 45 degrees
    const Rgba lit{167, 167, 167, 255};
    EXPECT_TRUE(closeTo(shadowed.at(projectToWindow(params, {-3, 0, 0}, 400, 400)), lit, 3)) << "sunlit ground";
    EXPECT_TRUE(closeTo(shadowed.at(projectToWindow(params, {2, 0, 3}, 400, 400)), lit, 3)) << "beside the shadow";
    EXPECT_TRUE(closeTo(shadowed.at(projectToWindow(params, {2, 0, 0}, 400, 400)), {77, 77, 77, 255}, 3))
        << "in the cube's shadow only ambient light is left";
    // The light value times the item's colour: 0.654 x 0.25 x 255 is about 42 and 0.654 x 0.2 x
    // 255 about 33.
    EXPECT_TRUE(closeTo(shadowed.at(projectToWindow(params, {0, 2, 0}, 400, 400)), {167, 42, 33, 255}, 3))
        << "the cube's top";
    EXPECT_EQ(withShadow.drawCalls, 4u) << "two casters in the shadow pass, two items in the scene pass";
    // Each pass draws the ground's 2 triangles and the cube's 12, so two passes make 28. Without
    // shadows the scene pass alone leaves 2 calls and 14 triangles.
    EXPECT_EQ(withShadow.triangles, 28u);

    params.shadows = false;
    drawFrame(params);
    EXPECT_TRUE(closeTo(capture().at(projectToWindow(params, {2, 0, 0}, 400, 400)), lit, 3)) << "without shadows";
    EXPECT_EQ(renderer().frameStats().drawCalls, 2u);
    EXPECT_EQ(renderer().frameStats().triangles, 14u);
}

TEST_P(SceneTest, FogMixesTowardFogColourByViewDepth) {
    ASSERT_TRUE(open(400, 300));
    const std::uint32_t quad = createMesh(renderer(), wallQuad(4, 4));
    FrameParams params = straightAhead(400, 300);
    params.fogColor = {0, 0, 1};
    // At view depth 30 the fog share is (30 - 10) / (50 - 10) = 0.5, which mixes red and blue to
    // 128 each.
    params.fogStart = 10;
    params.fogEnd = 50;

    ASSERT_TRUE(renderer().beginFrame({0, 0, 0, 1}));
    renderer().setFrameParams(params);
    DrawItem fogged = unlit(quad, {1, 0, 0, 1}, {-5, 0, -30});
    fogged.fog = 1;
    renderer().draw(fogged);
    renderer().draw(unlit(quad, {1, 0, 0, 1}, {5, 0, -30}));
    FrameParams clear = params;
    clear.fogStart = clear.fogEnd = 1e9f;  // the default: no fog
    // Parameters may change inside a frame. The two quads already drawn must keep the earlier fog,
    // since the picture is checked for both settings.
    renderer().setFrameParams(clear);
    DrawItem near30 = unlit(quad, {1, 0, 0, 1}, {0, 6, -30});
    near30.fog = 1;
    renderer().draw(near30);
    renderer().endFrame();

    const Picture picture = capture();
    // Halfway between start and end: half the fog colour.
    EXPECT_TRUE(closeTo(picture.at(projectToWindow(params, {-5, 0, -30}, 400, 300)), {128, 0, 128, 255}, 3));
    EXPECT_TRUE(closeTo(picture.at(projectToWindow(params, {5, 0, -30}, 400, 300)), {255, 0, 0, 255}, 1))
        << "an item without fog";
    EXPECT_TRUE(closeTo(picture.at(projectToWindow(params, {0, 6, -30}, 400, 300)), {255, 0, 0, 255}, 1))
        << "a frame whose fog starts and ends at 1e9 has none";
}

TEST_P(SceneTest, PointAndSpotLightsAddLight) {
    ASSERT_TRUE(open(400, 400));
    const std::uint32_t ground = createMesh(renderer(), groundQuad(10));
    FrameParams params = topDown(400, 400);
    params.ambient = {0.1f, 0.1f, 0.1f};
    params.sunColor = {0, 0, 0};
    params.pointLights.push_back({{-3, 0.5f, 0}, {0, 1, 0}, 3});
    params.spotLights.push_back({{3, 2, 0}, {0, -3, 0}, {1, 1, 0}, 8, 0.95f, 0.85f});

    ASSERT_TRUE(renderer().beginFrame({0, 0, 0, 1}));
    renderer().setFrameParams(params);
    DrawItem floor;
    floor.mesh = ground;
    renderer().draw(floor);
    renderer().endFrame();

    const Picture picture = capture();
    // (1 - 0.5 / 3)^2 of the green light on top of the ambient 0.1
    EXPECT_TRUE(closeTo(picture.at(projectToWindow(params, {-3, 0, 0}, 400, 400)), {26, 202, 26, 255}, 3))
        << "under the point light";
    // (1 - 2 / 8)^2 of the yellow cone straight below it
    EXPECT_TRUE(closeTo(picture.at(projectToWindow(params, {3, 0, 0}, 400, 400)), {169, 169, 26, 255}, 3))
        << "under the spot light";
    // Seen from the spot light this point lies at cosine 2 / sqrt(13) = 0.55 from the axis, below
    // the outer limit 0.85. With the direction's length of 3 left in, the product would be 1.66
    // and the point would be lit.
    EXPECT_TRUE(closeTo(picture.at(projectToWindow(params, {6, 0, 0}, 400, 400)), {26, 26, 26, 255}, 2))
        << "outside the cone";
    // The spot light is sqrt(9 + 4 + 36) = 7 units away, within its range of 8, so it is the cone
    // that keeps this point dark; the point light reaches only 3 units.
    EXPECT_TRUE(closeTo(picture.at(projectToWindow(params, {0, 0, 6}, 400, 400)), {26, 26, 26, 255}, 2))
        << "out of both lights' reach";
}

TEST_P(SceneTest, SpritesBlendOnFittedCanvas) {
    ASSERT_TRUE(open(1000, 600));
    // The scale is min(1000 / 800, 600 / 600) = 1, which leaves bars of (1000 - 800) / 2 = 100
    // pixels at each side.
    const Rect target = render::fitRect({800, 600}, 1000, 600);
    ASSERT_EQ(target, (Rect{100, 0, 800, 600}));
    ASSERT_TRUE(renderer().beginFrame({0, 0, 0, 1}));
    renderer().beginCanvas({800, 600}, target);
    renderer().drawSprite(sprite(0, 0, 400, 600, {1, 0, 0, 0.5f}));
    // In window columns the red sprite covers 100 to 500 and the blue one 300 to 700, so the
    // samples at 200, 400 and 600 see red alone, both, and blue alone.
    renderer().drawSprite(sprite(200, 0, 400, 600, {0, 0, 1, 0.5f}, BlendMode::Additive));
    renderer().drawSprite(sprite(-100, 0, 100, 600, {0, 1, 0, 1}, BlendMode::Opaque));  // left of the canvas
    renderer().endFrame();

    const Picture picture = capture();
    EXPECT_TRUE(closeTo(picture.at(200, 300), {128, 0, 0, 255}, 2)) << "alpha-blended over black";
    EXPECT_TRUE(closeTo(picture.at(400, 300), {128, 0, 128, 255}, 2)) << "additive over the blended half";
    EXPECT_TRUE(closeTo(picture.at(600, 300), {0, 0, 128, 255}, 2)) << "additive over black";
    EXPECT_TRUE(closeTo(picture.at(800, 300), {0, 0, 0, 255}, 0)) << "the right of the canvas, untouched";
    EXPECT_TRUE(closeTo(picture.at(50, 300), {0, 0, 0, 255}, 0)) << "nothing of the canvas lands in the bars";
    EXPECT_TRUE(closeTo(picture.at(950, 300), {0, 0, 0, 255}, 0));
    // The three sprites differ in blend mode and so make a batch each; the one clipped away is
    // still counted.
    EXPECT_EQ(renderer().frameStats().drawCalls, 3u);
    EXPECT_EQ(renderer().frameStats().triangles, 6u);
}

// (Sprites before any beginCanvas are the back ends' own business: OpenGL
// maps them onto the fitted default canvas, Vulkan drops them.)
TEST_P(SceneTest, SpritesOnTheFittedCanvasBatchByTexture) {
    ASSERT_TRUE(open(1200, 600));
    const std::uint32_t one = solidTexture(renderer(), {255, 255, 255, 255});
    const std::uint32_t two = solidTexture(renderer(), {255, 255, 0, 255});
    ASSERT_TRUE(renderer().beginFrame({0, 0, 0, 1}));
    renderer().beginCanvas({800, 600}, render::fitRect({800, 600}, 1200, 600));
    renderer().drawSprite(sprite(0, 0, 800, 600, {1, 1, 1, 1}, BlendMode::AlphaBlend, one));
    renderer().drawSprite(sprite(0, 0, 100, 100, {1, 1, 1, 1}, BlendMode::AlphaBlend, one));
    renderer().drawSprite(sprite(100, 0, 100, 100, {1, 1, 1, 1}, BlendMode::AlphaBlend, two));
    // The first texture returns after the second. Joining it to the earlier batch would change the
    // drawing order, so it starts a third one; four sprites of 2 triangles make 8.
    renderer().drawSprite(sprite(200, 0, 100, 100, {1, 1, 1, 1}, BlendMode::AlphaBlend, one));
    renderer().endFrame();

    const Picture picture = capture();
    // 800 x 600 fitted into 1200 x 600 is (200, 0, 800, 600).
    EXPECT_TRUE(closeTo(picture.at(199, 300), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(closeTo(picture.at(200, 300), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(closeTo(picture.at(999, 300), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(closeTo(picture.at(1000, 300), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(closeTo(picture.at(350, 50), {255, 255, 0, 255}, 0)) << "the second texture";
    EXPECT_EQ(renderer().frameStats().drawCalls, 3u) << "textures 1, 1, 2, 1 make three batches";
    EXPECT_EQ(renderer().frameStats().triangles, 8u);
}

TEST_P(SceneTest, SpritesKeepCanvasTargetAfterMidFrameFlush) {
    ASSERT_TRUE(open(800, 600));
    const std::uint32_t doomed = solidTexture(renderer(), {255, 0, 0, 255});
    const std::uint32_t quad = createMesh(renderer(), wallQuad(1, 1));
    ASSERT_TRUE(renderer().beginFrame({0, 0, 0, 1}));
    // The canvas at half scale in the top-left quarter of the window.
    renderer().beginCanvas({800, 600}, {0, 0, 400, 300});
    renderer().drawSprite(sprite(0, 0, 400, 300, {1, 0, 0, 1}, BlendMode::Opaque));
    // Changing resources in the middle of a frame must lose neither the sprites drawn before it
    // nor the canvas set for those after it. The texture and the mesh are not drawn themselves.
    renderer().destroyTexture(doomed);
    // At half scale this lands in window columns 200 to 400 and rows 0 to 150, which the sample
    // (300, 75) hits.
    renderer().drawSprite(sprite(400, 0, 400, 300, {0, 1, 0, 1}, BlendMode::Opaque));
    const MeshData replacement = wallQuad(2, 2);
    renderer().updateMesh(quad, replacement.vertices, replacement.indices);
    renderer().drawSprite(sprite(0, 300, 400, 300, {0, 0, 1, 1}, BlendMode::Opaque));
    renderer().endFrame();

    const Picture picture = capture();
    EXPECT_TRUE(closeTo(picture.at(100, 75), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(closeTo(picture.at(300, 75), {0, 255, 0, 255}, 0)) << "after destroying a texture";
    EXPECT_TRUE(closeTo(picture.at(100, 225), {0, 0, 255, 255}, 0)) << "after updating a mesh";
    // If the canvas fell back to the full window, the green sprite would cover (600, 150) and the
    // blue one (200, 450); black there shows that the target was kept.
    EXPECT_TRUE(closeTo(picture.at(600, 150), {0, 0, 0, 255}, 0)) << "nothing outside the canvas target";
    EXPECT_TRUE(closeTo(picture.at(200, 450), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(closeTo(picture.at(600, 450), {0, 0, 0, 255}, 0));
}

TEST_P(SceneTest, EachFlushUsesItsFrameParams) {
    ASSERT_TRUE(open(400, 300));
    const std::uint32_t quad = createMesh(renderer(), wallQuad(3, 3));
    FrameParams a = straightAhead(400, 300);
    // The sun is black, so the ambient colour alone lights the quads. Red must stay with the quad
    // drawn under a, though b is set before the frame ends.
    a.ambient = {1, 0, 0};
    FrameParams b = a;
    b.ambient = {0, 0, 1};
    DrawItem left;
    left.mesh = quad;
    left.model = translation({-4, 0, -20});
    DrawItem right = left;
    right.model = translation({4, 0, -20});

    ASSERT_TRUE(renderer().beginFrame({0, 0, 0, 1}));
    renderer().setFrameParams(a);
    renderer().draw(left);
    renderer().setFrameParams(b);
    renderer().draw(right);
    renderer().endFrame();

    const Picture picture = capture();
    EXPECT_TRUE(closeTo(picture.at(projectToWindow(a, {-4, 0, -20}, 400, 300)), {255, 0, 0, 255}, 1));
    EXPECT_TRUE(closeTo(picture.at(projectToWindow(b, {4, 0, -20}, 400, 300)), {0, 0, 255, 255}, 1));
}

TEST_P(SceneTest, DrawRangesAndTopologiesCountTriangles) {
    ASSERT_TRUE(open(200, 200));
    MeshData twelve = wallQuad(1, 1);
    // A second quad brings the list to 12 indices, 4 triangles, so a range can start or end inside
    // it.
    addQuad(twelve, {0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0});
    ASSERT_EQ(twelve.indices.size(), 12u);
    const std::uint32_t list = createMesh(renderer(), twelve);
    MeshData strip;
    strip.vertices.resize(10);
    // The vertices alternate between y = 0 and 1 while x grows at every second step: (0, 0), (0,
    // 1), (1, 0) and so on. No indices are set, so ranges of this mesh count vertices.
    for (std::size_t i = 0; i < 10; ++i) strip.vertices[i].position = {float(i / 2), float(i % 2), -5};
    const std::uint32_t stripMesh = createMesh(renderer(), strip, render::Topology::TriangleStrip);
    const std::uint32_t lines = createMesh(renderer(), strip, render::Topology::Lines);
    // Destroyed at once but still listed in the rows: drawing a dead handle must count nothing
    // rather than fail.
    const std::uint32_t dead = createMesh(renderer(), strip);
    renderer().destroyMesh(dead);

    struct Row {
        const char* what;
        std::uint32_t mesh, firstIndex, indexCount;
        std::uint32_t drawCalls, triangles;
    };
    // An index count of 0 means the rest of the mesh: from index 3 that is (12 - 3) / 3 = 3
    // triangles. An empty range makes no draw call, while lines make one call with 0 triangles.
    const Row rows[] = {
        {"whole list", list, 0, 0, 1, 4},
        {"from index 3", list, 3, 0, 1, 3},
        {"count cut to the end", list, 6, 100, 1, 2},
        {"three indices", list, 0, 3, 1, 1},
        {"first index at the end", list, 12, 0, 0, 0},
        {"strip of 10", stripMesh, 0, 0, 1, 8},
        {"line list", lines, 0, 0, 1, 0},
        {"mesh 0", 0, 0, 0, 0, 0},
        {"destroyed mesh", dead, 0, 0, 0, 0},
    };
    FrameParams params = straightAhead(200, 200);
    // A shadow pass would add its own calls and triangles to the counts.
    params.shadows = false;
    for (const Row& row : rows) {
        ASSERT_TRUE(renderer().beginFrame({0, 0, 0, 1}));
        renderer().setFrameParams(params);
        DrawItem item;
        item.mesh = row.mesh;
        item.firstIndex = row.firstIndex;
        item.indexCount = row.indexCount;
        item.cull = render::CullMode::None;
        renderer().draw(item);
        renderer().endFrame();
        EXPECT_EQ(renderer().frameStats().drawCalls, row.drawCalls) << row.what;
        EXPECT_EQ(renderer().frameStats().triangles, row.triangles) << row.what;
    }
}

TEST_P(SceneTest, ShadowPassDrawsOnlyDepthWritingOpaqueCasters) {
    ASSERT_TRUE(open(200, 200));
    const std::uint32_t box = createMesh(renderer(), cube(1));
    struct Row {
        const char* what;
        BlendMode blend;
        std::uint8_t depthWrite;
        bool sun;
        std::uint32_t drawCalls, triangles;
    };
    // A cube has 12 triangles. A caster is drawn in both passes, 2 calls and 24 triangles;
    // otherwise the scene pass alone gives 1 and 12. Asking for depth writes does not make a
    // blended item cast.
    const Row rows[] = {
        {"opaque caster", BlendMode::Opaque, 1, true, 2, 24},
        {"alpha-tested caster", BlendMode::AlphaTest, 1, true, 2, 24},
        {"alpha-blended, depth write asked", BlendMode::AlphaBlend, 1, true, 1, 12},
        {"opaque without depth write", BlendMode::Opaque, 0, true, 1, 12},
        {"no sun", BlendMode::Opaque, 1, false, 1, 12},
    };
    for (const Row& row : rows) {
        FrameParams params = topDown(200, 200);
        if (!row.sun) params.sunColor = {0, 0, 0};
        ASSERT_TRUE(renderer().beginFrame({0, 0, 0, 1}));
        renderer().setFrameParams(params);
        DrawItem item;
        item.mesh = box;
        item.blend = row.blend;
        item.depthWrite = row.depthWrite;
        renderer().draw(item);
        renderer().endFrame();
        EXPECT_EQ(renderer().frameStats().drawCalls, row.drawCalls) << row.what;
        EXPECT_EQ(renderer().frameStats().triangles, row.triangles) << row.what;
    }
}

TEST_P(SceneTest, HandlesAreReusedAndDeadTexturesSampleWhite) {
    ASSERT_TRUE(open(300, 200));
    // A back end may hold handles of its own (Vulkan's white texture is 1):
    // the first texture of the test is t.
    std::vector<std::uint32_t> textures;
    for (int i = 0; i < 5; ++i) textures.push_back(solidTexture(renderer(), {255, 0, 0, 255}));
    const std::uint32_t t = textures[0];
    EXPECT_GE(t, 1u);
    EXPECT_EQ(textures, (std::vector<std::uint32_t>{t, t + 1, t + 2, t + 3, t + 4}));
    // t + 2 is freed before t + 4, so t + 4 is given out first: freed handles form a stack.
    renderer().destroyTexture(t + 2);
    renderer().destroyTexture(t + 4);
    EXPECT_EQ(solidTexture(renderer(), {255, 0, 0, 255}), t + 4) << "the most recently freed handle first";
    EXPECT_EQ(solidTexture(renderer(), {255, 0, 0, 255}), t + 2);

    render::TextureDesc tooSmall;
    tooSmall.width = tooSmall.height = 2;
    const std::vector<std::uint8_t> fifteen(15, 255);
    tooSmall.pixels = fifteen;
    EXPECT_EQ(renderer().createTexture(tooSmall), 0u) << "2x2 needs 16 bytes";
    tooSmall.width = 0;
    tooSmall.pixels = std::vector<std::uint8_t>(16, 255);
    EXPECT_EQ(renderer().createTexture(tooSmall), 0u) << "a side of 0";

    const std::uint32_t quad = createMesh(renderer(), wallQuad(2, 2));
    const std::uint32_t meshAgain = createMesh(renderer(), wallQuad(2, 2));
    renderer().destroyMesh(meshAgain);
    EXPECT_EQ(createMesh(renderer(), wallQuad(2, 2)), meshAgain);

    const FrameParams params = straightAhead(300, 200);
    const auto drawWith = [&](std::uint32_t texture) {
        ASSERT_TRUE(renderer().beginFrame({0, 0, 0, 1}));
        renderer().setFrameParams(params);
        DrawItem item = unlit(quad, {1, 1, 1, 1}, {0, 0, -10});
        item.baseTexture = texture;
        renderer().draw(item);
        renderer().endFrame();
    };
    const Vec2 middle{150, 100};
    drawWith(t);
    EXPECT_TRUE(closeTo(capture().at(middle), {255, 0, 0, 255}, 0));
    renderer().destroyTexture(t);
    drawWith(t);
    EXPECT_TRUE(closeTo(capture().at(middle), {255, 255, 255, 255}, 0)) << "a destroyed texture samples white";
    // 64 bytes is the right size for a 4 x 4 texture, so the dead handle is the only reason to
    // ignore them.
    renderer().updateTexture(t, std::vector<std::uint8_t>(64, 0));
    drawWith(t);
    EXPECT_TRUE(closeTo(capture().at(middle), {255, 255, 255, 255}, 0)) << "updating a dead handle does nothing";

    const std::uint32_t live = solidTexture(renderer(), {255, 0, 0, 255});
    std::vector<std::uint8_t> green;
    for (int i = 0; i < 16; ++i) green.insert(green.end(), {0, 255, 0, 255});
    renderer().updateTexture(live, green);
    drawWith(live);
    EXPECT_TRUE(closeTo(capture().at(middle), {0, 255, 0, 255}, 0)) << "updated pixels";
}

TEST_P(SceneTest, MeshUpdatedToNothingDrawsNothing) {
    ASSERT_TRUE(open(300, 200));
    const MeshData data = wallQuad(2, 2);
    const std::uint32_t quad = createMesh(renderer(), data);
    const FrameParams params = straightAhead(300, 200);
    const auto drawFrame = [&] {
        ASSERT_TRUE(renderer().beginFrame({0, 0, 0, 1}));
        renderer().setFrameParams(params);
        renderer().draw(unlit(quad, {0, 1, 0, 1}, {0, 0, -10}));
        renderer().endFrame();
    };
    // Emptying a mesh keeps its handle: the draw is skipped without a call, and the later update
    // fills the same mesh again.
    renderer().updateMesh(quad, {}, {});
    drawFrame();
    EXPECT_EQ(renderer().frameStats().drawCalls, 0u);
    EXPECT_TRUE(closeTo(capture().at(150, 100), {0, 0, 0, 255}, 0));

    renderer().updateMesh(quad, data.vertices, data.indices);
    drawFrame();
    EXPECT_EQ(renderer().frameStats().drawCalls, 1u);
    EXPECT_TRUE(closeTo(capture().at(150, 100), {0, 255, 0, 255}, 0));
}

TEST_P(SceneTest, MultisamplingSmoothsEdges) {
    // Opens its own window for a sample count and returns how many pixels of a white triangle on
    // black are neither 0 nor 255 in red.
    const auto edgeShades = [&](std::int32_t msaa) {
        render::InitOptions options = quickOptions();
        options.msaa = msaa;
        EXPECT_TRUE(open(200, 200, options));
        // EXPECT_TRUE does not leave the lambda, so a failed open is caught here before the
        // renderer is used.
        if (!renderer_) return std::size_t{0};
        MeshData triangle;
        triangle.vertices.resize(3);
        triangle.vertices[0].position = {-0.9f, -0.9f, 0};
        triangle.vertices[1].position = {0.9f, -0.7f, 0};
        triangle.vertices[2].position = {-0.7f, 0.9f, 0};
        const std::uint32_t mesh = createMesh(renderer(), triangle);
        FrameParams params;  // identity matrices: positions are clip coordinates
        params.sunColor = {0, 0, 0};
        EXPECT_TRUE(renderer().beginFrame({0, 0, 0, 1}));
        renderer().setFrameParams(params);
        DrawItem item = unlit(mesh, {1, 1, 1, 1}, {0, 0, 0});
        item.cull = render::CullMode::None;
        renderer().draw(item);
        renderer().endFrame();
        const Picture picture = capture();
        std::size_t partial = 0;
        for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
            // With one sample a pixel is covered or not, so none lies between. With four, an edge
            // pixel can have one, two or three covered, about 64, 128 or 191.
            if (picture.pixels[i] != 0 && picture.pixels[i] != 255) ++partial;
        }
        return partial;
    };
    EXPECT_EQ(edgeShades(1), 0u) << "without multisampling a pixel is in or out";
    EXPECT_GT(edgeShades(4), 100u) << "4 samples shade the slanted edges";
}

TEST_P(SceneTest, FrameStatsStartEmptyAndGpuTimeArrives) {
    ASSERT_TRUE(open(200, 200));
    FrameStats stats = renderer().frameStats();
    EXPECT_EQ(stats.drawCalls, 0u);
    EXPECT_EQ(stats.triangles, 0u);
    // -1 means that no GPU time has been measured yet. A result may come some frames after its
    // own, so the loop below draws until one arrives.
    EXPECT_EQ(stats.gpuMs, -1);
    ASSERT_TRUE(renderer().beginFrame({0, 0, 0, 1}));
    renderer().endFrame();
    EXPECT_EQ(renderer().frameStats().gpuMs, -1) << "no result yet for the first frame";
    for (int frame = 0; frame < 50 && renderer().frameStats().gpuMs < 0; ++frame) {
        ASSERT_TRUE(renderer().beginFrame({0, 0, 0, 1}));
        renderer().endFrame();
    }
    EXPECT_GE(renderer().frameStats().gpuMs, 0) << "a measured time within 50 frames";
    // Once a time is known it must stay available, also in frames for which no newer result is
    // ready.
    for (int frame = 0; frame < 40; ++frame) {
        ASSERT_TRUE(renderer().beginFrame({0, 0, 0, 1}));
        renderer().endFrame();
        ASSERT_GE(renderer().frameStats().gpuMs, 0) << "frame " << frame << " lost the measured time";
    }
}

TEST_P(SceneTest, MinimisedWindowRefusesFrames) {
    ASSERT_TRUE(open(320, 240));
    ASSERT_TRUE(renderer().beginFrame({1, 0, 0, 1}));
    renderer().endFrame();
    EXPECT_FALSE(renderer().deviceLost());
    SDL_MinimizeWindow(window().handle());
    // Waits for the window manager to carry out the request, since minimising is asynchronous; the
    // flag is checked only after it.
    SDL_SyncWindow(window().handle());
    ASSERT_NE(SDL_GetWindowFlags(window().handle()) & SDL_WINDOW_MINIMIZED, 0u) << "the window manager minimised it";
    EXPECT_FALSE(renderer().beginFrame({0, 1, 0, 1}));
    renderer().endFrame();  // outside a frame: nothing
    EXPECT_TRUE(closeTo(capture().at(10, 10), {255, 0, 0, 255}, 0)) << "the last presented frame is kept";
    EXPECT_FALSE(renderer().deviceLost());
}

TEST_P(SceneTest, TargetFollowsWindowSize) {
    ASSERT_TRUE(open(320, 240));
    ASSERT_TRUE(renderer().beginFrame({0, 0, 1, 1}));
    renderer().endFrame();
    EXPECT_EQ(capture().width, 320);
    ASSERT_TRUE(SDL_SetWindowSize(window().handle(), 480, 200));
    SDL_SyncWindow(window().handle());
    std::int32_t width = 0, height = 0;
    // The new size arrives asynchronously. The loop pumps events and sleeps 10 ms up to 200 times,
    // about 2 seconds, and sizeInPixels fills width and height for the check after it.
    for (int wait = 0; wait < 200 && !(window().sizeInPixels(width, height) && width == 480 && height == 200); ++wait) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    ASSERT_EQ(std::make_pair(width, height), std::make_pair(480, 200)) << "the window took its new size";
    renderer().resize(480, 200);
    ASSERT_TRUE(renderer().beginFrame({0, 1, 0, 1}));
    renderer().endFrame();
    const Picture picture = capture();
    EXPECT_EQ(picture.width, 480);
    EXPECT_EQ(picture.height, 200);
    EXPECT_TRUE(closeTo(picture.at(479, 199), {0, 255, 0, 255}, 0));
}

TEST_P(SceneTest, FixedSceneIsDrawnAndWrittenAsPicture) {
    constexpr std::int32_t kWidth = 1024, kHeight = 640;
    ASSERT_TRUE(open(kWidth, kHeight));
    TestScene scene;
    ASSERT_TRUE(scene.create(renderer()));
    ASSERT_TRUE(scene.drawFrame(renderer(), kWidth, kHeight));
    EXPECT_EQ(renderer().frameStats().drawCalls, TestScene::kDrawCalls);
    EXPECT_EQ(renderer().frameStats().triangles, TestScene::kTriangles);

    core::Image image;
    ASSERT_TRUE(renderer().readback(image.pixels, image.width, image.height));
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    // The back end's name in the file name keeps one back end's picture from overwriting
    // another's.
    const auto file = std::filesystem::current_path() / ("scene-" + GetParam().name + ".png");
    std::string error;
    ASSERT_TRUE(core::writePng(file, image, error)) << error;
    std::cout << "picture of the scene: " << file.string() << "\n";

    const Picture picture{image.pixels, image.width, image.height};
    const FrameParams params = scene.frameParams(kWidth, kHeight);
    const auto at = [&](render::Float3 world) { return picture.at(projectToWindow(params, world, kWidth, kHeight)); };
    const Rgba sunlit = at(TestScene::kSunlit);
    const Rgba shadow = at(TestScene::kInShadow);
    const Rgba cubeTop = at(TestScene::kCubeTop);
    const Rgba pointLit = at(TestScene::kUnderPointLight);
    const Rgba spotLit = at(TestScene::kUnderSpotLight);
    const Rgba wall = at(TestScene::kFoggedWall);
    // The scene is judged by relations between points and by wide limits, not by exact colours,
    // which leaves room for small differences between back ends.
    EXPECT_LT(brightness(shadow) * 2, brightness(sunlit)) << "the cube's shadow";
    EXPECT_GT(cubeTop[0], cubeTop[1] + 100) << "a red cube";
    EXPECT_GT(pointLit[1], pointLit[0] + 30) << "green light";
    EXPECT_GT(brightness(spotLit), brightness(sunlit) + 60) << "the spot light";
    // Together with the next check this holds the red channel between about 84 and 140.
    EXPECT_GT(wall[0], 0.25 * 255 + 20) << "fog lightens the dark blue wall";
    EXPECT_LT(wall[0], 0.55 * 255) << "but does not hide it";
    const Rect canvas = render::fitRect({800, 600}, kWidth, kHeight);
    // Turns canvas units into window pixels. The canvas is scaled by min(1024 / 800, 640 / 600) =
    // 1.067, so x = 300 lands about 320 pixels right of its left edge.
    const auto onCanvas = [&](float x, float y) {
        return picture.at(static_cast<std::int32_t>(canvas.x + x * canvas.w / 800.0f),
                          static_cast<std::int32_t>(canvas.y + y * canvas.h / 600.0f));
    };
    EXPECT_LT(brightness(onCanvas(300, 100)), 240) << "the dark panel";
    const Rgba glow = onCanvas(100, 65);
    EXPECT_GT(glow[0], glow[2] + 100) << "the orange additive glow";
    scene.destroy(renderer());
}

}  // namespace tvx::test
