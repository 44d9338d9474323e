#include "process_end.h"

#include <windows.h>

#include <cstdlib>

namespace tvx::test {
namespace {

// The code a terminated test process ends with (no program returns it).
constexpr UINT kKilledCode = 0x7E57DEAD;
// abort()'s exit code in the C runtime.
constexpr UINT kAbortCode = 3;

}  // namespace

void killThisProcess() {
    ::TerminateProcess(::GetCurrentProcess(), kKilledCode);
    std::abort();  // not reached
}

bool killedAtOnce(int exitStatus) { return static_cast<UINT>(exitStatus) == kKilledCode; }

bool endedByAbort(int exitStatus) { return static_cast<UINT>(exitStatus) == kAbortCode; }

}  // namespace tvx::test
