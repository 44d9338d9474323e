/*
 * Lets the import read at given positions and write in sequence, with descriptors that are
 * released when the object goes. An object is meant for one open, since a second would drop the
 * first descriptor. Writers call close themselves to learn of a late error; the destructor
 * discards it.
 */
#include "launcher/import_files.h"

#include <algorithm>
#include <cerrno>

#include "core/archive.h"
#include "core/file_io.h"

namespace tvx::launcher {

InputFile::~InputFile() {
    if (fd_ >= 0) core::closeFile(fd_);
}

bool InputFile::open(const std::filesystem::path& path) {
    fd_ = core::openForReading(path);
    if (fd_ < 0) return false;
    const std::optional<std::uint64_t> size = core::fileSizeOf(fd_);
    if (!size) return false;
    size_ = *size;
    return true;
}

bool InputFile::readAt(void* buffer, std::uint64_t count, std::uint64_t offset) const {
    return fd_ >= 0 && core::readFileAt(fd_, buffer, count, offset);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) core::closeFile(fd_);
}

bool OutputFile::open(const std::filesystem::path& path) {
    fd_ = core::openForWriting(path);
    return fd_ >= 0;
}

bool OutputFile::write(const void* data, std::uint64_t size) {
    return core::writeAll(fd_, std::string_view(static_cast<const char*>(data), size));
}

bool OutputFile::copyFrom(const InputFile& input, std::uint64_t offset, std::uint64_t count, std::uint8_t* buffer,
                          std::uint64_t bufferSize, bool& readFailed) {
    readFailed = false;
    while (count > 0) {
        // With a 1 MiB buffer, 2.5 MiB go in pieces of 1, 1 and 0.5 MiB; a count of 0 succeeds at
        // once.
        const std::uint64_t piece = std::min(count, bufferSize);
        if (!input.readAt(buffer, piece, offset)) {
            readFailed = true;
            return false;
        }
        if (!write(buffer, piece)) return false;
        offset += piece;
        count -= piece;
    }
    return true;
}

bool OutputFile::close() {
    const int fd = fd_;
    // Cleared before closing, so the destructor does not close the descriptor again.
    fd_ = -1;
    return core::closeFile(fd);
}

}  // namespace tvx::launcher
