/*
 * Implements the file operations with POSIX calls, in two groups. The descriptor functions are
 * thin wrappers that leave the reason for a failure in errno, while the whole-file and folder
 * functions turn it into a message for the caller. A save runs through a temporary file beside the
 * target, then a sync, a rename and a sync of the folder, and that order is what protects the old
 * content.
 */
#include "core/file_io.h"
#include "core/file_io_platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "core/archive.h"
#include "core/path_text.h"

namespace tvx::core {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxReadChunk = 0x40000000;  // 1 GiB per system call
constexpr int kTemporaryNameTries = 100;

// Writes, syncs and closes; returns 0 or the errno of the first failure.
int writeSyncClose(int fd, std::string_view data) {
    int failure = 0;
    // errno is taken before close can change it. A zero there becomes EIO, since 0 would tell the
    // caller that the write succeeded.
    if (!writeAll(fd, data) || ::fsync(fd) != 0) failure = errno ? errno : EIO;
    // The descriptor is closed even after a failed write, but an error from close counts only if
    // nothing failed earlier, so the first cause is the one reported.
    if (::close(fd) != 0 && failure == 0) failure = errno;
    return failure;
}

// A new file "<file>.<six random letters and digits>.tmp" beside `file`, made
// exclusively: every write has a temporary file of its own, so that two
// processes saving one file never rename each other's half-written one. A
// name that exists already is passed over. The descriptor, or -1 with errno
// set; `temp` holds the last name tried.
int createTemporaryBeside(const fs::path& file, fs::path& temp) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < kTemporaryNameTries; ++i) {
        std::string name = file.native() + ".";
        // sizeof counts the terminating zero as well; less one, it leaves 62 characters and
        // indexes 0 to 61.
        for (int k = 0; k < 6; ++k) name.push_back(kLetters[::arc4random_uniform(sizeof kLetters - 1)]);
        temp = name + ".tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken leads to another try. Any other error, such as a missing
        // folder, would recur with each new name, so it is returned at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The rename is an entry of the folder: it lasts through a power cut once
// the folder is on the disk too. A folder that cannot be synced (a file
// system without that call) still holds the new file.
void syncFolderOf(const fs::path& file) {
    // A bare name such as "a.txt" has no parent path; its folder is the current one.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string errorText(int errnoValue) { return std::strerror(errnoValue); }

bool isOutOfSpace(int errnoValue) { return errnoValue == ENOSPC || errnoValue == EDQUOT; }

std::optional<fs::path> makePrivateTempFolder(std::string_view prefix, std::string& error) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        error = "no temporary folder: " + ec.message();
        return std::nullopt;
    }
    // mkdtemp overwrites the six X characters in place, so the string must be writable, and
    // afterwards it holds the real folder name.
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).native();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make " + pattern + ": " + errorText(errno);
        return std::nullopt;
    }
    return fs::path(pattern);
}

int openForReading(const fs::path& file) { return ::open(file.c_str(), O_RDONLY | O_CLOEXEC); }

int openForWriting(const fs::path& file) {
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

bool closeFile(int fd) { return ::close(fd) == 0; }

bool syncFile(int fd) { return ::fsync(fd) == 0; }

std::optional<std::uint64_t> fileSizeOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

long writeSome(int fd, std::string_view data) {
    for (;;) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

// Reads exactly `count` bytes from `offset`, or returns false; the buffer may then be partly
// filled. pread leaves the descriptor's own position alone, so reads at different offsets do not
// disturb each other. A count of 1.5 GiB asks for 1 GiB first, then for whatever remains.
bool readFileAt(int fd, void* buffer, std::uint64_t count, std::uint64_t offset) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        const std::uint64_t chunk = count < kMaxReadChunk ? count : kMaxReadChunk;
        const ssize_t n = ::pread(fd, out, static_cast<std::size_t>(chunk), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means that the file ended before `count` bytes were read, which is a failure here;
        // errno is not set in that case.
        if (n <= 0) return false;
        out += n;
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::uint64_t>(n);
    }
    return true;
}

// The "e" opens the stream close-on-exec, as O_CLOEXEC does for the descriptors above.
std::FILE* openTextForWriting(const fs::path& file) { return std::fopen(file.c_str(), "we"); }

int descriptorOf(std::FILE* stream) { return ::fileno(stream); }

int renameReplacing(const fs::path& from, const fs::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int linkFile(const fs::path& existing, const fs::path& link) {
    return ::link(existing.c_str(), link.c_str()) == 0 ? 0 : errno;
}

std::optional<std::uint64_t> freeDiskBytes(const fs::path& folder, std::string& error) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) {
        error = pathToUtf8(folder) + ": " + errorText(errno);
        return std::nullopt;
    }
    // f_bavail leaves out blocks reserved for privileged users and counts in units of f_frsize:
    // 1000 blocks of 4096 bytes give 4096000. Both factors are widened first, so the product is
    // computed in 64 bits.
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

ReadStatus readWholeFile(const fs::path& file, std::string& out, std::string& error) {
    const int fd = openForReading(file);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return ReadStatus::Missing;
        error = errorText(errno);
        return ReadStatus::Failed;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The text is made before close, which may change errno.
            error = errorText(errno);
            ::close(fd);
            return ReadStatus::Failed;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // `out` is replaced only after the end of the file was reached; a read that fails halfway
    // leaves the caller's string as it was.
    out = std::move(text);
    return ReadStatus::Ok;
}

bool writeFileAtomic(const fs::path& file, std::string_view data, std::string& error) {
    fs::path temp;
    const int fd = createTemporaryBeside(file, temp);
    if (fd < 0) {
        error = "cannot write " + pathToUtf8(temp) + ": " + errorText(errno);
        return false;
    }
    // Clears any value left by earlier calls, so that a nonzero errno after a failure comes from
    // this write.
    errno = 0;
    if (const int failure = writeSyncClose(fd, data); failure != 0) {
        ::unlink(temp.c_str());
        error = "cannot write " + pathToUtf8(temp) + ": " + errorText(failure);
        return false;
    }
    // The data was synced before this point, so the target's name never moves to content still
    // waiting to reach the disk.
    if (const int failure = renameReplacing(temp, file); failure != 0) {
        error = "cannot replace " + pathToUtf8(file) + ": " + errorText(failure);
        return false;
    }
    // The new file is already in place, so a folder that cannot be synced does not turn the save
    // into a failure.
    syncFolderOf(file);
    return true;
}

}  // namespace tvx::core
