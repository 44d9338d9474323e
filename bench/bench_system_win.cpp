/*
 * Runs Apart's work on a std::async thread, its result held in a future.
 */
#include "bench_system.h"

#include <future>

namespace tvx::bench {

struct Apart::Running {
    std::future<std::int64_t> result;
};

Apart::Apart(const std::function<void()>&, const std::function<std::int64_t()>& work)
    : running_(std::make_unique<Running>()) {
    // Without launch::async the work could be deferred until wait().
    running_->result = std::async(std::launch::async, work);
}

Apart::~Apart() { wait(); }

// get() blocks, then leaves the future invalid, so a second wait() returns -1.
std::int64_t Apart::wait() { return running_->result.valid() ? running_->result.get() : -1; }

void flushDisks() {}

std::string copyFolderCommand(const std::filesystem::path& from, const std::filesystem::path& to) {
    return "xcopy /E /I /Q /Y \"" + from.string() + "\" \"" + to.string() + "\" >NUL";
}

}  // namespace tvx::bench
