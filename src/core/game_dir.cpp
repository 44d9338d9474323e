/*
 * Finds the folder that holds the game and the archive inside it. resolveGameDir goes through an
 * ordered list of places and tests each with hasGameArchive, which relies on findGameArchive: the
 * archive's name comes from the folder's own options file and is then looked up on disk. Lookups
 * inside a game folder ignore ASCII case, one path component at a time. File system queries use
 * error codes, so a place that cannot be read counts as one without the game, and GameDirChoice
 * carries both the result and the places tried.
 */
#include "core/game_dir.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/ascii.h"
#include "core/file_io.h"
#include "core/ini_table.h"
#include "core/log.h"
#include "core/path_text.h"
#include "core/user_dirs.h"
#include "core/vfs.h"

namespace tvx::core {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultArchive = "resource.qrx";
constexpr std::string_view kOptionsFile = "cfg/gameoptions.ini";
constexpr std::string_view kRetailInstallPath = "Pellimar/Orrinworks/Torvex Velmorine";

bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// The listing's own type when it has one, else the status behind a link.
bool isDirectoryEntry(const fs::directory_entry& entry) {
    std::error_code ec;
    const fs::file_type type = entry.symlink_status(ec).type();
    if (ec || type == fs::file_type::symlink || type == fs::file_type::none || type == fs::file_type::unknown) {
        return isDirectory(entry.path());
    }
    return type == fs::file_type::directory;
}

// Passes the non-empty parts between separators to f until it returns false: "cfg//cars\a.ini"
// gives "cfg", "cars" and "a.ini", and separators at either end add nothing.
template <typename F>
void forEachComponent(std::string_view relative, F&& f) {
    std::size_t pos = 0;
    while ((pos = relative.find_first_not_of("/\\", pos)) != std::string_view::npos) {
        // min turns "no further separator" into the end of the text, so the last part is complete
        // and the next search ends the loop.
        const std::size_t end = std::min(relative.find_first_of("/\\", pos), relative.size());
        if (!f(relative.substr(pos, end - pos))) return;
        pos = end;
    }
}

// An archive name from the options may not leave the game folder: no "..",
// no root and no drive prefix.
bool staysInFolder(std::string_view name) {
    // front() needs a non-empty name, which archiveNameOf ensures before calling.
    if (name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    bool inside = true;
    // The assignment is also the lambda's result, so the first ".." stops the walk. Whole parts
    // are compared: "a..b.qrx" passes, while "a/../b.qrx" is refused even though it would end up
    // inside.
    forEachComponent(name, [&](std::string_view part) { return inside = part != ".."; });
    return inside;
}

std::string archiveNameOf(const fs::path& gameDir) {
    // No Vfs is given, because the archive that could supply the options is the one being looked
    // for; only a copy on disk can name it.
    const auto options = readGameOptions(gameDir, nullptr);
    if (!options) return std::string(kDefaultArchive);
    IniTable table;
    table.parse(*options, " \t", true);
    const auto name = table.lookup("datafile", 1);
    if (!name || name->empty()) return std::string(kDefaultArchive);
    if (!staysInFolder(*name)) {
        logWarn("vfs: datafile {} in {} leaves the game folder; using {}", *name, pathToUtf8(gameDir), kDefaultArchive);
        return std::string(kDefaultArchive);
    }
    return *name;
}

void appendTried(GameDirChoice& choice, const fs::path& path) { choice.tried.push_back(pathToUtf8(path)); }

// An empty folder leaves choice untouched, so the result of a search can be passed in directly and
// the return value tells whether it succeeded.
bool take(GameDirChoice& choice, const std::optional<fs::path>& folder, std::string_view label) {
    if (!folder) return false;
    choice.folder = folder;
    choice.source = label;
    return true;
}

}  // namespace

GameDirPlaces systemGameDirPlaces() {
    GameDirPlaces places;
    const fs::path env = envPath("TVX_GAME_DIR", {});
    // Left absent when empty, since resolveGameDir ends its search at any value present here.
    if (!env.empty()) places.envGameDir = env;
    places.dataDir = dataDir();
    places.home = homeDir();
    places.driveRoot = systemDriveRoot();
    std::error_code ec;
    places.currentDir = fs::current_path(ec);
    if (ec) places.currentDir.clear();
    return places;
}

std::optional<fs::path> findChildNoCase(const fs::path& folder, std::string_view name) {
    fs::path joined = folder / pathFromUtf8(name);
    std::error_code ec;
    if (fs::exists(fs::status(joined, ec))) return joined;
    fs::directory_iterator it(folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (equalsNoCase(pathToUtf8(it->path().filename()), name)) return it->path();
    }
    return std::nullopt;
}

std::optional<fs::path> findFileNoCase(const fs::path& folder, std::string_view relative) {
    // Starts at the folder itself, which is also the result when relative has no components. The
    // walk stops at the first missing part, so current holds a value whenever it is dereferenced.
    std::optional<fs::path> current = folder;
    forEachComponent(relative, [&](std::string_view part) {
        current = findChildNoCase(*current, part);
        return current.has_value();
    });
    return current;
}

std::optional<std::string> readGameOptions(const fs::path& gameDir, const Vfs* vfs) {
    if (const auto file = findFileNoCase(gameDir, kOptionsFile)) {
        std::string text, error;
        // A file that exists but cannot be read falls through to the Vfs copy, just like a missing
        // one.
        if (readWholeFile(*file, text, error) == ReadStatus::Ok) return text;
    }
    if (!vfs) return std::nullopt;
    return vfs->readText(kOptionsFile);
}

std::optional<fs::path> findGameArchive(const fs::path& gameDir) {
    const std::string name = archiveNameOf(gameDir);
    auto found = findFileNoCase(gameDir, name);
    // A name from the options that is not on disk falls back to the default; the comparison avoids
    // repeating the same lookup.
    if (!found && name != kDefaultArchive) found = findFileNoCase(gameDir, kDefaultArchive);
    std::error_code ec;
    if (!found || !fs::is_regular_file(*found, ec)) return std::nullopt;
    return found;
}

bool hasGameArchive(const fs::path& folder) { return findGameArchive(folder).has_value(); }

std::optional<fs::path> findGameDirBelow(const fs::path& start, std::uint32_t depth) {
    if (!isDirectory(start)) return std::nullopt;
    if (hasGameArchive(start)) return start;
    // level holds folders of one depth that were already tested without success; each pass tests
    // their subfolders and keeps them for the next. Depth 2 covers start, its children and its
    // grandchildren, depth 0 only start. Linked folders are followed, and the depth limit is what
    // ends a cycle of links.
    std::vector<fs::path> level{start};
    for (std::uint32_t count = 0; count < depth && !level.empty(); ++count) {
        std::vector<fs::path> next;
        for (const fs::path& folder : level) {
            // The error code belongs to one folder, so a listing that fails does not stop the
            // search of its neighbours.
            std::error_code ec;
            fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
            for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
                if (!isDirectoryEntry(*it)) continue;
                if (hasGameArchive(it->path())) return it->path();
                next.push_back(it->path());
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

void tryGameDirCandidate(GameDirChoice& choice, const fs::path& candidate, std::string_view label) {
    choice.tried.push_back(fmt::format("{} = {}", label, pathToUtf8(candidate)));
    if (hasGameArchive(candidate)) take(choice, candidate, label);
}

GameDirChoice resolveGameDir(const std::optional<fs::path>& gameDirOption,
                             const std::optional<fs::path>& settingsGameDir) {
    return resolveGameDir(gameDirOption, settingsGameDir, systemGameDirPlaces());
}

GameDirChoice resolveGameDir(const std::optional<fs::path>& gameDirOption,
                             const std::optional<fs::path>& settingsGameDir, const GameDirPlaces& places) {
    GameDirChoice choice;
    // An explicit choice ends the search, found or not.
    if (gameDirOption) {
        tryGameDirCandidate(choice, *gameDirOption, "--game-dir");
        return choice;
    }
    if (places.envGameDir) {
        tryGameDirCandidate(choice, *places.envGameDir, "$TVX_GAME_DIR");
        return choice;
    }
    // Unlike the two choices above, a settings folder without the archive lets the search go on;
    // its path stays in tried.
    if (settingsGameDir && !settingsGameDir->empty()) {
        tryGameDirCandidate(choice, *settingsGameDir, "settings.json gameDir");
        if (choice.folder) return choice;
    }
    const fs::path imported = places.dataDir / "game";
    if (hasGameArchive(imported)) {
        appendTried(choice, imported);
        take(choice, imported, "imported CD");
        return choice;
    }
    // The usual install path is probed directly before the slower search below has to list whole
    // folders.
    for (const char* programFiles : {"Program Files (x86)", "Program Files"}) {
        const fs::path install = places.driveRoot / programFiles / kRetailInstallPath;
        if (!isDirectory(install)) continue;
        appendTried(choice, install);
        if (hasGameArchive(install)) {
            take(choice, install, "Windows");
            return choice;
        }
    }
    if (isDirectory(places.driveRoot)) {
        for (const char* top : {"Program Files", "Program Files (x86)", "Games", "GOG Games"}) {
            const fs::path folder = places.driveRoot / top;
            if (!isDirectory(folder)) continue;
            appendTried(choice, folder);
            // Three levels are just enough to reach kRetailInstallPath, which has three
            // components, from a program folder.
            if (take(choice, findGameDirBelow(folder, 3), "Windows")) return choice;
        }
    }
    const fs::path homeGames = places.home / "Games";
    appendTried(choice, homeGames);
    if (take(choice, findGameDirBelow(homeGames, 2), "~/Games")) return choice;
    appendTried(choice, places.currentDir);
    // An empty currentDir is not a directory, so the search finds nothing and choice is returned
    // without a folder.
    take(choice, findGameDirBelow(places.currentDir, 2), "current directory");
    return choice;
}

}  // namespace tvx::core
