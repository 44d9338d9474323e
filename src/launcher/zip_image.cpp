/*
 * Unpacks one member of a ZIP archive, chosen by the end of its name, into an output file. It
 * finds the end record in the file's tail, reads the central directory that record points to, and
 * takes the first matching entry. That entry's local header gives the start of the data, which is
 * then copied or inflated piece by piece. Output goes through one function that keeps the running
 * size and CRC, and both must match the directory entry at the end. A step that fails stores its
 * message and stops the run.
 */
#include "launcher/zip_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <zlib.h>

#include "core/ascii.h"
#include "core/little_endian.h"
#include "core/path_text.h"
#include "launcher/import_files.h"

namespace tvx::launcher {
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint64_t kEndRecord = 22;
// The end record is followed by a comment whose length is a 16-bit number, so the record starts
// within the last 22 + 65535 = 65557 bytes.
constexpr std::uint64_t kMaxTail = kEndRecord + 0xFFFF;
// Bounds the memory for input and output, and keeps each size small enough for zlib's uInt.
constexpr std::uint64_t kPiece = 1024 * 1024;
// A 32-bit field holding this value says that the real one is in a ZIP64 record, which is not read
// here.
constexpr std::uint32_t kZip64 = 0xFFFFFFFF;

// The ZIP fields are 32 bits wide but are kept in 64, so that sums of offsets and sizes can't
// wrap.
struct Member {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localOffset = 0;
};

// Owns one raw-deflate stream and ends it on every path.
class Inflater {
public:
    // Negative window bits select raw deflate, since ZIP members carry no zlib header or trailer.
    bool start() { return started_ = inflateInit2(&stream_, -15) == Z_OK; }
    ~Inflater() {
        if (started_) inflateEnd(&stream_);
    }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool started_ = false;
};

// Good for one run only: the CRC, the byte count and the zlib stream are not reset. It keeps
// references to the caller's paths, error text and callback, which must outlive it.
class Unpacker {
public:
    Unpacker(const fs::path& zip, const fs::path& output, std::string& error, const ImportProgress& progress)
        : zip_(zip), output_(output), error_(error), progress_(progress), zipName_(core::pathToUtf8(zip.filename())),
          base_(zipName_ + " is not a readable ZIP archive") {}

    std::optional<std::string> run(std::string_view suffix) {
        if (!input_.open(zip_)) return fail(fmt::format("Cannot open {}: {}", core::pathToUtf8(zip_), std::strerror(errno)));
        std::uint64_t directoryOffset = 0, directorySize = 0, count = 0;
        if (!findEndRecord(directoryOffset, directorySize, count)) return std::nullopt;
        // The size comes from the archive, but findEndRecord has already made sure that the
        // directory fits in the file.
        std::vector<std::uint8_t> directory(directorySize);
        if (!input_.readAt(directory.data(), directorySize, directoryOffset)) return fail(base_);
        Member member;
        if (!findMember(directory, count, suffix, member)) return std::nullopt;
        if (member.compressedSize == kZip64 || member.size == kZip64 || member.localOffset == kZip64) {
            return fail(member.name + ": ZIP64 members are not supported");
        }
        // Method 0 is stored, 8 is deflate.
        if (member.method != 0 && member.method != 8) {
            return fail(fmt::format("{}: unsupported ZIP compression method {}", member.name, member.method));
        }
        std::uint64_t dataStart = 0;
        if (!findData(member, dataStart)) return std::nullopt;
        // Opened only once the member has been found and accepted, so an unsuitable archive
        // doesn't touch the output file.
        if (!out_.open(output_)) return fail(writeErrorText(output_));
        if (!copy(member, dataStart)) return std::nullopt;
        // emit has already refused surplus bytes, so this catches a result that is too short or
        // has the wrong content.
        if (written_ != member.size || crc_ != member.crc) return fail(member.name + ": CRC/size mismatch (damaged download?)");
        // Closing is checked as well, because a write error may not show until then.
        if (!out_.close()) return fail(writeErrorText(output_));
        return member.name;
    }

private:
    // Returns nullopt so that run can fail in one statement; refuse does the same for the helpers
    // that return bool.
    std::nullopt_t fail(std::string message) {
        error_ = std::move(message);
        return std::nullopt;
    }
    bool refuse(std::string message) {
        error_ = std::move(message);
        return false;
    }

