#pragma once
// The crash handlers of Windows (crash_win.cpp), for their tests.

#include <windows.h>

namespace tvx::core {

// The unhandled-exception filter: reports, then ends the process with the
// exception's code.
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* exception);

// Writes `header` and the frames of the stack that `context` stands in (the
// walk changes it) to the destinations; at most kMaxCrashFrames lines.
void writeCrashReport(const char* header, CONTEXT& context);

}  // namespace tvx::core
