/*
 * Builds sound by adding pieces into one growing mono float buffer and turns finished PCM into
 * WAVE bytes. Tones, drones, noise and vowels mix by addition wherever they overlap, while
 * `tremolo` and `normalize` rescale whatever the buffer holds when called, so they belong after
 * the pieces they should affect. `mono` and `stereo` copy the buffer out, and `encodeWav` clamps
 * only at that last stage, so sums may exceed 1 until then.
 */
#include "sound_writer.h"
#include "byte_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tvx::sampledata {
namespace {

void putTag(Bytes& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

double waveform(Wave wave, double phase) {  // phase in cycles
    // Keeps the fractional part, in 0..1, for negative phases too: -0.25 becomes 0.75.
    const double p = phase - std::floor(phase);
    switch (wave) {
        case Wave::Square: return p < 0.5 ? 1.0 : -1.0;
        case Wave::Saw: return 2.0 * p - 1.0;
        case Wave::Triangle: return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
        case Wave::Sine: break;
    }
    return std::sin(2.0 * std::numbers::pi * p);
}

// Formant frequencies (first, second) of five vowels.
void formants(char vowel, double& f1, double& f2) {
    switch (vowel) {
        case 'a': f1 = 730; f2 = 1090; return;
        case 'e': f1 = 530; f2 = 1840; return;
        case 'i': f1 = 300; f2 = 2200; return;
        case 'o': f1 = 570; f2 = 840; return;
        default: f1 = 440; f2 = 1020; return;  // u and anything else
    }
}

// A two-pole resonator, normalised to about unit gain at its centre.
struct Resonator {
    double a1, a2, gain, y1 = 0, y2 = 0;
    Resonator(double hz, double bandwidth, double rate) {
        // The pole radius stays below 1 for a positive bandwidth, so ringing dies away; 90 Hz at a
        // rate of 22050 gives about 0.987.
        const double r = std::exp(-std::numbers::pi * bandwidth / rate);
        a1 = 2 * r * std::cos(2 * std::numbers::pi * hz / rate);
        a2 = -r * r;
        gain = 1 - r;
    }
    double step(double x) {
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

}  // namespace

Bytes encodeWav(const Pcm& pcm, int bitsPerSample) {
    // Any depth other than 8 is written as 16 bits, and the header fields derive from this value
    // so they agree with the data.
    const std::uint32_t bytesPerValue = bitsPerSample == 8 ? 1 : 2;
    const auto channels = static_cast<std::uint32_t>(pcm.channels);
    const auto dataBytes = static_cast<std::uint32_t>(pcm.samples.size()) * bytesPerValue;
    Bytes out;
    putTag(out, "RIFF");
    // Counts everything after this field, pad byte included, while the data chunk's own size
    // leaves the pad out. Three 8-bit mono samples give 40 here and 3 there, in a file of 48
    // bytes.
    put32(out, 36 + dataBytes + (dataBytes & 1));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, channels);
    put32(out, static_cast<std::uint32_t>(pcm.rate));
    put32(out, static_cast<std::uint32_t>(pcm.rate) * channels * bytesPerValue);
    put16(out, channels * bytesPerValue);
    put16(out, bytesPerValue * 8);
    putTag(out, "data");
    put32(out, dataBytes);
    for (float value : pcm.samples) {
        // Clamping comes before the integer casts, since 1.5 would scale to about 49150 and not
        // fit 16 signed bits.
        const double v = std::clamp(static_cast<double>(value), -1.0, 1.0);
        if (bytesPerValue == 1) {
            out.push_back(static_cast<std::uint8_t>(std::lround(128.0 + v * 127.0)));
        } else {
            put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767.0))));
        }
    }
    if (dataBytes & 1) out.push_back(0);  // chunks are padded to even sizes
    return out;
}

float& Synth::at(std::size_t index) {
    // Gaps before a late piece are filled with silence. Growth can move the buffer, so the
    // returned reference must be used before the next call.
    if (index >= data_.size()) data_.resize(index + 1, 0.0f);
    return data_[index];
}

double Synth::random() {
    // Unsigned wraparound is part of the generator. The state carries over between calls, so
    // reordering or adding `noise` calls changes later noise.
    seed_ = seed_ * 1664525u + 1013904223u;
    return static_cast<double>(seed_ >> 8) / static_cast<double>(1u << 24);
}

