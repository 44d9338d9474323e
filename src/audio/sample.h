#pragma once
// Decoded sounds: 32-bit float values at the file's own rate, one or two
// channels, and the decoders that make them from whole files in memory.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tvx::audio {

struct Sample {
    std::int32_t sampleRate = 0;
    std::int32_t channels = 0;
    std::vector<float> samples;  // interleaved by channel (left, right)

    std::uint64_t frameCount() const {
        return channels < 1 ? 0 : samples.size() / static_cast<std::uint64_t>(channels);
    }
};

// Voices, emitters and the cache share one decoded sample; it never changes
// after decoding, so any thread may read it.
using SamplePtr = std::shared_ptr<const Sample>;

// Ten minutes at 48,000 frames per second, whatever the stream's real rate.
inline constexpr std::uint64_t kMaxOggFrames = 28800000;

// RIFF WAVE through SDL, converted to float.
std::optional<Sample> decodeWav(std::span<const std::uint8_t> bytes, std::string& error);
// Ogg Vorbis through stb_vorbis, inside one fixed 8 MiB arena.
std::optional<Sample> decodeOgg(std::span<const std::uint8_t> bytes, std::string& error);
// The same with another length limit (the limit of decodeOgg is kMaxOggFrames).
std::optional<Sample> decodeOgg(std::span<const std::uint8_t> bytes, std::uint64_t maxFrames,
                                std::string& error);
// Picks the decoder by the first four bytes ("OggS" or "RIFF").
std::optional<Sample> decodeSound(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace tvx::audio
