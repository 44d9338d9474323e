/*
 * Words a failed write for the user, telling a full disk from other errors; the short form must
 * run before another call changes errno.
 */
#include "launcher/import_types.h"

#include <cerrno>
#include <cstring>

#include "core/file_io.h"
#include "core/path_text.h"

namespace tvx::launcher {

std::string writeErrorText(const std::filesystem::path& path) { return writeErrorText(path, errno); }

std::string writeErrorText(const std::filesystem::path& path, int error) {
    if (core::isOutOfSpace(error)) return "Not enough disk space to write " + core::pathToUtf8(path);
    return "Cannot write " + core::pathToUtf8(path) + ": " + std::strerror(error);
}

}  // namespace tvx::launcher
