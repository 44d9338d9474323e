/*
 * Makes scratch directories and placeholder files under names that nothing else holds, and runs
 * ffmpeg to its end with a log path as its output. Both makers share one retry loop in which the
 * creating call itself decides whether a name is free, so there is no gap between testing a name
 * and taking it; an empty path means failure. The runner blocks until the process exits.
 */
#include "ffmpeg_process.h"

#include <windows.h>

#include <cwchar>
#include <random>

#include <fmt/format.h>

#include "core/process_start.h"

namespace tvx::sampledata {

namespace fs = std::filesystem;

namespace {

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
        // CreateDirectoryW reports a taken name with the first code, CreateFileW under CREATE_NEW
        // with the second. Another error would only repeat, so the loop ends there.
        if (::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return {};
}

}  // namespace

fs::path makeScratchDir() {
    const std::wstring base = (fs::temp_directory_path() / L"tvx-sampledata-").native();
    return makeNew(base, [](const fs::path& p) { return ::CreateDirectoryW(p.c_str(), nullptr) != 0; });
}

fs::path makeUniqueFile(const fs::path& file) {
    return makeNew(file.native() + L".", [](const fs::path& p) {
        // The empty file stays on disk after the handle is closed, and so keeps the name reserved.
        const HANDLE h = ::CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        ::CloseHandle(h);
        return true;
    });
}

bool spawnFfmpeg(const std::vector<std::string>& args, const fs::path& log, std::string& error) {
    std::vector<std::string> arguments{"ffmpeg"};
    arguments.insert(arguments.end(), args.begin(), args.end());
    DWORD startError = 0;
    const HANDLE process =
        core::startProcess({.arguments = arguments, .output = log, .flags = CREATE_NO_WINDOW}, startError);
    if (process == nullptr) {
        // `error` is set for a failed start or wait only; a non-zero exit code returns false and
        // leaves it as it was.
        error = fmt::format("cannot run ffmpeg: error {} (put ffmpeg.exe on the PATH)", startError);
        return false;
    }
    DWORD code = 1;
    const bool waited = ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                        ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    if (!waited) error = "waiting for ffmpeg failed";
    return waited && code == 0;
}

}  // namespace tvx::sampledata
