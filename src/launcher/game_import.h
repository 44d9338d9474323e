#pragma once
// The game-data import: the game files of the retail CD, given as an
// ISO9660 image, a ZIP holding one or a folder (the mounted disc), expanded
// into a game folder of the system's own.

#include <filesystem>
#include <optional>

#include "launcher/import_types.h"

namespace tvx::launcher {

// The name of the import's working folder inside the game folder.
inline constexpr const char* kImportTempFolder = ".torvex-import-tmp";

// Imports the game files from `source` into `gameDir` (created when
// missing). Everything is expanded inside the working folder first and moved
// into the game folder only once the resource archive is there, the archive
// last: a failure leaves an existing game folder as it was and removes one
// this import created; a killed import leaves at most the working folder.
ImportResult importGame(const std::filesystem::path& source, const std::filesystem::path& gameDir,
                        ImportProgress progress);

// Where an imported copy goes unless the caller says otherwise: "game" in
// the per-user data folder (not created here).
std::filesystem::path defaultImportDir();

// "data1.hdr" (any letter case) in `folder` or in a folder at most `depth`
// levels below it.
std::optional<std::filesystem::path> findDataHdr(const std::filesystem::path& folder, int depth);

}  // namespace tvx::launcher
