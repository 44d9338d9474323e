/*
 * Ends the process by signal and tells from a wait status which signal ended one.
 */
#include "process_end.h"

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>

namespace tvx::test {

void killThisProcess() {
    std::raise(SIGKILL);
    std::abort();  // not reached
}

// WTERMSIG has meaning only when WIFSIGNALED holds, so that is tested first.
bool killedAtOnce(int exitStatus) { return WIFSIGNALED(exitStatus) && WTERMSIG(exitStatus) == SIGKILL; }

bool endedByAbort(int exitStatus) { return WIFSIGNALED(exitStatus) && WTERMSIG(exitStatus) == SIGABRT; }

}  // namespace tvx::test
