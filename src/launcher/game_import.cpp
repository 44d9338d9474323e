#include "launcher/game_import.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "core/ascii.h"
#include "core/game_dir.h"
#include "core/user_dirs.h"
#include "launcher/cabinet_extract.h"
#include "launcher/iso_image.h"
#include "launcher/zip_image.h"

namespace tvx::launcher {
namespace fs = std::filesystem;

namespace {

constexpr const char* kWrongDisc = " (is this the Torvex: Velmorine CD?)";
constexpr const char* kOutside = "Refusing to write outside the game folder: ";

enum class SourceKind { Folder, Image, Zip };

// Removes the working folder on every way out, and the game folder too when
// this import made it and did not finish.
class Cleanup {
public:
    Cleanup(fs::path temp, fs::path gameDir, bool created, const ImportResult& result)
        : temp_(std::move(temp)), gameDir_(std::move(gameDir)), created_(created), result_(result) {}
    ~Cleanup() {
        std::error_code ec;
        fs::remove_all(temp_, ec);
        if (!result_.ok && created_) fs::remove_all(gameDir_, ec);
    }
    Cleanup(const Cleanup&) = delete;
    Cleanup& operator=(const Cleanup&) = delete;

private:
    fs::path temp_, gameDir_;
    bool created_;
    const ImportResult& result_;
};

// The last '.' of the last element and what follows, in lower case.
std::string extensionOf(const fs::path& source) {
    const std::string name = source.filename().string();
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : core::asciiLower(std::string_view(name).substr(dot));
}

// One staged file or folder and the place it takes in the game folder.
struct Move {
    fs::path from;
    fs::path to;
    bool replaces = false;  // an existing file is replaced; otherwise nothing is there yet
};

// Moves the staged files into the game folder, the archive last. A staged
// file or folder whose name is new where it goes moves in whole; one whose
// name is there already (matched ignoring letter case, as the game looks
// names up) replaces that file, or is merged into that folder. Every move is
// settled before the first: the folders it goes through are real folders
// (no links), and a file never takes a folder's place nor a folder a file's.
// A failed move puts back what the earlier ones changed.
class Mover {
public:
    Mover(fs::path staging, fs::path gameDir, fs::path backups)
        : staging_(std::move(staging)), gameDir_(std::move(gameDir)), backups_(std::move(backups)) {}

    bool run(const fs::path& archive, std::string& message) {
        if (!plan(staging_, gameDir_, message)) return false;
        const auto holdsArchive = [&](const Move& m) {
            const fs::path rest = archive.lexically_relative(m.from);
            return !rest.empty() && *rest.begin() != "..";
        };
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
            message = "Cannot read " + from.string() + ": " + ec.message();
            return false;
        }
        std::sort(entries.begin(), entries.end());
        for (const fs::directory_entry& entry : entries) {
            const std::string name = entry.path().filename().string();
            const std::string relative = entry.path().lexically_relative(staging_).generic_string();
            if (to == gameDir_ && core::equalsNoCase(name, kImportTempFolder)) {
                message = kOutside + relative;
                return false;
            }
            const auto found = core::findChildNoCase(to, name);
            if (!found) {
                moves_.push_back({entry.path(), to / name, false});
                continue;
            }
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
            if (::link(move.to.c_str(), backup.c_str()) != 0 && ::rename(move.to.c_str(), backup.c_str()) != 0) {
                return false;
            }
        }
        done_ = index + 1;
        return ::rename(move.from.c_str(), move.to.c_str()) == 0;
    }

