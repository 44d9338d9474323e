/*
 * Opens a ZIP file, indexes it and extracts single entries with checks. open finds the end record,
 * loads the central directory and has readDirectory fill entries_ and index_, which stay unchanged
 * afterwards; the descriptor stays open for later reads. read looks a path up in index_ and hands
 * the entry to extract, which locates the data through the local header, inflates it if needed and
 * compares the CRC. verifyZipEntries runs the same extract over the file entries of the whole
 * directory.
 */
#include "core/zip_archive.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>
#include <libdeflate.h>
#include <zlib.h>

#include "core/file_io.h"
#include "core/little_endian.h"
#include "core/log.h"
#include "core/path_text.h"

namespace tvx::core {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint64_t kEndRecordSize = 22;
constexpr std::uint64_t kCentralHeaderSize = 46;
constexpr std::uint64_t kLocalHeaderSize = 30;
// An archive comment of up to 65535 bytes may follow the end record, so the record starts within
// the last 65557 bytes of the file.
constexpr std::uint64_t kEndSearchWindow = kEndRecordSize + 65535;


// One central directory record. path is the normalised form used for lookup, name the text as
// stored; extract takes the sizes, method and CRC from here, not from the local header.
struct ZipEntry {
    std::string path;
    std::string name;
    std::uint64_t size = 0;
    std::string source;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint64_t localHeaderOffset = 0;
    bool directory = false;
};

using Bytes = std::vector<std::uint8_t>;

// Owns the file descriptor until destruction, because entry data is read only on demand. open must
// have succeeded before read or extract has anything to work on.
class ZipArchive final : public IArchive {
public:
    ~ZipArchive() override {
        if (fd_ >= 0) closeFile(fd_);
    }
    bool open(const std::filesystem::path& path, std::string& error);
    std::optional<Bytes> extract(const ZipEntry& entry, std::string& reason) const;

    std::string_view label() const override { return label_; }
    std::vector<ArchiveEntry> list() const override;
    std::optional<Bytes> read(std::string_view path) const override;
    bool contains(std::string_view path) const override {
        return index_.count(normalizeArchivePath(path)) != 0;
    }
    const std::vector<ZipEntry>& entries() const { return entries_; }

private:
    bool readDirectory(const Bytes& directory, std::uint32_t count, std::string& suffix);
    std::optional<Bytes> inflateEntry(const ZipEntry& entry, const Bytes& input,
                                      std::string& reason) const;
    std::optional<Bytes> inflateWithZlib(const ZipEntry& entry, const Bytes& input,
                                         std::string& reason) const;

