// What only the OpenGL back end does: its start-up, the debug messages of a
// validation context, program building, the sample count it can give,
// sprites drawn without a canvas, and the preparation of draws.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/window.h"
#include "render/backend.h"
#include "render/gl/gl_debug.h"
#include "render/gl/gl_functions.h"
#include "render/gl/gl_program.h"
#include "render/gl/gl_renderer.h"
#include "test_scene.h"

namespace tvx::render {
namespace {

// Holds one window and one renderer at a time; a test calls open to get them and may call it again
// for a fresh pair. The platform layer is started once for the suite, while the pair belongs to a
// single test. Both open and TearDown drop the renderer first, because it was started on the
// window's handle.
class GlRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(platform::init(error)) << error;
    }
    static void TearDownTestSuite() { platform::shutdown(); }
    void TearDown() override {
        renderer.reset();
        window.reset();
    }

    // A window made for the back end chosen by the value, and the renderer
    // createBackendRenderer starts on it (null when it cannot).
    void open(Backend backend, InitOptions options, std::string& error, std::int32_t width = 320,
              std::int32_t height = 240) {
        renderer.reset();
        window.reset();
        // Runs before Window::create because SDL applies OpenGL attributes, such as the context
        // version, when the window is made. The same options go to createBackendRenderer
        // afterwards.
        prepareBackendWindow(backend, options);
        platform::WindowOptions windowOptions;
        windowOptions.title = "torvex OpenGL test";
        windowOptions.width = width;
        windowOptions.height = height;
        windowOptions.extraFlags = backendWindowFlags(backend);
        window = platform::Window::create(windowOptions, error);
        // A failed assertion here returns from open only, not from the test. The renderer was
        // reset above, so it stays null and the caller's own check of it stops the test.
        ASSERT_TRUE(window) << error;
        // A null result is not asserted here: StartupNamesWhatTheDriverLacks expects it and
        // compares the text left in error.
        renderer = createBackendRenderer(backend, window->handle(), options, error);
    }

    static InitOptions options(bool validation = false) {
        InitOptions init;
        init.vsync = false;
        init.validation = validation;
        return init;
    }

    std::unique_ptr<platform::Window> window;
    std::unique_ptr<IRenderer> renderer;
};

TEST_F(GlRendererTest, StartsOpenGl45AndReportsTheDevice) {
    std::string error;
    open(Backend::OpenGL, options(), error);
    ASSERT_TRUE(renderer) << error;
    EXPECT_EQ(renderer->backend(), Backend::OpenGL);
    const RendererInfo& info = renderer->info();
    // llvmpipe is Mesa's software rasteriser, so this check passes only where OpenGL runs on it.
    EXPECT_NE(info.device.find("llvmpipe"), std::string::npos) << info.device;
    // Searching backwards from position 0 can match only at the start: a version "4.5" gives 0,
    // while "3.4.1" gives npos although it contains "4.".
    EXPECT_EQ(info.version.rfind("4.", 0), 0u) << info.version;
    EXPECT_GE(info.maxTextureSize, 4096u);
    EXPECT_GT(info.maxAnisotropy, 1.0f) << "Mesa filters anisotropically";
    EXPECT_FALSE(renderer->deviceLost());
}

TEST_F(GlRendererTest, ValuesOtherThanVulkanStartOpenGl) {
    std::string error;
    // The value goes through the window preparation, the window flags and the renderer's creation,
    // which have to agree on OpenGL for it. The renderer then reports Backend::OpenGL, not the
    // number it was asked for.
    open(static_cast<Backend>(7), options(), error);
    ASSERT_TRUE(renderer) << error;
    EXPECT_EQ(renderer->backend(), Backend::OpenGL);
}

TEST_F(GlRendererTest, SpritesWithoutCanvasUseTheFittedDefaultCanvas) {
    std::string error;
    open(Backend::OpenGL, options(), error, 1200, 600);
    ASSERT_TRUE(renderer) << error;
    const std::vector<std::uint8_t> white(4 * 4 * 4, 255);
    TextureDesc desc;
    desc.width = desc.height = 4;
    desc.filter = TextureFilter::Linear;
    desc.mipmaps = false;
    desc.pixels = white;
    Sprite sprite;
    sprite.texture = renderer->createTexture(desc);
    // The sprite has the size of the whole default canvas, so its edges in the window show where
    // that canvas was fitted.
    sprite.w = 800;
    sprite.h = 600;
    ASSERT_TRUE(renderer->beginFrame({0, 0, 0, 1}));
    renderer->drawSprite(sprite);
    renderer->endFrame();
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0, height = 0;
    ASSERT_TRUE(renderer->readback(pixels, width, height));
    ASSERT_EQ(width, 1200);
    // Reads the red byte at column x of row 300, the middle of the window: for x = 200 the index
    // is (300 x 1200 + 200) x 4 = 1440800.
    const auto red = [&](std::int32_t x) { return pixels[(300u * 1200u + static_cast<std::uint32_t>(x)) * 4u]; };
    // 800 x 600 fitted into 1200 x 600 is (200, 0, 800, 600).
    EXPECT_EQ(red(199), 0);
    // The canvas covers columns 200 up to but not including 200 + 800 = 1000, so 200 and 999 are
    // its first and last ones and their neighbours stay in the black bars.
    EXPECT_EQ(red(200), 255);
    EXPECT_EQ(red(999), 255);
    EXPECT_EQ(red(1000), 0);
}

