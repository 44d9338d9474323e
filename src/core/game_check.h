#pragma once
// Comparing a game folder with what the retail release installs. Only errors
// make a folder unusable; differences from the release are warnings.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tvx::core {

struct GameFolderCheck {
    bool ok = false;  // no errors at the end of a complete check
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> info;
};

// Reference values of the retail release's resource archive. A value that is
// not known is not compared.
struct RetailRelease {
    std::optional<std::uint64_t> entryCount;
    std::optional<std::uint64_t> archiveSize;
    std::optional<std::uint32_t> crc32;
};

// The release the check compares with by default.
const RetailRelease& retailRelease();

GameFolderCheck checkGameFolder(const std::filesystem::path& folder, bool fullCrc);
GameFolderCheck checkGameFolder(const std::filesystem::path& folder, bool fullCrc, const RetailRelease& retail);

// "ERROR: " lines, then "WARNING: " lines, then info lines indented by two
// blanks, each ending in a line feed.
std::string formatGameFolderCheck(const GameFolderCheck& check);

// CRC-32 of a whole file read through one 1 MiB buffer; 0 when it cannot be
// opened.
std::uint32_t fileCrc32(const std::filesystem::path& file);

}  // namespace tvx::core
