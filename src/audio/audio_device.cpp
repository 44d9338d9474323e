/*
 * Connects a Mixer to an SDL playback stream and lists the playback devices. open starts the audio
 * subsystem, binds the mixer to a new stream and resumes it; from then on SDL's thread pulls audio
 * through the callback, which mixes into buffer_ and hands the result back. mixer_ doubles as the
 * open flag, so it is set before the stream exists and cleared after it is gone. Each successful
 * subsystem init is paired with one quit.
 */
#include "audio/audio_device.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_stdinc.h>

namespace tvx::audio {
namespace {

constexpr int kFrameBytes = 2 * static_cast<int>(sizeof(float));

SDL_AudioDeviceID findPlaybackDevice(const std::string& name) {
    SDL_AudioDeviceID chosen = SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK;
    if (name.empty()) return chosen;
    int count = 0;
    SDL_AudioDeviceID* devices = SDL_GetAudioPlaybackDevices(&count);
    // A null list leaves the default device chosen. Of two devices with the same name the later
    // one wins, as the loop does not stop at a match.
    for (int i = 0; devices != nullptr && i < count; ++i) {
        const char* deviceName = SDL_GetAudioDeviceName(devices[i]);
        if (deviceName != nullptr && name == deviceName) chosen = devices[i];
    }
    SDL_free(devices);
    return chosen;
}

}  // namespace

AudioDevice::~AudioDevice() { close(); }

bool AudioDevice::open(Mixer& mixer, const std::string& deviceName, std::string& error,
                       const std::string& driverName) {
    close();
    if (!driverName.empty()) SDL_SetHint(SDL_HINT_AUDIO_DRIVER, driverName.c_str());
    if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
        error = std::string("SDL audio init: ") + SDL_GetError();
        return false;
    }
    const SDL_AudioDeviceID device = findPlaybackDevice(deviceName);
    // Must precede the resume below: the callback dereferences mixer_ once the stream runs.
    mixer_ = &mixer;
    const SDL_AudioSpec format{SDL_AUDIO_F32LE, 2, mixer.outputRate()};
    stream_ = SDL_OpenAudioDeviceStream(device, &format, audioStreamCallback, this);
    // SDL opens such a stream paused, hence the resume.
    if (stream_ != nullptr && SDL_ResumeAudioStreamDevice(stream_)) return true;
    error = std::string("SDL audio open: ") + SDL_GetError();
    if (stream_ != nullptr) SDL_DestroyAudioStream(stream_);
    stream_ = nullptr;
    mixer_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

void AudioDevice::setPaused(bool paused) {
    if (stream_ == nullptr) return;
    if (paused) {
        SDL_PauseAudioStreamDevice(stream_);
    } else {
        SDL_ResumeAudioStreamDevice(stream_);
    }
}

bool AudioDevice::paused() const {
    return stream_ != nullptr && SDL_AudioDevicePaused(SDL_GetAudioStreamDevice(stream_));
}

void AudioDevice::close() {
    if (mixer_ == nullptr) return;
    // This also closes the stream's device, so no callback can still be using mixer_ when it is
    // cleared.
    SDL_DestroyAudioStream(stream_);
    stream_ = nullptr;
    mixer_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SDLCALL audioStreamCallback(void* userData, SDL_AudioStream* stream, int additionalAmount,
                                 int /*totalAmount*/) {
    auto* device = static_cast<AudioDevice*>(userData);
    // Rounded down to whole 8-byte frames: 4100 bytes give 512.
    const int frames = additionalAmount / kFrameBytes;
    if (frames <= 0) return;
    device->buffer_.resize(2 * static_cast<std::size_t>(frames));
    device->mixer_->mix(device->buffer_.data(), static_cast<std::size_t>(frames));
    SDL_PutAudioStreamData(stream, device->buffer_.data(), frames * kFrameBytes);
}

std::vector<std::string> playbackDeviceNames() {
    std::vector<std::string> names;
    // SDL counts subsystem inits, so the quit below leaves an already open device running.
    if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) return names;
    int count = 0;
    SDL_AudioDeviceID* devices = SDL_GetAudioPlaybackDevices(&count);
    for (int i = 0; devices != nullptr && i < count; ++i) {
        if (const char* name = SDL_GetAudioDeviceName(devices[i])) names.emplace_back(name);
    }
    SDL_free(devices);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

}  // namespace tvx::audio