    bool findEndRecord(std::uint64_t& offset, std::uint64_t& size, std::uint64_t& count) {
        const std::uint64_t fileSize = input_.size();
        if (fileSize < kEndRecord) return refuse(base_);
        const std::uint64_t tailSize = std::min(fileSize, kMaxTail);
        std::vector<std::uint8_t> tail(tailSize);
        if (!input_.readAt(tail.data(), tailSize, fileSize - tailSize)) return refuse(base_);
        // Searches backwards, since the record is the last structure in the file. The start value
        // is one past the last possible position because the test decrements first: a tail of 22
        // bytes starts at 1 and looks at 0 only.
        for (std::uint64_t at = tailSize - kEndRecord + 1; at-- > 0;) {
            if (core::readLe32(tail.data() + at) != kEndSignature) continue;
            count = core::readLe16(tail.data() + at + 10);
            size = core::readLe32(tail.data() + at + 12);
            offset = core::readLe32(tail.data() + at + 16);
            if (offset == kZip64 || offset + size > fileSize) return refuse(base_ + " (ZIP64 or corrupt)");
            return true;
        }
        return refuse(base_);
    }

    // The match ignores ASCII case and the first hit in directory order wins, so ".iso" finds
    // Disc/GAME.ISO.
    bool findMember(const std::vector<std::uint8_t>& directory, std::uint64_t count, std::string_view suffix,
                    Member& member) {
        const std::string wanted = core::asciiLower(suffix);
        std::uint64_t pos = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            // An entry has 46 fixed bytes, which must lie within the directory before any of them
            // is read. The name is checked separately once its length is known.
            if (pos + 46 > directory.size() || core::readLe32(directory.data() + pos) != kEntrySignature) {
                return refuse(base_ + " (corrupt central directory)");
            }
            const std::uint8_t* e = directory.data() + pos;
            const std::uint64_t nameLength = core::readLe16(e + 28);
            if (pos + 46 + nameLength > directory.size()) return refuse(base_);
            const std::string name(reinterpret_cast<const char*>(e + 46), nameLength);
            if (name.size() >= wanted.size() && core::asciiLower(name.substr(name.size() - wanted.size())) == wanted) {
                member = {name,
                          core::readLe16(e + 10),
                          core::readLe32(e + 16),
                          core::readLe32(e + 20),
                          core::readLe32(e + 24),
                          core::readLe32(e + 42)};
                return true;
            }
            // Skips the name, the extra field and the comment. A name of 8 bytes with neither of
            // the others moves on by 54.
            pos += 46 + nameLength + core::readLe16(e + 30) + core::readLe16(e + 32);
        }
        return refuse(fmt::format("No {} file inside {}", suffix, zipName_));
    }

    bool findData(const Member& member, std::uint64_t& dataStart) {
        std::uint8_t local[30];
        if (!input_.readAt(local, sizeof local, member.localOffset) || core::readLe32(local) != kLocalSignature) {
            return refuse(base_ + " (corrupt local header)");
        }
        // The local header has its own name and extra lengths, which may differ from those in the
        // directory, so the start must be worked out from here. At offset 0 with a name of 8 and
        // no extra field, the data starts at 38.
        dataStart = member.localOffset + 30 + core::readLe16(local + 26) + core::readLe16(local + 28);
        if (dataStart + member.compressedSize > input_.size()) return refuse(zipName_ + " is truncated");
        return true;
    }

