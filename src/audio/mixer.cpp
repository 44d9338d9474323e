/*
 * Mixes the playing voices into a stereo float buffer and lets callers start, steer and fade them
 * by id. play appends a voice; each mix call then clears the buffer, has mixVoice add the voice's
 * resampled and panned output while advancing its position and ramp, and removes the voices that
 * ended. The public calls that touch voices or gains take mutex_, while find and mixVoice rely on
 * their caller holding it. An id whose voice has ended matches nothing, so a late call on it has
 * no effect.
 */
#include "audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tvx::audio {

float millibelsToGain(float millibels) {
    if (millibels <= -10000.0f) return 0.0f;
    // -2000 gives 10^-1 = 0.1. The cap at 0 keeps positive input from amplifying.
    return std::pow(10.0f, std::min(millibels, 0.0f) / 2000.0f);
}

// Attenuates one side and leaves the other at 1: 5 dB gives left 10^-0.25 = 0.56.
PanGains panToGains(float panDb) {
    PanGains gains;
    if (panDb > 0.0f) gains.left = std::pow(10.0f, -panDb / 20.0f);
    if (panDb < 0.0f) gains.right = std::pow(10.0f, panDb / 20.0f);
    return gains;
}

// Reserved in full because play refuses voices beyond this count, so push_back never reallocates
// while the audio thread waits for the lock.
Mixer::Mixer(std::int32_t outputRate) : outputRate_(outputRate) { voices_.reserve(kMaxVoices); }

Voice* Mixer::find(std::uint32_t id) {
    for (Voice& voice : voices_) {
        if (voice.id == id) return &voice;
    }
    return nullptr;
}

std::uint32_t Mixer::play(SamplePtr sample, VoiceParams params) {
    // Without a whole frame, frameCount() - 1 below would wrap to a huge unsigned value.
    if (!sample || sample->channels < 1 || sample->samples.size() < static_cast<std::size_t>(sample->channels)) {
        return 0;
    }
    std::lock_guard lock(mutex_);
    if (voices_.size() >= kMaxVoices) return 0;
    const std::uint32_t id = nextId_;
    // Wraps to 1, since 0 means no voice.
    nextId_ = nextId_ == std::numeric_limits<std::uint32_t>::max() ? 1 : nextId_ + 1;
    const double lastFrame = static_cast<double>(sample->frameCount() - 1);
    Voice voice;
    voice.id = id;
    voice.sample = std::move(sample);
    voice.position = std::clamp(params.startFrame, 0.0, lastFrame);
    voice.rate = params.rate;
    voice.gain = params.gain;
    voice.pan = params.pan;
    voice.targetGain = params.gain;
    voice.loop = params.loop;
    voice.bus = params.bus;
    voices_.push_back(std::move(voice));
    return id;
}

void Mixer::stop(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(voices_, [id](const Voice& voice) { return voice.id == id; });
}

void Mixer::stopAll() {
    std::lock_guard lock(mutex_);
    voices_.clear();
}

bool Mixer::isPlaying(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    return id != 0 && find(id) != nullptr;
}

void Mixer::setGain(std::uint32_t id, float gain) {
    std::lock_guard lock(mutex_);
    if (Voice* voice = find(id)) {
        voice->gain = gain;
        voice->targetGain = gain;
        voice->rampStep = 0.0f;
    }
}

void Mixer::setPan(std::uint32_t id, float panDb) {
    std::lock_guard lock(mutex_);
    if (Voice* voice = find(id)) voice->pan = panDb;
}

void Mixer::setRate(std::uint32_t id, float rate) {
    std::lock_guard lock(mutex_);
    if (Voice* voice = find(id)) voice->rate = rate;
}

void Mixer::fadeTo(std::uint32_t id, float targetGain, float seconds, bool stopWhenDone) {
    std::lock_guard lock(mutex_);
    Voice* voice = find(id);
    if (voice == nullptr) return;
    voice->targetGain = targetGain;
    voice->stopAtRampEnd = stopWhenDone;
    const float frames = seconds * static_cast<float>(outputRate_);
    // A fade shorter than one output frame takes a single step. From 1 to 0 in 0.5 s at 48000 the
    // step is -1 / 24000.
    float step = (targetGain - voice->gain) / (frames > 1.0f ? frames : 1.0f);
    // A zero rampStep means no ramp, so a fade to the current gain gets a tiny step instead; the
    // next mixed frame then counts as arrived and stopAtRampEnd still takes effect.
    if (step == 0.0f) step = targetGain >= voice->gain ? 1e-9f : -1e-9f;
    voice->rampStep = step;
}

