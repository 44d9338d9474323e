#include "core/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

namespace tvx::core {
namespace fs = std::filesystem;

namespace {

std::string systemText(int error) { return std::strerror(error); }

// Writes, syncs and closes; returns 0 or the errno of the first failure.
int writeSyncClose(int fd, std::string_view data) {
    int failure = 0;
    if (!writeAll(fd, data) || ::fsync(fd) != 0) failure = errno ? errno : EIO;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    return failure;
}

}  // namespace

std::optional<fs::path> makePrivateTempFolder(std::string_view prefix, std::string& error) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        error = "no temporary folder: " + ec.message();
        return std::nullopt;
    }
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make " + pattern + ": " + systemText(errno);
        return std::nullopt;
    }
    return fs::path(pattern);
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

ReadStatus readWholeFile(const fs::path& file, std::string& out, std::string& error) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return ReadStatus::Missing;
        error = systemText(errno);
        return ReadStatus::Failed;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = systemText(errno);
            ::close(fd);
            return ReadStatus::Failed;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    out = std::move(text);
    return ReadStatus::Ok;
}

bool writeFileAtomic(const fs::path& file, std::string_view data, std::string& error) {
    const fs::path temp = file.native() + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot write " + temp.string() + ": " + systemText(errno);
        return false;
    }
    errno = 0;
    if (const int failure = writeSyncClose(fd, data); failure != 0) {
        ::unlink(temp.c_str());
        error = "cannot write " + temp.string() + ": " + systemText(failure);
        return false;
    }
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        error = "cannot replace " + file.string() + ": " + systemText(errno);
        return false;
    }
    return true;
}

}  // namespace tvx::core