    bool emit(const Member& member, const std::uint8_t* data, std::uint64_t size) {
        // Tested before writing, so a damaged stream can't make the file larger than the entry
        // declares.
        if (written_ + size > member.size) return refuse(member.name + ": CRC/size mismatch (damaged download?)");
        if (!out_.write(data, size)) return refuse(writeErrorText(output_));
        crc_ = static_cast<std::uint32_t>(::crc32(crc_, data, static_cast<uInt>(size)));
        written_ += size;
        return true;
    }

    // Inflates one piece of input; `ended` is set by the stream's end.
    bool inflatePiece(const Member& member, std::uint8_t* piece, std::uint64_t size, bool last, bool& ended) {
        z_stream& s = inflater_.stream();
        s.next_in = piece;
        s.avail_in = static_cast<uInt>(size);
        // A full output buffer means that more may be waiting, so inflate is called again. Space
        // left over means that this piece is used up.
        for (;;) {
            s.next_out = outBuffer_.data();
            s.avail_out = static_cast<uInt>(outBuffer_.size());
            const int rc = ::inflate(&s, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible, for instance when the previous
            // call filled the buffer exactly as the input ran out. More input cures that, except
            // on the last piece.
            const bool accepted = rc == Z_OK || rc == Z_STREAM_END || (!last && rc == Z_BUF_ERROR);
            if (!accepted) return refuse(member.name + ": corrupt compressed data (damaged download?)");
            if (!emit(member, outBuffer_.data(), outBuffer_.size() - s.avail_out)) return false;
            // Assigns and returns true in one go, which tells copy to stop reading.
            if (rc == Z_STREAM_END) return ended = true;
            if (s.avail_out != 0) break;
        }
        if (last) return refuse(member.name + ": compressed data ends early (damaged download?)");
        return true;
    }

    bool copy(const Member& member, std::uint64_t dataStart) {
        if (member.method == 8 && !inflater_.start()) return refuse("zlib initialisation failed");
        std::vector<std::uint8_t> piece(std::min(member.compressedSize, kPiece));
        if (member.method == 8) outBuffer_.resize(kPiece);
        crc_ = static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0));
        bool ended = false;
        // 2.5 MiB of compressed data takes three rounds of 1, 1 and 0.5 MiB, with only the third
        // marked as last. A deflate stream that ends sooner stops the loop.
        for (std::uint64_t done = 0; done < member.compressedSize && !ended;) {
            const std::uint64_t size = std::min(member.compressedSize - done, kPiece);
            if (!input_.readAt(piece.data(), size, dataStart + done)) return refuse(zipName_ + " is truncated");
            done += size;
            if (member.method == 0) {
                if (!emit(member, piece.data(), size)) return false;
            } else if (!inflatePiece(member, piece.data(), size, done == member.compressedSize, ended)) {
                return false;
            }
            // An empty member has no fraction to report and would divide by zero.
            if (progress_ && member.size != 0) {
                progress_("Unpacking " + member.name, static_cast<float>(written_) / member.size);
            }
        }
        // Needed for a deflated member with a compressed size of 0, where the loop never runs.
        if (member.method == 8 && !ended) return refuse(member.name + ": compressed data ends early (damaged download?)");
        return true;
    }

    const fs::path& zip_;
    const fs::path& output_;
    std::string& error_;
    const ImportProgress& progress_;
    // Must stay declared before base_, whose initialiser reads it.
    const std::string zipName_;
    const std::string base_;
    InputFile input_;
    OutputFile out_;
    Inflater inflater_;
    std::vector<std::uint8_t> outBuffer_;
    std::uint32_t crc_ = 0;
    std::uint64_t written_ = 0;
};

}  // namespace

std::optional<std::string> unpackZipImage(const fs::path& zip, std::string_view suffix, const fs::path& output,
                                          std::string& error, const ImportProgress& progress) {
    return Unpacker(zip, output, error, progress).run(suffix);
}

}  // namespace tvx::launcher
