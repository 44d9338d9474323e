/*
 * Runs the Vulkan back end on real windows through the renderer interface. A typical test starts
 * it, makes textures and meshes, draws frames and then compares pixels read back, the frame's
 * statistics or the counters that inspect() fills in. Several tests depend on the order of frames:
 * frames alternate between two slots, starting with slot 0, and what was released with a slot goes
 * away when that slot is begun again. The last tests look at the messages on standard error and at
 * the pipeline cache file.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "core/path_text.h"
#include "render/backend.h"
#include "render/vk/vk_pipeline_cache.h"
#include "render/vk/vk_renderer.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "window_manager.h"
#include "vk_fixture.h"

namespace tvx::render::vk::test {
namespace {

using VkRendererTest = VkTest;

constexpr Color kBlack{0, 0, 0, 1};

TEST_F(VkRendererTest, StartsWithItsIdentityAndNoFrameYet) {
    start();
    EXPECT_EQ(renderer_->backend(), Backend::Vulkan);
    const RendererInfo& info = renderer_->info();
    EXPECT_FALSE(info.device.empty());
    EXPECT_TRUE(std::regex_match(info.version, std::regex(R"(\d+\.\d+\.\d+)"))) << info.version;
    EXPECT_GE(info.maxTextureSize, 4096u);
    EXPECT_GE(info.maxAnisotropy, 1.0f);
    const FrameStats stats = renderer_->frameStats();
    EXPECT_EQ(stats.drawCalls, 0u);
    EXPECT_EQ(stats.triangles, 0u);
    EXPECT_EQ(stats.gpuMs, -1);
    EXPECT_FALSE(renderer_->deviceLost());
    std::vector<std::uint8_t> rgba;
    // Values that no readback would deliver, to show that a refused one leaves the width alone.
    std::int32_t w = -1, h = -1;
    EXPECT_FALSE(renderer_->readback(rgba, w, h));
    EXPECT_EQ(w, -1);
}

// The swappable renderer installs a new back end before it deletes the old
// one: two instances on one window, with volk's functions loaded for the
// second while the first still draws and is destroyed.
TEST_F(VkRendererTest, BackendSelectionStartsASecondVulkanBesideTheFirst) {
    // The window is shown here, so both instances have to deal with the same visible window.
    start(100, 80, false);
    frame(kBlack, [] {});
    std::string error;
    auto second = createBackendRenderer(Backend::Vulkan, window(), validatedOptions(), error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(second->backend(), Backend::Vulkan);
    frame(kBlack, [] {});
    // The assignment destroys the first back end while the second already exists. The blue frame
    // after it shows that the second still works once the first is gone.
    renderer_ = std::move(second);
    frame({0, 0, 1, 1}, [] {});
    std::int32_t w = 0, h = 0;
    EXPECT_EQ(at(read(w, h), w, 1, 1), (Pixel{0, 0, 255, 255}));
}

TEST_F(VkRendererTest, HiddenWindowFramesAreReadBackWithOpaqueAlpha) {
    start(96, 64);
    // The clear alpha is 0, yet the pixels read back have alpha 255. The green of 0.5 becomes 0.5
    // x 255 = 127.5, rounded to 128.
    ASSERT_TRUE(renderer_->beginFrame({1, 0.5f, 0, 0}));
    std::vector<std::uint8_t> rgba;
    std::int32_t w = 0, h = 0;
    EXPECT_FALSE(renderer_->readback(rgba, w, h)) << "refused inside a frame";
    renderer_->endFrame();
    rgba = read(w, h);
    ASSERT_EQ(w, 96);
    ASSERT_EQ(h, 64);
    EXPECT_EQ(at(rgba, w, 0, 0), (Pixel{255, 128, 0, 255}));
    EXPECT_EQ(at(rgba, w, 95, 63), (Pixel{255, 128, 0, 255}));
    Inspection inspection;
    ASSERT_TRUE(inspect(*renderer_, inspection));
    EXPECT_EQ(inspection.frameCounter, 1u);
}

TEST_F(VkRendererTest, HandlesComeBackMostRecentlyFreedFirst) {
    start();
    // The white texture holds handle 1.
    const std::uint32_t a = solidTexture({255, 0, 0, 255});
    const std::uint32_t b = solidTexture({0, 255, 0, 255});
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 3u);
    // Had this freed handle 1, the free handles would be 1 and then 2. The first new texture would
    // take 2 and the second would take 1; it gets the unused 4 instead.
    renderer_->destroyTexture(1);  // the white texture stays
    renderer_->destroyTexture(a);
    EXPECT_EQ(solidTexture({0, 0, 255, 255}), 2u);
    EXPECT_EQ(solidTexture({0, 0, 255, 255}), 4u);

    const std::uint32_t m1 = quad();
    const std::uint32_t m2 = quad(true);
    // Mesh handles are counted apart from texture handles and have no built-in entry, so the first
    // one made here is 1.
    EXPECT_EQ(m1, 1u);
    EXPECT_EQ(m2, 2u);
    renderer_->destroyMesh(m1);
    EXPECT_EQ(quad(), 1u);
}

TEST_F(VkRendererTest, RejectsTexturesAndMeshesItCannotMake) {
    start();
    const std::uint32_t limit = renderer_->info().maxTextureSize;
    // Holds exactly the bytes that the oversized texture needs, so the rejection can only come
    // from its width and not from missing data.
    std::vector<std::uint8_t> row((limit + 1) * 4, 255);
    TextureDesc desc;
    desc.width = limit + 1;
    desc.height = 1;
    desc.mipmaps = false;
    desc.pixels = row;
    EXPECT_EQ(renderer_->createTexture(desc), 0u) << "a side beyond the device limit";
    desc.width = 2;
    desc.height = 2;
    // A 2x2 texture needs 16 bytes; 15 is the largest amount that is too small.
    desc.pixels = std::span<const std::uint8_t>(row).first(15);
    EXPECT_EQ(renderer_->createTexture(desc), 0u) << "fewer bytes than 2x2x4";
    desc.width = 0;
    // The height is still 2 and there are plenty of bytes, so the zero width alone is the reason
    // for the refusal.
    desc.pixels = row;
    EXPECT_EQ(renderer_->createTexture(desc), 0u);
    MeshDesc mesh;
    EXPECT_EQ(renderer_->createMesh(mesh), 0u);
}

TEST_F(VkRendererTest, SpritesAndUnlitQuadsLandWhereTheyAreDrawn) {
    start(160, 120);
    const std::uint32_t red = solidTexture({255, 0, 0, 255});
    const std::uint32_t mesh = quad();
    frame(kBlack, [&] {
        // The quad fills the left half of the window.
        renderer_->setViewport({0, 0, 80, 120});
        renderer_->setFrameParams(flatParams());
        renderer_->draw(unlitItem(mesh, red));
        // The viewport goes back to the whole window before the canvas begins, after the mesh was
        // limited to the left half.
        renderer_->setViewport({0, 0, 160, 120});
        canvas();
        Sprite sprite;
        sprite.texture = 0;  // white
        sprite.x = 120;
        sprite.y = 10;
        sprite.w = 20;
        sprite.h = 20;
        sprite.tint = {0, 0, 1, 1};
        renderer_->drawSprite(sprite);
    });
    std::int32_t w = 0, h = 0;
    const auto rgba = read(w, h);
    // (40, 60) is the middle of the left half and (100, 100) lies outside both shapes. The sprite
    // covers rows 10 to 29, so (130, 20) is inside; if y ran upwards it would cover rows 90 to 109
    // and colour (130, 100) instead.
    EXPECT_EQ(at(rgba, w, 40, 60), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(rgba, w, 100, 100), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(at(rgba, w, 130, 20), (Pixel{0, 0, 255, 255})) << "sprite y runs down from the top";
    EXPECT_EQ(at(rgba, w, 130, 100), (Pixel{0, 0, 0, 255}));
    const FrameStats stats = renderer_->frameStats();
    // One draw for the mesh and one for the sprite, with two triangles each.
    EXPECT_EQ(stats.drawCalls, 2u);
    EXPECT_EQ(stats.triangles, 4u);
}

TEST_F(VkRendererTest, CountsDrawCallsAndTrianglesOfTheLastFrame) {
    start();
    const std::uint32_t mesh = quad();
    frame(kBlack, [&] {
        renderer_->setFrameParams(flatParams());
        for (int i = 0; i < 3; ++i) renderer_->draw(unlitItem(mesh, 0));
        DrawItem cut = unlitItem(mesh, 0);
        // The quad has 6 indices, so starting at index 6 leaves none to draw.
        cut.firstIndex = 6;  // at the end: nothing, no draw call
        renderer_->draw(cut);
        // Handle 0 names no mesh, so this draw is dropped and not counted either.
        cut.mesh = 0;
        renderer_->draw(cut);
        canvas();
        Sprite sprite;
        sprite.w = sprite.h = 4;
        renderer_->drawSprite(sprite);
        renderer_->drawSprite(sprite);  // same texture and mode: one batch of 12 vertices
    });
    const FrameStats stats = renderer_->frameStats();
    // Three mesh draws and one sprite batch make 4 calls; 3 x 2 triangles plus 12 / 3 = 4 from the
    // batch make 10.
    EXPECT_EQ(stats.drawCalls, 4u);
    EXPECT_EQ(stats.triangles, 10u);
}

TEST_F(VkRendererTest, DrawsOutsideTheirModeAreDropped) {
    start();
    const std::uint32_t red = solidTexture({255, 0, 0, 255});
    const std::uint32_t mesh = quad();
    frame(kBlack, [&] {
        renderer_->draw(unlitItem(mesh, red));  // before any setFrameParams
        Sprite sprite;
        // Larger than the 160x120 window, so the sprite would show at the centre pixel if it were
        // not dropped.
        sprite.w = sprite.h = 1000;
        renderer_->drawSprite(sprite);  // before beginCanvas
        canvas();
        renderer_->draw(unlitItem(mesh, red));  // in 2D mode
    });
    std::int32_t w = 0, h = 0;
    const auto rgba = read(w, h);
    EXPECT_EQ(at(rgba, w, w / 2, h / 2), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(renderer_->frameStats().drawCalls, 0u);
}

TEST_F(VkRendererTest, UpdatedTexturesAndDynamicMeshesShowTheirNewContents) {
    start(64, 64);
    const std::uint32_t texture = solidTexture({255, 0, 0, 255}, 4, true);
    const std::uint32_t dynamic = quad(true);
    std::vector<std::uint8_t> green(4 * 4 * 4, 0);
    // In RGBA order byte 1 of a texel is green and byte 3 is alpha. The two loops set these to 255
    // and leave red and blue at 0.
    for (std::size_t i = 1; i < green.size(); i += 4) green[i] = 255;
    for (std::size_t i = 3; i < green.size(); i += 4) green[i] = 255;
    renderer_->updateTexture(texture, green);
    std::vector<Vertex> half(4);
    // The new shape covers x from -1 to 0, the left half. In the 64 pixel wide window, x = 16 lies
    // inside it and x = 48 outside, where the old full quad would still show.
    const float corners[4][2] = {{-1, -1}, {0, -1}, {0, 1}, {-1, 1}};
    for (std::size_t i = 0; i < 4; ++i) half[i].position = {corners[i][0], corners[i][1], 0};
    const std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
    renderer_->updateMesh(dynamic, half, indices);
    // Three frames use slot 0, slot 1 and slot 0 again, so the new contents have to hold in both
    // slots and on reuse.
    for (int f = 0; f < 3; ++f) {
        frame(kBlack, [&] {
            renderer_->setFrameParams(flatParams());
            DrawItem item = unlitItem(dynamic, texture);
            renderer_->draw(item);
            renderer_->draw(item);  // uploaded once, drawn twice
        });
    }
    std::int32_t w = 0, h = 0;
    const auto rgba = read(w, h);
    EXPECT_EQ(at(rgba, w, 16, 32), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(at(rgba, w, 48, 32), (Pixel{0, 0, 0, 255}));
}

TEST_F(VkRendererTest, StaticMeshUpdatesReleaseTheOldBuffersTwoFramesLater) {
    start();
    const std::uint32_t mesh = quad();
    frame(kBlack, [] {});
    std::vector<Vertex> more(8);
    // Eight vertices and no indices: the mesh now has a vertex buffer only, which is why the next
    // update releases one buffer and not two.
    renderer_->updateMesh(mesh, more, {});
    Inspection inspection;
    ASSERT_TRUE(inspect(*renderer_, inspection));
    // Released with the slot of the last frame (slot 0): vertex and index buffer.
    EXPECT_EQ(inspection.pendingReleases[0], 2u);
    renderer_->updateMesh(mesh, {}, {});  // no vertices: nothing more to draw
    ASSERT_TRUE(inspect(*renderer_, inspection));
    EXPECT_EQ(inspection.pendingReleases[0], 3u) << "and the 8-vertex buffer";
    frame(kBlack, [&] {
        renderer_->setFrameParams(flatParams());
        renderer_->draw(unlitItem(mesh, 0));
    });  // slot 1
    // The mesh has no vertices left, so drawing it is allowed but does not count as a draw call.
    EXPECT_EQ(renderer_->frameStats().drawCalls, 0u);
    ASSERT_TRUE(inspect(*renderer_, inspection));
    // Beginning slot 1 leaves the list of slot 0 alone: the three buffers wait until their own
    // slot comes round.
    EXPECT_EQ(inspection.pendingReleases[0], 3u);
    frame(kBlack, [] {});  // slot 0 again: released
    ASSERT_TRUE(inspect(*renderer_, inspection));
    EXPECT_EQ(inspection.pendingReleases[0], 0u);
    // A mesh emptied by an update keeps its handle and can be filled again. Without indices it is
    // drawn from its vertices.
    renderer_->updateMesh(mesh, more, {});
    frame(kBlack, [&] {
        renderer_->setFrameParams(flatParams());
        renderer_->draw(unlitItem(mesh, 0));
    });
    EXPECT_EQ(renderer_->frameStats().drawCalls, 1u) << "filled again";
}

TEST_F(VkRendererTest, LargeRequestsGetTheirOwnMemoryAndEmptyBlocksGoBack) {
    start();
    Inspection base;
    // The back end may already hold dedicated memory for itself after start, so the test compares
    // with this count and not with zero.
    ASSERT_TRUE(inspect(*renderer_, base));
    // 2560 x 2048 x 4 bytes = 20 MiB.
    std::vector<std::uint8_t> pixels(2560u * 2048u * 4u, 128);
    TextureDesc desc;
    desc.width = 2560;
    desc.height = 2048;
    desc.mipmaps = false;
    desc.pixels = pixels;
    const std::uint32_t big = renderer_->createTexture(desc);
    ASSERT_NE(big, 0u);
    Inspection now;
    ASSERT_TRUE(inspect(*renderer_, now));
    EXPECT_EQ(now.dedicatedAllocations, base.dedicatedAllocations + 1);
    renderer_->destroyTexture(big);
    // The image waits in a release list after destroyTexture. Three frames visit both slots and
    // begin the first one again, which is enough for either list to be emptied.
    for (int f = 0; f < 3; ++f) frame(kBlack, [] {});
    ASSERT_TRUE(inspect(*renderer_, now));
    EXPECT_EQ(now.dedicatedAllocations, base.dedicatedAllocations);
}

TEST_F(VkRendererTest, FrameRingGrowsForABigFrameAndKeepsOnlyTheLargerBuffer) {
    start();
    // 8.8 MB over 200,000 vertices is 44 bytes each, and 8,800,000 is more than the 8,388,608
    // bytes of an 8 MiB buffer.
    std::vector<Vertex> vertices(200'000);  // 8.8 MB, more than one 8 MiB ring
    MeshDesc desc;
    desc.vertices = vertices;
    desc.dynamic = true;
    const std::uint32_t big = renderer_->createMesh(desc);
    const std::uint32_t small = quad(true);
    ASSERT_NE(big, 0u);
    frame(kBlack, [&] {
        renderer_->setFrameParams(flatParams());
        // The small mesh goes first so that the 8 MiB buffer exists before the big one asks for
        // more. Both buffers then belong to the frame, since the first draw still reads from the
        // smaller one.
        renderer_->draw(unlitItem(small, 0));  // the slot's first ring buffer: 8 MiB
        renderer_->draw(unlitItem(big, 0));    // does not fit: a second one of 16 MiB
    });
    Inspection inspection;
    ASSERT_TRUE(inspect(*renderer_, inspection));
    EXPECT_EQ(inspection.ringSizes[0], (std::vector<std::uint64_t>{8ull << 20, 16ull << 20}));
    frame(kBlack, [] {});
    // The second frame after the big one begins slot 0 again, and only then is the smaller buffer
    // dropped.
    frame(kBlack, [] {});
    ASSERT_TRUE(inspect(*renderer_, inspection));
    EXPECT_EQ(inspection.ringSizes[0], (std::vector<std::uint64_t>{16ull << 20}));
}

TEST_F(VkRendererTest, MultisampledTargetsResolveIntoTheReadBackImage) {
    InitOptions options = validatedOptions();
    options.msaa = 6;  // treated as 4 where the device has 4
    start(64, 64, true, options);
    Inspection inspection;
    ASSERT_TRUE(inspect(*renderer_, inspection));
    // Accepts 2 as well as 4, because a device may offer less than was asked for. A count of 1
    // fails, as there would be nothing to resolve.
    EXPECT_GE(inspection.sampleCount, 2);
    EXPECT_LE(inspection.sampleCount, 4);
    const std::uint32_t mesh = quad();
    frame(kBlack, [&] {
        renderer_->setFrameParams(flatParams());
        // The texture is made while the frame is open, so its upload has to work between
        // beginFrame and endFrame and be ready for this draw.
        renderer_->draw(unlitItem(mesh, solidTexture({0, 255, 0, 255})));
    });
    std::int32_t w = 0, h = 0;
    const auto rgba = read(w, h);
    EXPECT_EQ(at(rgba, w, 32, 32), (Pixel{0, 255, 0, 255}));
}

TEST_F(VkRendererTest, VisibleWindowPresentsAndFollowsItsSize) {
    start(200, 150, false);
    Inspection inspection;
    ASSERT_TRUE(inspect(*renderer_, inspection));
    EXPECT_GE(inspection.swapchainImages, 2u);
    for (int f = 0; f < 3; ++f) frame({0, 0, 1, 1}, [] {});
    ASSERT_TRUE(inspect(*renderer_, inspection));
    EXPECT_TRUE(inspection.lastPresentCopied) << "the swapchain has the target's format and size: no blit";
    // The window gets its new size first and the renderer is told afterwards. Changing vsync
    // before the next frame makes both changes meet in the same frames.
    ASSERT_TRUE(resizeWindow(240, 180));
    renderer_->resize(240, 180);
    renderer_->setVsync(true);
    for (int f = 0; f < 3; ++f) frame({0, 1, 0, 1}, [] {});
    std::int32_t w = 0, h = 0;
    const auto rgba = read(w, h);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 180);
    // Pixel (239, 179) lies outside the old 200x150 area, so its colour shows that the frame was
    // drawn at the new size.
    EXPECT_EQ(at(rgba, w, 239, 179), (Pixel{0, 255, 0, 255}));
}

TEST_F(VkRendererTest, MinimisedWindowBeginsNoFrame) {
    std::string error;
    // Without a window manager nobody may carry out the request to minimise, and the flag asserted
    // below would not appear.
    ASSERT_TRUE(tvx::test::ensureWindowManager(error)) << error;
    start(120, 90, false);
    frame(kBlack, [] {});
    SDL_MinimizeWindow(window());
    SDL_SyncWindow(window());
    // Makes sure that the window really is minimised; otherwise the refusal expected below would
    // test nothing.
    ASSERT_NE(SDL_GetWindowFlags(window()) & SDL_WINDOW_MINIMIZED, 0u);
    // false here means only that the frame is skipped. The device is not lost, so a caller must
    // not treat it as a failure of the device.
    EXPECT_FALSE(renderer_->beginFrame(kBlack));
    EXPECT_FALSE(renderer_->deviceLost());
}

TEST_F(VkRendererTest, MissingValidationLayerIsReportedOnceAndStartsAnyway) {
    tvx::test::TempDir empty;
    std::string output;
    {
        // With VK_LAYER_PATH set, the Vulkan loader looks for explicit layers there instead of in
        // its usual folders, and an empty folder has none. The variable has to stay set until
        // start has returned.
        const tvx::test::ScopedEnv layers("VK_LAYER_PATH", core::pathToUtf8(empty.path()));
        ::testing::internal::CaptureStderr();
        start();
        output = ::testing::internal::GetCapturedStderr();
    }
    const std::string line = "[vulkan] validation requested but VK_LAYER_KHRONOS_validation is missing\n";
    const auto first = output.find(line);
    ASSERT_NE(first, std::string::npos) << output;
    // Searches on from just behind the start of the first match, so a second copy of the line
    // would be found.
    EXPECT_EQ(output.find(line, first + 1), std::string::npos);
    frame(kBlack, [] {});
}

// The pipeline cache goes to its file (its folder made) when a preparation
// ends and at exit, as the driver gives it; a file that is damaged, another
// device's or not a file at all is ignored at start-up and replaced.
TEST_F(VkRendererTest, KeepsItsPipelineCacheInItsFileAndReplacesOneItCannotUse) {
    namespace fs = std::filesystem;
    const tvx::test::TempDir dir;
    InitOptions options = validatedOptions();
    options.pipelineCache = dir / "cache" / "pipelines.bin";
    const std::string path = options.pipelineCache.string();
    start(64, 48, true, options);
    // The file is expected right after this call, while the renderer is still alive.
    renderer_->finishPreparation();
    const std::string written = tvx::test::readFile(options.pipelineCache);
    ASSERT_GE(written.size(), kPipelineCacheHeaderSize);
    frame(kBlack, [] {});
    renderer_.reset();
    // The save at exit gives the same bytes again, and so `written` can serve as the reference for
    // the rest of the test.
    EXPECT_EQ(tvx::test::readFile(options.pipelineCache), written);

    // One frame with the cache at its path, and what the renderer wrote to
    // standard error by the time it was gone.
    const auto oneFrameErrors = [&] {
        ::testing::internal::CaptureStderr();
        start(64, 48, true, options);
        frame(kBlack, [] {});
        // Destroyed before the capture ends, so the messages of the save at exit are included and
        // the file is complete when the caller reads it.
        renderer_.reset();
        return ::testing::internal::GetCapturedStderr();
    };

    // The file of this device is handed on as it is.
    {
        const std::string err = oneFrameErrors();
        // An accepted file causes no message about the cache at all, neither on loading nor on
        // saving.
        EXPECT_EQ(err.find("pipeline cache"), std::string::npos) << err;
        EXPECT_EQ(tvx::test::readFile(options.pipelineCache), written);
    }

    // One byte of the header changed: 4 the version, 8 the vendor id, 12 the
    // device id, 16 and 31 the pipeline cache UUID.
    const auto changedAt = [&written](std::size_t at) {
        std::string bytes = written;
        // Flipping the lowest bit changes the byte whatever its value; the version at offset 4,
        // for example, goes from 1 to 0.
        bytes[at] = static_cast<char>(bytes[at] ^ 1);
        return bytes;
    };
    // Each entry is a complete file content. The one cut to 20 bytes ends inside the UUID, and the
    // changed ones keep their full length and differ in a single header byte.
    const std::pair<const char*, std::string> bad[] = {
        {"noise", std::string(100, '\x5a')},  {"cut short", written.substr(0, 20)},
        {"empty", std::string()},             {"another version", changedAt(4)},
        {"another vendor", changedAt(8)},     {"another device", changedAt(12)},
        {"another driver build", changedAt(16)}, {"another driver build", changedAt(31)}};
    for (const auto& [what, contents] : bad) {
        SCOPED_TRACE(what);
        tvx::test::writeFile(options.pipelineCache, contents);
        // A bad file costs one message, not the start: the frame inside still has to succeed, and
        // at exit the file is replaced with the same bytes as before.
        const std::string err = oneFrameErrors();
        EXPECT_NE(err.find("[vulkan] pipeline cache " + path + " ignored: "), std::string::npos) << err;
        EXPECT_EQ(tvx::test::readFile(options.pipelineCache), written);
    }

    fs::remove(options.pipelineCache);
    // A folder now stands at the path of the file, so both loading and saving fail. Each reports
    // its own message, the frame is drawn all the same, and the folder is left in place.
    fs::create_directories(options.pipelineCache);
    const std::string err = oneFrameErrors();
    EXPECT_NE(err.find("[vulkan] pipeline cache " + path + " ignored: "), std::string::npos) << err;
    EXPECT_NE(err.find("[vulkan] pipeline cache not saved: "), std::string::npos) << err;
    EXPECT_TRUE(fs::is_directory(options.pipelineCache));
}

}  // namespace
}  // namespace tvx::render::vk::test
