/*
 * Resolves the per-user folders from environment variables. Nested envPath calls form a chain in
 * which the outermost name wins and the inner ones serve as fallbacks, ending at the temporary
 * folder when no home is set.
 */
#include "core/user_dirs.h"

#include <cstdlib>
#include <system_error>

namespace tvx::core {
namespace fs = std::filesystem;

namespace {

fs::path tempFolder() {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    return ec || temp.empty() ? fs::path("/tmp") : temp;
}

}  // namespace

// An empty value counts as unset here, whereas envIsSet reports true for it.
fs::path envPath(const char* name, const fs::path& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? fs::path(value) : fallback;
}

bool envIsSet(const char* name) { return std::getenv(name) != nullptr; }

fs::path homeDir() { return envPath("USERPROFILE", envPath("HOME", tempFolder())); }

fs::path dataDir() {
    return envPath("LOCALAPPDATA", envPath("XDG_DATA_HOME", homeDir() / ".local/share")) / "torvex";
}

fs::path configDir() {
    return envPath("APPDATA", envPath("XDG_CONFIG_HOME", homeDir() / ".config")) / "torvex";
}

fs::path systemDriveRoot() { return envPath("WINEPREFIX", homeDir() / ".wine") / "drive_c"; }

std::string_view shownDataDir() { return "~/.local/share/torvex"; }

std::string_view shownConfigDir() { return "$XDG_CONFIG_HOME/torvex"; }

}  // namespace tvx::core
