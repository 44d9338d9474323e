// A headless race heard through the landed mixer and SDL's disk driver: the
// player's engine sounds follow the race session tick by tick, each tick
// applied once the device has mixed the audio of the ticks before it, and
// the captured mix is analysed: the drive loop's pitch follows the
// tachometer, rises within each gear and drops at each shift, and hands over
// to the top-drive loop in fifth gear without a jump. The capture
// is kept as "engine-race.wav" in the test's working folder.

#include <gtest/gtest.h>

#include <SDL3/SDL_audio.h>
#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_stdinc.h>
#include <SDL3/SDL_timer.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iostream>
#include <vector>

#include "audio/audio_device.h"
#include "audio/mixer.h"
#include "audio/positional_audio.h"
#include "audio/sample_cache.h"
#include "core/path_text.h"
#include "race/car_sounds.h"
#include "race/race_session.h"
#include "race_fixtures.h"
#include "race_world.h"
#include "sample_game.h"
#include "sound_writer.h"
#include "temp_dir.h"

namespace tvx::race {
namespace {

constexpr std::int32_t kMixRate = 22050;
constexpr double kTick = 1.0 / 60;
constexpr double kDrivePitch = 60;  // Hz of the medium family's drive loop (sample data)

struct TickRecord {
    std::uint64_t mixedFrame;  // mixer frames done when the tick took effect
    std::int32_t gear;
    float tach;
};

// The fundamental of a stretch of mono samples by autocorrelation, searched
// between `lowHz` and `highHz`: the first lag that comes within 5 % of the
// best one (so that twice the period is never taken for it).
double pitchOf(const std::vector<float>& mono, std::size_t from, std::size_t length, double rate, double lowHz,
               double highHz) {
    const auto minLag = static_cast<std::size_t>(rate / highHz), maxLag = static_cast<std::size_t>(rate / lowHz);
    std::vector<double> score(maxLag + 1, 0.0);
    double best = 0;
    for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
        double sum = 0, energy = 0;
        for (std::size_t i = 0; i < length; ++i) {
            sum += static_cast<double>(mono[from + i]) * mono[from + i + lag];
            energy += static_cast<double>(mono[from + i + lag]) * mono[from + i + lag];
        }
        score[lag] = energy > 0 ? sum / std::sqrt(energy) : 0;
        best = std::max(best, score[lag]);
    }
    for (std::size_t lag = minLag + 1; lag < maxLag; ++lag) {
        if (score[lag] >= 0.95 * best && score[lag] >= score[lag - 1] && score[lag] >= score[lag + 1]) {
            // Between samples: the peak of the parabola through the three.
            const double a = score[lag - 1], b = score[lag], c = score[lag + 1];
            const double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
            return rate / (static_cast<double>(lag) + shift);
        }
    }
    return 0;
}

class EngineSoundCapture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"SDL_AUDIO_DRIVER", "SDL_AUDIO_DISK_OUTPUT_FILE", "SDL_AUDIO_DISK_TIMESCALE"}) {
            SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name);
        }
    }
};

