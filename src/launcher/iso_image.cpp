/*
 * Reads an ISO9660 image without mounting it and pulls the cabinet set out of it. readIso9660
 * takes the block size and the root directory from the volume descriptor, walks the tree with its
 * own stack and returns a flat list of paths with byte offsets and sizes. copyCabinetsFromImage
 * looks for data1.hdr in that list and copies it and the numbered data files beside it. Positions
 * and sizes are compared with the length of the image before data is read from them.
 */
#include "launcher/iso_image.h"

#include <cerrno>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "core/ascii.h"
#include "core/little_endian.h"
#include "core/path_text.h"
#include "launcher/import_files.h"

namespace tvx::launcher {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kFirstDescriptor = 32768;
constexpr std::uint64_t kDescriptorsEnd = 131072;  // not read: at most 48 descriptors
constexpr std::uint64_t kDescriptorSize = 2048;
constexpr int kMaxDepth = 16;
constexpr std::uint64_t kMaxDirectory = 16 * 1024 * 1024;
constexpr std::uint64_t kCopyBuffer = 1024 * 1024;
constexpr const char* kWrongDisc = " (is this the Torvex: Velmorine CD?)";

// A directory still to be read: its path with a closing '/', empty for the root, and its extent as
// a block number and a size in bytes.
struct PendingDir {
    std::string prefix;
    std::uint64_t block = 0;
    std::uint64_t size = 0;
    int depth = 0;
};

std::string openError(const fs::path& path) { return fmt::format("Cannot open {}: {}", core::pathToUtf8(path), std::strerror(errno)); }

// The logical block size of the primary volume descriptor and the root's
// extent; false when the image has none.
bool readPrimaryDescriptor(const InputFile& file, std::uint64_t& blockSize, PendingDir& root) {
    std::uint8_t d[kDescriptorSize];
    for (std::uint64_t at = kFirstDescriptor; at < kDescriptorsEnd; at += kDescriptorSize) {
        if (!file.readAt(d, sizeof d, at) || std::memcmp(d + 1, "CD001", 5) != 0) return false;
        // Type 255 ends the descriptor list, type 1 is the primary volume; others are passed over.
        if (d[0] == 255) return false;
        if (d[0] != 1) continue;
        // The format stores its numbers in both byte orders, the little-endian half first, so
        // reading that half is enough.
        blockSize = core::readLe16(d + 128);
        if (blockSize != 512 && blockSize != 1024 && blockSize != 2048) return false;
        // The root's directory record starts at byte 156; its extent and size are at 2 and 10
        // within it, as in the records read later.
        root = {"", core::readLe32(d + 158), core::readLe32(d + 166), 0};
        return true;
    }
    return false;
}

// The record's name without its version and trailing dot; empty when the
// record is skipped.
std::string recordName(const std::uint8_t* record) {
    const std::size_t length = record[32];
    const auto* id = reinterpret_cast<const char*>(record + 33);
    // The one-byte names 0 and 1 stand for the directory itself and its parent; following them
    // would lead back up the tree.
    if (length == 0 || (length == 1 && (id[0] == 0 || id[0] == 1))) return {};
    std::string name(id, length);
    // "DATA1.HDR;1" becomes "DATA1.HDR", and "README.;1" becomes "README".
    if (const std::size_t semicolon = name.find(';'); semicolon != std::string::npos) name.resize(semicolon);
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name == ".." || name.find('/') != std::string::npos) return {};
    return name;
}

// The tail of `path` after its last '/'.
std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "data" + digits + ".hdr" or ".cab", compared in lower case.
bool isCabinetName(std::string_view remainder) {
    const std::string name = core::asciiLower(remainder);
    // Eight characters would be "data.hdr" with no digit at all; "data1.cab" has nine.
    if (name.size() <= 8 || name.compare(0, 4, "data") != 0) return false;
    const std::string_view suffix = std::string_view(name).substr(name.size() - 4);
    if (suffix != ".hdr" && suffix != ".cab") return false;
    for (std::size_t i = 4; i < name.size() - 4; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    return true;
}

}  // namespace

