// The SDL playback stream over the mixer, on SDL's dummy and disk drivers
// (no sound hardware needed). The disk driver captures what the device
// plays, which must be the mixer's output resampled to the device's rate.

#include <gtest/gtest.h>

#include <SDL3/SDL_audio.h>
#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_stdinc.h>
#include <SDL3/SDL_timer.h>

#include <cmath>
#include <numbers>
#include <cstring>
#include <fstream>

#include "audio/audio_device.h"
#include "core/path_text.h"
#include "temp_dir.h"

namespace tvx::audio {
namespace {

constexpr std::int32_t kRate = 22050;

SamplePtr sine(double hz, std::size_t frames, float level) {
    auto sample = std::make_shared<Sample>();
    sample->sampleRate = kRate;
    sample->channels = 1;
    for (std::size_t n = 0; n < frames; ++n) {
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(n) / kRate;
        sample->samples.push_back(level * static_cast<float>(std::sin(phase)));
    }
    return sample;
}

// Each test names its driver itself: SDL's copy of the environment (where a
// test runner may set SDL_AUDIO_DRIVER for every test) must not decide it.
class AudioDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"SDL_AUDIO_DRIVER", "SDL_AUDIO_DISK_OUTPUT_FILE", "SDL_AUDIO_DISK_TIMESCALE"}) {
            SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name);
        }
    }
};

bool waitFor(Mixer& mixer, std::uint64_t frames, int timeoutMs = 5000) {
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (mixer.framesMixed() >= frames) return true;
        SDL_Delay(5);
    }
    return false;
}

