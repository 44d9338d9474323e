// Decoding sound files: WAV through SDL, Ogg Vorbis through stb_vorbis, and
// the choice between them.

#include <gtest/gtest.h>


#include <cmath>
#include <numbers>

#include "audio/sample.h"
#include "reserved_memory.h"
#include "ffmpeg_encoder.h"
#include "sound_writer.h"

namespace tvx::audio {
namespace {

using sampledata::Bytes;
using sampledata::Pcm;

// Every channel after the first carries the negated sine, so a decoder that drops, swaps or mixes
// channels is noticed. At 441 Hz one period is 50 frames.
Pcm sine(std::int32_t channels, std::size_t frames, double hz = 441.0, float level = 0.5f) {
    Pcm pcm{22050, channels, {}};
    for (std::size_t n = 0; n < frames; ++n) {
        const float v =
            level * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / 22050.0));
        for (int c = 0; c < channels; ++c) pcm.samples.push_back(c == 0 ? v : -v);
    }
    return pcm;
}

// A failed encode is recorded and yields empty bytes, so the caller goes on to a failed decode
// instead of indexing an empty list.
Bytes oggOf(const Pcm& pcm) {
    std::vector<Bytes> files;
    std::string error;
    EXPECT_TRUE(sampledata::encodeOggVorbis({pcm}, files, error)) << error;
    return files.empty() ? Bytes{} : files[0];
}

