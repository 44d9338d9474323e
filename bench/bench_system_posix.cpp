/*
 * Runs Apart's work in a forked child that writes its eight-byte result to a pipe; wait() reads
 * it, then reaps the child.
 */
#include "bench_system.h"

#include <sys/wait.h>
#include <unistd.h>

namespace tvx::bench {

struct Apart::Running {
    pid_t child = -1;
    int report = -1;  // the read end of the child's pipe
};

Apart::Apart(const std::function<void()>& inChild, const std::function<std::int64_t()>& work)
    : running_(std::make_unique<Running>()) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        inChild();
        const std::int64_t result = work();
        (void)!::write(fds[1], &result, sizeof result);
        ::_exit(0);
    }
    ::close(fds[1]);
    // With the parent's write end closed, a child that dies early gives wait() end of file, so -1,
    // instead of blocking it.
    running_->child = child;
    running_->report = fds[0];
}

Apart::~Apart() { wait(); }

std::int64_t Apart::wait() {
    std::int64_t result = -1;
    if (running_->report >= 0) {
        if (::read(running_->report, &result, sizeof result) != sizeof result) result = -1;
        ::close(running_->report);
        // Cleared so that the destructor's wait() after an explicit one skips the closed
        // descriptor.
        running_->report = -1;
    }
    // After a failed fork this is -1, which waitpid would take as any child.
    if (running_->child > 0) {
        ::waitpid(running_->child, nullptr, 0);
        running_->child = -1;
    }
    return result;
}

void flushDisks() { ::sync(); }

std::string copyFolderCommand(const std::filesystem::path& from, const std::filesystem::path& to) {
    return "cp -r '" + from.string() + "' '" + to.string() + "'";
}

}  // namespace tvx::bench
