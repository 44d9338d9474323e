/*
 * Turns a folder, an ISO image or a ZIP holding one into a game folder. The cabinet header is
 * found or copied out first, its files are expanded into a staging folder inside the game folder,
 * and they move into place only once the resource archive is among them. The steps share one
 * ImportResult: a failing step leaves its message there and the rest are skipped. `ok` is set
 * after the last step, and Cleanup reads it on the way out to decide what to remove.
 */
#include "launcher/game_import.h"

#include <exception>
#include <system_error>

#include "core/ascii.h"
#include "core/game_dir.h"
#include "core/path_text.h"
#include "core/user_dirs.h"
#include "launcher/cabinet_extract.h"
#include "launcher/iso_image.h"
#include "launcher/staged_moves.h"
#include "launcher/zip_image.h"

namespace tvx::launcher {
namespace fs = std::filesystem;

namespace {

constexpr const char* kWrongDisc = " (is this the Torvex: Velmorine CD?)";

enum class SourceKind { Folder, Image, Zip };

// Removes the working folder on every way out, and the game folder too when
// this import made it and did not finish.
class Cleanup {
public:
    Cleanup(fs::path temp, fs::path gameDir, bool created, const ImportResult& result)
        : temp_(std::move(temp)), gameDir_(std::move(gameDir)), created_(created), result_(result) {}
    ~Cleanup() {
        // The error-code overloads are used because an exception leaving a destructor would end
        // the program.
        std::error_code ec;
        fs::remove_all(temp_, ec);
        if (!result_.ok && created_) fs::remove_all(gameDir_, ec);
    }
    Cleanup(const Cleanup&) = delete;
    Cleanup& operator=(const Cleanup&) = delete;

private:
    fs::path temp_, gameDir_;
    bool created_;
    // A reference, so the destructor sees the outcome at that moment and not the one at
    // construction.
    const ImportResult& result_;
};

// The last '.' of the last element and what follows, in lower case.
std::string extensionOf(const fs::path& source) {
    const std::string name = core::pathToUtf8(source.filename());
    // "Disc.One.ISO" gives ".iso". A file named just ".iso" counts too, which path::extension
    // would report as having no extension.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : core::asciiLower(std::string_view(name).substr(dot));
}

class Import {
public:
    Import(const fs::path& source, const fs::path& gameDir, const ImportProgress& progress, ImportResult& result)
        : source_(source), gameDir_(gameDir), progress_(progress), result_(result) {}

    void run() {
        SourceKind kind;
        // Comes before anything is created, so an unsuitable source leaves the disk as it was.
        if (!sourceKind(kind)) return;
        bool created = false;
        if (!makeGameDir(created)) return;
        const fs::path temp = gameDir_ / kImportTempFolder;
        std::error_code ec;
        // Leftovers of an interrupted import must go first: create_directories returns false for a
        // folder that already exists, and that is treated as a failure below.
        fs::remove_all(temp, ec);
        const bool made = fs::create_directories(temp, ec);
        // Built before the first return that follows, so a failure to make the working folder also
        // removes a newly made game folder. It stands outside the try block, so it runs after the
        // catch has stored its message.
        const Cleanup cleanup(temp, gameDir_, created, result_);
        if (!made) {
            fail("Cannot write to " + core::pathToUtf8(temp) + (ec ? ": " + ec.message() : ""));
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
        if (ec || !fs::exists(status)) return fail(core::pathToUtf8(source_) + " does not exist");
        const std::string extension = extensionOf(source_);
        // Tested before the extensions, so a folder named "disc.iso" is still searched as a
        // folder.
        if (fs::is_directory(status)) kind = SourceKind::Folder;
        else if (extension == ".iso") kind = SourceKind::Image;
        else if (extension == ".zip") kind = SourceKind::Zip;
        else return fail(core::pathToUtf8(source_.filename()) + " is not an .iso/.zip CD image or a folder");
        return true;
    }

    // `created` only when this import made the game folder itself: a folder
    // whose status cannot be read is never taken for a new one.
    bool makeGameDir(bool& created) {
        std::error_code ec;
        created = fs::create_directories(gameDir_, ec) && !ec;
        std::error_code statusError;
        // The status decides, because create_directories also returns false when the folder was
        // already there.
        if (fs::is_directory(fs::status(gameDir_, statusError))) return true;
        return fail("Cannot create the game folder " + core::pathToUtf8(gameDir_) +
                    (statusError ? ": " + statusError.message() : ""));
    }

    std::optional<fs::path> locateHeader(SourceKind kind, const fs::path& temp) {
        if (kind == SourceKind::Folder) {
            auto header = findDataHdr(source_, 3);
            if (!header) fail("data1.hdr not found in " + core::pathToUtf8(source_) + kWrongDisc);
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
            // The cabinets are copied out by now, so this frees the image's space before the game
            // files are expanded. An error is ignored since Cleanup removes the whole working
            // folder later.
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
            fail("Cannot write to " + core::pathToUtf8(staging) + (ec ? ": " + ec.message() : ""));
            return;
        }
        if (!extractGameFiles(*header, staging, gameDir_, progress_, result_)) return;
        // Searches the staging folder, so an archive already in the game folder cannot stand in
        // for one missing from the disc.
        const auto archive = core::findGameArchive(staging);
        if (!archive) {
            fail("resource.qrx is missing after the import");
            return;
        }
        // The "replaced" folder lies inside the working folder, so it goes when Cleanup runs.
        if (!moveIntoGameFolder(staging, gameDir_, *archive, temp / "replaced", result_.message)) return;
        // The callback may be empty, as it is when runFirstLaunch imports.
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

// Looks in the folder itself before its subfolders. With depth 3, a/b/c/data1.hdr is found but
// a/b/c/d/data1.hdr is not; the limit also ends a walk through directory links that form a circle.
std::optional<fs::path> findDataHdr(const fs::path& folder, int depth) {
    std::error_code ec;
    if (const auto header = core::findChildNoCase(folder, "data1.hdr"); header && fs::is_regular_file(*header, ec)) {
        return header;
    }
    if (depth <= 0) return std::nullopt;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        // Separate from `ec`, so one entry whose type cannot be read is passed over without ending
        // the loop.
        std::error_code typeError;
        if (!fs::is_directory(it->path(), typeError)) continue;
        if (auto found = findDataHdr(it->path(), depth - 1)) return found;
    }
    return std::nullopt;
}

}  // namespace tvx::launcher