    std::string label_;
    int fd_ = -1;
    std::uint64_t fileSize_ = 0;
    std::vector<ZipEntry> entries_;
    // Normalised path to position in entries_. Folders are left out, and the first of several
    // equal paths is kept.
    std::unordered_map<std::string, std::size_t> index_;
};

// On failure error holds the full path and the cause. The object may then be partly filled, so
// openZipArchive discards it, and the destructor closes the descriptor if there is one.
bool ZipArchive::open(const std::filesystem::path& path, std::string& error) {
    label_ = pathToUtf8(path.filename());
    const std::string whole = pathToUtf8(path);
    fd_ = openForReading(path);
    if (fd_ < 0) {
        error = "cannot open " + whole + ": " + errorText(errno);
        return false;
    }
    // An unknown size becomes 0 and is turned away by the minimum size test below.
    fileSize_ = fileSizeOf(fd_).value_or(0);
    const auto fail = [&](std::string_view suffix) {
        error = whole;
        error += suffix;
        return false;
    };
    if (fileSize_ < kEndRecordSize) return fail(": too small to be a ZIP archive");

    const std::uint64_t windowSize = std::min(fileSize_, kEndSearchWindow);
    Bytes window(static_cast<std::size_t>(windowSize), 0);
    if (!readFileAt(fd_, window.data(), windowSize, fileSize_ - windowSize)) return fail(": read error");

    std::optional<std::size_t> endRecord;
    // Scans backwards so that the record nearest the end of the file wins. For a 100-byte window
    // at starts as 79 and the first offset tested is 78, the last one that leaves room for 22
    // bytes.
    for (std::size_t at = window.size() - kEndRecordSize + 1; at-- > 0;) {
        if (readLe32(&window[at]) == kEndSignature) {
            endRecord = at;
            break;
        }
    }
    if (!endRecord) return fail(": end of central directory not found (not a ZIP/QRX archive)");

    const std::uint8_t* rec = &window[*endRecord];
    const std::uint16_t count = readLe16(rec + 10);
    const std::uint32_t dirSize = readLe32(rec + 12);
    const std::uint32_t dirOffset = readLe32(rec + 16);
    // These all-ones values are the ZIP64 markers for a number that is kept in another record.
    if (count == 0xFFFF || dirOffset == 0xFFFFFFFF) return fail(": ZIP64 archives are not supported");
    // Widened to 64 bits, since the sum of two 32-bit values could wrap and pass the test.
    if (std::uint64_t{dirOffset} + dirSize > fileSize_)
        return fail(": central directory out of range (truncated file?)");

    Bytes directory(dirSize, 0);
    if (!readFileAt(fd_, directory.data(), dirSize, dirOffset)) return fail(": cannot read central directory");
    std::string suffix;
    // An archive without entries is accepted, and there is nothing to walk.
    if (count != 0 && !readDirectory(directory, count, suffix)) return fail(suffix);
    return true;
}

// Walks the variable-length records one after another, as many as the end record announced. On a
// corrupt record it returns only the suffix of the message; open puts the file's path in front.
bool ZipArchive::readDirectory(const Bytes& directory, std::uint32_t count, std::string& suffix) {
    entries_.reserve(count);
    std::uint64_t pos = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // pos never exceeds directory.size(), thanks to the clamp at the end of the loop, so the
        // unsigned subtraction cannot wrap. The size test must come before the signature is read.
        if (directory.size() - pos < kCentralHeaderSize || readLe32(&directory[pos]) != kCentralSignature) {
            suffix = ": corrupt central directory entry " + std::to_string(i);
            return false;
        }
        const std::uint8_t* h = &directory[pos];
        const std::uint16_t nameLength = readLe16(h + 28);
        if (directory.size() - pos - kCentralHeaderSize < nameLength) {
            suffix = ": corrupt central directory name";
            return false;
        }
        ZipEntry entry;
        entry.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), nameLength);
        entry.path = normalizeArchivePath(entry.name);
        entry.flags = readLe16(h + 8);
        entry.method = readLe16(h + 10);
        entry.crc32 = readLe32(h + 16);
        entry.compressedSize = readLe32(h + 20);
        entry.size = readLe32(h + 24);
        entry.localHeaderOffset = readLe32(h + 42);
        entry.source = "qrx:" + label_;
        const char last = entry.name.empty() ? '\0' : entry.name.back();
        // A name that normalises to nothing is treated as a folder too, so that no empty key
        // enters index_.
        entry.directory = entry.path.empty() || last == '/' || last == '\\';
        // Must come before push_back: entries_.size() is still the position this entry is about to
        // get.
        if (!entry.directory) index_.try_emplace(entry.path, entries_.size());
        entries_.push_back(std::move(entry));
        // Steps over the name, the extra field and the comment: a 9-byte name with neither of the
        // others moves pos by 46 + 9 = 55.
        pos += kCentralHeaderSize + nameLength + readLe16(h + 30) + readLe16(h + 32);
        if (pos > directory.size()) pos = directory.size();  // the next record's test reports it
    }
    return true;
}

