#include "launcher/import_types.h"

#include <cerrno>
#include <cstring>

namespace tvx::launcher {

std::string writeErrorText(const std::filesystem::path& path) { return writeErrorText(path, errno); }

std::string writeErrorText(const std::filesystem::path& path, int error) {
    if (error == ENOSPC || error == EDQUOT) return "Not enough disk space to write " + path.string();
    return "Cannot write " + path.string() + ": " + std::strerror(error);
}

}  // namespace tvx::launcher
