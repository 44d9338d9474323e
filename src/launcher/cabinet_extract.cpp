#include "launcher/cabinet_extract.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include <libunshield.h>

#include "core/ascii.h"
#include "core/file_io.h"
#include "core/log.h"
#include "core/path_text.h"
#include "launcher/cabinet_header.h"

namespace tvx::launcher {
namespace fs = std::filesystem;

namespace {

constexpr const char* kWrongDisc = " (is this the Torvex: Velmorine CD?)";
constexpr const char* kUnreadable = "Cannot read the InstallShield cabinets";
// The library builds the names of the set's files from the header's path in
// 256-byte buffers and uses that path as a printf format.
constexpr std::size_t kMaxCabinetFolder = 240;
constexpr std::uintmax_t kSpaceMargin = 1024 * 1024;

class OpenSet {
public:
    explicit OpenSet(const fs::path& header) {
        unshield_set_log_level(0);
        if (const std::optional<std::string> name = core::narrowSystemPath(header)) set_ = unshield_open(name->c_str());
    }
    ~OpenSet() {
        if (set_) unshield_close(set_);
    }
    OpenSet(const OpenSet&) = delete;
    OpenSet& operator=(const OpenSet&) = delete;
    Unshield* get() const { return set_; }

private:
    Unshield* set_ = nullptr;
};

struct Selected {
    std::string_view folder;
    long first = 0;
    long end = 0;  // one past the last index the set has
};

bool fail(ImportResult& result, std::string message) {
    result.message = std::move(message);
    return false;
}

// The library opens the first entry of the header's folder whose name
// matches "data1.hdr" ignoring case: every such entry must pass the check.
// `info` is what the header holds when there is only one.
bool headerIsSafe(const fs::path& header, ImportResult& result, CabinetHeaderInfo& info) {
    const fs::path folder = header.parent_path();
    const std::string folderText = core::pathToUtf8(folder);
    // The library sees the folder by the name the system's narrow calls take.
    const std::optional<std::string> libraryText = core::narrowSystemPath(folder);
    if (!libraryText || libraryText->find('%') != std::string::npos || libraryText->size() > kMaxCabinetFolder) {
        return fail(result, std::string(kUnreadable) + " in " + folderText +
                                ": the cabinet library cannot open a folder whose path holds '%' or is longer than " +
                                std::to_string(kMaxCabinetFolder) + " bytes");
    }
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    std::string reason;
    int headers = 0;
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (!core::equalsNoCase(core::pathToUtf8(it->path().filename()), core::pathToUtf8(header.filename()))) continue;
        if (!checkCabinetHeaderFile(it->path(), reason, &info)) return fail(result, std::string(kUnreadable) + kWrongDisc);
        ++headers;
    }
    if (ec || headers == 0) return fail(result, std::string(kUnreadable) + kWrongDisc);
    if (headers > 1) info = {};
    return true;
}

// The parts of a stored name or folder: refused when one is empty, ".",
// ".." or rooted. An empty text has no parts.
bool splitParts(std::string_view text, std::vector<std::string>& parts) {
    if (text.empty()) return true;
    for (std::size_t at = 0;;) {
        const std::size_t slash = text.find('/', at);
        const std::string part(text.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
        if (part.empty() || part == "." || part == ".." || core::pathFromUtf8(part).has_root_path()) return false;
        parts.push_back(part);
        if (slash == std::string_view::npos) return true;
        at = slash + 1;
    }
}

// The stored file name with bytes outside printable ASCII as '_' and
// backslashes as separators.
std::string filePart(std::string_view stored) {
    std::string out(stored);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') c = '/';
        else if (u < 0x20 || u >= 0x7F) c = '_';
    }
    return out;
}

std::vector<Selected> selectGroups(Unshield* set, const UnshieldFileGroup*& programFiles, long& total) {
    std::vector<Selected> selected;
    const long count = unshield_file_count(set);
    const int groups = unshield_file_group_count(set);
    for (const CabinetGroupRow& row : cabinetGroupTable) {
        const UnshieldFileGroup* found = nullptr;
        for (int g = 0; g < groups && !found; ++g) {
            const UnshieldFileGroup* group = unshield_file_group_get(set, g);
            if (group && group->name && sanitizeCabinetName(group->name) == row.group) found = group;
        }
        if (!found) {
            core::logWarn("import: file group {} missing", row.group);
            continue;
        }
        if (row.group == cabinetGroupTable[0].group) programFiles = found;
        // Indices past the set's files hold nothing: they are not walked.
        const long first = found->first_file;
        const long end = std::min<long>(static_cast<long>(found->last_file) + 1, count);
        selected.push_back({row.folder, first, std::max(first, end)});
        total += std::max(0L, end - first);
    }
    return selected;
}

bool holdsArchive(Unshield* set, const UnshieldFileGroup* programFiles) {
    if (!programFiles || programFiles->last_file < programFiles->first_file) return false;
    const long end = std::min<long>(static_cast<long>(programFiles->last_file) + 1, unshield_file_count(set));
    for (long i = programFiles->first_file; i < end; ++i) {
        const char* name = unshield_file_name(set, static_cast<int>(i));
        if (name && core::asciiLower(name) == "resource.qrx") return true;
    }
    return false;
}

// Whether the library's raw save gives the expanded file: a file stored as
// it is, in a set of the version-5 layout, whose files carry neither links
// nor a checksum the library checks. Its full save would only add an MD5
// nobody compares.
bool rawIsExpanded(const CabinetHeaderInfo& info, int index) {
    return (info.majorVersion == 0 || info.majorVersion == 5) &&
           static_cast<std::size_t>(index) < info.fileFlags.size() &&
           (info.fileFlags[static_cast<std::size_t>(index)] & kCabinetFileCompressed) == 0;
}

// The library ignores a failed close, so a full disk can leave a short file
// behind a successful save: the size on disk must be the expanded size.
bool saveFile(Unshield* set, const CabinetHeaderInfo& info, int index, const fs::path& target) {
    const std::optional<std::string> name = core::narrowSystemPath(target);
    if (!name) return false;
    const bool saved = rawIsExpanded(info, index) ? unshield_file_save_raw(set, index, name->c_str())
                                                  : unshield_file_save(set, index, name->c_str());
    if (!saved) return false;
    std::error_code ec;
    return fs::file_size(target, ec) == unshield_file_size(set, index) && !ec;
}

class Extraction {
public:
    Extraction(Unshield* set, const CabinetHeaderInfo& info, const fs::path& targetDir, const fs::path& gameDir,
               const ImportProgress& progress, ImportResult& result)
        : set_(set), info_(info), base_(targetDir.lexically_normal()), gameDir_(gameDir), progress_(progress),
          result_(result) {}

