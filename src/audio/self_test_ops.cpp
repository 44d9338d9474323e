/*
 * Runs one sound through cache, mixer and audio device for a self-test step and reports the first
 * stage that failed. The step's JSON gives the path, the wait and the driver, the last two
 * defaulting to 500 ms and the dummy driver. The device pulls from the mixer while this thread
 * sleeps, and the mixer's own counters, read before the device closes, decide the result.
 */
#include "audio/self_test_ops.h"

#include <algorithm>
#include <string>

#include <SDL3/SDL_timer.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "audio/audio_device.h"
#include "audio/mixer.h"
#include "audio/sample_cache.h"
#include "devtools/registry.h"

namespace tvx::audio {

using devtools::StepResult;
using nlohmann::json;

namespace {

constexpr std::int32_t kTestMixRate = 22050;

double lengthSeconds(const Sample& sample) {
    // A rate of zero would divide by zero, so a sample without a usable rate reports no length.
    if (sample.sampleRate < 1) return 0.0;
    return static_cast<double>(sample.frameCount()) / static_cast<double>(sample.sampleRate);
}

}  // namespace

void registerSelfTestOps() { devtools::registerOp("audio_play", opAudioPlay); }

StepResult opAudioPlay(devtools::Context& context, const json& step) {
    if (!context.vfs) return {false, "no game data mounted"};
    const std::string path = step.value("path", std::string());
    const std::int32_t ms = step.value("ms", 500);

    // Dropped in the order device, mixer, cache.
    SampleCache cache(*context.vfs);
    std::string error;
    const SamplePtr sample = cache.get(path, &error);
    if (!sample) return {false, error};
    Mixer mixer(kTestMixRate);
    AudioDevice device;
    if (!device.open(mixer, "", error, step.value("driver", std::string("dummy")))) return {false, error};

    VoiceParams params;  // gain 1, centred, the sample's own rate, once, effects bus
    const std::uint32_t voice = mixer.play(sample, params);
    if (voice == 0) return {false, "mixer refused the voice"};
    // Clamped before the cast: -1 would otherwise become 4294967295 ms, a wait of about 49 days.
    SDL_Delay(static_cast<std::uint32_t>(std::max(ms, 0)));
    const std::uint64_t mixed = mixer.framesMixed();
    const double position = mixer.voicePosition(voice);
    device.close();

    if (mixed == 0) return {false, "device pulled no audio"};
    if (position == 0.0) return {false, "voice did not advance"};
    return {true, fmt::format("{} ({} Hz, {} ch, {:.2f} s): {} frames mixed", path, sample->sampleRate,
                              sample->channels, lengthSeconds(*sample), mixed)};
}

}  // namespace tvx::audio
