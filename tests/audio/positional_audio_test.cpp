// Emitters over the mixer: attenuation, pan and the curves that turn them
// into mixer gains, and the life of an emitter's voice.

#include <gtest/gtest.h>

#include <cmath>

#include "audio/positional_audio.h"
#include "audio_fixtures.h"

namespace tvx::audio {
namespace {

constexpr Vec3 kOrigin{};
// For the looping kind, an emitter toward +x along this axis pans to -50, one toward -x to 50, and
// one on the z axis stays centred.
constexpr Vec3 kAxis{1.0f, 0.0f, 0.0f};

TEST(Spatialize, LevelAndPanByKindAndDistance) {
    struct Case {
        const char* what;
        SoundType type;
        Vec3 position;
        float volume;
        bool fixed;
        float gain;
        float pan;
    };
    // At distance 10 of 75 the divisor is 1.1333 squared, about 1.284, so the level is about 0.779
    // before the 0.925 factor.
    const float at10 = 1.0f / ((10.0f / 75.0f + 1.0f) * (10.0f / 75.0f + 1.0f));
    // Flat sounds keep their volume at any distance. The other kinds scale by 0.925, and volume is
    // a ceiling, not a factor: 0.720 with volume 0.5 gives 0.5. The maximum distance is still
    // audible, at 1 / 2^2 = 0.25 before scaling, and 76 is silent. Looping sounds get 1.75 / 1.4^2
    // at distance 30, about 0.893, and within a tenth of the range, 7.5, they are at full level
    // and centred. Fixed volume skips distance altogether.
    const Case cases[] = {
        {"flat at 10", SoundType::Flat, {0, 10, 0}, 0.8f, false, 0.8f, 0.0f},
        {"flat at 10, full volume", SoundType::Flat, {0, 10, 0}, 1.0f, false, 1.0f, 0.0f},
        {"plain at 10", SoundType::Positional, {0, 10, 0}, 1.0f, false, at10 * 0.925f, 0.0f},
        {"volume caps the level", SoundType::Positional, {0, 10, 0}, 0.5f, false, 0.5f, 0.0f},
        {"loud on the listener", SoundType::LoudPositional, {0, 0, 0}, 1.0f, false, 0.925f, 0.0f},
        {"beyond the maximum", SoundType::Positional, {76, 0, 0}, 1.0f, false, 0.0f, 0.0f},
        {"at the maximum", SoundType::Positional, {75, 0, 0}, 1.0f, false, 0.25f * 0.925f, 0.0f},
        {"looping within a tenth", SoundType::LoopingPositional, {7, 0, 0}, 1.0f, false, 0.925f, 0.0f},
        {"looping along the axis", SoundType::LoopingPositional, {30, 0, 0}, 1.0f, false,
         std::min(1.0f, 1.75f / (1.4f * 1.4f)) * 0.925f, -50.0f},
        {"looping against the axis", SoundType::LoopingPositional, {-30, 0, 0}, 1.0f, false,
         std::min(1.0f, 1.75f / (1.4f * 1.4f)) * 0.925f, 50.0f},
        {"looping across the axis", SoundType::LoopingPositional, {0, 0, 30}, 1.0f, false,
         std::min(1.0f, 1.75f / (1.4f * 1.4f)) * 0.925f, 0.0f},
        {"fixed volume far away", SoundType::Positional, {500, 0, 0}, 1.0f, true, 1.0f, 0.0f},
        {"any other kind is plain", static_cast<SoundType>(9), {0, 10, 0}, 1.0f, false, at10 * 0.925f, 0.0f},
    };
    for (const Case& c : cases) {
        const Spatial s = spatialize(c.type, c.position, 75.0, c.volume, c.fixed, kOrigin, kAxis);
        EXPECT_NEAR(s.gain, c.gain, 1e-5f) << c.what;
        EXPECT_NEAR(s.pan, c.pan, 1e-4f) << c.what;
    }
    auto gainOf = [](SoundType type, Vec3 position) {
        return spatialize(type, position, 75.0, 1.0f, false, kOrigin, kAxis).gain;
    };
    // These are plain numbers, so they hold the result in place without repeating the formula used
    // for the table.
    EXPECT_NEAR(gainOf(SoundType::Positional, {0, 10, 0}), 0.720f, 0.001f);
    EXPECT_NEAR(gainOf(SoundType::LoudPositional, {0, 0, 0}), 0.925f, 1e-6f);
    // the listener's position counts, not the origin
    EXPECT_EQ(spatialize(SoundType::Positional, {100, 0, 0}, 75.0, 1.0f, false, {90, 0, 0}, kAxis).gain,
              spatialize(SoundType::Positional, {0, 10, 0}, 75.0, 1.0f, false, kOrigin, kAxis).gain);
    // a looping emitter on the listener with a tiny range has no direction
    EXPECT_EQ(spatialize(SoundType::LoopingPositional, kOrigin, 0.05, 1.0f, false, kOrigin, kAxis).pan, 0.0f);
}

// Volume is linear in millibels, (volume - 1) * 10000: 0.9 is -1000, or -10 dB, giving 0.316, and
// 0.5 is -50 dB, giving 0.00316. Zero lands on the mixer's silent limit, and input outside 0 to 1
// is clamped.
TEST(Spatialize, CurvesToTheMixer) {
    EXPECT_EQ(volumeToGain(1.0f), 1.0f);
    EXPECT_NEAR(volumeToGain(0.9f), 0.316228f, 1e-5f);
    EXPECT_NEAR(volumeToGain(0.5f), 0.00316228f, 1e-7f);
    EXPECT_EQ(volumeToGain(0.0f), 0.0f);
    EXPECT_EQ(volumeToGain(-1.0f), 0.0f);
    EXPECT_EQ(volumeToGain(1.5f), 1.0f);

    // Ten pan units make one decibel, limited to 10 dB. The result is cut to whole millibels
    // toward zero: -33.37 gives -3.337 and then -3.33, where rounding would give -3.34.
    EXPECT_EQ(panToDecibels(-50.0f), -5.0f);
    EXPECT_EQ(panToDecibels(50.0f), 5.0f);
    EXPECT_EQ(panToDecibels(250.0f), 10.0f);
    EXPECT_FLOAT_EQ(panToDecibels(-33.37f), -3.33f);

    EXPECT_EQ(clampFrequency(500.0f), 1000.0f);
    EXPECT_EQ(clampFrequency(60000.0f), 45000.0f);
    EXPECT_EQ(clampFrequency(22050.0f), 22050.0f);
}

// The order of the members matters: the cache is built on the game's file system, and the emitters
// on the mixer and the cache, so each must be declared after what it uses. Files are added in the
// constructor body, after the cache exists, which works because they are looked up on request.
class PositionalAudioTest : public ::testing::Test {
protected:
    PositionalAudioTest() {
        game.archive->add("sounds/flat.wav", test::flatWav(1000));
        game.archive->add("sounds/short.wav", test::flatWav(3));
        // The 44100 Hz rate differs from the mixer's, so a base frequency taken from the wrong
        // place would show.
        game.archive->add("sounds/fast.wav", test::flatWav(100000, 44100));
    }

