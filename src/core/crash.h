#pragma once
// Crash reports: when the process dies from a fault signal (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL) or an abort (SIGABRT), a header line and up to 64 stack
// frames ("module+0xoffset") go to standard error, to the open log file and to
// "crash-<seconds since 1970>.log" in the log folder. The process then ends by
// the same signal with its default action.
//
// The handlers take no lock, allocate nothing and use only raw descriptor
// writes. The thread that installs them gets an alternate signal stack, so that
// a stack overflow there is still reported; other threads report on their own
// stacks. Modules are known from a table taken at install; a module loaded
// later shows as "?" with the absolute address.

#include <csignal>

namespace tvx::core {

inline constexpr int kMaxCrashFrames = 64;

void installCrashHandlers();

// The fault-signal handler (this platform's unhandled exception). The header's
// exception code is the signal number, its address the faulting instruction;
// the first frame is the faulting instruction's.
void onUnhandledException(int signal, siginfo_t* info, void* context);

// The SIGABRT handler; its first frame lies in the handler itself.
void onAbortSignal(int signal);

// Writes `header` and frame lines for frames[0..count) to the destinations;
// stops at the first null address and after kMaxCrashFrames lines.
void writeCrashReport(const char* header, void* const* frames, int count);

}  // namespace tvx::core
