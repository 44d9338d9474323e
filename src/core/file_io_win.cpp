// rand_s, the runtime's call to the system's random numbers, is declared
// only when this comes before the first runtime header.
#define _CRT_RAND_S
#include "core/file_io.h"
#include "core/file_io_platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <windows.h>

#include "core/archive.h"
#include "core/path_text.h"

namespace tvx::core {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxReadChunk = 0x40000000;  // 1 GiB per system call
constexpr int kTempFolderTries = 100;
constexpr int kTemporaryNameTries = 100;
constexpr int kReplaceTries = 100;
constexpr DWORD kReplacePauseMs = 5;
// Our own code (the customer bit set) for a folder opened as a file.
constexpr DWORD kOpenedAFolder = 0x20000001;

// The runtime's error number for a system error, as the callers' messages
// tell them apart.
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_CANNOT_MAKE:
            return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EBUSY;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case kOpenedAFolder:
            return EISDIR;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_INVALID_NAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return ENOSYS;
        default:
            return EIO;
    }
}

int failWith(DWORD error) {
    errno = errnoOf(error);
    return errno;
}

// The reason for a failure, in the runtime's words for the matching error
// number, so that the messages read as on the other platforms; a file that
// another program holds open is said plainly.
std::string systemText(DWORD error) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return "the file is in use by another program";
    }
    return std::strerror(errnoOf(error));
}

// Opening a folder as a file is refused as an access: say what it is.
DWORD refinedOpenError(const fs::path& file, DWORD error) {
    if (error != ERROR_ACCESS_DENIED) return error;
    const DWORD attributes = GetFileAttributesW(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kOpenedAFolder
                                                                                                  : error;
}

// Handles are never inherited (no security attributes ask for it). Other
// programs may read and write a file we hold.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openHandle(const fs::path& file, DWORD access, DWORD disposition) {
    return CreateFileW(file.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int descriptorFor(const fs::path& file, HANDLE handle, int flags) {
    if (handle == INVALID_HANDLE_VALUE) {
        failWith(refinedOpenError(file, GetLastError()));
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool writeHandle(HANDLE handle, std::string_view data) {
    while (!data.empty()) {
        const DWORD piece = data.size() > kMaxReadChunk ? static_cast<DWORD>(kMaxReadChunk)
                                                        : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!WriteFile(handle, data.data(), piece, &written, nullptr)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data.remove_prefix(written);
    }
    return true;
}

char randomLetter() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned int value = 0;
    if (rand_s(&value) != 0) value = GetTickCount() * 2654435761u;
    return kLetters[value % (sizeof kLetters - 1)];
}

// A new file "<file>.<six random letters and digits>.tmp" beside `file`, made
// exclusively (CREATE_NEW) and shared with nobody: every write has a
// temporary file of its own, so that two processes saving one file never
// move each other's half-written one. A name that exists already is passed
// over. `temp` holds the last name tried, `failure` the system's error when
// none could be made.
HANDLE createTemporaryBeside(const fs::path& file, fs::path& temp, DWORD& failure) {
    failure = ERROR_FILE_EXISTS;
    for (int i = 0; i < kTemporaryNameTries && failure == ERROR_FILE_EXISTS; ++i) {
        std::wstring name = file.native() + L".";
        for (int k = 0; k < 6; ++k) name.push_back(static_cast<wchar_t>(randomLetter()));
        temp = name + L".tmp";
        const HANDLE handle =
            CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return handle;
        failure = GetLastError();
        if (failure == ERROR_ALREADY_EXISTS) failure = ERROR_FILE_EXISTS;
    }
    return INVALID_HANDLE_VALUE;
}

// Whether a replace that failed may succeed a moment later: the target is a
// plain file that another process has open for a moment (another save
// moving its own file into place, a read), not a folder or a read-only file.
bool targetBusy(const fs::path& target, DWORD error) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
    if (error != ERROR_ACCESS_DENIED) return false;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

// Moves `temp` over `file` in one step. A target that is open cannot be
// replaced: while another process holds it for a moment the move is tried
// again, for about half a second at most. False with the system's error.
bool replaceWith(const fs::path& temp, const fs::path& file, DWORD& failure) {
    for (int i = 0; i < kReplaceTries; ++i) {
        if (MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        failure = GetLastError();
        if (!targetBusy(file, failure)) return false;
        Sleep(kReplacePauseMs);
    }
    return false;
}

}  // namespace

std::string errorText(int errnoValue) { return std::strerror(errnoValue); }

bool isOutOfSpace(int errnoValue) { return errnoValue == ENOSPC; }

std::optional<fs::path> makePrivateTempFolder(std::string_view prefix, std::string& error) {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH) {
        error = "no temporary folder: " + systemText(GetLastError());
        return std::nullopt;
    }
    const fs::path folder(std::wstring(base, n));
    // GetTempPathW names the variable's folder whether it exists or not.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = "no temporary folder: " +
                systemText(attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : DWORD{ERROR_DIRECTORY});
        return std::nullopt;
    }
    DWORD failure = ERROR_ALREADY_EXISTS;
    fs::path candidate;
    // CreateDirectoryW fails on a name that exists (a folder, a file or a
    // link someone planted): only a folder this call made is taken.
    for (int i = 0; i < kTempFolderTries && failure == ERROR_ALREADY_EXISTS; ++i) {
        std::string name(prefix);
        for (int k = 0; k < 6; ++k) name.push_back(randomLetter());
        candidate = folder / pathFromUtf8(name);
        if (CreateDirectoryW(candidate.c_str(), nullptr)) return candidate;
        failure = GetLastError();
    }
    error = "cannot make " + pathToUtf8(candidate) + ": " + systemText(failure);
    return std::nullopt;
}

int openForReading(const fs::path& file) {
    return descriptorFor(file, openHandle(file, GENERIC_READ, OPEN_EXISTING), _O_RDONLY);
}

int openForWriting(const fs::path& file) {
    return descriptorFor(file, openHandle(file, GENERIC_WRITE, CREATE_ALWAYS), _O_WRONLY);
}

bool closeFile(int fd) { return _close(fd) == 0; }

bool syncFile(int fd) {
    if (FlushFileBuffers(handleOf(fd))) return true;
    failWith(GetLastError());
    return false;
}

std::optional<std::uint64_t> fileSizeOf(int fd) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handleOf(fd), &size)) {
        failWith(GetLastError());
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

long writeSome(int fd, std::string_view data) {
    const unsigned piece = data.size() > kMaxReadChunk ? static_cast<unsigned>(kMaxReadChunk)
                                                       : static_cast<unsigned>(data.size());
    return _write(fd, data.data(), piece);
}

// The offset travels in the overlapped record, so no shared file position is
// used or moved by a read.
bool readFileAt(int fd, void* buffer, std::uint64_t count, std::uint64_t offset) {
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) return false;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        const DWORD chunk = static_cast<DWORD>(count < kMaxReadChunk ? count : kMaxReadChunk);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(handle, out, chunk, &got, &at) || got == 0) return false;
        out += got;
        offset += got;
        count -= got;
    }
    return true;
}

