/*
 * Catches fatal signals, writes the stack as module names with offsets, and then lets the signal
 * end the process. Installation does the work that a handler could not do safely: it loads the
 * unwinder, records the loaded modules and sets up a separate stack. A handler then captures
 * frames, looks each one up in that fixed table, passes it to the report and raises the signal
 * again with its default action. Modules loaded after installation are not in the table.
 */
#include "core/crash.h"
#include "core/crash_posix.h"
#include "core/crash_report.h"

#include <csignal>
#include <cstdint>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <ucontext.h>
#include <unistd.h>

#include "core/fixed_text.h"

namespace tvx::core {
namespace {

// Room for the handler's own frames, which a fault report skips.
constexpr int kCaptureFrames = kMaxCrashFrames + 16;
constexpr int kMaxModules = 256;
// SIGABRT is missing here because it has its own handler, which needs no faulting address.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

struct Module {
    std::uintptr_t start = 0;  // lowest and highest address of its loaded segments
    std::uintptr_t end = 0;
    std::uintptr_t base = 0;   // load bias: an address minus it is the file's address
    char name[kCrashModuleNameSize] = {};
};

struct ModuleTable {
    Module modules[kMaxModules];
    int count = 0;
};

// Filled at install, read by the handlers without locking.
ModuleTable g_modules;
char g_programPath[4096];
// A fault from an overflowed stack leaves no room on that stack, so the handlers run on this one.
alignas(16) char g_signalStack[256 * 1024];

void copyBaseName(char (&out)[kCrashModuleNameSize], const char* path) {
    const char* slash = std::strrchr(path, '/');
    FixedText(out, sizeof out).add(slash ? slash + 1 : path);
}

// Called by dl_iterate_phdr once per module; a nonzero return stops the listing, here when the
// table is full.
int addModule(dl_phdr_info* info, std::size_t, void* data) {
    auto& table = *static_cast<ModuleTable*>(data);
    if (table.count >= kMaxModules) return 1;
    // Starting from the two extremes, the range grows over each loaded segment. Without one, low
    // stays above high and the module takes no slot.
    std::uintptr_t low = UINTPTR_MAX;
    std::uintptr_t high = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        low = start < low ? start : low;
        high = start + segment.p_memsz > high ? start + segment.p_memsz : high;
    }
    if (low >= high) return 0;
    Module& module = table.modules[table.count++];
    module.start = low;
    module.end = high;
    module.base = info->dlpi_addr;
    // The program itself is listed without a name.
    const bool named = info->dlpi_name != nullptr && info->dlpi_name[0] != '\0';
    copyBaseName(module.name, named ? info->dlpi_name : g_programPath);
    return 0;
}

void takeModuleTable() {
    // readlink adds no terminator, hence the spare byte and the zero written after it.
    const ssize_t n = ::readlink("/proc/self/exe", g_programPath, sizeof g_programPath - 1);
    g_programPath[n > 0 ? n : 0] = '\0';
    if (n <= 0) FixedText(g_programPath, sizeof g_programPath).add("?");
    g_modules.count = 0;
    // Comes after the path is known, since addModule() uses it to name the program itself.
    dl_iterate_phdr(addModule, &g_modules);
}

// The end address lies outside the module. A plain scan suffices and needs neither lock nor
// allocation.
const Module* moduleOf(std::uintptr_t address) {
    for (int i = 0; i < g_modules.count; ++i) {
        const Module& m = g_modules.modules[i];
        if (address >= m.start && address < m.end) return &m;
    }
    return nullptr;
}

// The saved program counter is preferred, because for a bad memory access si_addr is the address
// accessed, not the instruction.
std::uintptr_t faultingInstruction(const siginfo_t* info, const void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    if (uc) return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (uc) return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
#endif
    return info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
}

// Ends the process by the same signal, as it would have ended without us.
void endBySignal(int signal) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    // A signal is blocked while its own handler runs. Without unblocking it, raise() would leave
    // it pending and return into the handler.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

}  // namespace

int openCrashFile(const char* name) { return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }

// Stops at the first null frame or at the frame limit. An address of 0x5234 in a module with base
// 0x4000 is reported as offset 0x1234; outside the known modules the name is "?" and the address
// is given whole.
void writeCrashReport(const char* header, void* const* frames, int count) {
    const CrashReport report(header);
    for (int i = 0; i < count && i < kMaxCrashFrames && frames[i] != nullptr; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        const Module* module = moduleOf(address);
        report.frame(i, module ? module->name : "?", address - (module ? module->base : 0));
    }
}

void onUnhandledException(int signal, siginfo_t* info, void* context) {
    void* frames[kCaptureFrames];
    const int count = ::backtrace(frames, kCaptureFrames);
    const std::uintptr_t at = faultingInstruction(info, context);
    // Start the walk at the faulting instruction, past the handler and the
    // signal trampoline; keep every frame when it cannot be found.
    int first = 0;
    // If the faulting address is frames[2], the report starts there and count - 2 frames remain.
    for (int i = 0; i < count; ++i) {
        if (reinterpret_cast<std::uintptr_t>(frames[i]) == at) {
            first = i;
            break;
        }
    }
    char header[kCrashHeaderSize];
    formatFaultHeader(header, static_cast<std::uint32_t>(signal), at);
    writeCrashReport(header, frames + first, count - first);
    endBySignal(signal);
}

void onAbortSignal(int signal) {
    void* frames[kCaptureFrames];
    const int count = ::backtrace(frames, kCaptureFrames);
    writeCrashReport(kAbortHeader, frames, count);
    endBySignal(signal);
}

// The handlers are set last, so that a fault finds the unwinder, the report, the module table and
// the signal stack ready.
void installCrashHandlers() {
    void* warmUp[4];
    ::backtrace(warmUp, 4);  // loads the unwinder now rather than inside a handler
    CrashReport::prepare();
    takeModuleTable();

    stack_t stack{};
    stack.ss_sp = g_signalStack;
    stack.ss_size = sizeof g_signalStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction fault {};
    fault.sa_sigaction = onUnhandledException;
    // SA_SIGINFO supplies the context that faultingInstruction() reads. SA_RESETHAND restores the
    // default action on entry, so the same fault inside the handler ends the process instead of
    // entering it again.
    fault.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&fault.sa_mask);
    for (int signal : kFaultSignals) ::sigaction(signal, &fault, nullptr);

    struct sigaction abortion {};
    abortion.sa_handler = onAbortSignal;
    abortion.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&abortion.sa_mask);
    ::sigaction(SIGABRT, &abortion, nullptr);
}

}  // namespace tvx::core
