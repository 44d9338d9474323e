/*
 * Checks, without a window or a graphics device, which calls the recorder accepts, which it
 * refuses and how it counts them.
 */
#include "recording_renderer.h"

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

// The recorder keeps the interface's contract, so that suites that draw
// through it see what a back end would do.
TEST(RecordingRendererTest, KeepsTheCreateContract) {
    RecordingRenderer recorder;
    const std::vector<std::uint8_t> fifteen(15, 0), sixteen(16, 0);
    render::TextureDesc desc;
    desc.width = desc.height = 2;
    desc.pixels = fifteen;
    EXPECT_EQ(recorder.createTexture(desc), 0u) << "2x2 needs 16 bytes";
    desc.pixels = sixteen;
    EXPECT_EQ(recorder.createTexture(desc), 1u);
    EXPECT_EQ(recorder.createTexture(desc), 2u);
    recorder.destroyTexture(1);
    EXPECT_EQ(recorder.createTexture(desc), 1u) << "the freed handle comes back";
    desc.width = 0;
    EXPECT_EQ(recorder.createTexture(desc), 0u);
    // Handle 2 is still live here, so the update is refused for its 15 bytes and not for a dead
    // handle.
    recorder.updateTexture(2, fifteen);
    EXPECT_EQ(recorder.texture(2)->updates, 0u) << "short updates are ignored";

    std::vector<std::uint8_t> pixels;
    std::int32_t w = 0, h = 0;
    EXPECT_FALSE(recorder.readback(pixels, w, h)) << "nothing presented yet";
    recorder.draw(render::DrawItem{});
    EXPECT_EQ(recorder.callsOutsideFrame, 1u);
    // A refused frame must not be recorded, and none was begun before this, so the list of frames
    // stays empty.
    recorder.refuseFrames = true;
    EXPECT_FALSE(recorder.beginFrame({}));
    EXPECT_TRUE(recorder.frames().empty());
}

}  // namespace
}  // namespace tvx::test
