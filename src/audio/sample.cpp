/*
 * Decodes whole WAV or Ogg Vorbis files in memory into interleaved float samples. decodeSound
 * picks a decoder by the leading bytes; the WAV path has SDL load and convert the data in one go,
 * while the Ogg path pulls 16-bit chunks from stb_vorbis and scales them. Both accept one or two
 * channels and report failure as an empty optional with a reason in error.
 */
#include "audio/sample.h"

#include <cstring>

#include <SDL3/SDL_audio.h>
#include <SDL3/SDL_error.h>
#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_stdinc.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace tvx::audio {
namespace {

constexpr int kOggArenaBytes = 8 * 1024 * 1024;
constexpr int kOggChunkValues = 4096;

// The array type has room for the terminating zero, which is left out of the comparison.
bool startsWith(std::span<const std::uint8_t> bytes, const char (&magic)[5]) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), magic, 4) == 0;
}

// Closes the stream on every way out of the decoder.
struct VorbisCloser {
    void operator()(stb_vorbis* v) const { stb_vorbis_close(v); }
};

}  // namespace

std::optional<Sample> decodeWav(std::span<const std::uint8_t> bytes, std::string& error) {
    SDL_IOStream* io = SDL_IOFromConstMem(bytes.data(), bytes.size());
    SDL_AudioSpec format{};
    Uint8* loaded = nullptr;
    Uint32 loadedLength = 0;
    // Passing true makes SDL close the stream whether or not loading succeeds, so io needs no
    // cleanup here.
    if (io == nullptr || !SDL_LoadWAV_IO(io, true, &format, &loaded, &loadedLength)) {
        error = std::string("WAV: ") + SDL_GetError();
        return std::nullopt;
    }
    // Only the value format changes; rate and channel count stay the file's own, and the mixer
    // resamples later.
    SDL_AudioSpec floatFormat = format;
    floatFormat.format = SDL_AUDIO_F32;
    Uint8* converted = nullptr;
    int convertedLength = 0;
    const bool ok = SDL_ConvertAudioSamples(&format, loaded, static_cast<int>(loadedLength), &floatFormat,
                                            &converted, &convertedLength);
    SDL_free(loaded);
    if (!ok) {
        error = std::string("WAV convert: ") + SDL_GetError();
        return std::nullopt;
    }
    // Tested after the conversion, so this exit has to free the converted buffer.
    if (format.channels != 1 && format.channels != 2) {
        SDL_free(converted);
        error = "WAV: unsupported channel count";
        return std::nullopt;
    }
    Sample sample;
    sample.sampleRate = format.freq;
    sample.channels = format.channels;
    // Bytes to values: 4096 bytes give 1024 floats, or 512 stereo frames.
    sample.samples.resize(static_cast<std::size_t>(convertedLength) / sizeof(float));
    if (!sample.samples.empty()) {
        std::memcpy(sample.samples.data(), converted, sample.samples.size() * sizeof(float));
    }
    SDL_free(converted);
    return sample;
}

std::optional<Sample> decodeOgg(std::span<const std::uint8_t> bytes, std::string& error) {
    return decodeOgg(bytes, kMaxOggFrames, error);
}

std::optional<Sample> decodeOgg(std::span<const std::uint8_t> bytes, std::uint64_t maxFrames,
                                std::string& error) {
    // stb_vorbis takes the length as an int, so the cast below needs a size under 2^31.
    if (bytes.size() >= (std::uint64_t{1} << 31)) {
        error = "OGG: file too large";
        return std::nullopt;
    }
    // Must be declared before vorbis: locals are destroyed in reverse order, and the decoder being
    // closed lives inside this memory.
    const std::unique_ptr<char[]> arena(new char[kOggArenaBytes]);
    stb_vorbis_alloc alloc{arena.get(), kOggArenaBytes};
    int openError = 0;
    std::unique_ptr<stb_vorbis, VorbisCloser> vorbis(
        stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &openError, &alloc));
    if (!vorbis) {
        error = "OGG: invalid Vorbis stream";
        return std::nullopt;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis.get());
    if (info.channels != 1 && info.channels != 2) {
        error = "OGG: unsupported channel count";
        return std::nullopt;
    }
    Sample sample;
    sample.sampleRate = static_cast<std::int32_t>(info.sample_rate);
    sample.channels = info.channels;
    short chunk[kOggChunkValues];
    std::uint64_t frames = 0;
    for (;;) {
        // The capacity counts values but the result counts frames per channel: a full stereo chunk
        // is 2048 frames.
        const int n = stb_vorbis_get_samples_short_interleaved(vorbis.get(), info.channels, chunk,
                                                               kOggChunkValues);
        if (n <= 0) break;
        // Checked before the chunk is appended. A stream over the limit is rejected whole, not cut
        // short; one of exactly maxFrames passes.
        if (frames + static_cast<std::uint64_t>(n) > maxFrames) {
            error = "OGG: stream longer than 10 minutes";
            return std::nullopt;
        }
        frames += static_cast<std::uint64_t>(n);
        const int values = n * info.channels;
        // Maps -32768 to -1.0 and 32767 to just under 1.0.
        for (int i = 0; i < values; ++i) sample.samples.push_back(static_cast<float>(chunk[i]) / 32768.0f);
    }
    return sample;
}

std::optional<Sample> decodeSound(std::span<const std::uint8_t> bytes, std::string& error) {
    if (startsWith(bytes, "OggS")) return decodeOgg(bytes, error);
    if (startsWith(bytes, "RIFF")) return decodeWav(bytes, error);
    error = "unknown sound format";
    return std::nullopt;
}

}  // namespace tvx::audio
