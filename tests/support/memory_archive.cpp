#include "memory_archive.h"

#include <memory>

#include "core/game_mount.h"

namespace tvx::test {

void MemoryArchive::add(const std::string& path, std::vector<std::uint8_t> bytes) {
    files_[core::normalizeArchivePath(path)] = std::move(bytes);
}

void MemoryArchive::remove(const std::string& path) { files_.erase(core::normalizeArchivePath(path)); }

std::vector<core::ArchiveEntry> MemoryArchive::list() const {
    std::vector<core::ArchiveEntry> entries;
    for (const auto& [path, bytes] : files_) entries.push_back({path, path, bytes.size(), "dir:memory"});
    return entries;
}

std::optional<std::vector<std::uint8_t>> MemoryArchive::read(std::string_view path) const {
    ++reads;
    ++readsByPath_[std::string(path)];
    const auto found = files_.find(std::string(path));
    if (found == files_.end()) return std::nullopt;
    return found->second;
}

int MemoryArchive::readsOf(const std::string& path) const {
    const auto found = readsByPath_.find(core::normalizeArchivePath(path));
    return found == readsByPath_.end() ? 0 : found->second;
}

bool MemoryArchive::contains(std::string_view path) const {
    ++lookups;
    return files_.count(std::string(path)) != 0;
}

MemoryGame::MemoryGame() {
    auto owned = std::make_unique<MemoryArchive>();
    archive = owned.get();
    vfs.mount(std::move(owned));
    vfs.setSearchFolders(core::gameSearchFolders());
}

}  // namespace tvx::test
