/*
 * Serves the files below one folder through an index built once, when the archive is opened. The
 * walk stores each regular file under its normalised path together with its spelling on disk;
 * lookups normalise the asked path in the same way, so case and slash direction do not matter.
 * Reading then goes from the index back to the disk by the stored spelling. Files added to the
 * folder after opening are not found.
 */
#include "core/archive.h"

#include <cerrno>
#include <map>
#include <system_error>

#include "core/file_io.h"
#include "core/log.h"
#include "core/path_text.h"

namespace tvx::core {
namespace fs = std::filesystem;

namespace {

// Entries at depth 0 to 24 are indexed, deeper ones skipped. Because the walk follows directory
// links, this limit also ends a link that leads back to its own parent.
constexpr int kMaxDepth = 24;

// Ends the part that starts at `partStart` in `out` (the part has no "/").
void finishPart(std::string& out, std::size_t partStart, bool addSeparator) {
    const std::string_view part(out.data() + partStart, out.size() - partStart);
    // A leading or doubled separator gives an empty part, which adds nothing.
    if (part.empty()) return;
    if (part == ".") {
        out.resize(partStart);
        return;
    }
    // For "a/b/.." the text is first cut to "a/b/"; the search starts before the final "/", finds
    // the one at index 1 and leaves "a/". With nothing left to drop, ".." vanishes, so a path
    // cannot climb above the root.
    if (part == "..") {
        out.resize(partStart);
        if (!out.empty()) {
            // drop the previous part with its trailing "/"
            const std::size_t prev = out.find_last_of('/', out.size() - 2);
            out.resize(prev == std::string::npos ? 0 : prev + 1);
        }
        return;
    }
    if (addSeparator) out.push_back('/');
}

class DirArchive final : public IArchive {
public:
    bool open(const fs::path& folder, std::string& error);
    std::string_view label() const override { return label_; }
    std::vector<ArchiveEntry> list() const override;
    std::optional<std::vector<std::uint8_t>> read(std::string_view path) const override;
    bool contains(std::string_view path) const override;

private:
    void index(const fs::directory_entry& entry, int depth);

    fs::path root_;
    std::string label_;
    std::map<std::string, ArchiveEntry> files_;
};

bool DirArchive::open(const fs::path& folder, std::string& error) {
    root_ = folder;
    label_ = pathToUtf8(folder);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = label_ + ": not a directory";
        return false;
    }
    const auto options =
        fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied;
    fs::recursive_directory_iterator it(folder, options, ec);
    if (ec) {
        error = label_ + ": " + ec.message();
        return false;
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        // An error in mid-walk ends it; the files found so far stay and open() still succeeds.
        if (ec) break;
        if (it.depth() > kMaxDepth) {
            it.disable_recursion_pending();
            continue;
        }
        index(*it, it.depth());
    }
    return true;
}

void DirArchive::index(const fs::directory_entry& entry, int /*depth*/) {
    std::error_code ec;
    // A link is judged by its target, so a link to a file is indexed and a broken one is not.
    const bool regular = entry.is_symlink(ec) ? fs::is_regular_file(entry.path(), ec)
                                              : entry.is_regular_file(ec);
    if (!regular) return;
    const fs::path relative = entry.path().lexically_relative(root_);
    std::string name;
    for (const auto& part : relative) {
        if (!name.empty()) name.push_back('/');
        name += pathToUtf8(part);
    }
    ArchiveEntry record;
    record.path = normalizeArchivePath(name);
    record.name = std::move(name);
    const std::uintmax_t size = fs::file_size(entry.path(), ec);
    // UINT64_MAX marks an unknown size. The file stays listed, and read() asks the opened file for
    // its size instead.
    record.size = ec ? UINT64_MAX : static_cast<std::uint64_t>(size);
    record.source = "dir:" + label_;
    // The key is copied before the record is moved from. When two names differ in case alone,
    // try_emplace keeps the one met first.
    const std::string key = record.path;
    files_.try_emplace(key, std::move(record));
}

// The map's order makes the list sorted by normalised path.
std::vector<ArchiveEntry> DirArchive::list() const {
    std::vector<ArchiveEntry> out;
    out.reserve(files_.size());
    for (const auto& [key, entry] : files_) out.push_back(entry);
    return out;
}

std::optional<std::vector<std::uint8_t>> DirArchive::read(std::string_view path) const {
    const auto found = files_.find(normalizeArchivePath(path));
    if (found == files_.end()) return std::nullopt;
    // The stored spelling is used because the normalised one may not exist on a case-sensitive
    // disk.
    const fs::path file = root_ / pathFromUtf8(found->second.name);
    const int fd = openForReading(file);
    if (fd < 0) {
        logError("cannot open {}: {}", pathToUtf8(file), errorText(errno));
        return std::nullopt;
    }
    const std::optional<std::uint64_t> size = fileSizeOf(fd);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (size) {
        bytes.emplace(static_cast<std::size_t>(*size), std::uint8_t{0});
        // A failed read drops the whole buffer, so callers never get part of a file.
        if (!readFileAt(fd, bytes->data(), bytes->size(), 0)) bytes.reset();
    }
    closeFile(fd);
    if (!bytes) logError("read error on {}", pathToUtf8(file));
    return bytes;
}

bool DirArchive::contains(std::string_view path) const {
    return files_.count(normalizeArchivePath(path)) != 0;
}

}  // namespace

// Builds the result part by part: "Cars\.\Body//A.DDS" becomes "cars/body/a.dds". Bytes outside A
// to Z are kept as they are.
std::string normalizeArchivePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    std::size_t partStart = 0;
    for (const char c : path) {
        if (c == '/' || c == '\\') {
            finishPart(out, partStart, true);
            // Taken after finishPart(), which may have shortened the text.
            partStart = out.size();
            continue;
        }
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    finishPart(out, partStart, false);
    // A path ending in a separator, or in "." or "..", can leave a final "/" behind.
    if (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

std::unique_ptr<IArchive> openDirArchive(const fs::path& folder, std::string& error) {
    auto archive = std::make_unique<DirArchive>();
    std::string reason;
    if (!archive->open(folder, reason)) {
        error = std::move(reason);
        return nullptr;
    }
    return archive;
}

}  // namespace tvx::core