std::FILE* openTextForWriting(const fs::path& file) {
    const int fd = descriptorFor(file, openHandle(file, GENERIC_WRITE, CREATE_ALWAYS), _O_WRONLY);
    if (fd < 0) return nullptr;
    _setmode(fd, _O_TEXT);
    std::FILE* stream = _fdopen(fd, "w");
    if (stream == nullptr) _close(fd);
    return stream;
}

int descriptorOf(std::FILE* stream) { return _fileno(stream); }

int renameReplacing(const fs::path& from, const fs::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    return failWith(GetLastError());
}

int linkFile(const fs::path& existing, const fs::path& link) {
    if (CreateHardLinkW(link.c_str(), existing.c_str(), nullptr)) return 0;
    return failWith(GetLastError());
}

std::optional<std::uint64_t> freeDiskBytes(const fs::path& folder, std::string& error) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free)) {
        error = pathToUtf8(folder) + ": " + systemText(GetLastError());
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(available.QuadPart);
}

ReadStatus readWholeFile(const fs::path& file, std::string& out, std::string& error) {
    const HANDLE handle = openHandle(file, GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD failure = refinedOpenError(file, GetLastError());
        if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) return ReadStatus::Missing;
        error = systemText(failure);
        return ReadStatus::Failed;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
            error = systemText(GetLastError());
            CloseHandle(handle);
            return ReadStatus::Failed;
        }
        if (got == 0) break;
        text.append(buffer, got);
    }
    CloseHandle(handle);
    out = std::move(text);
    return ReadStatus::Ok;
}

// The temporary file is written whole and flushed to the disk, then moved
// over the target in one step; a target that another program holds open
// (longer than the moment that replaceWith waits) keeps its old content.
bool writeFileAtomic(const fs::path& file, std::string_view data, std::string& error) {
    fs::path temp;
    DWORD failure = 0;
    const HANDLE handle = createTemporaryBeside(file, temp, failure);
    if (handle == INVALID_HANDLE_VALUE) {
        error = "cannot write " + pathToUtf8(temp) + ": " + systemText(refinedOpenError(temp, failure));
        return false;
    }
    failure = 0;
    if (!writeHandle(handle, data) || !FlushFileBuffers(handle)) failure = GetLastError();
    if (!CloseHandle(handle) && failure == 0) failure = GetLastError();
    if (failure != 0) {
        DeleteFileW(temp.c_str());
        error = "cannot write " + pathToUtf8(temp) + ": " + systemText(failure);
        return false;
    }
    if (!replaceWith(temp, file, failure)) {
        error = "cannot replace " + pathToUtf8(file) + ": " + systemText(failure);
        return false;
    }
    return true;
}

}  // namespace tvx::core