    bool run(const std::vector<Selected>& groups, long total) {
        long done = 0;
        for (const Selected& g : groups) {
            for (long i = g.first; i < g.end; ++i, ++done) {
                if (!file(g.folder, static_cast<int>(i), done, total)) return false;
            }
        }
        return true;
    }

private:
    bool file(std::string_view folder, int index, long done, long total) {
        const char* stored = unshield_file_name(set_, index);
        if (!unshield_file_is_valid(set_, index) || !stored || !*stored) return true;
        std::string directory;
        const int directoryIndex = unshield_file_directory(set_, index);
        if (directoryIndex >= 0) {
            if (const char* name = unshield_directory_name(set_, directoryIndex)) directory = sanitizeCabinetName(name);
        }
        std::vector<std::string> parts;
        if (!splitParts(folder, parts) || !splitParts(directory, parts) || !splitParts(filePart(stored), parts)) {
            return fail(result_, std::string("Refusing to write outside the game folder: ") + stored);
        }
        fs::path target = base_;
        for (const std::string& part : parts) target /= core::pathFromUtf8(part);
        const fs::path relative = target.lexically_relative(base_);
        if (progress_) progress_("Extracting game files", static_cast<float>(done) / static_cast<float>(total));
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (saveFile(set_, info_, index, target)) {
            ++result_.files;
            return true;
        }
        std::string spaceError;
        const std::optional<std::uint64_t> space = core::freeDiskBytes(base_, spaceError);
        const std::uint64_t needed = unshield_file_size(set_, index) + kSpaceMargin;
        fs::remove(target, ec);
        if (space && *space < needed) {
            return fail(result_, "Not enough disk space in " + core::pathToUtf8(gameDir_) + " for " +
                                     core::genericPathToUtf8(relative));
        }
        return fail(result_, "Cannot extract " + core::genericPathToUtf8(relative) + " (damaged CD image or no write access?)");
    }

    Unshield* set_;
    const CabinetHeaderInfo& info_;
    const fs::path base_;
    const fs::path& gameDir_;
    const ImportProgress& progress_;
    ImportResult& result_;
};

}  // namespace

std::string sanitizeCabinetName(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') c = '/';
        else if (c == ' ' || c == '<' || c == '>' || c == '[' || c == ']' || u < 0x20 || u >= 0x7F) c = '_';
    }
    return out;
}

bool extractGameFiles(const fs::path& header, const fs::path& gameDir, const ImportProgress& progress,
                      ImportResult& result) {
    return extractGameFiles(header, gameDir, gameDir, progress, result);
}

bool extractGameFiles(const fs::path& header, const fs::path& targetDir, const fs::path& gameDir,
                      const ImportProgress& progress, ImportResult& result) {
    CabinetHeaderInfo info;
    if (!headerIsSafe(header, result, info)) return false;
    const OpenSet set(header);
    if (!set.get()) return fail(result, std::string(kUnreadable) + kWrongDisc);
    const UnshieldFileGroup* programFiles = nullptr;
    long total = 0;
    const std::vector<Selected> groups = selectGroups(set.get(), programFiles, total);
    if (!holdsArchive(set.get(), programFiles)) {
        return fail(result, std::string("resource.qrx is missing from the cabinets") + kWrongDisc);
    }
    return Extraction(set.get(), info, targetDir, gameDir, progress, result).run(groups, total);
}

}  // namespace tvx::launcher
