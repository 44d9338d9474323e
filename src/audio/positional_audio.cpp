/*
 * Turns emitter and listener state into the gain and pan of mixer voices. create loads a sample
 * and stores an emitter, and play starts a voice for it. Position, volume and listener setters
 * only record values; these reach the mixer through applyMix, which play calls once and update
 * calls for emitters still sounding. Within applyMix, spatialize works out a volume and a pan, and
 * the conversion helpers turn them into the mixer's units.
 */
#include "audio/positional_audio.h"

#include <algorithm>
#include <cmath>

namespace tvx::audio {
namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The factor widens the range at full level and 0.925 is the ceiling of the attenuated kinds. At
// attenuation 0.25 the looping kind gives 0.4375 * 0.925 = 0.405, the plain one 0.231.
float levelOf(SoundType type, float attenuation) {
    switch (type) {
        case SoundType::LoopingPositional: return clamp01(attenuation * 1.75f) * 0.925f;
        case SoundType::LoudPositional: return clamp01(attenuation * 1.2f) * 0.925f;
        case SoundType::Flat: return 1.0f;
        case SoundType::Positional: break;
    }
    return clamp01(attenuation) * 0.925f;
}

}  // namespace

Spatial spatialize(SoundType type, const Vec3& position, double maxDistance, float volume, bool fixedVolume,
                   const Vec3& listenerPosition, const Vec3& listenerAxis) {
    const float dx = position.x - listenerPosition.x;
    const float dy = position.y - listenerPosition.y;
    const float dz = position.z - listenerPosition.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double distance = d == 0.0f ? static_cast<double>(0.01f) : static_cast<double>(d);
    float attenuation = 0.0f;
    // Falls from 1 near the listener to 1 / 2^2 = 0.25 at maxDistance, then drops straight to 0
    // beyond it.
    if (!(maxDistance < distance)) {
        const double r = distance / maxDistance + 1.0;
        attenuation = static_cast<float>(1.0 / (r * r));
    }
    Spatial result;
    // A direction needs a distance: an emitter on the listener stays centred.
    if (type == SoundType::LoopingPositional && distance > 0.1 * maxDistance && d > 0.0f) {
        const float dot = (dx / d) * listenerAxis.x + (dy / d) * listenerAxis.y + (dz / d) * listenerAxis.z;
        // Cubing keeps the pan near the centre until the emitter lies close to the axis: a dot of
        // 0.5 gives -6.25, a dot of 1 gives -50. Negative values quieten the right channel.
        result.pan = -50.0f * dot * dot * dot;
    }
    // The volume is a cap on the attenuated level, not a factor: 0.3 leaves a level of 0.2
    // unchanged.
    result.gain = fixedVolume ? volume : std::min(volume, levelOf(type, attenuation));
    return result;
}

float volumeToGain(float volume) {
    // 0.5 gives 5000, so -50 dB and a gain of about 0.003; 0 gives -10000, which is silence.
    const float millibels = (1.0f - volume) * 2.0f * 5000.0f;
    return millibelsToGain(-std::trunc(millibels));
}

float panToDecibels(float pan) {
    const float clamped = std::clamp(pan, -100.0f, 100.0f);
    return std::trunc(clamped * 10.0f) / 100.0f;
}

float clampFrequency(float hz) { return std::clamp(hz, 1000.0f, 45000.0f); }

