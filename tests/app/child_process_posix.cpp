/*
 * Runs child processes with fork and execve, looks processes up in /proc, and keeps a private Xvfb
 * server. runAndWait prepares arguments and environment, forks, then polls until the child ends or
 * its time is up, and reads the output back from files in the root folder. PrivateDisplay::start
 * forks the server and learns its display number through a pipe, and the destructor stops it.
 * Every wait retries after EINTR, and both children leave with _exit if their setup fails, so they
 * never return into the test's code.
 */
#include "child_process_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <stdexcept>

#include "temp_dir.h"

extern char** environ;

namespace tvx::test {
namespace {

namespace fs = std::filesystem;

// Variables that decide the per-user folders and the game-folder search.
const char* const kPrivateVariables[] = {"LOCALAPPDATA", "APPDATA",    "USERPROFILE",     "XDG_DATA_HOME",
                                         "XDG_CONFIG_HOME", "HOME",    "TVX_GAME_DIR",    "WINEPREFIX"};

std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Merges three sources: the private folders, then the caller's env over them, then whatever this
// process has that neither names. Private variables are never inherited, so USERPROFILE, for one,
// is absent unless given.
std::vector<std::string> childEnvironment(const ChildFolders& folders,
                                          const std::map<std::string, std::optional<std::string>>& env) {
    std::map<std::string, std::optional<std::string>> set{
        {"LOCALAPPDATA", folders.local.string()},  {"APPDATA", folders.roaming.string()},
        {"XDG_DATA_HOME", folders.local.string()}, {"XDG_CONFIG_HOME", folders.roaming.string()},
        {"HOME", folders.home.string()},
    };
    for (const auto& [name, value] : env) set[name] = value;
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string name = nameOf(*entry);
        // A name in the set is dropped here even when its value is none; the loop below then adds
        // nothing for it, which removes the variable.
        bool drop = set.count(name) != 0;
        for (const char* variable : kPrivateVariables) drop = drop || name == variable;
        if (!drop) out.emplace_back(*entry);
    }
    for (const auto& [name, value] : set) {
        if (value) out.push_back(name + "=" + *value);
    }
    return out;
}

constexpr double kServerStartSeconds = 20;
constexpr double kServerStopSeconds = 5;

// Waits at most `seconds` for the child to end; true once it has.
bool reaped(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // waitpid gives 0 while the child runs. An error other than EINTR means there is no child
        // left to wait for, so it counts as ended.
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The first line the server writes to `fd` (its display number), read for
// at most `seconds`; empty when none comes.
std::string firstLine(int fd, double seconds) {
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        // The time left is worked out afresh each round, so interruptions and partial reads do not
        // extend the limit. Stopping at 0 also keeps a negative time-out from poll, which would
        // wait without end.
        if (left.count() <= 0) return {};
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return {};
        char buffer[32];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return {};  // the server ended first
        const char* end = std::find(buffer, buffer + got, '\n');
        // The number may come in pieces: "1" and then "2\n" give "12".
        line.append(buffer, static_cast<std::size_t>(end - buffer));
        if (end != buffer + got) return line;
    }
}

// Runs in the forked child, so it exits instead of throwing. The opened descriptor closes on exec,
// but the dup2 copy does not carry that flag and stays open.
void redirect(const fs::path& file, int target) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::dup2(fd, target) < 0) ::_exit(126);
    ::close(fd);
}

}  // namespace

// Kills the child after the time-out; with `until`, sends it SIGTERM once.
ChildResult detail::runAndWait(const fs::path& program, const std::vector<std::string>& args,
                               const ChildFolders& folders,
                               const std::map<std::string, std::optional<std::string>>& env,
                               double timeoutSeconds, const std::string* until) {
    // argv and envp point into these strings, which must not change before execve. All of it is
    // built before the fork, so the child need not allocate memory.
    std::vector<std::string> argText{program.string()};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argText) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = childEnvironment(folders, env);
    std::vector<char*> envp;
    for (std::string& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // With files instead of pipes, a child that writes a lot cannot block on a full pipe, and its
    // errors can be read while it runs.
    const fs::path outFile = folders.root / "child.out";
    const fs::path errFile = folders.root / "child.err";
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        redirect(outFile, STDOUT_FILENO);
        redirect(errFile, STDERR_FILENO);
        // Comes after the redirects because a relative root would otherwise be looked up from the
        // new folder. A relative program path is looked up from there.
        if (::chdir(folders.cwd.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    bool asked = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            // The killed child is still waited for, so that no zombie stays behind and status
            // holds how it ended.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        // Once asked, the child is not signalled again and its file is no longer searched, but the
        // time-out still applies.
        if (until != nullptr && !asked && readFile(errFile).find(*until) != std::string::npos) {
            ::kill(pid, SIGTERM);
            asked = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ChildResult result;
    // A child ended by a signal keeps the default -1. A failed setup shows as 126 and a failed
    // execve as 127.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    return result;
}

ProcessId childOfThisProcess() {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The program name stands in brackets and may itself hold spaces or brackets, so fields
        // are counted from the last one: "12 (a) b) S 7" gives state S and parent 7. A process
        // that has gone yields an empty line and is skipped.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        std::istringstream fields(line.substr(close + 1));
        if (fields >> state >> parent && parent == ::getpid()) return std::stol(name);
    }
    return -1;
}

double residentMiB(ProcessId process) {
    std::ifstream statm("/proc/" + std::to_string(process) + "/statm");
    std::uint64_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    // statm counts in pages: 25600 pages of 4096 bytes are 100 MiB.
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void stopProcess(ProcessId process) { ::kill(static_cast<pid_t>(process), SIGTERM); }

// Signal 0 delivers nothing; kill only checks that the process can be signalled.
bool processRunning(ProcessId process) { return ::kill(static_cast<pid_t>(process), 0) == 0; }

PrivateDisplay::~PrivateDisplay() {
    // The guard matters: kill with -1 would signal every process this user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!reaped(pid_, kServerStopSeconds)) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool PrivateDisplay::start(std::string& error) {
    int fds[2];
    // Close-on-exec keeps both ends out of other programs started from here; the server's child
    // lifts it for the write end alone.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> argText{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& arg : argText) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The server writes its display number to the pipe's write end,
        // which stays open across exec; its own output goes nowhere.
        if (::fcntl(fds[1], F_SETFD, 0) != 0) ::_exit(126);
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0 ||
            ::dup2(null, STDERR_FILENO) < 0) {
            ::_exit(126);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    // Stored before the wait, so the destructor stops the server even when start returns false.
    pid_ = pid;
    ::close(fds[1]);
    // This process's write end must be closed by now: otherwise a server that dies early would not
    // end the read, and the full 20 s would pass.
    const std::string number = firstLine(fds[0], kServerStartSeconds);
    ::close(fds[0]);
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); })) {
        error = "Xvfb named no display within " + std::to_string(static_cast<int>(kServerStartSeconds)) + " s";
        return false;
    }
    name_ = ":" + number;
    return true;
}

}  // namespace tvx::test
