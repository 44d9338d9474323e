#pragma once
// Crash reports: when the process dies from a fault (an access violation and
// the like) or an abort, a header line and up to 64 stack frames
// ("module+0xoffset") go to standard error, to the open log file and to
// "crash-<seconds since 1970>.log" in the log folder. The process then ends
// as it would have ended without the handlers. The report's text and its
// writer are shared (crash_report.cpp); the handlers are once per platform:
// crash_posix.cpp (fault signals on an alternate signal stack, frames from
// the unwinder, modules from a table taken at install) and crash_win.cpp
// (the unhandled-exception filter, frames from the unwind tables, modules
// asked of the system).
//
// The handlers take no lock, allocate nothing and use only raw descriptor
// writes and fixed buffers.

namespace tvx::core {

inline constexpr int kMaxCrashFrames = 64;

void installCrashHandlers();

// The SIGABRT handler; its first frame lies in the handler itself. It ends
// the process by the same signal with the default action.
void onAbortSignal(int signal);

}  // namespace tvx::core