TEST_F(EngineSoundCapture, DrivePitchRisesInEachGearAndDropsAtEachShift) {
    test::TempDir dir;
    const std::filesystem::path raw = dir / "capture.raw";
    SDL_SetHint("SDL_AUDIO_DISK_OUTPUT_FILE", core::pathToUtf8(raw).c_str());
    SDL_SetHint("SDL_AUDIO_DISK_TIMESCALE", "0.25");  // four times real time

    audio::Mixer mixer(kMixRate);
    audio::SampleCache samples(test::raceWorld().vfs);
    audio::PositionalAudio positional(mixer, samples);
    std::string error;
    CarSoundSet sounds = CarSoundSet::create(positional, 0.5f, 0, &error);
    ASSERT_EQ(error, "");
    RaceSetup setup = test::stripRaceSetup();
    setup.opponent.reset();
    RaceSession session;
    session.start(setup, defaultTrackInfo(5));

    std::vector<TickRecord> ticks;
    std::int32_t deviceRate = 0;
    {
        audio::AudioDevice device;
        ASSERT_TRUE(device.open(mixer, "", error, "disk")) << error;
        SDL_AudioSpec format{};
        int bufferFrames = 0;
        ASSERT_TRUE(SDL_GetAudioDeviceFormat(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &format, &bufferFrames));
        deviceRate = format.freq;
        // From the green light on, for as long as the race runs and at most
        // 14 s of race.
        for (int tick = 0; !session.over && tick < 60 * 21; ++tick) {
            const auto due = static_cast<std::uint64_t>(tick) * kMixRate / 60;
            for (int waited = 0; mixer.framesMixed() < due; ++waited) {
                ASSERT_LT(waited, 20000) << "the device stopped mixing";
                SDL_Delay(1);
            }
            session.tick(test::fixedDriverInput(session), kTick);
            const CarSim& car = session.playerCar;
            const auto tach = static_cast<float>(car.tachDisplay(session.lights.green));
            sounds.update(tach, car.gear, !car.finished);
            positional.update();
            ticks.push_back({mixer.framesMixed(), car.gear, tach});
        }
    }
    sounds.release();
    ASSERT_GT(deviceRate, 0);

    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> stereo(bytes.size() / sizeof(float));
    std::memcpy(stereo.data(), bytes.data(), stereo.size() * sizeof(float));
    sampledata::Pcm pcm;
    pcm.rate = deviceRate;
    pcm.channels = 2;
    pcm.samples = stereo;
    std::string writeError;
    ASSERT_TRUE(sampledata::writeFile("engine-race.wav", sampledata::encodeWav(pcm, 16), writeError)) << writeError;

    std::vector<float> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    std::size_t lead = 0;  // silence the device played before the mixer's first frame
    while (lead < mono.size() && mono[lead] == 0.0f) ++lead;
    const double ratio = static_cast<double>(deviceRate) / kMixRate;
    const auto deviceFrame = [&](std::uint64_t mixed) { return lead + static_cast<std::size_t>(mixed * ratio); };

    // Stretches of one gear with a steady enough tachometer: the measured
    // pitch against the drive loop's (60 Hz x (1 + 0.01 x tach)) or, in
    // fifth gear from 50 on, the top-drive loop's.
    struct Reading {
        std::int32_t gear;
        double tach, hz;
    };
    std::vector<Reading> readings;
    const std::size_t window = static_cast<std::size_t>(0.06 * deviceRate);
    for (std::size_t k = 6; k + 6 < ticks.size(); k += 3) {
        const TickRecord& t = ticks[k];
        if (t.gear < 0 || ticks[k + 5].gear != t.gear || ticks[k - 6].gear != t.gear) continue;
        // The device's resampler keeps some of the mix back, so a window
        // also hears a tick or two around its own: only steady stretches
        // (no green light, no shift) are compared.
        bool steady = true;
        for (std::size_t j = k - 3; j <= k + 6; ++j) steady = steady && std::fabs(ticks[j].tach - t.tach) < 6;
        if (!steady) continue;
        const std::size_t from = deviceFrame(t.mixedFrame);
        if (from + window + deviceRate / 50 >= mono.size()) break;
        const double hz = pitchOf(mono, from, window, deviceRate, 50, 140);
        readings.push_back({t.gear, t.tach, hz});
        // Fifth gear from 50 on: the top-drive loop, 1.2 times the drive loop's
        // pitch at half its rise.
        const bool top = t.gear == 4 && t.tach >= 50;
        const double expected = top ? 1.2 * kDrivePitch * (1 + 0.005 * t.tach) : kDrivePitch * (1 + 0.01 * t.tach);
        EXPECT_NEAR(hz, expected, 0.05 * expected) << "gear " << t.gear + 1 << " tach " << t.tach;
    }
    ASSERT_GT(readings.size(), 60u);
    int shifts = 0;
    for (std::int32_t gear = 0; gear <= 4; ++gear) {
        std::vector<const Reading*> in;
        for (const Reading& r : readings) {
            if (r.gear == gear) in.push_back(&r);
        }
        if (in.size() < 4) continue;
        EXPECT_GT(in.back()->hz, in.front()->hz + 5) << "gear " << gear + 1 << ": the pitch rises";
        std::cout << "[ engine   ] gear " << gear + 1 << ": " << in.front()->hz << " Hz to " << in.back()->hz << " Hz\n";
        const auto next = std::find_if(readings.begin(), readings.end(), [&](const Reading& r) { return r.gear == gear + 1; });
        if (next == readings.end()) continue;
        EXPECT_LT(next->hz, in.back()->hz - 5) << "shift into gear " << gear + 2 << ": the pitch drops";
        ++shifts;
    }
    EXPECT_GE(shifts, 3);
}

}  // namespace
}  // namespace tvx::race