// Stands in for a driver that reports OpenGL 4.4.
void APIENTRY reportOldVersion(GLenum name, GLint* value) {
    if (name == GL_MAJOR_VERSION || name == GL_MINOR_VERSION) *value = 4;
}

TEST_F(GlRendererTest, StartupNamesWhatTheDriverLacks) {
    struct Row {
        std::vector<std::string_view> missing;
        bool oldVersion;
        std::string error;
    };
    // Row two lists glViewport first, yet glCreateBuffers is reported, because the loader's list
    // order decides and not the row's. Row three lacks an entry point as well, but the old version
    // is reported before it.
    const Row rows[] = {
        {{"glGetIntegerv"}, false, "OpenGL: glGetIntegerv not found"},
        {{"glViewport", "glCreateBuffers"}, false, "OpenGL: driver lacks glCreateBuffers"},
        {{"glCreateBuffers"}, true, "OpenGL 4.5 core required, got 4.4"},
        // A failed start-up makes no OpenGL call through a missing entry point.
        {{"glDeleteProgram"}, false, "OpenGL: driver lacks glDeleteProgram"},
    };
    for (const Row& row : rows) {
        // Installed before open, since the entry points are looked up while the renderer starts.
        // The lambda refers to row, which lives no longer than this test, so the resolver has to
        // be replaced before the test returns.
        gl::setGlResolver([&row](const char* name) -> void* {
            const std::string_view n(name);
            if (std::find(row.missing.begin(), row.missing.end(), n) != row.missing.end()) return nullptr;
            if (row.oldVersion && n == "glGetIntegerv") return reinterpret_cast<void*>(&reportOldVersion);
            return reinterpret_cast<void*>(SDL_GL_GetProcAddress(name));
        });
        std::string error;
        open(Backend::OpenGL, options(), error);
        EXPECT_FALSE(renderer);
        EXPECT_EQ(error, row.error);
    }
    // The resolver outlives the renderer and would reach later tests. The start below shows that
    // an empty one brings back the normal lookup.
    gl::setGlResolver({});
    std::string error;
    open(Backend::OpenGL, options(), error);
    EXPECT_TRUE(renderer) << "the real driver again: " << error;
}

TEST_F(GlRendererTest, ValidationCountsErrorsButNotACleanScene) {
    std::string error;
    open(Backend::OpenGL, options(true), error);
    ASSERT_TRUE(renderer) << error;
    test::TestScene scene;
    ASSERT_TRUE(scene.create(*renderer));
    // The count is not assumed to be zero after start-up and scene creation; only the change from
    // here on is judged.
    const std::int32_t before = gl::validationMessageCount();
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(scene.drawFrame(*renderer, 320, 240));
    EXPECT_EQ(gl::validationMessageCount(), before) << "the scene makes no OpenGL error";

    // Wider than the device allows: the driver reports it through the debug output.
    const std::uint32_t width = renderer->info().maxTextureSize + 1;
    // One row is enough to break the limit and keeps the buffer small: a maximum of 16384 gives
    // 16385 x 4 = 65540 bytes. Widening to size_t first keeps the product out of 32-bit
    // arithmetic.
    const std::vector<std::uint8_t> pixels(std::size_t{width} * 4, 255);
    TextureDesc desc;
    desc.width = width;
    desc.height = 1;
    desc.mipmaps = false;
    desc.pixels = pixels;
    renderer->createTexture(desc);
    EXPECT_GT(gl::validationMessageCount(), before);
    scene.destroy(*renderer);
}

TEST_F(GlRendererTest, ProgramBuildingAppendsEveryFailure) {
    std::string error;
    open(Backend::OpenGL, options(), error);
    ASSERT_TRUE(renderer) << error;  // its context is current
    const std::string_view vertex = "#version 450\nvoid main() { gl_Position = vec4(0.0); }\n";
    const std::string_view fragment =
        "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(1.0); }\n";
    // This one fails in the compiler, since undefined_call is not declared, while noMain compiles
    // and fails only when the stages are linked.
    const std::string_view broken = "#version 450\nvoid main() { undefined_call(); }\n";
    const std::string_view noMain = "#version 450\nlayout(location = 0) out vec4 color;\n";
    const auto count = [](const std::string& text, std::string_view what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };

    std::string text;
    const GLuint program = gl::buildGlProgram(vertex, fragment, text);
    EXPECT_NE(program, 0u);
    EXPECT_EQ(text, "");

    text.clear();
    EXPECT_EQ(gl::buildGlProgram(vertex, broken, text), 0u);
    EXPECT_EQ(count(text, "GLSL compile error: "), 1u) << text;
    EXPECT_EQ(text.rfind("GLSL compile error: ", 0), 0u);

    // Text already in the string must survive, which lets a caller collect several failures in one
    // string.
    text = "before.";
    EXPECT_EQ(gl::buildGlProgram(broken, broken, text), 0u);
    EXPECT_EQ(text.rfind("before.GLSL compile error: ", 0), 0u) << "appended without a separator";
    EXPECT_EQ(count(text, "GLSL compile error: "), 2u) << "both stages are compiled";

    text.clear();
    EXPECT_EQ(gl::buildGlProgram(vertex, noMain, text), 0u);
    EXPECT_EQ(text.rfind("GLSL link error: ", 0), 0u) << text;
}

