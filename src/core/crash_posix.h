#pragma once
// The crash handlers of POSIX systems (crash_posix.cpp), for their tests.

#include <csignal>

namespace tvx::core {

// The fault-signal handler (this platform's unhandled exception). The header's
// exception code is the signal number, its address the faulting instruction;
// the first frame is the faulting instruction's.
void onUnhandledException(int signal, siginfo_t* info, void* context);

// Writes `header` and frame lines for frames[0..count) to the destinations;
// stops at the first null address and after kMaxCrashFrames lines.
void writeCrashReport(const char* header, void* const* frames, int count);

}  // namespace tvx::core
