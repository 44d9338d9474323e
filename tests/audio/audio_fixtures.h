#pragma once
// Small game-data fixtures for the sound tests: an in-memory archive that
// counts its reads, samples made in code, and the whole sample game mounted
// from a temporary folder.

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "audio/sample.h"
#include "core/archive.h"
#include "core/game_mount.h"
#include "core/vfs.h"
#include "sample_game.h"
#include "sound_writer.h"
#include "temp_dir.h"

namespace tvx::audio::test {

class MemoryArchive : public core::IArchive {
public:
    // Paths as given; looked up in their normalised form.
    void add(const std::string& path, std::vector<std::uint8_t> bytes) {
        files_[core::normalizeArchivePath(path)] = std::move(bytes);
    }
    std::string_view label() const override { return "memory"; }
    std::vector<core::ArchiveEntry> list() const override {
        std::vector<core::ArchiveEntry> entries;
        for (const auto& [path, bytes] : files_) entries.push_back({path, path, bytes.size(), "dir:memory"});
        return entries;
    }
    std::optional<std::vector<std::uint8_t>> read(std::string_view path) const override {
        ++reads;
        const auto found = files_.find(std::string(path));
        if (found == files_.end()) return std::nullopt;
        return found->second;
    }
    bool contains(std::string_view path) const override {
        ++lookups;
        return files_.count(std::string(path)) != 0;
    }
    mutable int reads = 0;
    mutable int lookups = 0;

private:
    std::map<std::string, std::vector<std::uint8_t>> files_;
};

// A Vfs over one memory archive, which stays reachable for the test, with the
// game's search folders.
struct MemoryGame {
    core::Vfs vfs;
    MemoryArchive* archive = nullptr;

    MemoryGame() {
        auto owned = std::make_unique<MemoryArchive>();
        archive = owned.get();
        vfs.mount(std::move(owned));
        vfs.setSearchFolders(core::gameSearchFolders());
    }
};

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
