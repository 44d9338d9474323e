/*
 * Paths here are plain bytes, so text goes in and out without a UTF-8 check, and narrowSystemPath
 * always has a result.
 */
#include "core/path_text.h"

namespace tvx::core {
namespace fs = std::filesystem;

fs::path pathFromUtf8(std::string_view text) { return fs::path(std::string(text)); }

std::string pathToUtf8(const fs::path& path) { return path.native(); }

std::string genericPathToUtf8(const fs::path& path) { return path.generic_string(); }

std::optional<std::string> narrowSystemPath(const fs::path& path) { return path.native(); }

}  // namespace tvx::core