void Synth::tone(double at, double seconds, double fromHz, double toHz, float level, Wave wave, double decay) {
    const auto start = static_cast<std::size_t>(at * rate_);
    const auto count = static_cast<std::size_t>(seconds * rate_);
    // Capping both ramps at a quarter of the length keeps them from overlapping in short sounds:
    // 0.04 s at 22050 is 882 samples, so the release shrinks from 441 to 220.5.
    const double attack = std::min(0.005 * rate_, count / 4.0);
    const double release = std::min(0.02 * rate_, count / 4.0);
    double phase = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / rate_;
        const double hz = fromHz + (toHz - fromHz) * (static_cast<double>(n) / count);
        double envelope = std::exp(-decay * t);
        if (n < attack) envelope *= n / attack;
        if (count - n < release) envelope *= (count - n) / release;
        this->at(start + n) += static_cast<float>(level * envelope * waveform(wave, phase));
        // Phase is accumulated because the frequency changes per sample; multiplying the current
        // frequency by time would bend the glide.
        phase += hz / rate_;
    }
}

void Synth::drone(double at, double seconds, double hz, float level, Wave wave) {
    const auto start = static_cast<std::size_t>(at * rate_);
    const auto count = static_cast<std::size_t>(seconds * rate_);
    for (std::size_t n = 0; n < count; ++n) {
        // Phase comes straight from the sample index, so no rounding error builds up: 110 Hz over
        // one second ends on 110 whole cycles.
        this->at(start + n) += static_cast<float>(level * waveform(wave, hz * static_cast<double>(n) / rate_));
    }
}

void Synth::noise(double at, double seconds, float level, double smoothing, double decay) {
    const auto start = static_cast<std::size_t>(at * rate_);
    const auto count = static_cast<std::size_t>(seconds * rate_);
    double low = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / rate_;
        // One-pole low-pass: 0 leaves the noise raw, values near 1 make it duller and quieter.
        low += (random() * 2.0 - 1.0 - low) * (1.0 - smoothing);
        this->at(start + n) += static_cast<float>(level * std::exp(-decay * t) * low);
    }
}

void Synth::tremolo(double hz, float depth) {
    for (std::size_t n = 0; n < data_.size(); ++n) {
        const double wobble = 0.5 + 0.5 * std::cos(2.0 * std::numbers::pi * hz * n / rate_);
        // Gain starts at its lowest, 1 - depth, and swings up to 1; depth 0.6 moves between 0.4
        // and 1.
        data_[n] *= static_cast<float>(1.0 - depth * wobble);
    }
}

void Synth::vowel(double at, double seconds, double pitchHz, char vowelLetter, float level) {
    double f1 = 0, f2 = 0;
    formants(vowelLetter, f1, f2);
    // Fresh resonators for each call keep one syllable's ringing out of the next.
    Resonator r1(f1, 90, rate_), r2(f2, 120, rate_);
    const auto start = static_cast<std::size_t>(at * rate_);
    const auto count = static_cast<std::size_t>(seconds * rate_);
    double phase = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
        const double u = static_cast<double>(n) / count;
        const double envelope = std::sin(std::numbers::pi * u);  // swell and fade, like a syllable
        const double hz = pitchHz * (1.08 - 0.16 * u);           // falling intonation
        const double pulse = waveform(Wave::Saw, phase);
        phase += hz / rate_;
        const double v = r1.step(pulse) * 1.0 + r2.step(pulse) * 0.6;
        this->at(start + n) += static_cast<float>(level * envelope * v * 4.0);
    }
}

Pcm Synth::mono() const { return Pcm{rate_, 1, data_}; }

Pcm Synth::stereo(double delaySeconds, float rightLevel) const {
    const auto delay = static_cast<std::size_t>(delaySeconds * rate_);
    Pcm pcm{rate_, 2, {}};
    pcm.samples.resize(data_.size() * 2);
    for (std::size_t n = 0; n < data_.size(); ++n) {
        pcm.samples[2 * n] = data_[n];
        // The length stays that of the mono signal, so the right channel opens with `delay` silent
        // frames and its last `delay` samples are dropped; 0.012 s at 22050 is 264 frames.
        pcm.samples[2 * n + 1] = n >= delay ? data_[n - delay] * rightLevel : 0.0f;
    }
    return pcm;
}

void Synth::normalize(float peak) {
    float loudest = 0.0f;
    for (float v : data_) loudest = std::max(loudest, std::fabs(v));
    // An empty or silent buffer stays as it is, avoiding a division by zero.
    if (loudest <= 0.0f) return;
    for (float& v : data_) v *= peak / loudest;
}

}  // namespace tvx::sampledata
