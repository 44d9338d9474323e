/*
 * Resolves paths against the mounted archives in mount order. exists, read and readText all go
 * through lookup, which normalises the path and returns the archive together with the path that
 * matched; list walks the mounts by itself.
 */
#include "core/vfs.h"

#include <map>

namespace tvx::core {

void Vfs::mount(std::unique_ptr<IArchive> archive) {
    if (archive) mounts_.push_back(std::move(archive));
}

void Vfs::setSearchFolders(const std::vector<std::string>& folders) {
    searchFolders_.clear();
    for (const std::string& folder : folders) {
        std::string normalised = normalizeArchivePath(folder);
        // A folder that normalises to nothing is dropped, since lookup would otherwise build
        // candidates that start with a slash.
        if (!normalised.empty()) searchFolders_.push_back(std::move(normalised));
    }
}

std::optional<VfsLocation> Vfs::lookup(std::string_view path) const {
    const std::string key = normalizeArchivePath(path);
    if (key.empty()) return std::nullopt;
    std::string candidate;
    for (const auto& archive : mounts_) {
        if (archive->contains(key)) return VfsLocation{archive.get(), key};
        // Mount order outranks folder order: with folders a and b, x.png is tried as x.png,
        // a/x.png and b/x.png in one mount before the next mount is asked.
        for (const std::string& folder : searchFolders_) {
            candidate.assign(folder).append("/").append(key);
            if (archive->contains(candidate)) return VfsLocation{archive.get(), candidate};
        }
    }
    return std::nullopt;
}

bool Vfs::exists(std::string_view path) const { return lookup(path).has_value(); }

std::optional<std::vector<std::uint8_t>> Vfs::read(std::string_view path) const {
    const auto location = lookup(path);
    if (!location) return std::nullopt;
    return location->archive->read(location->path);
}

std::optional<std::string> Vfs::readText(std::string_view path) const {
    const auto bytes = read(path);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::vector<ArchiveEntry> Vfs::list(std::string_view folder, bool recursive) const {
    std::string prefix = normalizeArchivePath(folder);
    // The slash keeps data from matching database/x; an empty prefix stays empty and matches every
    // path.
    if (!prefix.empty()) prefix.push_back('/');
    std::map<std::string, ArchiveEntry> collected;
    for (const auto& archive : mounts_) {
        for (ArchiveEntry& entry : archive->list()) {
            if (!entry.path.starts_with(prefix)) continue;
            // With prefix data/, data/a.txt stays, while data/sub/b.txt has another slash after
            // the prefix and is skipped.
            if (!recursive && entry.path.find('/', prefix.size()) != std::string::npos) continue;
            const std::string key = entry.path;
            collected.try_emplace(key, std::move(entry));
        }
    }
    std::vector<ArchiveEntry> out;
    out.reserve(collected.size());
    for (auto& [path, entry] : collected) out.push_back(std::move(entry));
    return out;
}

}  // namespace tvx::core