    // The left and right output of one mixed frame.
    std::pair<float, float> mixOne() {
        float out[2];
        mixer.mix(out, 1);
        return {out[0], out[1]};
    }

    test::MemoryGame game;
    Mixer mixer{22050};
    SampleCache cache{game.vfs};
    PositionalAudio audio{mixer, cache};
};

// Loop starts come from the sequence x * 48271 mod 2147483647, starting from 1, reduced by the
// sample's frame count. The first draw gives 271 of 1000 frames, the second 182605794, so 5794 of
// 100000. A draw spent on the missing file would shift both, and the second emitter takes one
// although it names no type.
TEST_F(PositionalAudioTest, FailedCreateUsesNoIdAndNoRandomDraw) {
    std::string error;
    EXPECT_EQ(audio.create({"sounds/missing.wav"}, &error), 0u);
    EXPECT_EQ(error, "sounds/missing.wav: not found");
    const std::uint32_t first = audio.create({"flat.wav", SoundType::LoopingPositional});
    const std::uint32_t second = audio.create({"fast.wav"});
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    ASSERT_EQ(audio.emitters().size(), 2u);
    EXPECT_EQ(audio.emitters()[0].loopStart, 271.0);  // 48271 % 1000
    EXPECT_EQ(audio.emitters()[1].loopStart, static_cast<double>((48271ull * 48271ull) % 2147483647ull % 100000ull));
    EXPECT_EQ(audio.baseFrequency(second), 44100.0f);
    EXPECT_EQ(audio.baseFrequency(99), 0.0f);
}

TEST_F(PositionalAudioTest, PlayStartsAtTheSpatialGainAndPan) {
    const std::uint32_t id = audio.create({"flat.wav", SoundType::LoopingPositional, 75.0, 1.0f});
    audio.setPosition(id, {30, 0, 0});  // along the axis: the right channel at -5 dB
    audio.play(id);
    const std::uint32_t voice = audio.voiceOf(id);
    ASSERT_NE(voice, 0u);
    EXPECT_EQ(mixer.voicePosition(voice), audio.emitters()[0].loopStart);
    const Spatial spatial = spatialize(SoundType::LoopingPositional, {30, 0, 0}, 75.0, 1.0f, false, kOrigin, kAxis);
    const float gain = volumeToGain(spatial.gain);
    const auto [left, right] = mixOne();
    EXPECT_FLOAT_EQ(left, 0.5f * gain);
    EXPECT_NEAR(right, 0.5f * gain * 0.562f, 1e-3f * gain);
}

// At distance 1000 with a range of 25 the voice is silent but keeps running, which is why a single
// update can make it heard without another play.
TEST_F(PositionalAudioTest, FixedVolumePlaysAtFullGainAnywhere) {
    const std::uint32_t id = audio.create({"flat.wav", SoundType::Positional, 25.0, 1.0f});
    audio.setPosition(id, {1000, 0, 0});
    audio.play(id);
    EXPECT_EQ(mixOne().first, 0.0f);  // beyond the maximum: millibels -10000
    audio.setFixedVolume(id, true);
    audio.update();
    EXPECT_EQ(mixOne(), std::make_pair(0.5f, 0.5f));
}

// The setter only stores the volume. The mixer hears of it at update, when 0.9 becomes a gain of
// about 0.316.
TEST_F(PositionalAudioTest, UpdateCarriesVolumeAndPositionToPlayingVoices) {
    const std::uint32_t id = audio.create({"flat.wav"});
    audio.play(id);
    EXPECT_EQ(mixOne().first, 0.5f);
    audio.setVolume(id, 0.9f);
    EXPECT_EQ(mixOne().first, 0.5f) << "takes effect at the next spatialisation";
    audio.update();
    EXPECT_FLOAT_EQ(mixOne().first, 0.5f * volumeToGain(0.9f));
}

// Unlike volume, frequency goes to the voice without an update. 44100 against an output of 22050
// is two sample frames per output frame, so ten frames reach position 20.
TEST_F(PositionalAudioTest, FrequencyIsClampedAndReachesThePlayingVoice) {
    const std::uint32_t id = audio.create({"flat.wav"});
    audio.play(id);
    audio.setFrequency(id, 500.0f);
    EXPECT_EQ(audio.emitters()[0].frequency, 1000.0f);
    audio.setFrequency(id, 60000.0f);
    EXPECT_EQ(audio.emitters()[0].frequency, 45000.0f);
    audio.setFrequency(id, 44100.0f);
    float out[20];
    mixer.mix(out, 10);
    EXPECT_DOUBLE_EQ(mixer.voicePosition(audio.voiceOf(id)), 20.0);
    // Reaching 20 a second time shows that the new voice began at 0 and took over the stored
    // frequency rather than the file's 22050.
    audio.play(id);  // a new voice keeps the emitter's frequency
    mixer.mix(out, 10);
    EXPECT_DOUBLE_EQ(mixer.voicePosition(audio.voiceOf(id)), 20.0);
}

// Playing again ends the emitter's old voice before starting the next, so one emitter holds one
// voice at a time and repeated plays don't fill the mixer.
TEST_F(PositionalAudioTest, PlayRestartsStopAndRemoveEndTheVoice) {
    const std::uint32_t a = audio.create({"flat.wav"});
    const std::uint32_t b = audio.create({"short.wav"});
    const std::uint32_t c = audio.create({"flat.wav"});
    audio.play(a);
    const std::uint32_t firstVoice = audio.voiceOf(a);
    audio.play(a);
    EXPECT_FALSE(mixer.isPlaying(firstVoice));
    EXPECT_NE(audio.voiceOf(a), firstVoice);
    EXPECT_EQ(mixer.voiceCount(), 1u);

    audio.play(b);
    float out[20];
    mixer.mix(out, 10);  // the short one-shot ends
    EXPECT_FALSE(audio.isPlaying(b));
    EXPECT_NE(audio.voiceOf(b), 0u) << "an ended voice's id stays until the next play or stop";
    // The emitter for the short sound still carries the id of an ended voice here, so update has
    // to cope with ids the mixer no longer knows.
    audio.update();

    audio.stop(a);
    EXPECT_EQ(audio.voiceOf(a), 0u);
    EXPECT_EQ(mixer.voiceCount(), 0u);

    audio.play(c);
    // One emitter is removed after its voice was stopped and the other while still playing; the
    // second case shows that remove also ends the voice.
    audio.remove(a);
    audio.remove(c);
    EXPECT_EQ(mixer.voiceCount(), 0u);
    ASSERT_EQ(audio.emitters().size(), 1u);
    EXPECT_EQ(audio.emitters()[0].id, b);
    audio.play(c);  // unknown ids do nothing
    EXPECT_FALSE(audio.isPlaying(c));
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

}  // namespace
}  // namespace tvx::audio
