#pragma once
// A small file system of a test's own that it fills up and frees again: a
// tmpfs mounted in a private mount namespace of the test process (as root,
// or inside a user namespace where the system allows one). The children the
// test starts afterwards see it too; nobody else does.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tvx::test {

// The filler file that takes every free byte.
inline constexpr const char* kSmallDiskFiller = ".filler";

class SmallDisk {
public:
    // Mounts a tmpfs of `bytes` at `at` (made when missing).
    SmallDisk(std::filesystem::path at, std::uint64_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when the disk is mounted; otherwise why there is none.
    const std::string& unavailable() const { return unavailable_; }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Takes every free byte with a filler file; frees them again.
    void fill();
    void free();
    std::uint64_t freeBytes() const;

    // The files and folders below the disk that a write or an import keeps
    // only while it runs ("*.tmp", ".torvex-import-tmp"), by relative path.
    std::vector<std::string> temporaryFiles() const;

private:
    std::filesystem::path path_;
    std::string unavailable_;
};

// In SetUp: skips the test when the disk is unavailable, or fails it where
// private mounts must work (TVX_REQUIRE_PRIVATE_MOUNTS, which the test
// command sets for root).
void requireSmallDisk(const SmallDisk& disk);

}  // namespace tvx::test
