// Mixing cost: one device request of 512 frames with all 32 voices playing
// (looping mono and stereo samples at rates that need interpolation, panned,
// on every bus). The counter "budget" is the share of the 512 frames'
// playing time (23.2 ms at 22050 Hz) that one mix takes: 0.01 is 1 %.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <memory>
#include <vector>

#include "audio/mixer.h"

namespace {

using tvx::audio::AudioBus;
using tvx::audio::Mixer;
using tvx::audio::Sample;
using tvx::audio::SamplePtr;

constexpr std::int32_t kRate = 22050;
constexpr std::size_t kFrames = 512;

SamplePtr tone(std::int32_t channels, std::int32_t rate, double hz, std::size_t frames) {
    auto sample = std::make_shared<Sample>();
    sample->sampleRate = rate;
    sample->channels = channels;
    for (std::size_t n = 0; n < frames; ++n) {
        const float v = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate));
        for (int c = 0; c < channels; ++c) sample->samples.push_back(c == 0 ? v : 0.5f * v);
    }
    return sample;
}

void fillMixer(Mixer& mixer, int stereoEvery) {
    const SamplePtr mono = tone(1, 22050, 440.0, 40000);
    const SamplePtr stereo = tone(2, 44100, 330.0, 60000);
    for (int i = 0; i < 32; ++i) {
        const bool isStereo = stereoEvery > 0 && i % stereoEvery == 0;
        tvx::audio::VoiceParams params;
        params.gain = 0.03f;
        params.pan = static_cast<float>(i % 7) - 3.0f;
        params.rate = 11025.0f + 997.0f * static_cast<float>(i);  // a fractional step for every voice
        params.loop = true;
        params.startFrame = 100.0 * i;
        params.bus = static_cast<AudioBus>(i % 3);
        mixer.play(isStereo ? stereo : mono, params);
    }
}

void mix32Voices(benchmark::State& state) {
    Mixer mixer(kRate);
    fillMixer(mixer, static_cast<int>(state.range(0)));
    std::vector<float> out(2 * kFrames);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        mixer.mix(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    const double budgetSeconds = static_cast<double>(kFrames) / kRate;
    state.counters["budget"] = spent.count() / (budgetSeconds * static_cast<double>(state.iterations()));
    state.counters["voices"] = static_cast<double>(mixer.voiceCount());
}
// range: every n-th voice stereo (0: all mono, 1: all stereo)
BENCHMARK(mix32Voices)->ArgName("stereoEvery")->Arg(0)->Arg(4)->Arg(1);

}  // namespace