TEST(SoundDecoding, FormatIsChosenByTheFirstFourBytes) {
    struct Case {
        Bytes bytes;
        std::string reasonStart;
    };
    // Inputs shorter than four bytes must be refused without looking past their end. Once RIFF or
    // OggS is recognised, the error comes from that decoder; for WAV only the prefix is compared,
    // as the rest is the decoder's own wording.
    const Case cases[] = {
        {{'O', 'g', 'g'}, "unknown sound format"},
        {{}, "unknown sound format"},
        {{'R', 'I', 'F'}, "unknown sound format"},
        {{'I', 'D', '3', 4, 0, 0, 0, 0}, "unknown sound format"},
        {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'}, "WAV: "},
        {{'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0}, "OGG: invalid Vorbis stream"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(decodeSound(c.bytes, error).has_value());
        EXPECT_EQ(error.substr(0, c.reasonStart.size()), c.reasonStart) << error;
    }
}

// 8-bit WAV is unsigned with 128 as silence, and decoding gives (byte - 128) / 128. The writer
// turns 1.0 into 255, which reads back as 127/128, so full scale does not return as exactly 1.
TEST(SoundDecoding, Mono8BitWavGivesOneFloatPerFrame) {
    const Pcm pcm{11025, 1, {0.0f, 1.0f, -1.0f, 0.5f}};
    std::string error;
    const auto sample = decodeSound(sampledata::encodeWav(pcm, 8), error);
    ASSERT_TRUE(sample) << error;
    EXPECT_EQ(sample->sampleRate, 11025);
    EXPECT_EQ(sample->channels, 1);
    ASSERT_EQ(sample->samples.size(), 4u);
    EXPECT_EQ(sample->samples[0], 0.0f);            // 128
    EXPECT_NEAR(sample->samples[1], 127.0f / 128.0f, 1e-6f);  // 255
    EXPECT_NEAR(sample->samples[2], -127.0f / 128.0f, 1e-6f); // 1
    EXPECT_EQ(sample->frameCount(), 4u);
}

TEST(SoundDecoding, Stereo16BitWavKeepsBothChannelsAndFullScale) {
    Pcm pcm = sine(2, 1000);
    pcm.samples[0] = -1.0f;  // -32767 once written; the raw minimum is checked below
    std::string error;
    Bytes wav = sampledata::encodeWav(pcm, 16);
    // Sample data starts after the 44-byte header, low byte first, so 00 80 is -32768 and FF 7F is
    // 32767. Divided by 32768 they give exactly -1 and about 0.999969.
    wav[44] = 0x00;  // first value -32768
    wav[45] = 0x80;
    wav[46] = 0xFF;  // second value 32767
    wav[47] = 0x7F;
    const auto sample = decodeWav(wav, error);
    ASSERT_TRUE(sample) << error;
    EXPECT_EQ(sample->channels, 2);
    EXPECT_EQ(sample->sampleRate, 22050);
    ASSERT_EQ(sample->samples.size(), 2000u);
    EXPECT_EQ(sample->samples[0], -1.0f);
    EXPECT_NEAR(sample->samples[1], 0.999969f, 1e-6f);
    // The tolerance covers rounding to 16 bits and the small difference between scaling by 32767
    // and by 32768.
    EXPECT_NEAR(sample->samples[2 * 10], pcm.samples[2 * 10], 1e-4f);
    EXPECT_NEAR(sample->samples[2 * 10 + 1], pcm.samples[2 * 10 + 1], 1e-4f);
}

TEST(SoundDecoding, WavWithThreeChannelsIsRefused) {
    std::string error;
    EXPECT_FALSE(decodeWav(sampledata::encodeWav(sine(3, 100), 16), error));
    EXPECT_EQ(error, "WAV: unsupported channel count");
}

TEST(SoundDecoding, OggVorbisDecodesToTheEncodedSound) {
    const Pcm pcm = sine(2, 22050);
    std::string error;
    const auto sample = decodeSound(oggOf(pcm), error);
    ASSERT_TRUE(sample) << error;
    EXPECT_EQ(sample->sampleRate, 22050);
    EXPECT_EQ(sample->channels, 2);
    EXPECT_EQ(sample->frameCount(), 22050u);
    // a lossy copy of the same sine: close in the middle, channels opposite
    double error2 = 0.0;
    // The ends are skipped and the mean error over 20000 frames is limited to 0.02. A shift of a
    // single frame would already average about 0.04 on this sine, so the decoded sound must also
    // be aligned in time.
    for (std::size_t n = 1000; n < 21000; ++n) {
        error2 += std::fabs(sample->samples[2 * n] - pcm.samples[2 * n]);
        EXPECT_NEAR(sample->samples[2 * n], -sample->samples[2 * n + 1], 0.05f);
    }
    EXPECT_LT(error2 / 20000.0, 0.02);
}

// The limit is a frame count the caller can pass, which lets a short stream test the boundary: its
// exact length is accepted and one frame less is refused. The message names 10 minutes whatever
// limit was given.
TEST(SoundDecoding, OggLengthLimitIsInclusive) {
    const Bytes ogg = oggOf(sine(1, 5000));
    std::string error;
    const auto whole = decodeOgg(ogg, error);
    ASSERT_TRUE(whole) << error;
    const std::uint64_t frames = whole->frameCount();
    EXPECT_TRUE(decodeOgg(ogg, frames, error));
    EXPECT_FALSE(decodeOgg(ogg, frames - 1, error));
    EXPECT_EQ(error, "OGG: stream longer than 10 minutes");
}

TEST(SoundDecoding, OggWithThreeChannelsIsRefused) {
    std::string error;
    EXPECT_FALSE(decodeOgg(oggOf(sine(3, 2000)), error));
    EXPECT_EQ(error, "OGG: unsupported channel count");
}

// 2^31 is one more than the largest signed 32-bit int, the type in which stb_vorbis takes its
// length. The size must be checked before that conversion, or the length would turn negative.
TEST(SoundDecoding, OggOfTwoGibibytesIsRefusedUnread) {
    const test::ReservedMemory memory(std::size_t{1} << 31);
    ASSERT_NE(memory.data(), nullptr);
    std::string error;
    EXPECT_FALSE(decodeOgg({memory.data(), memory.size()}, error));
    EXPECT_EQ(error, "OGG: file too large");
}

}  // namespace
}  // namespace tvx::audio
