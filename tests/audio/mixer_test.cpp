// The mixer on samples made in code: voice admission, interpolation, looping,
// rates, gains, pans, ramps and reaping.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/mixer.h"

namespace tvx::audio {
namespace {

// Both the mixer's output rate and the default sample rate, so a voice with no rate of its own
// advances one sample frame per output frame and the expected output can be read straight off the
// sample values.
constexpr std::int32_t kRate = 22050;

// Nothing is checked here: values and channel count are stored as given, which lets a test build
// samples the mixer has to refuse, such as zero channels or one value for two channels.
SamplePtr makeSample(std::vector<float> values, std::int32_t channels = 1, std::int32_t rate = kRate) {
    auto sample = std::make_shared<Sample>();
    sample->sampleRate = rate;
    sample->channels = channels;
    sample->samples = std::move(values);
    return sample;
}

SamplePtr constant(std::size_t frames, float value = 1.0f) {
    return makeSample(std::vector<float>(frames, value));
}

// The buffer holds two floats per frame and starts at -7, a value no test expects. A position the
// mixer leaves unwritten, or adds to instead of overwriting, therefore shows up rather than
// passing as silence.
std::vector<float> mixFrames(Mixer& mixer, std::size_t frames) {
    std::vector<float> out(2 * frames, -7.0f);
    mixer.mix(out.data(), frames);
    return out;
}

// Output is interleaved left, right, so the left channel is at the even indices.
std::vector<float> leftChannel(const std::vector<float>& out) {
    std::vector<float> left;
    for (std::size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    return left;
}

// Zero is the refusal value and real ids start at 1. After four refusals the first accepted sample
// still gets 1, so validation has to come before an id is taken.
TEST(Mixer, RefusedSamplesDoNotUseAnId) {
    Mixer mixer(kRate);
    EXPECT_EQ(mixer.play(nullptr, {}), 0u);
    EXPECT_EQ(mixer.play(makeSample({0.5f}, 0), {}), 0u);
    EXPECT_EQ(mixer.play(makeSample({0.5f}, 2), {}), 0u);  // half a stereo frame
    EXPECT_EQ(mixer.play(makeSample({}), {}), 0u);
    EXPECT_EQ(mixer.play(constant(4), {}), 1u);
    EXPECT_EQ(mixer.voiceCount(), 1u);
}

// The 31 looping voices hold their places for the whole test, so the short voice, number 32, is
// the one that can make room.
TEST(Mixer, ThirtyTwoVoicesAtMostAndRoomAgainAfterOneEnds) {
    Mixer mixer(kRate);
    const SamplePtr longSound = constant(1000);
    for (int i = 0; i < 31; ++i) ASSERT_NE(mixer.play(longSound, {.loop = true}), 0u);
    const std::uint32_t shortVoice = mixer.play(constant(2), {});
    ASSERT_EQ(shortVoice, 32u);
    EXPECT_EQ(mixer.play(longSound, {}), 0u);
    // Four frames are asked of a two-frame sample. Mixing just two would leave the voice sitting
    // at its end, still occupying a place.
    mixFrames(mixer, 4);  // the short voice ends
    EXPECT_FALSE(mixer.isPlaying(shortVoice));
    EXPECT_EQ(mixer.play(longSound, {}), 33u);  // the refusal did not use an id
}

// The start is clamped to 0 and the last frame: with ten frames, -5 becomes 0 and 25 becomes 9,
// while the fraction in 3.5 is kept. An unknown id gives -1, which no clamped start can produce.
TEST(Mixer, StartFrameIsKeptInsideTheSample) {
    Mixer mixer(kRate);
    const SamplePtr sample = constant(10);
    EXPECT_EQ(mixer.voicePosition(mixer.play(sample, {.startFrame = -5.0})), 0.0);
    EXPECT_EQ(mixer.voicePosition(mixer.play(sample, {.startFrame = 3.5})), 3.5);
    EXPECT_EQ(mixer.voicePosition(mixer.play(sample, {.startFrame = 25.0})), 9.0);
    EXPECT_EQ(mixer.voicePosition(999), -1.0);
    EXPECT_FALSE(mixer.isPlaying(0));
}

// Half the call lies past the end of the sample. Those four frames must be written as zeros, and
// the voice must be gone as soon as the call returns.
TEST(Mixer, OneShotEndsInsideACallAndIsReaped) {
    Mixer mixer(kRate);
    const std::uint32_t id = mixer.play(makeSample({0.1f, 0.2f, 0.3f, 0.4f}), {});
    const std::vector<float> left = leftChannel(mixFrames(mixer, 8));
    EXPECT_EQ(left, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0, 0, 0, 0}));
    EXPECT_FALSE(mixer.isPlaying(id));
    EXPECT_EQ(mixer.voicePosition(id), -1.0);
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

// The end is noticed when another frame is wanted, not when the position arrives there. After four
// frames the position equals the length but the voice still counts as playing; an empty call
// changes nothing, and one more frame removes it.
TEST(Mixer, VoiceAtTheEndStaysUntilAFrameIsMixed) {
    Mixer mixer(kRate);
    const std::uint32_t id = mixer.play(constant(4), {});
    mixFrames(mixer, 4);
    EXPECT_TRUE(mixer.isPlaying(id));
    mixFrames(mixer, 0);
    EXPECT_TRUE(mixer.isPlaying(id));
    EXPECT_EQ(mixer.framesMixed(), 4u);
    mixFrames(mixer, 1);
    EXPECT_FALSE(mixer.isPlaying(id));
}

// A step of 1.5 frames over the values 0, 0.25, 0.5, 0.75: positions 0, 1.5,
// 3, 4.5 (looping: 0.5), 6 (2), 7.5 (3.5).
TEST(Mixer, InterpolationPartnerAtTheLastFrame) {
    struct Case {
        bool loop;
        std::vector<float> expected;
    };
    // Position 1.5 lies halfway between 0.25 and 0.5, giving 0.375. The looping voice wraps 4.5 to
    // 0.5, giving 0.125; at 3.5 its partner is the first frame, so 0.75 and 0 give 0.375. The
    // one-shot is past its end at 4.5 and gives silence from there.
    const Case cases[] = {
        {false, {0.0f, 0.375f, 0.75f, 0, 0, 0}},
        {true, {0.0f, 0.375f, 0.75f, 0.125f, 0.5f, 0.375f}},
    };
    for (const Case& c : cases) {
        Mixer mixer(kRate);
        mixer.play(makeSample({0.0f, 0.25f, 0.5f, 0.75f}), {.rate = 1.5f * kRate, .loop = c.loop});
        const std::vector<float> left = leftChannel(mixFrames(mixer, 6));
        ASSERT_EQ(left.size(), c.expected.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            EXPECT_FLOAT_EQ(left[i], c.expected[i]) << "loop " << c.loop << " frame " << i;
        }
    }
    // the one-shot partner of the last frame is the frame itself
    Mixer mixer(kRate);
    // Half steps visit 0, 0.5, 1, 1.5 and 2. At 1.5 there is no frame 2 to blend with, so the
    // output holds 0.5, and at 2 the voice has ended.
    mixer.play(makeSample({0.0f, 0.5f}), {.rate = 0.5f * kRate});
    EXPECT_EQ(leftChannel(mixFrames(mixer, 5)), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.5f, 0.0f}));
}