std::optional<std::vector<IsoFile>> readIso9660(const fs::path& image, std::string& error) {
    InputFile file;
    if (!file.open(image)) {
        error = openError(image);
        return std::nullopt;
    }
    const std::string name = core::pathToUtf8(image.filename());
    const std::string base = name + " is not an ISO9660 CD image";
    std::uint64_t blockSize = 0;
    PendingDir root;
    if (!readPrimaryDescriptor(file, blockSize, root)) {
        error = base;
        return std::nullopt;
    }
    std::vector<PendingDir> stack{root};
    std::set<std::uint64_t> seen;
    std::vector<std::uint8_t> buffer;
    std::vector<IsoFile> files;
    while (!stack.empty()) {
        const PendingDir dir = std::move(stack.back());
        stack.pop_back();
        // A block already seen means a loop or two entries sharing a directory, and either ends
        // the walk. The size limit is tested before the buffer is made that large.
        if (dir.depth > kMaxDepth || seen.count(dir.block) != 0 || dir.size > kMaxDirectory ||
            dir.block * blockSize + dir.size > file.size()) {
            error = base + " (corrupt directory tree)";
            return std::nullopt;
        }
        seen.insert(dir.block);
        buffer.resize(dir.size);
        if (!file.readAt(buffer.data(), dir.size, dir.block * blockSize)) {
            error = name + " is truncated";
            return std::nullopt;
        }
        for (std::uint64_t pos = 0; pos < dir.size;) {
            const std::uint8_t* record = buffer.data() + pos;
            const std::uint64_t length = record[0];
            if (length == 0) {
                // Records do not cross a block border, and the unused rest is zero. At position
                // 2000 with 2048 byte blocks the next record is at 2048.
                pos = blockSize * (pos / blockSize + 1);
                continue;
            }
            // A record has 33 fixed bytes before its name, and the name has to fit inside the
            // record.
            if (length <= 33 || pos + length > dir.size || 33u + record[32] > length) {
                error = base + " (corrupt directory record)";
                return std::nullopt;
            }
            pos += length;
            const std::string entry = recordName(record);
            if (entry.empty()) continue;
            const std::uint64_t extent = core::readLe32(record + 2);
            const std::uint64_t size = core::readLe32(record + 10);
            // Bit 0x02 of the flags marks a directory; it is queued and not listed as a file.
            if ((record[25] & 0x02) != 0) {
                stack.push_back({dir.prefix + entry + "/", extent, size, dir.depth + 1});
                continue;
            }
            if (extent * blockSize + size > file.size()) {
                error = name + " is truncated (" + entry + " lies past its end)";
                return std::nullopt;
            }
            files.push_back({dir.prefix + entry, extent * blockSize, size});
        }
    }
    return files;
}

// Returns the path of the copied header. Files written before a failure stay in `folder`; removing
// them is left to the caller.
std::optional<fs::path> copyCabinetsFromImage(const fs::path& image, const fs::path& folder, std::string& error,
                                              const ImportProgress& progress) {
    const auto files = readIso9660(image, error);
    if (!files) return std::nullopt;
    const IsoFile* header = nullptr;
    for (const IsoFile& f : *files) {
        if (core::asciiLower(baseName(f.path)) == "data1.hdr") {
            header = &f;
            break;
        }
    }
    if (!header) {
        error = "data1.hdr not found in " + core::pathToUtf8(image.filename()) + kWrongDisc;
        return std::nullopt;
    }
    // "SETUP/DATA1.HDR" gives "SETUP/", and a header in the root gives an empty prefix, which
    // matches each path.
    const std::string prefix = header->path.substr(0, header->path.size() - baseName(header->path).size());
    std::vector<const IsoFile*> set;
    std::uint64_t total = 0;
    for (const IsoFile& f : *files) {
        if (f.path.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string_view remainder = std::string_view(f.path).substr(prefix.size());
        // A '/' left over means a deeper folder, whose cabinets are not part of this set.
        if (remainder.find('/') != std::string_view::npos || !isCabinetName(remainder)) continue;
        set.push_back(&f);
        total += f.size;
    }
    InputFile input;
    if (!input.open(image)) {
        error = openError(image);
        return std::nullopt;
    }
    std::vector<std::uint8_t> buffer(kCopyBuffer);
    std::uint64_t copied = 0;
    for (const IsoFile* f : set) {
        // Counts the bytes of the files finished so far: two files of equal size report 0 and then
        // 0.5.
        if (progress) progress("Reading the CD image", total == 0 ? 0.0f : static_cast<float>(copied) / total);
        // Names are written in lower case, so the path returned at the end fits whatever the case
        // on the disc.
        const fs::path target = folder / core::pathFromUtf8(core::asciiLower(f->path.substr(prefix.size())));
        OutputFile output;
        if (!output.open(target)) {
            error = writeErrorText(target);
            return std::nullopt;
        }
        bool readFailed = false;
        if (!output.copyFrom(input, f->offset, f->size, buffer.data(), buffer.size(), readFailed)) {
            error = readFailed ? "The CD image is truncated or unreadable" : writeErrorText(target);
            return std::nullopt;
        }
        // Closed here and not by the destructor, because a full disk may show only at this point.
        if (!output.close()) {
            error = writeErrorText(target);
            return std::nullopt;
        }
        copied += f->size;
    }
    return folder / "data1.hdr";
}

}  // namespace tvx::launcher
