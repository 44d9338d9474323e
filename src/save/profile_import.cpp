/*
 * Picks the known record files out of a folder and copies them under fixed names.
 * canonicalSaveName decides by the name alone whether a file belongs and what it will be called;
 * importProfileFiles walks the folder and hands the matches to copyWhole. A listing error ends the
 * walk and is told in `error`, while a failed copy only goes to `failed` and the walk continues.
 */
#include "save/profile_import.h"

#include <system_error>

#include "core/ascii.h"
#include "core/path_text.h"
#include "save/player_profile.h"
#include "save/whole_file.h"

namespace tvx::save {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSlotPrefix = "PLAYERPROFILE";
constexpr std::string_view kSlotSuffix = ".CFG";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::string> slotFileName(const std::string& upper) {
    if (upper.size() != kSlotPrefix.size() + 2 + kSlotSuffix.size()) return std::nullopt;
    if (!upper.starts_with(kSlotPrefix) || !upper.ends_with(kSlotSuffix)) return std::nullopt;
    const char first = upper[kSlotPrefix.size()], second = upper[kSlotPrefix.size() + 1];
    if (!isDigit(first)) return std::nullopt;
    std::uint32_t slot = static_cast<std::uint32_t>(first - '0');
    if (isDigit(second)) slot = slot * 10 + static_cast<std::uint32_t>(second - '0');
    return profileFileName(slot);
}

// Whether anything (a file, a folder, a link, even a dangling one) is at the
// path; a status that cannot be read counts as something.
bool occupied(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return ec ? ec != std::errc::no_such_file_or_directory : fs::exists(status);
}

// The target is not touched until the source has been read in full.
bool copyWhole(const fs::path& from, const fs::path& to, std::string& error) {
    const ReadResult read = readWholeFile(from);
    if (!read.ok()) {
        error = read.error.empty() ? "cannot read " + from.string() : read.error;
        return false;
    }
    return writeWholeFile(to, read.bytes, error);
}

}  // namespace

std::optional<std::string> canonicalSaveName(std::string_view fileName) {
    const std::string upper = core::asciiUpper(fileName);
    if (upper == "PROFILEMASTER.CFG") return std::string(kMasterFileName);
    if (upper == "HISCORES.CFG") return std::string("HiScores.cfg");
    if (upper == "SETTINGS.CFG") return std::string("SETTINGS.CFG");
    return slotFileName(upper);
}

std::vector<std::string> importProfileFiles(const fs::path& from, const fs::path& to, bool overwrite,
                                            std::string& error, std::vector<std::string>* failed) {
    std::vector<std::string> copied;
    std::error_code ec;
    fs::directory_iterator it(from, ec);
    if (ec) {
        error = "cannot list " + core::pathToUtf8(from) + ": " + ec.message();
        return copied;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code statusError;
        // is_regular_file follows links, so a link to a file passes it and needs the second test.
        if (!it->is_regular_file(statusError) || it->is_symlink(statusError)) continue;
        const std::optional<std::string> name = canonicalSaveName(core::pathToUtf8(it->path().filename()));
        if (!name) continue;
        const fs::path target = to / core::pathFromUtf8(*name);
        if (!overwrite && occupied(target)) continue;
        std::error_code ignored;
        // Made only once there is a file to copy, so a source without matches creates no folder.
        fs::create_directories(to, ignored);
        if (std::string reason; copyWhole(it->path(), target, reason)) {
            copied.push_back(*name);
        } else if (failed != nullptr) {
            failed->push_back(std::move(reason));
        }
    }
    // A failed increment yields the end iterator, so the loop can finish before its own test of
    // ec. The calls inside the loop use other error codes, which keeps the listing error intact
    // until here.
    if (ec) error = "cannot list " + core::pathToUtf8(from) + ": " + ec.message();
    return copied;
}

}  // namespace tvx::save
