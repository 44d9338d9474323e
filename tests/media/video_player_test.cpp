// The title video player on the sample game's video and its H.263 variant,
// through the recording renderer: pacing, skipping, the end, and damaged
// files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include "core/game_mount.h"
#include "core/vfs.h"
#include "media/video_player.h"
#include "recording_renderer.h"
#include "sample_media.h"
#include "temp_dir.h"

namespace tvx::media {
namespace {

using sampledata::Bytes;

// Generated AVI files are fed to VideoPlayer, either through the virtual file system or straight
// from memory. Each update moves the player's clock by a step in seconds, decodes up to the
// picture due then and hands it to the recording renderer, whose stored pixels and update count
// are what the tests inspect. Update returns false once playback is over, yet the texture lives on
// until releaseTexture. Decoding with decodeFrame bypasses the clock and serves as the reference
// for paced playback.
Bytes sampleVideo(sampledata::VideoCodec codec) {
    Bytes avi;
    std::string error;
    EXPECT_TRUE(sampledata::titleVideoAvi(codec, avi, error)) << error;
    return avi;
}

struct Rgb {
    int r, g, b;
};

// Pixels are four bytes each, in rows from the top, and the fourth byte is ignored. At width 320,
// point (4, 4) starts at byte (4 * 320 + 4) * 4 = 5136. The caller must keep x and y inside the
// picture.
Rgb pixelAt(const std::vector<std::uint8_t>& pixels, int width, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

TEST(VideoPlayer, SampleGameVideoPlaysAtItsRateAndStopsAtItsEnd) {
    tvx::test::TempDir dir;
    std::string error;
    ASSERT_TRUE(sampledata::writeSampleGame(sampledata::buildSampleGame(), dir / "game", error)) << error;
    core::Vfs vfs;
    ASSERT_TRUE(core::mountGameData(vfs, dir / "game", {}, error)) << error;

    test::RecordingRenderer renderer;
    VideoPlayer player;
    player.initDecoder();
    ASSERT_TRUE(player.open(vfs, "videos\\title.avi", error)) << error;
    EXPECT_EQ(player.width(), 320);
    EXPECT_EQ(player.height(), 240);
    EXPECT_DOUBLE_EQ(player.frameRate(), 15.0);
    EXPECT_NEAR(player.duration(), 4.0, 0.01);

    // 60 updates a second over 15 pictures a second: a new picture about
    // every fourth update (the sum of the steps drifts around the picture
    // times), none in between
    ASSERT_TRUE(player.update(1.0 / 60.0, renderer));
    const std::uint32_t texture = player.texture();
    ASSERT_NE(texture, 0u);
    const auto* tex = renderer.texture(texture);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->desc.width, 320u);
    EXPECT_EQ(tex->desc.height, 240u);
    EXPECT_EQ(tex->desc.filter, render::TextureFilter::Linear);
    EXPECT_EQ(tex->desc.wrapU, render::TextureWrap::Clamp);
    EXPECT_EQ(tex->desc.wrapV, render::TextureWrap::Clamp);
    EXPECT_FALSE(tex->desc.mipmaps);
    EXPECT_EQ(tex->desc.name, "video");
    // the first picture: night sky at the top, the strip below the horizon
    const Rgb sky = pixelAt(tex->pixels, 320, 4, 4);
    EXPECT_LT(sky.r, 40);
    EXPECT_GT(sky.b, sky.r);
    const Rgb strip = pixelAt(tex->pixels, 320, 160, 140);
    // The codec is lossy, so colours are compared with a margin, here 33 to 57.
    EXPECT_NEAR(strip.r, 45, 12);
    EXPECT_NEAR(strip.g, 45, 12);

    // Starts at 1 because the update that created the texture has already run.
    int updates = 1;
    std::vector<int> changedAt;
    std::uint32_t seen = tex->updates;
    while (player.update(1.0 / 60.0, renderer)) {
        ++updates;
        // Keeps a player that never ends from hanging the test; about 236 updates are expected.
        ASSERT_LT(updates, 1000);
        if (renderer.texture(texture)->updates != seen) {
            seen = renderer.texture(texture)->updates;
            changedAt.push_back(updates);
        }
    }
    // Four seconds at 15 a second make 60 pictures. The first creates the texture and the other 59
    // update it.
    EXPECT_EQ(renderer.texture(texture)->updates, 59u) << "every picture after the first, once";
    // The last picture can arrive in the very call that returns false, which the loop body never
    // records, so fewer than 59 entries are normal.
    ASSERT_GE(changedAt.size(), 57u);
    for (std::size_t i = 1; i < changedAt.size(); ++i) {
        EXPECT_GE(changedAt[i] - changedAt[i - 1], 3) << i;
        EXPECT_LE(changedAt[i] - changedAt[i - 1], 5) << i;
    }
    // Single gaps may vary from 3 to 5 updates, but the total may not drift: 58 entries span 57
    // gaps, or 228 updates, give or take one.
    EXPECT_NEAR(changedAt.back() - changedAt.front(), 4.0 * (changedAt.size() - 1), 1.0);
    // The last picture has index 59, so the clock stops near 3.93 seconds and not at the full
    // duration of 4.
    EXPECT_NEAR(player.elapsed(), 59.0 / 15.0, 0.02) << "ends when the last picture is due";
    EXPECT_TRUE(player.ended());
    EXPECT_FALSE(player.update(1.0 / 60.0, renderer));
    EXPECT_EQ(renderer.liveTextures(), 1u) << "the last picture stays until released";
    player.releaseTexture(renderer);
    EXPECT_EQ(player.texture(), 0u);
    EXPECT_EQ(renderer.liveTextures(), 0u);

    VideoPlayer missing;
    missing.initDecoder();
    EXPECT_FALSE(missing.open(vfs, "videos\\intro.avi", error));
    EXPECT_EQ(error, "videos\\intro.avi: not found");
    EXPECT_FALSE(missing.update(0.1, renderer));
}

// Decodes all pictures in order with one player, then checks that a second, paced player shows the
// one whose time has come.
TEST(VideoPlayer, LongStepShowsThePictureDueNow) {
    const Bytes avi = sampleVideo(sampledata::VideoCodec::H263);
    std::string error;
    VideoPlayer reference;
    ASSERT_TRUE(reference.openMemory(avi, error)) << error;
    EXPECT_EQ(reference.width(), 128);
    EXPECT_EQ(reference.height(), 96);
    std::vector<VideoFrame> pictures;
    for (VideoFrame f; reference.decodeFrame(f);) pictures.push_back(f);
    // Three seconds at 15 pictures a second.
    ASSERT_EQ(pictures.size(), 45u);
    for (std::size_t i = 0; i < pictures.size(); ++i) EXPECT_NEAR(pictures[i].time, i / 15.0, 1e-9);
    // If these two neighbours were alike, the comparison after the long step could not tell the
    // right picture from the one before it.
    EXPECT_NE(pictures[15].pixels, pictures[14].pixels);

    test::RecordingRenderer renderer;
    VideoPlayer player;
    player.initDecoder();
    ASSERT_TRUE(player.openMemory(avi, error)) << error;
    ASSERT_TRUE(player.update(0.0, renderer));
    EXPECT_EQ(renderer.texture(player.texture())->pixels, pictures[0].pixels);
    ASSERT_TRUE(player.update(1.0, renderer));  // skips 14 pictures
    // The skipped pictures are decoded but not uploaded, so the whole second costs one texture
    // update.
    EXPECT_EQ(renderer.texture(player.texture())->updates, 1u);
    // At 1.0 seconds the picture due is number 1.0 * 15 = 15.
    EXPECT_EQ(renderer.texture(player.texture())->pixels, pictures[15].pixels);
    // The clock reaches about 1.033 seconds, while picture 16 is due at about 1.067.
    ASSERT_TRUE(player.update(0.5 / 15.0, renderer));  // the next one is not due yet
    EXPECT_EQ(renderer.texture(player.texture())->updates, 1u);
    EXPECT_FALSE(player.update(10.0, renderer));  // past the end: the last picture, then done
    EXPECT_EQ(renderer.texture(player.texture())->pixels, pictures.back().pixels);
}

// Replaces each occurrence, because an AVI names its codec both in the stream header and in the
// format that follows. Both tags must be four bytes long, which keeps all offsets and chunk sizes
// valid. Adding 4 to i, instead of subtracting it from the size, avoids unsigned wrap-around on
// very short input.
Bytes withCodecTag(Bytes avi, const char* from, const char* to) {
    for (std::size_t i = 0; i + 4 <= avi.size(); ++i) {
        if (std::memcmp(avi.data() + i, from, 4) == 0) std::memcpy(avi.data() + i, to, 4);
    }
    return avi;
}

TEST(VideoPlayer, DamagedFilesAreRejectedWithAReason) {
    const Bytes avi = sampleVideo(sampledata::VideoCodec::MsMpeg4v2);
    Bytes garbage(5000);
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 7 + 3);
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;
    };
    // The first three fail while the container is parsed. The last keeps a sound container and
    // fails only when a decoder is sought for its stream.
    const Case cases[] = {
        {"empty", {}, "video: cannot parse container"},
        {"not a video", garbage, "video: cannot parse container"},
        {"header cut short", Bytes(avi.begin(), avi.begin() + 100), "video: cannot parse container"},
        {"unknown codec", withCodecTag(avi, "MP42", "QQ99"), "video: no decodable video stream"},
    };
    for (const Case& c : cases) {
        VideoPlayer player;
        player.initDecoder();
        std::string error;
        EXPECT_FALSE(player.openMemory(c.bytes, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        VideoFrame frame;
        // After a failed open the player must still accept calls and simply deliver nothing.
        EXPECT_FALSE(player.decodeFrame(frame)) << c.what;
    }
}

TEST(VideoPlayer, TruncatedVideoEndsQuietlyAtTheCut) {
    const Bytes avi = sampleVideo(sampledata::VideoCodec::MsMpeg4v2);
    test::RecordingRenderer renderer;
    VideoPlayer player;
    player.initDecoder();
    std::string error;
    ASSERT_TRUE(player.openMemory(Bytes(avi.begin(), avi.begin() + avi.size() / 2), error)) << error;
    // Each step lasts one picture at 15 a second, so this roughly counts pictures shown. The
    // bounds are wide because the cut is made by bytes, not by pictures.
    int updates = 0;
    while (player.update(1.0 / 15.0, renderer) && updates < 100) ++updates;
    EXPECT_GT(updates, 5);
    EXPECT_LT(updates, 55);
    EXPECT_NE(player.texture(), 0u);
}

// Follows one position through a ten-byte buffer, calling the two functions directly as
// libavformat would.
TEST(VideoPlayer, MemoryIoCallbacks) {
    VideoDecoder decoder;
    decoder.bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(videoReadPacket(&decoder, buffer, 4), 4);
    EXPECT_EQ(buffer[3], 4);
    // AVSEEK_SIZE asks for the total length and must not move the position.
    EXPECT_EQ(videoSeek(&decoder, 0, AVSEEK_SIZE), 10);
    EXPECT_EQ(decoder.position, 4u);
    EXPECT_EQ(videoSeek(&decoder, 2, SEEK_CUR), 6);
    // Sixteen bytes are asked for at position 6, but only 7, 8, 9 and 10 are left, so a short read
    // is returned.
    EXPECT_EQ(videoReadPacket(&decoder, buffer, 16), 4);
    EXPECT_EQ(buffer[0], 7);
    // At the end the callback must report AVERROR_EOF, since libavformat does not take 0 as the
    // end of the data.
    EXPECT_EQ(videoReadPacket(&decoder, buffer, 16), AVERROR_EOF);
    // AVSEEK_FORCE is a flag added to the origin, so it has to be masked off before the origin is
    // compared.
    EXPECT_EQ(videoSeek(&decoder, 3, SEEK_SET | AVSEEK_FORCE), 3);
    EXPECT_EQ(videoSeek(&decoder, 0, SEEK_END), 10);
    // Seeking exactly to the end is allowed, one byte beyond it or before the start is not.
    EXPECT_EQ(videoSeek(&decoder, 1, SEEK_END), -1);
    EXPECT_EQ(videoSeek(&decoder, -1, SEEK_SET), -1);
    EXPECT_EQ(decoder.position, 10u) << "a refused seek leaves the position";
}

TEST(VideoPlayer, WithoutAnOpenedFile) {
    test::RecordingRenderer renderer;
    VideoPlayer player;
    EXPECT_EQ(player.width(), 0);
    EXPECT_EQ(player.frameRate(), 0.0);
    EXPECT_EQ(player.duration(), 0.0);
    player.initDecoder();
    VideoFrame frame;
    EXPECT_FALSE(player.decodeFrame(frame));
    EXPECT_FALSE(player.update(0.1, renderer));
    player.releaseTexture(renderer);
    player.closeDecoder();
    // Closing a second time must do nothing.
    player.closeDecoder();
    EXPECT_EQ(renderer.liveTextures(), 0u);
}

}  // namespace
}  // namespace tvx::media
