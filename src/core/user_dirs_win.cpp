#include "core/user_dirs.h"

#include <string>
#include <system_error>

#include <windows.h>

namespace tvx::core {
namespace fs = std::filesystem;

namespace {

fs::path tempFolder() {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    return ec ? fs::path() : temp;
}

std::wstring wideNameOf(const char* name) {
    return std::wstring(name, name + std::char_traits<char>::length(name));  // the names are ASCII
}

// The variable as the system holds it, wide; empty when unset.
std::wstring wideVariable(const char* name) {
    const std::wstring wideName = wideNameOf(name);
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) return {};
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.resize(n);  // n is the size needed, its terminating zero included
    }
}

}  // namespace

fs::path envPath(const char* name, const fs::path& fallback) {
    const std::wstring value = wideVariable(name);
    return value.empty() ? fallback : fs::path(value);
}

bool envIsSet(const char* name) {
    wchar_t probe[1];
    SetLastError(ERROR_SUCCESS);
    return GetEnvironmentVariableW(wideNameOf(name).c_str(), probe, 1) != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

fs::path homeDir() { return envPath("USERPROFILE", tempFolder()); }

fs::path dataDir() { return envPath("LOCALAPPDATA", homeDir() / "AppData/Local") / "torvex"; }

fs::path configDir() { return envPath("APPDATA", homeDir() / "AppData/Roaming") / "torvex"; }

// "C:" alone names the current folder of that drive: the root is "C:\".
fs::path systemDriveRoot() { return fs::path(envPath("SystemDrive", fs::path(L"C:")).native() + L"\\"); }

std::string_view shownDataDir() { return "%LOCALAPPDATA%\\torvex"; }

std::string_view shownConfigDir() { return "%APPDATA%\\torvex"; }

}  // namespace tvx::core
