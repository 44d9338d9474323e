/*
 * Joins arguments into one Windows command line and starts a child process with it. startProcess
 * opens the child's standard handles as inheritable files, passes them with the line from
 * commandLineOf to CreateProcessW, and closes its own copies whether or not the start succeeded.
 * The caller owns the process handle it gets back.
 */
#include "core/process_start.h"

#include "core/wide_text.h"

namespace tvx::core {
namespace fs = std::filesystem;

namespace {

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
        // Backslashes are special only before a quote, so they are held back until the next
        // character is known: one before a quote becomes three, one before a letter stays one.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line.push_back(c);
    }
    // The closing quote comes next, so trailing backslashes are doubled; a single one would escape
    // that quote.
    line.append(2 * backslashes, L'\\');
    line.push_back(L'"');
}

// Another program may read and write the file while the child has it.
HANDLE inheritableFile(const fs::path& file, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(file.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

const wchar_t* nameOrNull(const fs::path& path) { return path.empty() ? nullptr : path.c_str(); }

}  // namespace

std::wstring commandLineOf(const std::vector<std::string>& arguments) {
    std::wstring line;
    for (const std::string& arg : arguments) appendArgument(line, wideFromUtf8(arg));
    return line;
}

HANDLE startProcess(const ProcessStart& start, DWORD& error) {
    // A local, writable string, because CreateProcessW may modify the command line it is given.
    std::wstring line = commandLineOf(start.arguments);
    const HANDLE in = inheritableFile(L"NUL", false);
    const HANDLE out = inheritableFile(start.output, true);
    const HANDLE err = start.error.empty() ? out : inheritableFile(start.error, true);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    const DWORD flags = start.flags | (start.environment != nullptr ? CREATE_UNICODE_ENVIRONMENT : 0);
    void* environment = start.environment != nullptr ? const_cast<wchar_t*>(start.environment->data()) : nullptr;
    PROCESS_INFORMATION process{};
    // without a program's name the system looks for the first argument on the PATH
    const BOOL started = ::CreateProcessW(nameOrNull(start.program), line.data(), nullptr, nullptr, TRUE, flags,
                                          environment, nameOrNull(start.folder), &startup, &process);
    // Taken before the CloseHandle calls, which could replace the thread's last error.
    error = ::GetLastError();
    // err may be the same handle as out, which must be closed only once.
    for (HANDLE h : {in, out, err != out ? err : INVALID_HANDLE_VALUE}) {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    if (!started || process.hProcess == nullptr) return nullptr;
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

}  // namespace tvx::core
