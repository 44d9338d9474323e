/*
 * Holds the parts of SmallDisk that need no system calls of their own, and the check that skips or
 * fails a test without a disk.
 */
#include "small_disk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <system_error>

namespace tvx::test {
namespace fs = std::filesystem;

void SmallDisk::free() {
    std::error_code ec;
    fs::remove(path_ / kSmallDiskFiller, ec);
}

std::vector<std::string> SmallDisk::temporaryFiles() const {
    std::vector<std::string> found;
    std::error_code ec;
    // The first error ends the walk, and what was found so far is returned.
    for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(".tmp") || name == ".torvex-import-tmp") {
            found.push_back(it->path().lexically_relative(path_).generic_string());
        }
    }
    return found;
}

void requireSmallDisk(const SmallDisk& disk) {
    if (disk.unavailable().empty()) return;
    // FAIL and GTEST_SKIP return from this function only; called from SetUp, they still keep the
    // test body from running.
    if (std::getenv("TVX_REQUIRE_PRIVATE_MOUNTS") != nullptr) FAIL() << disk.unavailable();
    GTEST_SKIP() << disk.unavailable();
}

}  // namespace tvx::test