TEST_F(GlRendererTest, MoreSamplesThanTheDeviceHasStillDraw) {
    InitOptions init = options();
    init.msaa = 64;
    std::string error;
    open(Backend::OpenGL, init, error);
    ASSERT_TRUE(renderer) << error;
    ASSERT_TRUE(renderer->beginFrame({0, 1, 0, 1})) << "the sample count is held to the device's";
    renderer->endFrame();
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0, height = 0;
    ASSERT_TRUE(renderer->readback(pixels, width, height));
    EXPECT_EQ(pixels[1], 255);
}

// The preparation draws only into targets of its own: the frames before and
// after it are the same picture with the same counts, and it makes no
// OpenGL error, with multisampling too.
TEST_F(GlRendererTest, PreparedDrawsLeaveTheFramesAsTheyWere) {
    for (const std::int32_t msaa : {1, 4}) {
        SCOPED_TRACE(msaa);
        InitOptions init = options(true);
        init.msaa = msaa;
        std::string error;
        open(Backend::OpenGL, init, error);
        ASSERT_TRUE(renderer) << error;
        test::TestScene scene;
        ASSERT_TRUE(scene.create(*renderer));
        // Draws one scene frame and reads it back. EXPECT is used because a fatal assertion cannot
        // return from a lambda that yields a value.
        const auto picture = [&] {
            EXPECT_TRUE(scene.drawFrame(*renderer, 320, 240));
            std::vector<std::uint8_t> pixels;
            std::int32_t width = 0, height = 0;
            EXPECT_TRUE(renderer->readback(pixels, width, height));
            return pixels;
        };
        const std::vector<std::uint8_t> before = picture();
        const FrameStats counted = renderer->frameStats();
        const std::int32_t messages = gl::validationMessageCount();

        const std::uint32_t cube = test::createMesh(*renderer, test::cube(1));
        const std::uint32_t lines = test::createMesh(*renderer, test::groundQuad(1), Topology::Lines);
        const std::vector<std::uint8_t> texels = test::checker(8, 2, {255, 0, 0, 255}, {0, 0, 255, 128});
        TextureDesc desc;
        desc.width = desc.height = 8;
        desc.pixels = texels;
        const std::uint32_t texture = renderer->createTexture(desc);
        std::vector<DrawItem> items;
        // Makes 12 items: six rounds, each without and with a base texture. Rounds 0 to 4 walk
        // through the blend modes on the cube; round 5 wraps to blend 0 but uses the line mesh.
        // The cull mode cycles through 0, 1 and 2, so round 5 has cull 2. Only round 2 sets a
        // second texture.
        for (std::uint8_t blend = 0; blend <= 5; ++blend) {
            for (const std::uint32_t base : {0u, texture}) {
                DrawItem item;
                item.mesh = blend == 5 ? lines : cube;
                item.blend = static_cast<BlendMode>(blend % 5);
                item.baseTexture = base;
                item.secondTexture = blend == 2 ? texture : 0;
                item.cull = static_cast<CullMode>(blend % 3);
                items.push_back(item);
            }
        }
        ASSERT_TRUE(renderer->beginFrame({0, 0, 0, 1}));
        renderer->prepareDraws(scene.frameParams(320, 240), items);  // inside a frame: nothing
        renderer->endFrame();
        renderer->prepareDraws(scene.frameParams(320, 240), items);
        renderer->prepareDraws(scene.frameParams(320, 240), items);  // all made already
        renderer->finishPreparation();

        // Compares whole pictures byte by byte. The call draws a new scene frame, so it has to
        // come before the counts below are read; otherwise they would not describe the scene.
        EXPECT_EQ(picture(), before);
        EXPECT_EQ(renderer->frameStats().drawCalls, counted.drawCalls);
        EXPECT_EQ(renderer->frameStats().triangles, counted.triangles);
        EXPECT_EQ(gl::validationMessageCount(), messages);
        renderer->destroyMesh(cube);
        renderer->destroyMesh(lines);
        renderer->destroyTexture(texture);
        scene.destroy(*renderer);
    }
}

}  // namespace
}  // namespace tvx::render
