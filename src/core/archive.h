#pragma once
// Every source of game files is an archive: the resource archive (ZIP), the
// game folder and each mod folder. Files are found by their normalised path.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::core {

struct ArchiveEntry {
    std::string path;      // normalised path, the lookup key
    std::string name;      // name as the archive stores it
    std::uint64_t size = 0;
    std::string source;    // "qrx:<label>" or "dir:<label>"
};

class IArchive {
public:
    virtual ~IArchive() = default;
    virtual std::string_view label() const = 0;
    virtual std::vector<ArchiveEntry> list() const = 0;
    virtual std::optional<std::vector<std::uint8_t>> read(std::string_view path) const = 0;
    virtual bool contains(std::string_view path) const = 0;
};

// The one canonical form of a game-data path: "/" separators, ASCII letters in
// lower case, no empty, "." or ".." parts.
std::string normalizeArchivePath(std::string_view path);

std::unique_ptr<IArchive> openDirArchive(const std::filesystem::path& folder, std::string& error);

// Reads exactly `count` bytes at `offset` without moving a shared file position.
bool readFileAt(int fd, void* buffer, std::uint64_t count, std::uint64_t offset);

}  // namespace tvx::core
