/*
 * Stacks the sources of a game's files into a Vfs: mod folders in the order given, then the
 * archive, then the game folder. Each is opened as an archive object and moved into the Vfs, and
 * the search folders are set only once the last mount is done. A mod folder that fails is passed
 * over, while a failed archive or game folder ends the work.
 */
#include "core/game_mount.h"

#include <system_error>

#include "core/archive.h"
#include "core/game_dir.h"
#include "core/log.h"
#include "core/path_text.h"
#include "core/vfs.h"
#include "core/zip_archive.h"

namespace tvx::core {
namespace fs = std::filesystem;

namespace {

void mountModDir(Vfs& vfs, const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    // The reason stays local and goes to the log, because a bad mod folder does not make
    // mountGameData fail.
    std::string reason;
    auto archive = openDirArchive(folder, reason);
    if (!archive) {
        logWarn("vfs: skipping mod dir {}: {}", pathToUtf8(folder), reason);
        return;
    }
    logInfo("vfs: mod dir {}", pathToUtf8(folder));
    vfs.mount(std::move(archive));
}

}  // namespace

const std::vector<std::string>& gameSearchFolders() {
    static const std::vector<std::string> folders{"cfg", "sounds", "ogg", "images", "pkg", "qvt", "levels"};
    return folders;
}

bool mountGameData(Vfs& vfs, const fs::path& gameDir, const std::vector<fs::path>& modDirs, std::string& error) {
    for (const fs::path& folder : modDirs) mountModDir(vfs, folder);
    const auto archivePath = findGameArchive(gameDir);
    if (!archivePath) {
        error = "resource.qrx not found in " + pathToUtf8(gameDir);
        return false;
    }
    auto archive = openZipArchive(*archivePath, error);
    if (!archive) return false;
    vfs.mount(std::move(archive));
    auto folder = openDirArchive(gameDir, error);
    if (!folder) return false;
    vfs.mount(std::move(folder));
    vfs.setSearchFolders(gameSearchFolders());
    return true;
}

}  // namespace tvx::core