SoundEmitter* PositionalAudio::find(std::uint32_t id) {
    for (SoundEmitter& e : emitters_) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

const SoundEmitter* PositionalAudio::find(std::uint32_t id) const {
    for (const SoundEmitter& e : emitters_) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

std::uint32_t PositionalAudio::create(const SoundDesc& desc, std::string* error) {
    SamplePtr sample = samples_.get(desc.file, error);
    if (!sample) return 0;
    SoundEmitter emitter;
    emitter.id = nextId_++;
    emitter.file = desc.file;
    emitter.type = desc.type;
    emitter.maxDistance = desc.maxDistance;
    emitter.volume = desc.volume;
    emitter.bus = desc.bus;
    const std::uint64_t frames = sample->frameCount();
    // Drawn for every type, so each created emitter advances the sequence by one whether it loops
    // or not. A failed load returns earlier and uses up neither a draw nor an id.
    const std::uint64_t draw = random_();
    emitter.loopStart = frames == 0 ? 0.0 : static_cast<double>(draw % frames);
    emitter.sample = std::move(sample);
    emitters_.push_back(std::move(emitter));
    return emitters_.back().id;
}

void PositionalAudio::play(std::uint32_t id) {
    SoundEmitter* e = find(id);
    if (e == nullptr) return;
    // Restarting must end the previous voice first, or it would play on with no emitter holding
    // its id.
    mixer_.stop(e->voice);
    const bool looping = e->type == SoundType::LoopingPositional;
    VoiceParams params;
    // The audio thread may mix the voice before applyMix below has set its level, so it starts
    // silent rather than at full gain.
    params.gain = 0.0f;
    params.pan = 0.0f;
    params.rate = e->frequency;
    params.loop = looping;
    params.startFrame = looping ? e->loopStart : 0.0;
    params.bus = e->bus;
    // Becomes 0 when the mixer has no free voice; applyMix then matches nothing and the emitter
    // stays silent.
    e->voice = mixer_.play(e->sample, params);
    applyMix(*e);
}

void PositionalAudio::stop(std::uint32_t id) {
    if (SoundEmitter* e = find(id)) {
        mixer_.stop(e->voice);
        e->voice = 0;
    }
}

bool PositionalAudio::isPlaying(std::uint32_t id) {
    const SoundEmitter* e = find(id);
    return e != nullptr && mixer_.isPlaying(e->voice);
}

void PositionalAudio::remove(std::uint32_t id) {
    SoundEmitter* e = find(id);
    if (e == nullptr) return;
    mixer_.stop(e->voice);
    std::erase_if(emitters_, [id](const SoundEmitter& other) { return other.id == id; });
}

void PositionalAudio::setPosition(std::uint32_t id, const Vec3& position) {
    if (SoundEmitter* e = find(id)) e->position = position;
}

void PositionalAudio::setVolume(std::uint32_t id, float volume) {
    if (SoundEmitter* e = find(id)) e->volume = volume;
}

void PositionalAudio::setFixedVolume(std::uint32_t id, bool fixed) {
    if (SoundEmitter* e = find(id)) e->fixedVolume = fixed;
}

void PositionalAudio::setFrequency(std::uint32_t id, float hz) {
    SoundEmitter* e = find(id);
    if (e == nullptr) return;
    e->frequency = clampFrequency(hz);
    // Reaches a voice that is already playing; without one, the stored frequency is used by the
    // next play.
    mixer_.setRate(e->voice, e->frequency);
}

float PositionalAudio::baseFrequency(std::uint32_t id) const {
    const SoundEmitter* e = find(id);
    return e != nullptr ? static_cast<float>(e->sample->sampleRate) : 0.0f;
}

std::uint32_t PositionalAudio::voiceOf(std::uint32_t id) const {
    const SoundEmitter* e = find(id);
    return e != nullptr ? e->voice : 0;
}

void PositionalAudio::setListener(const Vec3& position, const Vec3& axis) {
    listenerPosition_ = position;
    listenerAxis_ = axis;
}

void PositionalAudio::update() {
    for (const SoundEmitter& e : emitters_) {
        // The id of a voice that ran out stays in the emitter, so the mixer has to be asked as
        // well.
        if (e.voice != 0 && mixer_.isPlaying(e.voice)) applyMix(e);
    }
}

void PositionalAudio::applyMix(const SoundEmitter& emitter) {
    const Spatial s = spatialize(emitter.type, emitter.position, emitter.maxDistance, emitter.volume,
                                 emitter.fixedVolume, listenerPosition_, listenerAxis_);
    // Mixer::setGain also cancels a ramp, so a fade started on this voice lasts only until the
    // next applyMix.
    mixer_.setGain(emitter.voice, volumeToGain(s.gain));
    mixer_.setPan(emitter.voice, panToDecibels(s.pan));
}

}  // namespace tvx::audio