// Three steps of 1.5 reach 4.5 in a four-frame loop. The next frame wraps to 0.5, mixes there and
// advances to 2. Restarting at 0 would leave 1.5 and make the loop drift.
TEST(Mixer, LoopingVoiceWrapsByTheExactRemainder) {
    Mixer mixer(kRate);
    const std::uint32_t id = mixer.play(constant(4), {.rate = 1.5f * kRate, .loop = true});
    mixFrames(mixer, 3);
    EXPECT_DOUBLE_EQ(mixer.voicePosition(id), 4.5);  // wraps at the next frame
    mixFrames(mixer, 1);
    EXPECT_DOUBLE_EQ(mixer.voicePosition(id), 2.0);
}

TEST(Mixer, RateSetsTheStepPerOutputFrame) {
    struct Case {
        float rate;
        std::int32_t sampleRate;
        double positionAfter10;
    };
    // The step is the rate divided by the output rate: 44100 / 22050 is 2, so ten frames move 20.
    // A rate of zero or below falls back to the sample's own rate, so 11025 gives half steps and a
    // position of 5.
    const Case cases[] = {{44100.0f, kRate, 20.0}, {0.0f, kRate, 10.0}, {0.0f, 11025, 5.0}, {-3.0f, 44100, 20.0}};
    for (const Case& c : cases) {
        Mixer mixer(kRate);
        // A hundred frames outlast the farthest position, 20. A voice that ended would report -1
        // instead.
        const SamplePtr silence = makeSample(std::vector<float>(100, 0.0f), 1, c.sampleRate);
        const std::uint32_t id = mixer.play(silence, {.rate = c.rate});
        mixFrames(mixer, 10);
        EXPECT_DOUBLE_EQ(mixer.voicePosition(id), c.positionAfter10) << c.rate << " " << c.sampleRate;
    }
    Mixer mixer(kRate);
    const std::uint32_t id = mixer.play(constant(100), {});
    mixer.setRate(id, 44100.0f);
    mixFrames(mixer, 3);
    EXPECT_DOUBLE_EQ(mixer.voicePosition(id), 6.0);
}

