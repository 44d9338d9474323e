#pragma once
// The software mixer: up to 32 voices, each reading a decoded sample at its
// own rate with linear interpolation, summed into interleaved stereo floats
// at a fixed output rate. Per voice a gain (with optional linear ramps), a pan
// in decibels and a bus; over all a master gain. No clipping.
//
// The audio device calls mix on SDL's audio thread; every other call comes
// from the main thread. One mutex serialises them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "audio/sample.h"

namespace tvx::audio {

enum class AudioBus : std::uint8_t { Effects = 0, Music = 1, Voices = 2 };
inline constexpr std::size_t kAudioBusCount = 3;
inline constexpr std::size_t kMaxVoices = 32;

struct Voice {
    std::uint32_t id = 0;
    SamplePtr sample;           // empty: ended, removed at the end of the mix
    double position = 0.0;      // source frames, fractional
    float rate = 0.0f;          // source frames per second; <= 0: the sample's rate
    float gain = 1.0f;
    float pan = 0.0f;           // dB; positive attenuates the left channel
    float targetGain = 1.0f;
    float rampStep = 0.0f;      // gain change per output frame; 0: no ramp
    bool stopAtRampEnd = false;
    bool loop = false;
    AudioBus bus = AudioBus::Effects;
};

struct VoiceParams {
    float gain = 1.0f;
    float pan = 0.0f;
    float rate = 0.0f;
    bool loop = false;
    double startFrame = 0.0;
    AudioBus bus = AudioBus::Effects;
};

struct PanGains {
    float left = 1.0f;
    float right = 1.0f;
};

// Hundredths of a decibel to a linear gain: 0 at -10000 and below, 1.0 for
// anything at or above 0.
float millibelsToGain(float millibels);
PanGains panToGains(float panDb);

class Mixer {
public:
    explicit Mixer(std::int32_t outputRate);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    std::int32_t outputRate() const { return outputRate_; }

    // The new voice's id, or 0 when the sample has no whole frame or all 32
    // voices are busy.
    std::uint32_t play(SamplePtr sample, VoiceParams params);
    void stop(std::uint32_t id);
    void stopAll();
    bool isPlaying(std::uint32_t id);
    // Sets the gain at once and cancels a running ramp.
    void setGain(std::uint32_t id, float gain);
    void setPan(std::uint32_t id, float panDb);
    void setRate(std::uint32_t id, float rate);
    void fadeTo(std::uint32_t id, float targetGain, float seconds, bool stopWhenDone);
    // -1 when no voice has the id.
    double voicePosition(std::uint32_t id);
    void setMasterGain(float gain);
    void setBusGain(AudioBus bus, float gain);
    float busGain(AudioBus bus);
    std::size_t voiceCount();
    std::uint64_t framesMixed();

    // Fills `out` (2 x frames floats, left then right) with the sum of every
    // voice. Allocates nothing.
    void mix(float* out, std::size_t frames);

private:
    Voice* find(std::uint32_t id);
    // Adds one voice to the buffer; false when it ended in this call.
    bool mixVoice(Voice& voice, float* out, std::size_t frames) const;

    std::mutex mutex_;
    std::int32_t outputRate_;
    std::vector<Voice> voices_;
    std::uint32_t nextId_ = 1;
    float masterGain_ = 1.0f;
    std::array<float, kAudioBusCount> busGains_{1.0f, 1.0f, 1.0f};
    std::uint64_t framesMixed_ = 0;
};

}  // namespace tvx::audio
