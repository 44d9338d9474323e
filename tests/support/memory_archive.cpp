#include "memory_archive.h"

namespace tvx::test {

MemoryArchive::MemoryArchive(std::string label, const Files& files) : label_(std::move(label)) {
    for (const auto& [name, data] : files) files_.try_emplace(core::normalizeArchivePath(name), File{name, data});
}

std::vector<core::ArchiveEntry> MemoryArchive::list() const {
    std::vector<core::ArchiveEntry> out;
    for (const auto& [path, file] : files_) {
        out.push_back({path, file.name, file.data ? file.data->size() : 0, label_});
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> MemoryArchive::read(std::string_view path) const {
    const auto it = files_.find(core::normalizeArchivePath(path));
    if (it == files_.end() || !it->second.data) return std::nullopt;
    return std::vector<std::uint8_t>(it->second.data->begin(), it->second.data->end());
}

bool MemoryArchive::contains(std::string_view path) const {
    return files_.count(core::normalizeArchivePath(path)) != 0;
}

}  // namespace tvx::test