// Pan is in decibels and only lowers one side: positive values lower the left, negative ones the
// right, and the other side stays at exactly 1. Six decibels is 10^(-6/20), about 0.501.
TEST(Mixer, PanGainsAndMillibels) {
    EXPECT_NEAR(panToGains(6.0f).left, 0.501f, 0.001f);
    EXPECT_EQ(panToGains(6.0f).right, 1.0f);
    EXPECT_EQ(panToGains(-6.0f).left, 1.0f);
    EXPECT_NEAR(panToGains(-6.0f).right, 0.501f, 0.001f);
    EXPECT_EQ(panToGains(0.0f).left, 1.0f);
    EXPECT_EQ(panToGains(0.0f).right, 1.0f);

    // A millibel is a hundredth of a decibel, so -2000 is -20 dB, or 0.1. From -10000 down the
    // result is exactly zero, though -9999 still gives about 0.00001. Positive input is capped at
    // 1, so there is no boost.
    EXPECT_EQ(millibelsToGain(-10000.0f), 0.0f);
    EXPECT_EQ(millibelsToGain(-20000.0f), 0.0f);
    EXPECT_NEAR(millibelsToGain(-2000.0f), 0.1f, 1e-6f);
    EXPECT_NEAR(millibelsToGain(-9999.0f), 1.0e-5f, 1e-7f);
    EXPECT_EQ(millibelsToGain(500.0f), 1.0f);
}

// Voice, bus and master gains multiply, so the music voice gets 1 * 0.5 * 0.5 = 0.25 and the
// effects voice 0.5 * 0.5 = 0.25. Pan then lowers the left of the first and the right of the
// second, giving roughly 0.350 and 0.225. The third voice adds nothing because its bus is at zero.
TEST(Mixer, StereoAndMonoVoicesThroughPanBusAndMaster) {
    Mixer mixer(kRate);
    mixer.setMasterGain(0.5f);
    mixer.setBusGain(AudioBus::Music, 0.5f);
    mixer.setBusGain(AudioBus::Voices, 0.0f);
    EXPECT_EQ(mixer.busGain(AudioBus::Music), 0.5f);
    mixer.play(makeSample({0.8f, 0.4f}, 2), {.gain = 1.0f, .pan = 6.0f, .bus = AudioBus::Music});
    mixer.play(makeSample({1.0f}), {.gain = 0.5f, .pan = -6.0f, .bus = AudioBus::Effects});
    mixer.play(makeSample({1.0f}), {.bus = AudioBus::Voices});
    const std::vector<float> out = mixFrames(mixer, 1);
    const float pan6 = panToGains(6.0f).left;
    EXPECT_FLOAT_EQ(out[0], 0.8f * 0.25f * pan6 + 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.4f * 0.25f + 0.5f * 0.5f * pan6);
}

// Two full-level voices sum to 2.0, so the caller receives the raw sum and can't assume values
// between -1 and 1.
TEST(Mixer, NothingIsClipped) {
    Mixer mixer(kRate);
    const SamplePtr full = constant(8, 1.0f);
    mixer.play(full, {});
    mixer.play(full, {});
    const std::vector<float> out = mixFrames(mixer, 4);
    for (float v : out) EXPECT_EQ(v, 2.0f);
}

