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

bool isRealDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

// One staged file and the place it takes in the game folder.
struct Move {
    fs::path from;
    fs::path to;
    bool replaces = false;
};

// Moves the staged files into the game folder, the archive last. Every
// target is settled before the first move: its folders below the game folder
// are real folders (no links), it is not a folder itself, and existing names
// are matched ignoring letter case as the game looks them up. A failed move
// puts back what the earlier ones replaced.
class Mover {
public:
    Mover(fs::path staging, fs::path gameDir, fs::path backups)
        : staging_(std::move(staging)), gameDir_(std::move(gameDir)), backups_(std::move(backups)) {}

    bool run(const fs::path& archive, std::string& message) {
        if (!plan(archive, message)) return false;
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
    bool plan(const fs::path& archive, std::string& message) {
        std::error_code ec;
        std::vector<fs::path> staged;
        for (fs::recursive_directory_iterator it(staging_, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file()) staged.push_back(it->path());
        }
        if (ec) {
            message = "Cannot read " + staging_.string() + ": " + ec.message();
            return false;
        }
        std::sort(staged.begin(), staged.end());
        std::stable_partition(staged.begin(), staged.end(), [&](const fs::path& p) { return p != archive; });
        for (const fs::path& from : staged) {
            Move move{from, {}, false};
            if (!settle(from.lexically_relative(staging_), move, message)) return false;
            moves_.push_back(std::move(move));
        }
        return true;
    }

    bool settle(const fs::path& relative, Move& move, std::string& message) {
        fs::path at = gameDir_;
        bool exists = true;
        for (auto part = relative.begin(); part != relative.end(); ++part) {
            const bool last = std::next(part) == relative.end();
            if (part == relative.begin() && core::equalsNoCase(part->string(), kImportTempFolder)) {
                message = kOutside + relative.generic_string();
                return false;
            }
            const auto found = exists ? core::findChildNoCase(at, part->string()) : std::nullopt;
            exists = found.has_value();
            at = found ? *found : at / *part;
            if (!exists) continue;
            std::error_code ec;
            const fs::file_type type = fs::symlink_status(at, ec).type();
            if (!last && type == fs::file_type::symlink) {
                message = kOutside + relative.generic_string();
                return false;
            }
            if (!last && type != fs::file_type::directory) {
                message = writeErrorText(at, ENOTDIR);
                return false;
            }
            if (last && type == fs::file_type::directory) {
                message = writeErrorText(at, EISDIR);
                return false;
            }
            move.replaces = last;
        }
        move.to = at;
        return true;
    }

    fs::path backupOf(std::size_t index) const { return backups_ / std::to_string(index); }

    bool makeFolders(const fs::path& target) {
        fs::path at = gameDir_;
        for (const fs::path& part : target.parent_path().lexically_relative(gameDir_)) {
            at /= part;
            if (isRealDirectory(at)) continue;
            std::error_code ec;
            if (!fs::create_directory(at, ec)) {
                errno = ec ? ec.value() : EEXIST;
                return false;
            }
            madeFolders_.push_back(at);
        }
        return true;
    }

    // The replaced file stays reachable under its backup name (a second link
    // where the file system has them) until the import ends.
    bool execute(const Move& move, std::size_t index) {
        if (!makeFolders(move.to)) return false;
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
            } else {
                fs::remove(move.to, ec);
            }
        }
        for (auto folder = madeFolders_.rbegin(); folder != madeFolders_.rend(); ++folder) {
            std::error_code ec;
            fs::remove(*folder, ec);
        }
        errno = saved;
    }

    const fs::path staging_, gameDir_, backups_;
    std::vector<Move> moves_;
    std::vector<fs::path> madeFolders_;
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