TEST_F(AudioDeviceTest, DummyDriverPullsFromTheMixer) {
    Mixer mixer(kRate);
    const std::uint32_t voice = mixer.play(sine(440, kRate, 0.5f), {});
    AudioDevice device;
    std::string error;
    ASSERT_TRUE(device.open(mixer, "", error, "dummy")) << error;
    EXPECT_TRUE(device.isOpen());
    EXPECT_FALSE(device.paused());
    EXPECT_TRUE(waitFor(mixer, 1));
    SDL_Delay(20);
    EXPECT_GT(mixer.voicePosition(voice), 0.0);
    device.close();
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(AudioDeviceTest, PausedDeviceStopsPulling) {
    Mixer mixer(kRate);
    AudioDevice device;
    std::string error;
    ASSERT_TRUE(device.open(mixer, "", error, "dummy")) << error;
    ASSERT_TRUE(waitFor(mixer, 1));
    device.setPaused(true);
    EXPECT_TRUE(device.paused());
    SDL_Delay(30);  // a callback that was under way has finished
    const std::uint64_t frozen = mixer.framesMixed();
    SDL_Delay(60);
    EXPECT_EQ(mixer.framesMixed(), frozen);
    device.setPaused(false);
    EXPECT_FALSE(device.paused());
    EXPECT_TRUE(waitFor(mixer, frozen + 1));
}

TEST_F(AudioDeviceTest, ClosedDeviceAnswersFalseAndDoesNothing) {
    AudioDevice device;
    EXPECT_FALSE(device.paused());
    device.setPaused(true);
    EXPECT_FALSE(device.paused());
    device.close();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(AudioDeviceTest, ReopeningClosesFirstAndKeepsSdlBalanced) {
    Mixer first(kRate), second(kRate);
    AudioDevice device;
    std::string error;
    ASSERT_TRUE(device.open(first, "", error, "dummy")) << error;
    ASSERT_TRUE(device.open(second, "", error, "dummy")) << error;
    EXPECT_TRUE(waitFor(second, 1));
    SDL_Delay(20);
    const std::uint64_t firstFrames = first.framesMixed();
    SDL_Delay(40);
    EXPECT_EQ(first.framesMixed(), firstFrames);  // the first stream is gone
    device.close();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(AudioDeviceTest, UnknownDriverFailsWithSdlsReason) {
    Mixer mixer(kRate);
    AudioDevice device;
    std::string error;
    EXPECT_FALSE(device.open(mixer, "", error, "no-such-driver"));
    EXPECT_EQ(error.rfind("SDL audio init: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::strlen("SDL audio init: "));
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(AudioDeviceTest, DeviceNamesAndChoosingOneByName) {
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    const std::vector<std::string> names = playbackDeviceNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    for (const std::string& name : {names.front(), std::string("no such device")}) {
        Mixer mixer(kRate);
        AudioDevice device;
        std::string error;
        ASSERT_TRUE(device.open(mixer, name, error, "dummy")) << name << ": " << error;
        EXPECT_TRUE(waitFor(mixer, 1)) << name;
    }
}

// The callback mixes whole frames only and writes exactly what it mixed.
TEST_F(AudioDeviceTest, CallbackWritesWholeRequestedFrames) {
    Mixer mixer(kRate);
    mixer.play(sine(441, 4 * kRate, 0.25f), {.loop = true});
    AudioDevice device;
    std::string error;
    ASSERT_TRUE(device.open(mixer, "", error, "dummy")) << error;
    device.setPaused(true);
    SDL_Delay(30);
    const SDL_AudioSpec format{SDL_AUDIO_F32LE, 2, kRate};
    SDL_AudioStream* stream = SDL_CreateAudioStream(&format, &format);
    ASSERT_NE(stream, nullptr);
    const std::uint64_t before = mixer.framesMixed();
    audioStreamCallback(&device, stream, 7, 7);
    EXPECT_EQ(SDL_GetAudioStreamAvailable(stream), 0);
    EXPECT_EQ(mixer.framesMixed(), before);
    audioStreamCallback(&device, stream, 4100, 4100);
    EXPECT_EQ(SDL_GetAudioStreamAvailable(stream), 4096);
    EXPECT_EQ(mixer.framesMixed(), before + 512);
    std::vector<float> data(1024);
    ASSERT_EQ(SDL_GetAudioStreamData(stream, data.data(), 4096), 4096);
    float loudest = 0.0f;
    for (std::size_t i = 0; i < data.size(); i += 2) {
        EXPECT_EQ(data[i], data[i + 1]);  // a centred mono voice
        loudest = std::max(loudest, std::fabs(data[i]));
    }
    EXPECT_NEAR(loudest, 0.25f, 0.01f);
    SDL_DestroyAudioStream(stream);
}

std::vector<float> readFloats(const std::filesystem::path& file) {
    const std::string bytes = test::readFile(file);
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

// Two voices (one panned, one on the music bus, a short one that ends) played
// through the disk driver and compared with the same mix done offline.
TEST_F(AudioDeviceTest, DiskDriverCapturesTheOfflineMix) {
    test::TempDir dir;
    const std::filesystem::path capture = dir / "capture.raw";
    SDL_SetHint("SDL_AUDIO_DISK_OUTPUT_FILE", core::pathToUtf8(capture).c_str());
    SDL_SetHint("SDL_AUDIO_DISK_TIMESCALE", "0");

    const std::size_t length = kRate / 2;
    const SamplePtr low = sine(220.5, length, 0.4f);
    // ends at a zero crossing after whole cycles, so that the device's
    // resampler does not ring at its end
    const SamplePtr high = sine(kRate / 32.0, 32 * 172, 0.3f);
    auto setUp = [&](Mixer& mixer) {
        mixer.setMasterGain(0.8f);
        mixer.setBusGain(AudioBus::Music, 0.5f);
        mixer.play(low, {.gain = 1.0f, .pan = 6.0f});
        mixer.play(high, {.gain = 0.9f, .pan = -3.0f, .bus = AudioBus::Music});
    };
    Mixer offline(kRate);
    setUp(offline);
    std::vector<float> expected(2 * length);
    offline.mix(expected.data(), length);

    Mixer live(kRate);
    setUp(live);
    std::int32_t deviceRate = 0;
    {
        AudioDevice device;
        std::string error;
        ASSERT_TRUE(device.open(live, "", error, "disk")) << error;
        SDL_AudioSpec format{};
        int bufferFrames = 0;
        ASSERT_TRUE(SDL_GetAudioDeviceFormat(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &format, &bufferFrames));
        deviceRate = format.freq;
        ASSERT_TRUE(waitFor(live, 2 * length));
    }
    ASSERT_GT(deviceRate, 0);
    const std::vector<float> played = readFloats(capture);
    const double ratio = static_cast<double>(deviceRate) / kRate;
    ASSERT_GE(played.size() / 2, static_cast<std::size_t>(length * ratio));

    // The mix at the device's rate, by linear interpolation (the signals are
    // far below both Nyquist limits), at the lag that fits best.
    auto expectedAt = [&](double frame, int channel) {
        if (frame < 0) return 0.0f;
        const auto i = static_cast<std::size_t>(frame);
        if (i + 1 >= length) return 0.0f;
        const float t = static_cast<float>(frame - static_cast<double>(i));
        return expected[2 * i + channel] * (1 - t) + expected[2 * (i + 1) + channel] * t;
    };
    const std::size_t from = static_cast<std::size_t>(0.05 * deviceRate);
    const std::size_t to = static_cast<std::size_t>(0.45 * deviceRate);
    // The device may play whole buffers of silence before it is resumed (a
    // slow start, as under ThreadSanitizer, shows one): the search starts
    // where the sound does (both voices start at a zero crossing).
    std::size_t lead = 0;
    while (2 * lead < played.size() && played[2 * lead] == 0.0f && played[2 * lead + 1] == 0.0f) ++lead;
    ASSERT_GE(played.size() / 2, to + lead + 256) << "lead of " << lead << " frames";
    lead = lead > 0 ? lead - 1 : 0;
    double bestError = 1e9;
    int bestLag = 0;
    for (int lag = static_cast<int>(lead); lag < static_cast<int>(lead) + 256; ++lag) {
        double sum = 0.0;
        for (std::size_t n = from; n < to; n += 7) {
            for (int c = 0; c < 2; ++c) sum += std::fabs(played[2 * (n + lag) + c] - expectedAt(n / ratio, c));
        }
        if (sum < bestError) {
            bestError = sum;
            bestLag = lag;
        }
    }
    float worst = 0.0f;
    for (std::size_t n = from; n < to; ++n) {
        for (int c = 0; c < 2; ++c) {
            worst = std::max(worst, std::fabs(played[2 * (n + bestLag) + c] - expectedAt(n / ratio, c)));
        }
    }
    EXPECT_LT(worst, 0.005f) << "lag " << bestLag << " at " << deviceRate << " Hz";
    // silence once both voices have ended, counted from where the sound
    // starts (after the silence a slow start plays first)
    float tail = 0.0f;
    const std::size_t tailFrom = static_cast<std::size_t>(bestLag) + static_cast<std::size_t>(0.6 * deviceRate);
    const std::size_t tailTo = static_cast<std::size_t>(bestLag) + static_cast<std::size_t>(0.9 * deviceRate);
    ASSERT_GE(played.size() / 2, tailTo) << "lag " << bestLag;
    for (std::size_t n = tailFrom; n < tailTo; ++n) tail = std::max(tail, std::fabs(played[2 * n]));
    EXPECT_EQ(tail, 0.0f);
}

}  // namespace
}  // namespace tvx::audio
