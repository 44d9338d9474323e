#pragma once
// What the benchmarks ask of the system around the work they time: a private
// folder for their files, the disks flushed between rounds, and the system's
// own copy command as a yardstick (bench_system_posix.cpp, bench_system_win.cpp).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tvx::bench {

// A new private folder below the temporary folder (throws when none can be
// made); the caller removes it.
std::filesystem::path benchFolder();
// Every write so far on its way to the disks (sync; on Windows nothing: a
// program cannot flush a whole volume without the administrator's rights).
void flushDisks();
// The shell command that copies the folder `from` with its content to the
// new folder `to` (cp -r; xcopy on Windows).
std::string copyFolderCommand(const std::filesystem::path& from, const std::filesystem::path& to);

// Work that runs beside the benchmark, as another machine would: in a forked
// child process (which first runs `inChild`, to let go of what only the
// benchmark's side may hold); on Windows, which cannot fork, on a thread of
// this process (`inChild` is not run, and the process's counters count it
// too). wait() returns what `work` returned.
class Apart {
public:
    Apart(const std::function<void()>& inChild, const std::function<std::int64_t()>& work);
    ~Apart();
    Apart(const Apart&) = delete;
    Apart& operator=(const Apart&) = delete;
    std::int64_t wait();  // -1 when the work could not report

private:
    struct Running;
    std::unique_ptr<Running> running_;
};

}  // namespace tvx::bench
