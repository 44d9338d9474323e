#pragma once
// Sounds for the sample game: a small deterministic synthesiser (tones,
// sweeps, clicks, a vowel-like voice) working on float PCM, and a RIFF WAVE
// writer with 8- or 16-bit integer samples.

#include <cstdint>
#include <string_view>
#include <vector>

#include "zip_writer.h"

namespace tvx::sampledata {

struct Pcm {
    std::int32_t rate = 22050;
    std::int32_t channels = 1;
    std::vector<float> samples;  // interleaved, -1..1

    std::size_t frames() const { return channels < 1 ? 0 : samples.size() / static_cast<std::size_t>(channels); }
};

// PCM WAVE ("RIFF", "fmt ", "data"); 8-bit samples are unsigned, 16-bit
// signed little-endian; values are clamped to -1..1 and rounded.
Bytes encodeWav(const Pcm& pcm, int bitsPerSample);

enum class Wave { Sine, Square, Saw, Triangle };

// Mono signals at `rate`, built by adding shaped pieces at a time offset.
class Synth {
public:
    explicit Synth(std::int32_t rate = 22050, std::uint32_t seed = 1) : rate_(rate), seed_(seed) {}

    // A tone gliding from `fromHz` to `toHz`, with a short attack and an
    // exponential decay (`decay` per second; 0 for a flat tone).
    void tone(double at, double seconds, double fromHz, double toHz, float level, Wave wave = Wave::Sine,
              double decay = 0.0);
    // A burst of filtered noise (fixed seed), decaying fast: clicks, thumps.
    void noise(double at, double seconds, float level, double smoothing, double decay);
    // A steady tone without attack or release over [at, at + seconds): loops
    // seamlessly when the length holds whole cycles.
    void drone(double at, double seconds, double hz, float level, Wave wave = Wave::Sine);
    // Slow tremolo over the whole signal so far: depth 0..1.
    void tremolo(double hz, float depth);
    // A sung vowel: a pulse train at `pitchHz` through two formant resonators.
    void vowel(double at, double seconds, double pitchHz, char vowelLetter, float level);

    Pcm mono() const;
    // The mono signal spread to two channels, the right one delayed by
    // `delaySeconds` and scaled by `rightLevel`.
    Pcm stereo(double delaySeconds, float rightLevel) const;
    // Scales so that the loudest value is `peak`.
    void normalize(float peak);

private:
    float& at(std::size_t index);
    double random();  // 0..1

    std::int32_t rate_;
    std::uint32_t seed_;
    std::vector<float> data_;
};

}  // namespace tvx::sampledata
