#pragma once
// Expands the retail CD's InstallShield cabinet set into a game folder: the
// file groups the game needs, each into the folder the game reads it from.

#include <filesystem>
#include <string>
#include <string_view>

#include "launcher/import_types.h"

namespace tvx::launcher {

struct CabinetGroupRow {
    std::string_view group;   // the group's name after sanitizeCabinetName, letter case counting
    std::string_view folder;  // below the game folder; empty for the folder itself
};

// The groups to expand, in order. "Program_Files" must exist and hold the
// resource archive.
inline constexpr CabinetGroupRow cabinetGroupTable[] = {
    {"Program_Files", ""}, {"configs", "cfg"},  {"Candycoats", "Images"}, {"Paint_Shop", "paintshop"},
    {"covers", ""},        {"Manual", ""},      {"ogg", "ogg"},           {"videos", "videos"},
    {"modding", "modding"}, {"web", "web"},
};

// A copy in which spaces, '<', '>', '[' and ']' become '_', backslashes
// become '/', and every other byte outside printable ASCII becomes '_'.
std::string sanitizeCabinetName(std::string_view text);

// Expands the selected groups of the set whose header is given into
// `gameDir` (which exists), counting each file written in `result.files`.
// False with `result.message` at the first failure; files written before it
// stay. A stored name or folder that is empty, ".", ".." or rooted in any of
// its parts (backslashes separate parts too) is refused before anything of
// it is written. `result.ok` is left to the caller.
bool extractGameFiles(const std::filesystem::path& header, const std::filesystem::path& gameDir,
                      const ImportProgress& progress, ImportResult& result);

// The same, writing into `targetDir` while messages name `gameDir`: the
// import expands into a staging folder inside the game folder.
bool extractGameFiles(const std::filesystem::path& header, const std::filesystem::path& targetDir,
                      const std::filesystem::path& gameDir, const ImportProgress& progress, ImportResult& result);

}  // namespace tvx::launcher