// Returns the unpacked bytes, or nothing with reason set to the entry's name and the cause. The
// sizes from the directory are tested against the file before a buffer is allocated from them.
std::optional<Bytes> ZipArchive::extract(const ZipEntry& entry, std::string& reason) const {
    const auto fail = [&](std::string_view suffix) -> std::optional<Bytes> {
        reason = entry.name;
        reason += suffix;
        return std::nullopt;
    };
    if (entry.flags & 1) return fail(": encrypted entries are not supported");
    std::uint8_t local[kLocalHeaderSize];
    if (!readFileAt(fd_, local, sizeof local, entry.localHeaderOffset) || readLe32(local) != kLocalSignature)
        return fail(": bad local header");
    // The local header carries its own name and extra lengths, which may differ from those in the
    // central directory. With the header at 1000, a 9-byte name and no extra field, the data
    // starts at 1039.
    const std::uint64_t dataAt = entry.localHeaderOffset + kLocalHeaderSize + readLe16(local + 26) + readLe16(local + 28);
    // Testing dataAt first keeps the subtraction from wrapping.
    if (dataAt > fileSize_ || fileSize_ - dataAt < entry.compressedSize) return fail(": truncated data");
    // Deflate cannot expand data by more than about 1032 to 1; here 100 compressed bytes allow at
    // most 104224 declared ones. This stops an absurd size before inflateEntry allocates a buffer
    // of that length.
    if (entry.method == 8 && std::uint64_t{entry.compressedSize} * 1032 + 1024 < entry.size)
        return fail(": declared size exceeds deflate limit");

    Bytes input(entry.compressedSize, 0);
    if (!readFileAt(fd_, input.data(), input.size(), dataAt)) return fail(": truncated data");

    std::optional<Bytes> content;
    if (entry.method == 0) {
        if (entry.compressedSize != entry.size) return fail(": stored entry size mismatch");
        content = std::move(input);
    } else if (entry.method == 8) {
        // inflateEntry sets reason itself, entry name included, so fail is not used for it.
        content = inflateEntry(entry, input, reason);
        if (!content) return std::nullopt;
    } else {
        return fail(": unsupported compression method " + std::to_string(entry.method));
    }

    // The CRC covers the unpacked bytes, so stored and deflated entries are checked alike.
    const std::uint32_t computed = libdeflate_crc32(0, content->data(), content->size());
    if (computed != entry.crc32) {
        reason = fmt::format("{}: CRC mismatch (stored {:08x}, computed {:08x})", entry.name, entry.crc32, computed);
        return std::nullopt;
    }
    return content;
}

// One decompressor per thread, made on first use and kept (it holds only
// tables, no state between calls).
libdeflate_decompressor* threadDecompressor() {
    struct Owner {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ~Owner() { libdeflate_free_decompressor(d); }
    };
    // d is null if the allocation failed, and inflateEntry then goes straight to zlib. The
    // destructor runs when the thread ends.
    thread_local Owner owner;
    return owner.d;
}

// The whole entry in one call, into a buffer of exactly the declared size:
// libdeflate succeeds only when the data inflates to exactly that many bytes.
// Whatever it refuses is inflated again with zlib, so that a damaged entry is
// reported as it always was (zlib's result and the bytes it produced), and a
// stream the two libraries judge apart is decided as before.
std::optional<Bytes> ZipArchive::inflateEntry(const ZipEntry& entry, const Bytes& input,
                                              std::string& reason) const {
    if (libdeflate_decompressor* d = threadDecompressor()) {
        Bytes output(static_cast<std::size_t>(entry.size), 0);
        // data() of an empty vector may be null, so an entry of size 0 passes a real address with
        // a capacity of 0.
        std::uint8_t dummy = 0;
        const libdeflate_result rc = libdeflate_deflate_decompress(
            d, input.data(), input.size(), output.empty() ? &dummy : output.data(), output.size(), nullptr);
        if (rc == LIBDEFLATE_SUCCESS) return output;
    }
    return inflateWithZlib(entry, input, reason);
}

