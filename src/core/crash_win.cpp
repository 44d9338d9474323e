#include "core/crash.h"
#include "core/crash_win.h"

#include <csignal>
#include <cstdint>
#include <ctime>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <windows.h>

#include "core/fixed_text.h"
#include "core/log.h"

namespace tvx::core {
namespace {

constexpr std::size_t kHeaderSize = 160;
constexpr std::size_t kCrashNameSize = 4200;
constexpr std::size_t kModuleNameSize = 260;
constexpr std::size_t kFrameLineSize = 324;
// Room on a stack that overflowed, for the filter that reports it.
constexpr ULONG kStackGuarantee = 64 * 1024;

constexpr const char* kAbortHeader = "\n*** FATAL signal SIGABRT \xE2\x80\x94 backtrace:\n";

void writeAll(int fd, const char* text) {
    std::size_t left = 0;
    while (text[left] != '\0') ++left;
    while (left > 0) {
        const int n = _write(fd, text, static_cast<unsigned>(left));
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

struct Destinations {
    int fds[3] = {2, -1, -1};  // standard error, the log file, the crash file

    void write(const char* text) const {
        for (int fd : fds) {
            if (fd != -1) writeAll(fd, text);
        }
    }
    void flush() const {
        for (int fd : fds) {
            if (fd != -1) _commit(fd);
        }
    }
};

// The crash file below the log folder (UTF-8), opened by its wide name.
int openCrashFile(const char* folder) {
    if (folder == nullptr || folder[0] == '\0') return -1;
    char name[kCrashNameSize];
    FixedText(name, sizeof name).add(folder).add("/crash-").dec(static_cast<std::int64_t>(_time64(nullptr)), 1).add(".log");
    wchar_t wide[kCrashNameSize];
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, static_cast<int>(kCrashNameSize)) == 0) return -1;
    return _wopen(wide, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

// The base name of the module that holds `address` (UTF-8) and its base;
// "?" and 0 without one. No reference is added to the module.
std::uintptr_t moduleOf(DWORD64 address, char (&name)[kModuleNameSize]) {
    FixedText(name, sizeof name).add("?");
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(address), &module) || module == nullptr) return 0;
    wchar_t path[kModuleNameSize];
    const DWORD n = GetModuleFileNameW(module, path, static_cast<DWORD>(kModuleNameSize));
    if (n > 0 && n < kModuleNameSize) {
        const wchar_t* base = path;
        for (const wchar_t* c = path; *c != L'\0'; ++c) {
            if (*c == L'\\' || *c == L'/') base = c + 1;
        }
        if (WideCharToMultiByte(CP_UTF8, 0, base, -1, name, static_cast<int>(kModuleNameSize), nullptr, nullptr) == 0) {
            FixedText(name, sizeof name).add("?");
        }
    }
    return reinterpret_cast<std::uintptr_t>(module);
}

// One frame up: through the function's unwind entry, or for a leaf function
// (none) by the return address on top of the stack. False at the end.
bool unwindOneFrame(CONTEXT& context) {
    DWORD64 imageBase = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
    if (function != nullptr) {
        PVOID handlerData = nullptr;
        DWORD64 establisherFrame = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                         &establisherFrame, nullptr);
        return true;
    }
    if (context.Rsp == 0) return false;
    context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
    context.Rsp += 8;
    return true;
}

}  // namespace

void writeCrashReport(const char* header, CONTEXT& context) {
    Destinations out;
    const int logFd = logFileDescriptor();
    out.fds[1] = logFd >= 0 ? logFd : -1;
    out.fds[2] = openCrashFile(crashFolder());
    out.write(header);
    for (int i = 0; i < kMaxCrashFrames && context.Rip != 0; ++i) {
        char module[kModuleNameSize];
        const std::uintptr_t base = moduleOf(context.Rip, module);
        char line[kFrameLineSize];
        FixedText(line, sizeof line)
            .add("  #")
            .dec(i, 2)
            .add(' ')
            .add(module)
            .add("+0x")
            .hex(context.Rip - base, 1)
            .add('\n');
        out.write(line);
        if (!unwindOneFrame(context)) break;
    }
    out.flush();
    if (out.fds[2] != -1) _close(out.fds[2]);
}

// After the report the process ends with the exception's code at once: the
// system's own handling could hold a dying program open behind a dialog.
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    char header[kHeaderSize];
    FixedText(header, sizeof header)
        .add("\n*** FATAL exception 0x")
        .hex(static_cast<std::uint32_t>(record.ExceptionCode), 8)
        .add(" at 0x")
        .hex(reinterpret_cast<std::uintptr_t>(record.ExceptionAddress), 1)
        .add(" \xE2\x80\x94 backtrace:\n");
    CONTEXT copy = *exception->ContextRecord;
    writeCrashReport(header, copy);
    TerminateProcess(GetCurrentProcess(), record.ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

void onAbortSignal(int signal) {
    CONTEXT context{};
    RtlCaptureContext(&context);
    writeCrashReport(kAbortHeader, context);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installCrashHandlers() {
    // The logger's state comes into being on first use: make sure that is not
    // inside a handler.
    (void)logFileDescriptor();
    (void)crashFolder();
    ULONG guarantee = kStackGuarantee;
    SetThreadStackGuarantee(&guarantee);
    SetUnhandledExceptionFilter(onUnhandledException);
    std::signal(SIGABRT, onAbortSignal);
}

}  // namespace tvx::core
