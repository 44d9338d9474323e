#include "child_process_platform.h"

#include <windows.h>
// after windows.h
#include <psapi.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <stdexcept>

#include "core/path_text.h"
#include "core/process_start.h"
#include "core/wide_text.h"
#include "temp_dir.h"

namespace tvx::test {
namespace {

namespace fs = std::filesystem;

// Variables that decide the per-user folders and the game-folder search.
const char* const kPrivateVariables[] = {"LOCALAPPDATA",    "APPDATA", "USERPROFILE", "XDG_DATA_HOME",
                                         "XDG_CONFIG_HOME", "HOME",    "TVX_GAME_DIR"};

std::string utf8(const fs::path& path) { return core::pathToUtf8(path); }

bool sameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    }
    return true;
}

// The child's environment block: this process's variables without the
// private ones, then the child's own, each "NAME=value" and a NUL, and one
// NUL more at the end. Names on Windows ignore case.
std::wstring environmentBlock(const ChildFolders& folders,
                              const std::map<std::string, std::optional<std::string>>& env) {
    std::map<std::string, std::optional<std::string>> set{
        {"LOCALAPPDATA", utf8(folders.local)},  {"APPDATA", utf8(folders.roaming)},
        {"USERPROFILE", utf8(folders.home)},    {"XDG_DATA_HOME", utf8(folders.local)},
        {"XDG_CONFIG_HOME", utf8(folders.roaming)},
    };
    for (const auto& [name, value] : env) set[name] = value;
    std::wstring block;
    wchar_t* const all = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = all; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        // entries such as "=C:=C:\\..." keep the current folder of a drive
        const std::wstring_view name = text.substr(0, text.find(L'=', 1));
        bool drop = false;
        for (const auto& item : set) drop = drop || sameName(name, core::wideFromUtf8(item.first));
        for (const char* variable : kPrivateVariables) drop = drop || sameName(name, core::wideFromUtf8(variable));
        if (!drop) block.append(text).push_back(L'\0');
    }
    ::FreeEnvironmentStringsW(all);
    for (const auto& [name, value] : set) {
        if (value) block.append(core::wideFromUtf8(name + "=" + *value)).push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// The C runtime writes "\r\n" for each "\n" of a text stream.
std::string unixLineEnds(std::string text) {
    std::size_t to = 0;
    for (std::size_t from = 0; from < text.size(); ++from) {
        if (text[from] == '\r' && from + 1 < text.size() && text[from + 1] == '\n') continue;
        text[to++] = text[from];
    }
    text.resize(to);
    return text;
}

}  // namespace

// Windows has no polite request to quit for a console-less child: with
// `until`, as after the time-out, the child is ended at once.
ChildResult detail::runAndWait(const fs::path& program, const std::vector<std::string>& args,
                               const ChildFolders& folders,
                               const std::map<std::string, std::optional<std::string>>& env,
                               double timeoutSeconds, const std::string* until) {
    std::vector<std::string> arguments{core::pathToUtf8(program)};
    arguments.insert(arguments.end(), args.begin(), args.end());
    const std::wstring block = environmentBlock(folders, env);
    const fs::path outFile = folders.root / "child.out";
    const fs::path errFile = folders.root / "child.err";
    DWORD startError = 0;
    const core::ProcessStart start{.program = program,
                                   .arguments = arguments,
                                   .output = outFile,
                                   .error = errFile,
                                   .environment = &block,
                                   .folder = folders.cwd};
    const HANDLE child = core::startProcess(start, startError);
    if (child == nullptr) throw std::runtime_error("CreateProcessW failed with error " + std::to_string(startError));

    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    bool ended = false;
    for (;;) {
        if (::WaitForSingleObject(child, 5) == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        if (until != nullptr && readFile(errFile).find(*until) != std::string::npos) break;
    }
    if (ended) {
        DWORD code = 0;
        if (::GetExitCodeProcess(child, &code)) result.exitCode = static_cast<int>(code);
    } else {
        ::TerminateProcess(child, 1);
        ::WaitForSingleObject(child, INFINITE);
    }
    ::CloseHandle(child);
    result.out = unixLineEnds(readFile(outFile));
    result.err = unixLineEnds(readFile(errFile));
    return result;
}

ProcessId childOfThisProcess() {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    ProcessId found = -1;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && found < 0; more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == ::GetCurrentProcessId()) found = static_cast<ProcessId>(entry.th32ProcessID);
    }
    ::CloseHandle(snapshot);
    return found;
}

double residentMiB(ProcessId process) {
    const HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
    if (h == nullptr) return 0;
    PROCESS_MEMORY_COUNTERS counters{};
    const bool ok = ::K32GetProcessMemoryInfo(h, &counters, sizeof counters) != 0;
    ::CloseHandle(h);
    return ok ? static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0) : 0;
}

void stopProcess(ProcessId process) {
    const HANDLE h = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process));
    if (h == nullptr) return;
    ::TerminateProcess(h, 1);
    ::CloseHandle(h);
}

bool processRunning(ProcessId process) {
    const HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
    if (h == nullptr) return false;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(h, &code) != 0 && code == STILL_ACTIVE;
    ::CloseHandle(h);
    return running;
}

// A Windows program draws through the system's one window station: under
// Wine every process of the run shares its X server, so the children use
// the display that the test run has.
PrivateDisplay::~PrivateDisplay() = default;

bool PrivateDisplay::start(std::string&) {
    const char* display = std::getenv("DISPLAY");
    name_ = display != nullptr ? display : "";
    return true;
}

}  // namespace tvx::test
