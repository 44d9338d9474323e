#include "small_disk.h"

#include <gtest/gtest.h>

#include <system_error>

namespace tvx::test {
namespace fs = std::filesystem;

// Windows has no file system that a test can mount for itself: the tests
// that need one skip there.
SmallDisk::SmallDisk(fs::path at, std::uint64_t) : path_(std::move(at)) {
    unavailable_ = "no file system of a test's own on Windows";
}

SmallDisk::~SmallDisk() = default;

void SmallDisk::fill() { FAIL() << unavailable_; }

std::uint64_t SmallDisk::freeBytes() const {
    std::error_code ec;
    const fs::space_info space = fs::space(path_, ec);
    return ec ? 0 : space.available;
}

}  // namespace tvx::test
