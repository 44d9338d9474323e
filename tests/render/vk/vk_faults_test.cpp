// volk's function pointers are globals: these tests replace a few of them for
// a while to make the driver fail in ways lavapipe never does by itself.
#include <volk.h>

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <string>

#include "render/vk/vk_renderer.h"
#include "vk_fixture.h"

namespace tvx::render::vk::test {
namespace {

constexpr Color kBlack{0, 0, 0, 1};

// Puts `replacement` in one of volk's function pointers until the end of the
// scope.
template <typename Function>
class Replace {
public:
    Replace(Function& slot, Function replacement) : slot_(slot), saved_(slot) { slot_ = replacement; }
    ~Replace() { slot_ = saved_; }
    Replace(const Replace&) = delete;
    Replace& operator=(const Replace&) = delete;

private:
    Function& slot_;
    Function saved_;
};

int gCalls = 0;

VKAPI_ATTR VkResult VKAPI_CALL failingSubmit(VkQueue, uint32_t, const VkSubmitInfo2*, VkFence) {
    ++gCalls;
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

VKAPI_ATTR VkResult VKAPI_CALL neverSignalled(VkDevice, uint32_t, const VkFence*, VkBool32, uint64_t) {
    ++gCalls;
    return VK_TIMEOUT;
}

VKAPI_ATTR VkResult VKAPI_CALL failingCreateImage(VkDevice, const VkImageCreateInfo*, const VkAllocationCallbacks*,
                                                  VkImage*) {
    ++gCalls;
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

class VkFaultTest : public VkTest {
protected:
    void SetUp() override {
        VkTest::SetUp();
        gCalls = 0;
    }

    // The left half drawn with one texture handle, the right half with another.
    void halves(bool sprites, std::uint32_t left, const std::function<void()>& between, std::uint32_t& right,
                const std::function<std::uint32_t()>& makeRight) {
        const std::uint32_t mesh = quad();
        frame(kBlack, [&] {
            if (sprites) {
                canvas();
            } else {
                renderer_->setFrameParams(flatParams());
            }
            const auto drawHalf = [&](std::uint32_t texture, bool isLeft) {
                if (sprites) {
                    Sprite sprite;
                    sprite.texture = texture;
                    sprite.x = isLeft ? 0.0f : static_cast<float>(width_) / 2;
                    sprite.w = static_cast<float>(width_) / 2;
                    sprite.h = static_cast<float>(height_);
                    renderer_->drawSprite(sprite);
                } else {
                    DrawItem item = unlitItem(mesh, texture);
                    item.model.m[0] = 0.5f;                 // x scaled by a half...
                    item.model.m[12] = isLeft ? -0.5f : 0.5f;  // ...and moved into its half
                    renderer_->draw(item);
                }
            };
            drawHalf(left, true);
            between();
            right = makeRight();
            drawHalf(right, false);
        });
    }
};

class DestroyedWhileQueued : public VkFaultTest, public ::testing::WithParamInterface<bool> {};

// A texture destroyed while draws that use it wait in the frame: those draws
// keep sampling it, even when a texture made afterwards gets its handle.
TEST_P(DestroyedWhileQueued, QueuedDrawsKeepTheirTexture) {
    const bool sprites = GetParam();
    start(64, 32);
    const std::uint32_t red = solidTexture({255, 0, 0, 255});
    std::uint32_t green = 0;
    halves(
        sprites, red, [&] { renderer_->destroyTexture(red); }, green,
        [&] { return solidTexture({0, 255, 0, 255}); });
    ASSERT_EQ(green, red) << "the freed handle comes back at once";
    std::int32_t w = 0, h = 0;
    auto rgba = read(w, h);
    EXPECT_EQ(at(rgba, w, 16, 16), (Pixel{255, 0, 0, 255})) << "queued before the destroy";
    EXPECT_EQ(at(rgba, w, 48, 16), (Pixel{0, 255, 0, 255})) << "queued after, under the same handle";

    // The next frames draw the new texture under that handle; the old image
    // went with the slot.
    std::uint32_t again = 0;
    halves(sprites, green, [] {}, again, [&] { return green; });
    halves(sprites, green, [] {}, again, [&] { return green; });
    rgba = read(w, h);
    EXPECT_EQ(at(rgba, w, 16, 16), (Pixel{0, 255, 0, 255}));
    Inspection inspection;
    ASSERT_TRUE(inspect(*renderer_, inspection));
    EXPECT_EQ(inspection.pendingReleases[0], 0u);
}

INSTANTIATE_TEST_SUITE_P(SpritesAndMeshes, DestroyedWhileQueued, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Sprites" : "Meshes"; });

TEST_F(VkFaultTest, DestroyedMeshesAndTexturesOfAFrameInFlightWaitForIt) {
    start();
    const std::uint32_t texture = solidTexture({0, 0, 255, 255});
    const std::uint32_t mesh = quad();
    frame(kBlack, [&] {
        renderer_->setFrameParams(flatParams());
        renderer_->draw(unlitItem(mesh, texture));
    });
    // The frame may still run on the GPU: nothing may go before it finished
    // (the validation layer reports objects destroyed while in use).
    renderer_->destroyMesh(mesh);
    renderer_->destroyTexture(texture);
    Inspection inspection;
    ASSERT_TRUE(inspect(*renderer_, inspection));
    EXPECT_EQ(inspection.pendingReleases[0], 3u) << "two buffers and one image";
    frame(kBlack, [] {});
    frame(kBlack, [] {});
    ASSERT_TRUE(inspect(*renderer_, inspection));
    EXPECT_EQ(inspection.pendingReleases[0], 0u);
    EXPECT_EQ(inspection.pendingReleases[1], 0u);
}

class FailedFrameSubmit : public VkFaultTest, public ::testing::WithParamInterface<bool> {};

// A frame whose submit fails leaves its fence unsignalled: the next use of
// the slot must not wait for it, and an acquired image must come back.
TEST_P(FailedFrameSubmit, IsReportedAndLaterFramesRun) {
    const bool hidden = GetParam();
    start(80, 60, hidden);
    frame({0, 0, 1, 1}, [] {});
    ::testing::internal::CaptureStderr();
    {
        Replace replace(vkQueueSubmit2, &failingSubmit);
        frame({1, 0, 0, 1}, [] {});
    }
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(gCalls, 1);
    EXPECT_NE(output.find("[vulkan] frame submit failed (-2)"), std::string::npos) << output;
    EXPECT_FALSE(renderer_->deviceLost());
    std::int32_t w = 0, h = 0;
    EXPECT_EQ(at(read(w, h), w, 1, 1), (Pixel{0, 0, 255, 255})) << "the last frame that ran";
    // A wait for the failed frame's fence would end in the fence's timeout
    // and a device treated as lost, with nothing drawn after it.
    for (int f = 0; f < 4; ++f) frame({0, 1, 0, 1}, [] {});
    EXPECT_FALSE(renderer_->deviceLost()) << "a later frame waited for the failed one";
    EXPECT_EQ(at(read(w, h), w, 1, 1), (Pixel{0, 255, 0, 255}));
}

INSTANTIATE_TEST_SUITE_P(HiddenAndShown, FailedFrameSubmit, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Hidden" : "Shown"; });

TEST_F(VkFaultTest, FailedUploadSubmitsFailTheirOperation) {
    start();
    frame(kBlack, [] {});
    {
        Replace replace(vkQueueSubmit2, &failingSubmit);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(solidTexture({1, 2, 3, 4}), 0u);
        EXPECT_EQ(quad(), 0u);
        std::vector<std::uint8_t> rgba;
        std::int32_t w = 0, h = 0;
        EXPECT_FALSE(renderer_->readback(rgba, w, h));
        const std::string output = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(output.find("[vulkan] upload submit failed (-2)"), std::string::npos) << output;
    }
    EXPECT_EQ(gCalls, 3);
    EXPECT_FALSE(renderer_->deviceLost());
    EXPECT_EQ(solidTexture({1, 2, 3, 4}), 2u);
    EXPECT_EQ(quad(), 1u);
}

TEST_F(VkFaultTest, FenceThatNeverSignalsEndsInALostDevice) {
    start();
    frame(kBlack, [] {});  // slot 0
    frame(kBlack, [] {});  // slot 1
    ::testing::internal::CaptureStderr();
    {
        Replace replace(vkWaitForFences, &neverSignalled);
        EXPECT_FALSE(renderer_->beginFrame(kBlack)) << "slot 0 waits for its frame";
    }
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(gCalls, 1);
    EXPECT_NE(output.find("[vulkan] frame did not finish within 10 s; the device is treated as lost"),
              std::string::npos)
        << output;
    EXPECT_TRUE(renderer_->deviceLost());
    EXPECT_FALSE(renderer_->beginFrame(kBlack));
    EXPECT_EQ(solidTexture({1, 2, 3, 4}), 0u) << "nothing is uploaded to a lost device";
}

TEST_F(VkFaultTest, UploadThatNeverFinishesEndsInALostDevice) {
    start();
    ::testing::internal::CaptureStderr();
    {
        Replace replace(vkWaitForFences, &neverSignalled);
        EXPECT_EQ(solidTexture({1, 2, 3, 4}), 0u);
    }
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("[vulkan] upload did not finish (2); the device is treated as lost"), std::string::npos)
        << output;
    EXPECT_TRUE(renderer_->deviceLost());
}

// The window grew, and the new render targets cannot be made: the frame is
// skipped (nothing is recorded on destroyed images) and the next one retries.
TEST_F(VkFaultTest, FailedRenderTargetsSkipTheFrameAndAreRetried) {
    start(80, 60);
    frame({0, 0, 1, 1}, [] {});
    ASSERT_TRUE(resizeWindow(100, 70));
    ::testing::internal::CaptureStderr();
    {
        Replace replace(vkCreateImage, &failingCreateImage);
        EXPECT_FALSE(renderer_->beginFrame(kBlack));
        EXPECT_FALSE(renderer_->beginFrame(kBlack)) << "tried again, failed again";
    }
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(gCalls, 2);
    EXPECT_NE(output.find("[vulkan] could not re-create the render targets at 100x70; frame skipped"),
              std::string::npos)
        << output;
    std::vector<std::uint8_t> rgba;
    std::int32_t w = 0, h = 0;
    EXPECT_FALSE(renderer_->readback(rgba, w, h)) << "the old frame went with its targets";
    EXPECT_FALSE(renderer_->deviceLost());
    frame({1, 1, 0, 1}, [] {});
    rgba = read(w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 70);
    EXPECT_EQ(at(rgba, w, 99, 69), (Pixel{255, 255, 0, 255}));
}

}  // namespace
}  // namespace tvx::render::vk::test
