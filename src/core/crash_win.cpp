#include "core/crash.h"
#include "core/crash_win.h"
#include "core/crash_report.h"

#include <csignal>
#include <cstdint>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <windows.h>

#include "core/fixed_text.h"

namespace tvx::core {
namespace {

// Room on a stack that overflowed, for the filter that reports it.
constexpr ULONG kStackGuarantee = 64 * 1024;

// The base name of the module that holds `address` (UTF-8) and its base;
// "?" and 0 without one. No reference is added to the module.
std::uintptr_t moduleOf(DWORD64 address, char (&name)[kCrashModuleNameSize]) {
    FixedText(name, sizeof name).add("?");
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(address), &module) || module == nullptr) return 0;
    wchar_t path[kCrashModuleNameSize];
    const DWORD n = GetModuleFileNameW(module, path, static_cast<DWORD>(kCrashModuleNameSize));
    if (n > 0 && n < kCrashModuleNameSize) {
        const wchar_t* base = path;
        for (const wchar_t* c = path; *c != L'\0'; ++c) {
            if (*c == L'\\' || *c == L'/') base = c + 1;
        }
        const int size = static_cast<int>(kCrashModuleNameSize);
        if (WideCharToMultiByte(CP_UTF8, 0, base, -1, name, size, nullptr, nullptr) == 0) {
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

// The crash file opened by its wide name.
int openCrashFile(const char* name) {
    wchar_t wide[kCrashNameSize];
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, static_cast<int>(kCrashNameSize)) == 0) return -1;
    return _wopen(wide, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

void writeCrashReport(const char* header, CONTEXT& context) {
    const CrashReport report(header);
    for (int i = 0; i < kMaxCrashFrames && context.Rip != 0; ++i) {
        char module[kCrashModuleNameSize];
        const std::uintptr_t base = moduleOf(context.Rip, module);
        report.frame(i, module, context.Rip - base);
        if (!unwindOneFrame(context)) break;
    }
}

// After the report the process ends with the exception's code at once: the
// system's own handling could hold a dying program open behind a dialog.
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    char header[kCrashHeaderSize];
    formatFaultHeader(header, static_cast<std::uint32_t>(record.ExceptionCode),
                      reinterpret_cast<std::uintptr_t>(record.ExceptionAddress));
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
    CrashReport::prepare();
    ULONG guarantee = kStackGuarantee;
    SetThreadStackGuarantee(&guarantee);
    SetUnhandledExceptionFilter(onUnhandledException);
    std::signal(SIGABRT, onAbortSignal);
}

}  // namespace tvx::core
