/*
 * Examines a game folder in stages and gathers the findings as text in three lists: errors,
 * warnings and info. The folder must be a directory, the archive must be found in it, and the
 * archive must open; a failure at one of these steps ends the check with ok still false. After
 * that the archive's contents and the loose files on disk are both gone through to the end, so one
 * report can name several problems. The helpers append to one shared GameFolderCheck, and ok is
 * set last because it depends on the errors of both.
 */
#include "core/game_check.h"

#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <libdeflate.h>

#include "core/ascii.h"
#include "core/game_dir.h"
#include "core/path_text.h"
#include "core/zip_archive.h"

namespace tvx::core {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCrcBufferBytes = 0x100000;

// A missing entry is an error and makes the folder unusable, while an entry count or size unlike
// retail only warns.
constexpr const char* kRequiredEntries[] = {
    "cfg/slots_engine.ini",
    "cfg/racers/racers.ini",
    "menu/main/main_background.jpg",
    "menu/main/main_ref.ref",
};

// A folder's files, counted for the car list: longer than 4 bytes, ending in
// ".ini" in any case.
std::size_t countCarFiles(const fs::path& folder) {
    std::size_t count = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // The error code is tested before the iterator is used, so a folder that cannot be listed
    // counts as 0 and a failure midway keeps the count reached so far.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = pathToUtf8(it->path().filename());
        // The length test also keeps size() - 4 from wrapping below zero: "a.INI" has 5 bytes and
        // counts, ".ini" has 4 and does not.
        if (name.size() > 4 && equalsNoCase(std::string_view(name).substr(name.size() - 4), ".ini")) ++count;
    }
    return count;
}

// The archive itself: size, entries, required entries, optionally the CRC.
// False when the archive does not open (the check stops there).
bool checkArchive(const fs::path& path, bool fullCrc, const RetailRelease& retail, GameFolderCheck& check) {
    std::error_code ec;
    const std::uintmax_t rawSize = fs::file_size(path, ec);
    // An unreadable size becomes the largest 64-bit value. The check goes on, and a known retail
    // size will then differ from it and give a warning.
    const std::uint64_t size = ec ? UINT64_MAX : static_cast<std::uint64_t>(rawSize);
    check.info.push_back(fmt::format("{}: {} bytes", pathToUtf8(path.filename()), size));

    std::string reason;
    const auto archive = openZipArchive(path, reason);
    if (!archive) {
        check.errors.push_back("resource.qrx is unreadable or not a ZIP archive: " + reason);
        return false;
    }
    const std::uint64_t entries = zipEntries(*archive).size();
    check.info.push_back(fmt::format("resource.qrx: {} entries", entries));
    if (retail.entryCount && entries != *retail.entryCount) {
        check.warnings.push_back(fmt::format("resource.qrx has {} entries, retail has {} (modified or different version)",
                                             entries, *retail.entryCount));
    }
    for (const char* entry : kRequiredEntries) {
        if (!archive->contains(entry)) check.errors.push_back(std::string("resource.qrx is missing required entry ") + entry);
    }
    if (retail.archiveSize && size != *retail.archiveSize) {
        check.warnings.push_back(
            fmt::format("resource.qrx size {} differs from retail {} (patched/modded data?)", size, *retail.archiveSize));
    }
    // This reads the whole archive a second time, so it runs only on request. The value is printed
    // with leading zeros: 0x1a2b appears as 00001a2b.
    if (fullCrc) {
        const std::uint32_t crc = fileCrc32(path);
        check.info.push_back(fmt::format("resource.qrx CRC32 {:08x}", crc));
        if (retail.crc32 && crc != *retail.crc32) {
            check.warnings.push_back("resource.qrx CRC32 does not match the retail release");
        }
    }
    return true;
}

// What the program reads only from disk.
void checkLooseFiles(const fs::path& folder, GameFolderCheck& check) {
    if (!findFileNoCase(folder, "cfg/gameoptions.ini")) {
        check.warnings.push_back(
            "cfg/gameoptions.ini missing on disk (the original reads it before opening the archive); using the archive copy");
    }
    const auto cars = findFileNoCase(folder, "cfg/cars");
    // A missing cfg/cars folder and one without car files both come out as 0 and give the same
    // error, the only error this function can add.
    const std::size_t carFiles = cars ? countCarFiles(*cars) : 0;
    if (carFiles == 0) {
        check.errors.push_back(
            "cfg/cars/*.ini missing in the game folder: the car list is only read from disk (installed from the CD's "
            "configs component)");
    } else {
        check.info.push_back(fmt::format("cfg/cars: {} car files", carFiles));
    }
    // findChildNoCase takes a single name directly inside the folder; menu/magazine below has two
    // components and therefore goes through findFileNoCase.
    if (!findChildNoCase(folder, "Images")) {
        check.warnings.push_back("Images/ folder missing: candy-coat paint environment maps will be unavailable");
    }
    if (!findChildNoCase(folder, "paintshop")) {
        check.warnings.push_back("paintshop/ folder missing: no decals will be available");
    }
    if (!findFileNoCase(folder, "menu/magazine")) {
        check.warnings.push_back("menu/magazine/ missing: magazine covers cannot be generated");
    }
    if (!findChildNoCase(folder, "Torvex.exe")) check.info.push_back("Torvex.exe not present (optional)");
    if (!findChildNoCase(folder, "ogg")) {
        check.warnings.push_back("ogg/ music folder missing: menu/race music will be silent");
    }
}

}  // namespace

const RetailRelease& retailRelease() {
    // The retail archive's entry count, size and CRC-32 are to be taken from a
    // retail installation; until then they are not compared.
    static const RetailRelease release;
    return release;
}

GameFolderCheck checkGameFolder(const fs::path& folder, bool fullCrc) {
    return checkGameFolder(folder, fullCrc, retailRelease());
}

GameFolderCheck checkGameFolder(const fs::path& folder, bool fullCrc, const RetailRelease& retail) {
    GameFolderCheck check;
    std::error_code ec;
    // With an error code the query does not throw, so a path that is missing or cannot be examined
    // is reported here as well.
    if (!fs::is_directory(folder, ec)) {
        check.errors.push_back(pathToUtf8(folder) + " is not a directory");
        return check;
    }
    const auto archive = findGameArchive(folder);
    if (!archive) {
        check.errors.push_back("resource.qrx not found in " + pathToUtf8(folder) +
                               " \u2014 point --game-dir at the installed game folder (the one containing Torvex.exe)");
        return check;
    }
    // False means only that the archive did not open. Missing required entries still return true,
    // so the loose files are checked and reported too.
    if (!checkArchive(*archive, fullCrc, retail, check)) return check;
    checkLooseFiles(folder, check);
    check.ok = check.errors.empty();
    return check;
}

std::string formatGameFolderCheck(const GameFolderCheck& check) {
    std::string text;
    for (const std::string& line : check.errors) text += "ERROR: " + line + "\n";
    for (const std::string& line : check.warnings) text += "WARNING: " + line + "\n";
    for (const std::string& line : check.info) text += "  " + line + "\n";
    return text;
}

std::uint32_t fileCrc32(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(kCrcBufferBytes);
    std::uint32_t crc = 0;
    // The last read is usually short: it sets the end and fail flags, which end the loop, but
    // gcount still gives the bytes to add. A file of 2.5 MiB is summed as 1, 1 and 0.5 MiB, each
    // call continuing from the previous result, with 0 as the library's starting value.
    while (in.good()) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        crc = libdeflate_crc32(crc, buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    return crc;
}

}  // namespace tvx::core