std::optional<Bytes> ZipArchive::inflateWithZlib(const ZipEntry& entry, const Bytes& input,
                                                 std::string& reason) const {
    Bytes output(static_cast<std::size_t>(entry.size), 0);
    std::uint8_t dummy = 0;
    z_stream stream{};
    // Negative window bits select raw deflate, since ZIP stores no zlib header or trailer around
    // the data; 15 allows the full 32 KB window.
    if (inflateInit2(&stream, -15) != Z_OK) {
        reason = entry.name + ": inflateInit failed";
        return std::nullopt;
    }
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.empty() ? &dummy : output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    // The whole input and room for the whole output are supplied, so a single call with Z_FINISH
    // has to reach the end of the stream.
    const int rc = ::inflate(&stream, Z_FINISH);
    const uLong total = stream.total_out;
    inflateEnd(&stream);
    // A stream can end properly yet short: with 500 bytes declared and 480 produced, rc is
    // Z_STREAM_END and only the total reveals it.
    if (rc != Z_STREAM_END || total != entry.size) {
        reason = fmt::format("{}: inflate failed (zlib {}, {}/{} bytes)", entry.name, rc, total, entry.size);
        return std::nullopt;
    }
    return output;
}

// Equal paths are all listed, although read reaches only the first of them; Vfs::list keeps that
// same first one.
std::vector<ArchiveEntry> ZipArchive::list() const {
    std::vector<ArchiveEntry> out;
    out.reserve(entries_.size());
    for (const ZipEntry& e : entries_) {
        if (!e.directory) out.push_back({e.path, e.name, e.size, e.source});
    }
    return out;
}

// A missing path is silent, whereas a failed extraction is logged; the caller gets the same empty
// result for both.
std::optional<Bytes> ZipArchive::read(std::string_view path) const {
    const auto found = index_.find(normalizeArchivePath(path));
    if (found == index_.end()) return std::nullopt;
    std::string reason;
    auto content = extract(entries_[found->second], reason);
    if (!content) logError("{}: {}", label_, reason);
    return content;
}

// ok and error keep their defaults, so a record counts as good until verifyZipEntries has tried
// it.
ZipEntryInfo infoOf(const ZipEntry& e) {
    ZipEntryInfo info;
    info.path = e.path;
    info.name = e.name;
    info.size = e.size;
    info.source = e.source;
    info.method = e.method;
    info.compressedSize = e.compressedSize;
    info.crc32 = e.crc32;
    info.directory = e.directory;
    return info;
}

}  // namespace

std::unique_ptr<IArchive> openZipArchive(const std::filesystem::path& path, std::string& error) {
    auto archive = std::make_unique<ZipArchive>();
    if (!archive->open(path, error)) return nullptr;
    return archive;
}

bool isZipArchive(const IArchive& archive) { return dynamic_cast<const ZipArchive*>(&archive) != nullptr; }

std::vector<ZipEntryInfo> zipEntries(const IArchive& archive) {
    std::vector<ZipEntryInfo> out;
    const auto* zip = dynamic_cast<const ZipArchive*>(&archive);
    if (!zip) return out;
    out.reserve(zip->entries().size());
    for (const ZipEntry& e : zip->entries()) out.push_back(infoOf(e));
    return out;
}

std::vector<ZipEntryInfo> verifyZipEntries(const IArchive& archive) {
    std::vector<ZipEntryInfo> out;
    const auto* zip = dynamic_cast<const ZipArchive*>(&archive);
    if (!zip) return out;
    out.reserve(zip->entries().size());
    // Goes through entries() and not through read, so that repeated names absent from index_ are
    // checked too. A failure is recorded and the loop goes on; the unpacked bytes are dropped.
    for (const ZipEntry& e : zip->entries()) {
        ZipEntryInfo info = infoOf(e);
        // Folders are not extracted and keep ok as true.
        if (!e.directory) {
            std::string reason;
            info.ok = zip->extract(e, reason).has_value();
            if (!info.ok) info.error = std::move(reason);
        }
        out.push_back(std::move(info));
    }
    return out;
}

}  // namespace tvx::core