// 4 / kRate seconds is four output frames, so the gain falls by 0.25 a frame. The first frame
// still has the old gain, and the voice goes once the ramp reaches zero.
TEST(Mixer, FadeRampsLinearlyAndStops) {
    Mixer mixer(kRate);
    const std::uint32_t id = mixer.play(constant(100), {});
    mixer.fadeTo(id, 0.0f, 4.0f / kRate, true);
    const std::vector<float> left = leftChannel(mixFrames(mixer, 6));
    EXPECT_EQ(left, (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f}));
    EXPECT_FALSE(mixer.isPlaying(id));
}

TEST(Mixer, FadeToTheCurrentGainEndsAfterOneFrame) {
    Mixer mixer(kRate);
    const std::uint32_t id = mixer.play(constant(100, 0.5f), {.gain = 0.8f});
    mixer.fadeTo(id, 0.8f, 1.0f, true);
    const std::vector<float> left = leftChannel(mixFrames(mixer, 3));
    EXPECT_EQ(left, (std::vector<float>{0.4f, 0.0f, 0.0f}));
    EXPECT_FALSE(mixer.isPlaying(id));
}

TEST(Mixer, FadeUpWithoutStopKeepsPlayingAtTheTarget) {
    Mixer mixer(kRate);
    const std::uint32_t id = mixer.play(constant(100), {.gain = 0.0f});
    mixer.fadeTo(id, 1.0f, 2.0f / kRate, false);
    EXPECT_EQ(leftChannel(mixFrames(mixer, 4)), (std::vector<float>{0.0f, 0.5f, 1.0f, 1.0f}));
    EXPECT_TRUE(mixer.isPlaying(id));
}

// Setting the gain must drop the pending stop as well as the ramp. Three ramp frames were left, so
// six more frames would show either one surviving.
TEST(Mixer, SetGainCancelsARamp) {
    Mixer mixer(kRate);
    const std::uint32_t id = mixer.play(constant(100), {});
    mixer.fadeTo(id, 0.0f, 4.0f / kRate, true);
    mixFrames(mixer, 1);
    mixer.setGain(id, 0.3f);
    EXPECT_EQ(leftChannel(mixFrames(mixer, 6)), std::vector<float>(6, 0.3f));
    EXPECT_TRUE(mixer.isPlaying(id));
}

// The test gives up its own reference before stopping the voice, leaving the mixer as the last
// owner. The weak pointer then expires only if stop lets go of the sample at once; the other
// voices use samples of their own.
TEST(Mixer, StopKeepsTheOrderOfTheOthersAndReleasesTheSample) {
    Mixer mixer(kRate);
    auto sample = constant(100, 0.25f);
    const std::weak_ptr<const Sample> watch = sample;
    const std::uint32_t a = mixer.play(sample, {});
    const std::uint32_t b = mixer.play(constant(100, 0.5f), {});
    const std::uint32_t c = mixer.play(constant(100, 1.0f), {});
    sample.reset();
    mixer.stop(a);
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(mixer.isPlaying(a));
    EXPECT_TRUE(mixer.isPlaying(b));
    EXPECT_TRUE(mixer.isPlaying(c));
    mixer.stop(12345);  // unknown ids change nothing
    EXPECT_EQ(mixer.voiceCount(), 2u);
    mixer.stopAll();
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

// The id after the last one issued belongs to no voice. If any of these calls fell through to the
// existing voice, its output would differ from a plain 1.0; the zero-second fade would even end
// it.
TEST(Mixer, SettersOnUnknownIdsDoNothing) {
    Mixer mixer(kRate);
    const std::uint32_t id = mixer.play(constant(10), {});
    mixer.setGain(id + 1, 0.0f);
    mixer.setPan(id + 1, 50.0f);
    mixer.setRate(id + 1, 1.0f);
    mixer.fadeTo(id + 1, 0.0f, 0.0f, true);
    EXPECT_EQ(leftChannel(mixFrames(mixer, 2)), (std::vector<float>{1.0f, 1.0f}));
}

}  // namespace
}  // namespace tvx::audio
