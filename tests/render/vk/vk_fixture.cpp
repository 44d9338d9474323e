/*
 * Gives the Vulkan tests a window, a renderer on it, and helpers that make content, draw a frame
 * and read its pixels back. The platform layer is started once per test suite, while window and
 * renderer belong to a single test. A test has to call start before the helpers that use
 * renderer_, which they dereference without a check. start and resizeWindow keep width_ and
 * height_ current, and canvas takes its size from them. The count of validation messages taken in
 * SetUp is compared again in TearDown.
 */
#include "vk_fixture.h"

#include <SDL3/SDL.h>

#include <string>

#include "platform/display.h"
#include "render/vk/vk_renderer.h"

namespace tvx::render::vk::test {

InitOptions validatedOptions() {
    InitOptions options;
    options.vsync = false;
    options.validation = true;
    return options;
}

void VkTest::SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(platform::init(error)) << error;
}

void VkTest::TearDownTestSuite() { platform::shutdown(); }

void VkTest::SetUp() { messagesBefore_ = validationMessageCount(); }

// The renderer goes before the window it was created on. The message count is compared only after
// both are gone, so that anything the validation layer reports during destruction fails the test
// too.
void VkTest::TearDown() {
    renderer_.reset();
    window_.reset();
    EXPECT_EQ(validationMessageCount(), messagesBefore_) << "the validation layer reported problems (see stderr)";
}

// May be called again within a test: the old renderer and window are dropped first, in that order.
// A failed ASSERT returns from this function only, so the caller runs on with an empty window_ or
// renderer_.
void VkTest::start(std::int32_t width, std::int32_t height, bool hidden, const InitOptions& options) {
    renderer_.reset();
    window_.reset();
    platform::WindowOptions windowOptions;
    windowOptions.title = "torvex vulkan test";
    windowOptions.width = width;
    windowOptions.height = height;
    windowOptions.hidden = hidden;
    windowOptions.extraFlags = SDL_WINDOW_VULKAN;
    std::string error;
    window_ = platform::Window::create(windowOptions, error);
    ASSERT_TRUE(window_) << error;
    renderer_ = createVkRenderer(window_->handle(), options, error);
    ASSERT_TRUE(renderer_) << error;
    width_ = width;
    height_ = height;
}

SDL_Window* VkTest::window() const { return window_ ? window_->handle() : nullptr; }

bool VkTest::resizeWindow(std::int32_t width, std::int32_t height) {
    if (!SDL_SetWindowSize(window(), width, height)) return false;
    SDL_SyncWindow(window());
    std::int32_t w = 0, h = 0;
    // 200 rounds of 10 ms make the 2 s limit. Events are pumped in between, so that SDL can take
    // in the size the window manager grants. width_ and height_ change only once the size in
    // pixels matches.
    for (int wait = 0; wait < 200; ++wait) {
        if (window_->sizeInPixels(w, h) && w == width && h == height) {
            width_ = width;
            height_ = height;
            return true;
        }
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    return false;
}

std::uint32_t VkTest::solidTexture(Pixel color, std::uint32_t size, bool mipmaps) {
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t i = 0; i < size * size; ++i) pixels.insert(pixels.end(), color.begin(), color.end());
    TextureDesc desc;
    desc.width = desc.height = size;
    desc.filter = mipmaps ? TextureFilter::Trilinear : TextureFilter::Nearest;
    desc.mipmaps = mipmaps;
    desc.pixels = pixels;
    desc.name = "solid";
    return renderer_->createTexture(desc);
}

std::uint32_t VkTest::quad(bool dynamic) {
    std::vector<Vertex> vertices(4);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        vertices[i].position = {corners[i][0], corners[i][1], 0};
        vertices[i].normal = {0, 0, 1};
        // Maps the corners to texture coordinates with v running down: (-1, 1), the top left, gets
        // (0, 0) and (1, -1), the bottom right, gets (1, 1).
        vertices[i].uv0 = {(corners[i][0] + 1) / 2, (1 - corners[i][1]) / 2};
    }
    const std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
    MeshDesc desc;
    desc.vertices = vertices;
    desc.indices = indices;
    desc.dynamic = dynamic;
    return renderer_->createMesh(desc);
}

void VkTest::frame(const Color& clear, const std::function<void()>& body) {
    // When beginFrame fails, the ASSERT leaves this function: neither the body nor endFrame runs,
    // and the test itself continues with a recorded failure.
    ASSERT_TRUE(renderer_->beginFrame(clear));
    body();
    renderer_->endFrame();
}

std::vector<std::uint8_t> VkTest::read(std::int32_t& width, std::int32_t& height) {
    std::vector<std::uint8_t> rgba;
    width = height = 0;
    EXPECT_TRUE(renderer_->readback(rgba, width, height));
    EXPECT_EQ(rgba.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    return rgba;
}

Pixel VkTest::at(const std::vector<std::uint8_t>& rgba, std::int32_t width, std::int32_t x, std::int32_t y) {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    // A pixel beyond the data comes back as four zeros. Its alpha of 0 cannot equal the opaque
    // colours that the tests expect, so a short read fails the comparison instead of reading out
    // of bounds.
    if (i + 4 > rgba.size()) return {0, 0, 0, 0};
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

void VkTest::canvas() {
    renderer_->beginCanvas({static_cast<float>(width_), static_cast<float>(height_)}, {0, 0, width_, height_});
}

FrameParams VkTest::flatParams() {
    FrameParams params;
    params.sunColor = {0, 0, 0};
    params.ambient = {1, 1, 1};
    return params;
}

DrawItem VkTest::unlitItem(std::uint32_t mesh, std::uint32_t texture) {
    DrawItem item;
    item.mesh = mesh;
    item.baseTexture = texture;
    item.lit = 0;
    item.cull = CullMode::None;
    return item;
}

}  // namespace tvx::render::vk::test
