#pragma once
// Named sound emitters over the mixer: each emitter holds one decoded sample,
// a position, a volume, a playback frequency and an attenuation kind, and its
// mixer voice gets the gain and pan worked out from the listener.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "audio/sample_cache.h"

namespace tvx::audio {

enum class SoundType : std::int32_t {
    Positional = 0,         // plain distance attenuation (also any value not listed)
    LoopingPositional = 1,  // louder, panned by direction, loops from a random frame
    LoudPositional = 2,     // louder, no pan
    Flat = 3,               // no attenuation
};

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct SoundDesc {
    std::string file;
    SoundType type = SoundType::Flat;
    double maxDistance = 75.0;
    float volume = 1.0f;
    AudioBus bus = AudioBus::Effects;
};

struct SoundEmitter {
    std::uint32_t id = 0;
    std::string file;
    SoundType type = SoundType::Flat;
    double maxDistance = 75.0;
    float volume = 1.0f;
    AudioBus bus = AudioBus::Effects;
    SamplePtr sample;
    Vec3 position;
    bool fixedVolume = false;  // the gain is the volume, whatever the distance
    float frequency = 0.0f;    // Hz; 0: the sample's own rate
    double loopStart = 0.0;    // frame where a looping voice starts
    std::uint32_t voice = 0;   // mixer voice, 0 for none
};

struct Spatial {
    float gain = 0.0f;
    float pan = 0.0f;  // -50..50 for the looping kind, else 0
};

Spatial spatialize(SoundType type, const Vec3& position, double maxDistance, float volume, bool fixedVolume,
                   const Vec3& listenerPosition, const Vec3& listenerAxis);

// 1.0 stays 1.0; every tenth below it costs 10 dB (through millibelsToGain).
float volumeToGain(float volume);
// A spatial pan (clamped to -100..100) to decibels for the mixer: -50..50
// becomes -5..5 dB.
float panToDecibels(float pan);
// 1000..45000 Hz.
float clampFrequency(float hz);

class PositionalAudio {
public:
    // Both must outlive the layer.
    PositionalAudio(Mixer& mixer, SampleCache& samples) : mixer_(mixer), samples_(samples) {}
    PositionalAudio(const PositionalAudio&) = delete;
    PositionalAudio& operator=(const PositionalAudio&) = delete;

    // The new emitter's id, or 0 when the sound cannot be loaded (the cache's
    // reason in `error` when given).
    std::uint32_t create(const SoundDesc& desc, std::string* error = nullptr);
    void play(std::uint32_t id);
    void stop(std::uint32_t id);
    bool isPlaying(std::uint32_t id);
    void remove(std::uint32_t id);
    void setPosition(std::uint32_t id, const Vec3& position);
    void setVolume(std::uint32_t id, float volume);
    void setFixedVolume(std::uint32_t id, bool fixed);
    void setFrequency(std::uint32_t id, float hz);
    float baseFrequency(std::uint32_t id) const;
    std::uint32_t voiceOf(std::uint32_t id) const;
    void setListener(const Vec3& position, const Vec3& axis);
    // Re-spatialises every emitter whose voice still plays; once a frame.
    void update();
    void applyMix(const SoundEmitter& emitter);

    const std::vector<SoundEmitter>& emitters() const { return emitters_; }

private:
    SoundEmitter* find(std::uint32_t id);
    const SoundEmitter* find(std::uint32_t id) const;

    Mixer& mixer_;
    SampleCache& samples_;
    std::minstd_rand random_{1};  // multiplier 48271, modulus 2^31 - 1
    std::vector<SoundEmitter> emitters_;
    std::uint32_t nextId_ = 1;
    Vec3 listenerPosition_;
    Vec3 listenerAxis_{1.0f, 0.0f, 0.0f};
};

}  // namespace tvx::audio