    void rollBack() {
        const int saved = errno;
        for (std::size_t i = done_; i-- > 0;) {
            const Move& move = moves_[i];
            std::error_code ec;
            if (move.replaces) {
                ::rename(backupOf(i).c_str(), move.to.c_str());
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

class Import {
public:
    Import(const fs::path& source, const fs::path& gameDir, const ImportProgress& progress, ImportResult& result)
        : source_(source), gameDir_(gameDir), progress_(progress), result_(result) {}

    void run() {
        SourceKind kind;
        if (!sourceKind(kind)) return;
        bool created = false;
        if (!makeGameDir(created)) return;
        const fs::path temp = gameDir_ / kImportTempFolder;
        std::error_code ec;
        fs::remove_all(temp, ec);
        const bool made = fs::create_directories(temp, ec);
        const Cleanup cleanup(temp, gameDir_, created, result_);
        if (!made) {
            fail("Cannot write to " + temp.string() + (ec ? ": " + ec.message() : ""));
            return;
        }
        try {
            expand(kind, temp);
        } catch (const std::exception& e) {
            fail(std::string("The import stopped: ") + e.what());
        }
    }

private:
    bool fail(std::string message) {
        result_.message = std::move(message);
        return false;
    }

    bool sourceKind(SourceKind& kind) {
        std::error_code ec;
        const fs::file_status status = fs::status(source_, ec);
        if (ec || !fs::exists(status)) return fail(source_.string() + " does not exist");
        const std::string extension = extensionOf(source_);
        if (fs::is_directory(status)) kind = SourceKind::Folder;
        else if (extension == ".iso") kind = SourceKind::Image;
        else if (extension == ".zip") kind = SourceKind::Zip;
        else return fail(source_.filename().string() + " is not an .iso/.zip CD image or a folder");
        return true;
    }

    // `created` only when this import made the game folder itself: a folder
    // whose status cannot be read is never taken for a new one.
    bool makeGameDir(bool& created) {
        std::error_code ec;
        created = fs::create_directories(gameDir_, ec) && !ec;
        std::error_code statusError;
        if (fs::is_directory(fs::status(gameDir_, statusError))) return true;
        return fail("Cannot create the game folder " + gameDir_.string() +
                    (statusError ? ": " + statusError.message() : ""));
    }

    std::optional<fs::path> locateHeader(SourceKind kind, const fs::path& temp) {
        if (kind == SourceKind::Folder) {
            auto header = findDataHdr(source_, 3);
            if (!header) fail("data1.hdr not found in " + source_.string() + kWrongDisc);
            return header;
        }
        fs::path image = source_;
        if (kind == SourceKind::Zip) {
            image = temp / "cd.iso";
            if (!unpackZipImage(source_, ".iso", image, result_.message, progress_)) return std::nullopt;
        }
        auto header = copyCabinetsFromImage(image, temp, result_.message, progress_);
        if (kind == SourceKind::Zip) {
            std::error_code ec;
            fs::remove(image, ec);
        }
        return header;
    }

    void expand(SourceKind kind, const fs::path& temp) {
        const auto header = locateHeader(kind, temp);
        if (!header) return;
        const fs::path staging = temp / "game";
        std::error_code ec;
        if (!fs::create_directories(staging, ec)) {
            fail("Cannot write to " + staging.string() + (ec ? ": " + ec.message() : ""));
            return;
        }
        if (!extractGameFiles(*header, staging, gameDir_, progress_, result_)) return;
        const auto archive = core::findGameArchive(staging);
        if (!archive) {
            fail("resource.qrx is missing after the import");
            return;
        }
        if (!Mover(staging, gameDir_, temp / "replaced").run(*archive, result_.message)) return;
        if (progress_) progress_("Done", 1.0f);
        result_.ok = true;
    }

    const fs::path& source_;
    const fs::path& gameDir_;
    const ImportProgress& progress_;
    ImportResult& result_;
};

}  // namespace

ImportResult importGame(const fs::path& source, const fs::path& gameDir, ImportProgress progress) {
    ImportResult result;
    Import(source, gameDir, progress, result).run();
    return result;
}

fs::path defaultImportDir() { return core::dataDir() / "game"; }

std::optional<fs::path> findDataHdr(const fs::path& folder, int depth) {
    std::error_code ec;
    if (const auto header = core::findChildNoCase(folder, "data1.hdr"); header && fs::is_regular_file(*header, ec)) {
        return header;
    }
    if (depth <= 0) return std::nullopt;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!fs::is_directory(it->path(), typeError)) continue;
        if (auto found = findDataHdr(it->path(), depth - 1)) return found;
    }
    return std::nullopt;
}

}  // namespace tvx::launcher
