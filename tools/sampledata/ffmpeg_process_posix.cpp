/*
 * Makes uniquely named scratch folders and files and runs ffmpeg as a child process through POSIX
 * calls. spawnFfmpeg blocks until the child ends, so its log and outputs are complete when it
 * returns.
 */
#include "ffmpeg_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

extern char** environ;

namespace tvx::sampledata {

namespace fs = std::filesystem;

fs::path makeScratchDir() {
    // mkdtemp replaces the six X in place, so the pattern becomes the real name.
    std::string pattern = (fs::temp_directory_path() / "tvx-sampledata-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// mkstemp creates the file as well as naming it; only the descriptor is closed, and the file stays
// to hold the name.
fs::path makeUniqueFile(const fs::path& file) {
    std::string temp = file.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return {};
    ::close(fd);
    return temp;
}

bool spawnFfmpeg(const std::vector<std::string>& args, const fs::path& log, std::string& error) {
    // These pointers lead into the caller's strings, and the list must end with a null.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("ffmpeg"));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the opening of descriptor 1, so that both streams share the log and its write
    // position.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself rather than setting errno.
    if (spawned != 0) {
        error = fmt::format("cannot run ffmpeg: {} (install the ffmpeg package)", std::strerror(spawned));
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal can interrupt the wait, which is then simply repeated.
        if (errno != EINTR) {
            error = fmt::format("waiting for ffmpeg: {}", std::strerror(errno));
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tvx::sampledata
