#pragma once
// Small game-data fixtures for the sound tests: the in-memory game of the
// test support, samples made in code, and the whole sample game mounted from
// a temporary folder.

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "audio/sample.h"
#include "core/game_mount.h"
#include "core/vfs.h"
#include "memory_archive.h"
#include "sample_game.h"
#include "sound_writer.h"
#include "temp_dir.h"

namespace tvx::audio::test {

using tvx::test::MemoryArchive;
using tvx::test::MemoryGame;

// A 16-bit mono WAV of a constant level (0.5 by default).
inline std::vector<std::uint8_t> flatWav(std::size_t frames, std::int32_t rate = 22050, float level = 0.5f) {
    sampledata::Pcm pcm{rate, 1, std::vector<float>(frames, level)};
    return sampledata::encodeWav(pcm, 16);
}

// The whole sample game written to a temporary folder and mounted as the
// game mounts it; `change` may edit the files first.
struct SampleGameMount {
    tvx::test::TempDir dir;
    core::Vfs vfs;

    template <typename Change>
    explicit SampleGameMount(Change change) {
        sampledata::SampleGame game = sampledata::buildSampleGame();
        change(game);
        std::string error;
        const std::filesystem::path folder = dir / "game";
        if (!sampledata::writeSampleGame(game, folder, error) || !core::mountGameData(vfs, folder, {}, error)) {
            throw std::runtime_error(error);
        }
    }
    SampleGameMount() : SampleGameMount([](sampledata::SampleGame&) {}) {}
};

}  // namespace tvx::audio::test
