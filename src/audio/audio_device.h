#pragma once
// The SDL playback stream that pulls from one Mixer: 32-bit float stereo at
// the mixer's rate. SDL's audio thread calls audioStreamCallback whenever the
// device wants data; the callback mixes exactly the frames asked for.

#include <string>
#include <vector>

#include <SDL3/SDL_audio.h>

#include "audio/mixer.h"

namespace tvx::audio {

class AudioDevice {
public:
    AudioDevice() = default;
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Opens the playback device named `deviceName` (byte for byte; the default
    // device when empty or unknown) on the SDL audio driver `driverName` (the
    // platform's default when empty) and starts it. An open device is closed
    // first. The mixer must outlive the open device.
    bool open(Mixer& mixer, const std::string& deviceName, std::string& error,
              const std::string& driverName = {});
    void setPaused(bool paused);
    bool paused() const;
    void close();
    bool isOpen() const { return mixer_ != nullptr; }

private:
    friend void SDLCALL audioStreamCallback(void* userData, SDL_AudioStream* stream, int additionalAmount,
                                            int totalAmount);

    SDL_AudioStream* stream_ = nullptr;
    Mixer* mixer_ = nullptr;
    std::vector<float> buffer_;  // the callback's alone
};

void SDLCALL audioStreamCallback(void* userData, SDL_AudioStream* stream, int additionalAmount, int totalAmount);

// The names of the playback devices, in SDL's order.
std::vector<std::string> playbackDeviceNames();

}  // namespace tvx::audio
