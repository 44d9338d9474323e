/*
 * Serves archive files from a map keyed by normalised path, so names that normalise alike reach
 * the same file, while the name as given is kept for listings. Reads and lookups raise mutable
 * counters, which lets const methods count. MemoryGame mounts one such archive in its Vfs.
 */
#include "memory_archive.h"

#include <memory>

#include "core/game_mount.h"

namespace tvx::test {

MemoryArchive::MemoryArchive(std::string label, const Files& files) : label_(std::move(label)) {
    for (const auto& [name, data] : files) {
        std::optional<std::vector<std::uint8_t>> bytes;
        if (data) bytes.emplace(data->begin(), data->end());
        // When two names normalise to the same path, the first in map order stays; add() replaces
        // instead.
        files_.try_emplace(core::normalizeArchivePath(name), File{name, std::move(bytes)});
    }
}

void MemoryArchive::add(const std::string& name, std::vector<std::uint8_t> bytes) {
    files_[core::normalizeArchivePath(name)] = File{name, std::move(bytes)};
}

void MemoryArchive::remove(const std::string& name) { files_.erase(core::normalizeArchivePath(name)); }

std::vector<core::ArchiveEntry> MemoryArchive::list() const {
    std::vector<core::ArchiveEntry> out;
    for (const auto& [path, file] : files_) {
        // A file without data is listed with size 0.
        out.push_back({path, file.name, file.data ? file.data->size() : 0, label_});
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> MemoryArchive::read(std::string_view path) const {
    const std::string key = core::normalizeArchivePath(path);
    // Counted before the search, so misses and unreadable files count too.
    ++reads;
    ++readsByPath_[key];
    const auto it = files_.find(key);
    if (it == files_.end() || !it->second.data) return std::nullopt;
    return it->second.data;
}

bool MemoryArchive::contains(std::string_view path) const {
    ++lookups;
    return files_.count(core::normalizeArchivePath(path)) != 0;
}

int MemoryArchive::readsOf(const std::string& path) const {
    const auto found = readsByPath_.find(core::normalizeArchivePath(path));
    return found == readsByPath_.end() ? 0 : found->second;
}

MemoryGame::MemoryGame() {
    auto owned = std::make_unique<MemoryArchive>();
    // Taken before the move empties owned; the pointer does not own the archive.
    archive = owned.get();
    vfs.mount(std::move(owned));
    vfs.setSearchFolders(core::gameSearchFolders());
}

}  // namespace tvx::test
