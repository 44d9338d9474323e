/*
 * Moves the contents of a staging folder into the game folder by renames and undoes them if one
 * fails. A recursive pass compares the two trees and lists the moves without changing a file. The
 * list is then reordered so that the archive comes last, and carried out entry by entry. An
 * entry's index in the list also names its backup, so the order must be final before the first
 * move. The count of moves begun tells the undo how far back to go.
 */
#include "launcher/staged_moves.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "core/ascii.h"
#include "core/file_io.h"
#include "core/game_dir.h"
#include "core/path_text.h"
#include "launcher/game_import.h"
#include "launcher/import_types.h"

namespace tvx::launcher {
namespace fs = std::filesystem;

namespace {

constexpr const char* kOutside = "Refusing to write outside the game folder: ";

// One staged file or folder and the place it takes in the game folder.
struct Move {
    fs::path from;
    fs::path to;
    bool replaces = false;  // an existing file is replaced; otherwise nothing is there yet
};

// Plans every move first (names matched ignoring letter case, as the game
// looks them up), then makes them in order and undoes them on a failure.
class Mover {
public:
    Mover(fs::path staging, fs::path gameDir, fs::path backups)
        : staging_(std::move(staging)), gameDir_(std::move(gameDir)), backups_(std::move(backups)) {}

    bool run(const fs::path& archive, std::string& message) {
        if (!plan(staging_, gameDir_, message)) return false;
        // Tells whether the archive is this entry or lies below it. For stage/data/a.img, an entry
        // stage/data leaves "a.img" and holds it, while stage/docs leaves "../data/a.img" and
        // doesn't.
        const auto holdsArchive = [&](const Move& m) {
            const fs::path rest = archive.lexically_relative(m.from);
            return !rest.empty() && *rest.begin() != "..";
        };
        // With the archive last, it reaches the game folder only after the other moves have
        // succeeded.
        std::stable_partition(moves_.begin(), moves_.end(), [&](const Move& m) { return !holdsArchive(m); });
        for (std::size_t i = 0; i < moves_.size(); ++i) {
            if (!execute(moves_[i], i)) {
                message = writeErrorText(moves_[i].to, errno);
                rollBack();
                return false;
            }
        }
        return true;
    }

private:
    bool plan(const fs::path& from, const fs::path& to, std::string& message) {
        std::error_code ec;
        std::vector<fs::directory_entry> entries;
        for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
        if (ec) {
            message = "Cannot read " + core::pathToUtf8(from) + ": " + ec.message();
            return false;
        }
        // Directory order is unspecified, so sorting makes the plan the same on each run.
        std::sort(entries.begin(), entries.end());
        for (const fs::directory_entry& entry : entries) {
            const std::string name = core::pathToUtf8(entry.path().filename());
            const std::string relative = core::genericPathToUtf8(entry.path().lexically_relative(staging_));
            // Only the top level of the game folder reserves this name; deeper down it is allowed.
            if (to == gameDir_ && core::equalsNoCase(name, kImportTempFolder)) {
                message = kOutside + relative;
                return false;
            }
            const auto found = core::findChildNoCase(to, name);
            if (!found) {
                // A new folder is one move, with no need to descend into it.
                moves_.push_back({entry.path(), to / entry.path().filename(), false});
                continue;
            }
            // symlink_status doesn't follow links, so a link to a folder shows up as a link and
            // isn't merged into.
            const fs::file_type type = fs::symlink_status(*found, ec).type();
            const bool folder = entry.is_directory(ec);
            if (folder && type == fs::file_type::symlink) {
                message = kOutside + relative + "/";
                return false;
            }
            if (folder != (type == fs::file_type::directory)) {
                message = writeErrorText(*found, folder ? ENOTDIR : EISDIR);
                return false;
            }
            if (folder && !plan(entry.path(), *found, message)) return false;
            // The target is the path found, so the existing spelling stays: staged a.bin over
            // A.BIN is still called A.BIN.
            if (!folder) moves_.push_back({entry.path(), *found, true});
        }
        return true;
    }

    fs::path backupOf(std::size_t index) const { return backups_ / std::to_string(index); }

    // The replaced file stays reachable under its backup name (a second link
    // where the file system has them) until the import ends.
    bool execute(const Move& move, std::size_t index) {
        if (move.replaces) {
            std::error_code ec;
            fs::create_directories(backups_, ec);
            const fs::path backup = backupOf(index);
            if (core::linkFile(move.to, backup) != 0 && core::renameReplacing(move.to, backup) != 0) return false;
        }
        // Counted after the backup but before the rename, so a rename that fails is undone too,
        // while a failed backup isn't.
        done_ = index + 1;
        return core::renameReplacing(move.from, move.to) == 0;
    }

    // Works backwards from the last move begun and keeps errno as the failed move left it.
    void rollBack() {
        const int saved = errno;
        for (std::size_t i = done_; i-- > 0;) {
            const Move& move = moves_[i];
            std::error_code ec;
            if (move.replaces) {
                // If the staged source still exists, its move never happened and there is nothing
                // of ours to delete.
                core::renameReplacing(backupOf(i), move.to);
            } else if (!fs::exists(move.from, ec)) {
                fs::remove_all(move.to, ec);
            }
        }
        errno = saved;
    }

    const fs::path staging_, gameDir_, backups_;
    std::vector<Move> moves_;
    std::size_t done_ = 0;
};

}  // namespace

bool moveIntoGameFolder(const fs::path& staging, const fs::path& gameDir, const fs::path& archive,
                        const fs::path& backups, std::string& message) {
    return Mover(staging, gameDir, backups).run(archive, message);
}

}  // namespace tvx::launcher
