#pragma once
// The read-only file system of the game data: an ordered list of mounted
// archives and a list of search folders. A missing file is an empty result,
// never an error.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive.h"

namespace tvx::core {

struct VfsLocation {
    const IArchive* archive = nullptr;  // the mount that has the file
    std::string path;                   // the normalised path it has it under
};

class Vfs {
public:
    void mount(std::unique_ptr<IArchive> archive);  // appended last; null is ignored
    void setSearchFolders(const std::vector<std::string>& folders);

    // The first mount that has the path, directly or below a search folder.
    std::optional<VfsLocation> lookup(std::string_view path) const;
    bool exists(std::string_view path) const;
    std::optional<std::vector<std::uint8_t>> read(std::string_view path) const;
    std::optional<std::string> readText(std::string_view path) const;
    // Entries below `folder` over all mounts, each path once (the earliest
    // mount wins), sorted by path. Search folders play no part.
    std::vector<ArchiveEntry> list(std::string_view folder, bool recursive) const;

    const std::vector<std::unique_ptr<IArchive>>& mounts() const { return mounts_; }
    const std::vector<std::string>& searchFolders() const { return searchFolders_; }

private:
    std::vector<std::unique_ptr<IArchive>> mounts_;
    std::vector<std::string> searchFolders_;
};

}  // namespace tvx::core
