#pragma once
// Mounting the game data of one game folder: the mod folders first, then the
// resource archive, then the game folder itself, with the retail search
// folders.

#include <filesystem>
#include <string>
#include <vector>

namespace tvx::core {

class Vfs;

// "cfg", "sounds", "ogg", "images", "pkg", "qvt", "levels".
const std::vector<std::string>& gameSearchFolders();

// Adds the mounts after any `vfs` already has. Mod folders that are not
// folders are skipped silently, ones that cannot be indexed with a warning.
// False with the reason when the archive is missing or does not open, or the
// game folder cannot be indexed; the mounts added so far stay.
bool mountGameData(Vfs& vfs, const std::filesystem::path& gameDir,
                   const std::vector<std::filesystem::path>& modDirs, std::string& error);

}  // namespace tvx::core