double Mixer::voicePosition(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    const Voice* voice = find(id);
    return voice != nullptr ? voice->position : -1.0;
}

void Mixer::setMasterGain(float gain) {
    std::lock_guard lock(mutex_);
    masterGain_ = gain;
}

void Mixer::setBusGain(AudioBus bus, float gain) {
    const auto index = static_cast<std::size_t>(bus);
    std::lock_guard lock(mutex_);
    if (index < kAudioBusCount) busGains_[index] = gain;
}

float Mixer::busGain(AudioBus bus) {
    const auto index = static_cast<std::size_t>(bus);
    std::lock_guard lock(mutex_);
    return index < kAudioBusCount ? busGains_[index] : 0.0f;
}

std::size_t Mixer::voiceCount() {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

std::uint64_t Mixer::framesMixed() {
    std::lock_guard lock(mutex_);
    return framesMixed_;
}

void Mixer::mix(float* out, std::size_t frames) {
    std::fill(out, out + 2 * frames, 0.0f);
    std::lock_guard lock(mutex_);
    framesMixed_ += frames;
    for (Voice& voice : voices_) {
        // An ended voice is only emptied here, because erasing it inside the loop would invalidate
        // the iteration.
        if (voice.sample && !mixVoice(voice, out, frames)) voice.sample.reset();
    }
    std::erase_if(voices_, [](const Voice& voice) { return !voice.sample; });
}

bool Mixer::mixVoice(Voice& voice, float* out, std::size_t frames) const {
    const Sample& sample = *voice.sample;
    const double frameCount = static_cast<double>(sample.frameCount());
    const float* data = sample.samples.data();
    const bool stereo = sample.channels == 2;
    const std::size_t stride = static_cast<std::size_t>(sample.channels);
    const float rate = voice.rate > 0.0f ? voice.rate : static_cast<float>(sample.sampleRate);
    // Source frames per output frame: a sample at 22050 moves by 0.5 when the output runs at
    // 44100.
    const double step = static_cast<double>(rate) / static_cast<double>(outputRate_);
    const PanGains pan = panToGains(voice.pan);
    const std::size_t busIndex = static_cast<std::size_t>(voice.bus);
    const float busFactor = (busIndex < kAudioBusCount ? busGains_[busIndex] : 0.0f) * masterGain_;

    for (std::size_t n = 0; n < frames; ++n) {
        if (voice.position >= frameCount) {
            if (!voice.loop) return false;
            // The remainder keeps the fractional part, and a step longer than the sample still
            // lands inside it: 100.5 in a sample of 100 frames becomes 0.5.
            voice.position = std::fmod(voice.position, frameCount);
        }
        const auto i = static_cast<std::size_t>(voice.position);
        // The last frame blends into frame 0 when looping, else into itself, so no read passes the
        // end.
        const std::size_t next = i + 1 < sample.frameCount() ? i + 1 : (voice.loop ? 0 : i);
        const float fraction = static_cast<float>(voice.position - static_cast<double>(i));
        const float level = voice.gain * busFactor;
        if (stereo) {
            const float l0 = data[i * 2], l1 = data[next * 2];
            const float r0 = data[i * 2 + 1], r1 = data[next * 2 + 1];
            out[2 * n] += (l0 + (l1 - l0) * fraction) * level * pan.left;
            out[2 * n + 1] += (r0 + (r1 - r0) * fraction) * level * pan.right;
        } else {
            const float s0 = data[i * stride], s1 = data[next * stride];
            const float v = ((s1 - s0) * fraction + s0) * level;
            out[2 * n] += v * pan.left;
            out[2 * n + 1] += v * pan.right;
        }
        voice.position += step;
        if (voice.rampStep != 0.0f) {
            const float g = voice.gain + voice.rampStep;
            // Serves both directions: falling to 0.5, g = 0.49 gives false == false, so the ramp
            // has arrived. The gain is then set to the target itself, which drops the rounding
            // error of the summed steps.
            const bool arrived = (g >= voice.targetGain) == (voice.rampStep > 0.0f);
            if (arrived) {
                voice.rampStep = 0.0f;
                voice.gain = voice.targetGain;
                if (voice.stopAtRampEnd) return false;
            } else {
                voice.gain = g;
            }
        }
    }
    return true;
}

}  // namespace tvx::audio
