#pragma once
// Runs the torvex executable as a child process with a private set of
// per-user folders, and collects its exit code and its output; and an X
// server of its own for a child whose window must meet no other window.

#include <filesystem>
#include <map>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

namespace tvx::test {

struct ChildResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;    // standard output (a Windows program's "\r\n" read as "\n")
    std::string err;    // standard error (likewise)
};

// The folders a child sees as its own: every per-user variable points below
// `root` (local data root/local, roaming config root/roaming, home root/home),
// and the child starts in root/cwd.
struct ChildFolders {
    explicit ChildFolders(const std::filesystem::path& root);
    std::filesystem::path root, local, roaming, home, cwd;

    std::filesystem::path logFile() const { return local / "torvex" / "logs" / "torvex.log"; }
    std::filesystem::path settingsFile() const { return roaming / "torvex" / "settings.json"; }
};

// Runs `program` with `args` in the folders. `env` adds variables (a value of
// none removes one); TVX_GAME_DIR (and on Linux WINEPREFIX, which the game
// reads there) are removed unless given.
// A child still running after `timeoutSeconds` is killed (exit code -1).
ChildResult runChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const ChildFolders& folders,
                     const std::map<std::string, std::optional<std::string>>& env = {},
                     double timeoutSeconds = 120);

// As runChild, but once the child's standard error holds `until` it is asked
// to quit (SIGTERM, which the program takes as a request to quit; on
// Windows it is ended at once).
ChildResult runChildUntil(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const ChildFolders& folders, const std::map<std::string, std::optional<std::string>>& env,
                          const std::string& until, double timeoutSeconds = 120);

// Another process, by its system number.
using ProcessId = long;

// A child of this process (the first found), or -1 when it has none.
ProcessId childOfThisProcess();
// The process's resident memory (working set) in MiB; 0 when unknown.
double residentMiB(ProcessId process);
// Asks the process to end (SIGTERM; on Windows it is ended at once).
void stopProcess(ProcessId process);
// Whether the process is still running.
bool processRunning(ProcessId process);

// A private X server (Xvfb, 1280x1024x24, no TCP) for the children of one
// test. On the shared display another test's window can take the focus, and
// a window that loses it forgets its held keys. The server picks a free
// display number itself; it stops with the object. A Windows program has the
// one display of its session (under Wine, the test run's X server).
class PrivateDisplay {
public:
    PrivateDisplay() = default;
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Starts the server and waits (at most 20 s) until it takes clients;
    // false with the reason when it does not.
    bool start(std::string& error);
    // ":N", the child's DISPLAY.
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace tvx::test
