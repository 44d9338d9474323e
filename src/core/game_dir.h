#pragma once
// Finding the game folder: retail names looked up without regard to ASCII
// case, the resource archive named by cfg/gameoptions.ini, and the ordered
// list of places the game may be installed in.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::core {

class Vfs;

struct GameDirChoice {
    std::optional<std::filesystem::path> folder;  // absent when no candidate held the archive
    std::string source;                           // label of the candidate that supplied it
    std::vector<std::string> tried;               // every candidate looked at, in order
};

// The places the search looks in. systemGameDirPlaces() reads them from the
// environment; tests pass their own.
struct GameDirPlaces {
    std::optional<std::filesystem::path> envGameDir;  // $TVX_GAME_DIR when set and not empty
    std::filesystem::path dataDir;                    // per-user data folder (its "game" is the CD import)
    std::filesystem::path driveRoot;                  // the system drive: a Wine prefix's drive_c here
    std::filesystem::path home;
    std::filesystem::path currentDir;                 // empty when it cannot be determined
};

GameDirPlaces systemGameDirPlaces();

// The entry `name` directly inside `folder`, the exact name first, else the
// first listed entry whose name matches ignoring ASCII case.
std::optional<std::filesystem::path> findChildNoCase(const std::filesystem::path& folder, std::string_view name);
// `relative` ("/" or "\" separated) resolved one component at a time.
std::optional<std::filesystem::path> findFileNoCase(const std::filesystem::path& folder, std::string_view relative);

// The whole text of cfg/gameoptions.ini: from the folder on disk, else from
// `vfs` when one is given.
std::optional<std::string> readGameOptions(const std::filesystem::path& gameDir, const Vfs* vfs);

// The archive named by the "datafile" row of the folder's options, else
// "resource.qrx". A name that would leave the folder is refused (logged).
std::optional<std::filesystem::path> findGameArchive(const std::filesystem::path& gameDir);
bool hasGameArchive(const std::filesystem::path& folder);

// `start` or the first folder 1 to `depth` levels below it, breadth first,
// that holds the archive.
std::optional<std::filesystem::path> findGameDirBelow(const std::filesystem::path& start, std::uint32_t depth);

GameDirChoice resolveGameDir(const std::optional<std::filesystem::path>& gameDirOption,
                             const std::optional<std::filesystem::path>& settingsGameDir);
GameDirChoice resolveGameDir(const std::optional<std::filesystem::path>& gameDirOption,
                             const std::optional<std::filesystem::path>& settingsGameDir,
                             const GameDirPlaces& places);

// Records "<label> = <path>" in `tried` and takes the candidate when it holds
// the archive.
void tryGameDirCandidate(GameDirChoice& choice, const std::filesystem::path& candidate, std::string_view label);

}  // namespace tvx::core
