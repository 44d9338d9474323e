#include "ffmpeg_process.h"

#include <windows.h>

#include <cwchar>
#include <random>

#include <fmt/format.h>

namespace tvx::sampledata {

namespace fs = std::filesystem;

namespace {

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// `base` and a random suffix; made with `make`, which fails on a name that
// exists, until one is new.
template <typename Make>
fs::path makeNew(const std::wstring& base, Make make) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[20];
        std::swprintf(suffix, 20, L"%08x%08x", random(), random());
        const fs::path candidate = base + suffix;
        if (make(candidate)) return candidate;
        if (::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return {};
}

// One argument as the C runtime's command-line parser reads it back.
void appendArgument(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line.push_back(L' ');
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        line.append(arg);
        return;
    }
    line.push_back(L'"');
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line.push_back(c);
    }
    line.append(2 * backslashes, L'\\');
    line.push_back(L'"');
}

}  // namespace

fs::path makeScratchDir() {
    const std::wstring base = (fs::temp_directory_path() / L"tvx-sampledata-").native();
    return makeNew(base, [](const fs::path& p) { return ::CreateDirectoryW(p.c_str(), nullptr) != 0; });
}

fs::path makeUniqueFile(const fs::path& file) {
    return makeNew(file.native() + L".", [](const fs::path& p) {
        const HANDLE h = ::CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        ::CloseHandle(h);
        return true;
    });
}

bool spawnFfmpeg(const std::vector<std::string>& args, const fs::path& log, std::string& error) {
    std::wstring line = L"ffmpeg";
    for (const std::string& a : args) appendArgument(line, widen(a));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    const HANDLE out = ::CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    // no application name: the system looks for ffmpeg.exe on the PATH
    const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                          nullptr, &startup, &process);
    const DWORD startError = ::GetLastError();
    for (HANDLE h : {in, out}) {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    if (!started || process.hProcess == nullptr) {
        error = fmt::format("cannot run ffmpeg: error {} (put ffmpeg.exe on the PATH)", startError);
        return false;
    }
    ::CloseHandle(process.hThread);
    DWORD code = 1;
    const bool waited = ::WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                        ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    if (!waited) error = "waiting for ffmpeg failed";
    return waited && code == 0;
}

}  // namespace tvx::sampledata
