#pragma once
// How a test process ends, for death tests: killed from outside, as work cut
// off half-way is (SIGKILL on Linux, TerminateProcess on Windows), or by
// abort() (SIGABRT on Linux; exit code 3 from the C runtime on Windows).

namespace tvx::test {

[[noreturn]] void killThisProcess();
bool killedAtOnce(int exitStatus);
bool endedByAbort(int exitStatus);

}  // namespace tvx::test
