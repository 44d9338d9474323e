/*
 * Mounts a tmpfs that only this process and its children can see. The first SmallDisk moves the
 * process into a private mount namespace, and later ones reuse that outcome. Each object then
 * mounts its own tmpfs and detaches it at the end; a reason left in unavailable_ means that
 * nothing was mounted.
 */
#include "small_disk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace tvx::test {
namespace fs = std::filesystem;

namespace {



bool writeText(const char* file, const std::string& text) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A short write counts as a failure, as the kernel takes an id map in a single write.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

std::string systemText() { return std::strerror(errno); }

// Once per process: our own mount namespace, as root directly, else inside a
// new user namespace that maps our own ids. Empty, or why there is none.
std::string enterPrivateMounts() {
    // Read before unshare: inside a new user namespace without a map, these calls no longer return
    // our real ids.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        // The kernel refuses a new user namespace to a process with several threads, so this has
        // to run before any are started.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "no private mount namespace: " + systemText();
        // Without privileges, the kernel accepts a gid_map only after setgroups has been denied.
        writeText("/proc/self/setgroups", "deny");
        if (!writeText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !writeText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
            return "no id map in the user namespace: " + systemText();
        }
    }
    // A new namespace can still pass mounts on to the one it was copied from; making the whole
    // tree private stops that.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mounts stay shared: " + systemText();
    return "";
}

const std::string& privateMounts() {
    static const std::string reason = enterPrivateMounts();
    return reason;
}

// Writes `chunk`-sized pieces until the disk refuses one.
void writeUntilFull(int fd, std::size_t chunk) {
    const std::string zeros(chunk, '\0');
    while (::write(fd, zeros.data(), zeros.size()) == static_cast<ssize_t>(zeros.size())) {
    }
}

}  // namespace

SmallDisk::SmallDisk(fs::path at, std::uint64_t bytes) : path_(std::move(at)) {
    unavailable_ = privateMounts();
    if (!unavailable_.empty()) return;
    std::error_code ec;
    fs::create_directories(path_, ec);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        unavailable_ = "cannot mount a tmpfs at " + path_.string() + ": " + systemText();
    }
}

SmallDisk::~SmallDisk() {
    // Detaching works even while a file on the disk is still open.
    if (unavailable_.empty()) ::umount2(path_.c_str(), MNT_DETACH);
}

void SmallDisk::fill() {
    const fs::path filler = path_ / kSmallDiskFiller;
    // Appending lets a second fill() go on at the end of an existing filler.
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << filler << ": " << systemText();
    // Large pieces fill most of the disk quickly, and the smaller ones take what is left after a
    // refused or short write, down to single bytes.
    for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{1}}) writeUntilFull(fd, chunk);
    ::close(fd);
    ASSERT_EQ(freeBytes(), 0u) << "the disk is not full";
}

std::uint64_t SmallDisk::freeBytes() const {
    struct statvfs s {};
    if (::statvfs(path_.c_str(), &s) != 0) return 0;
    // The count is in fragments: 256 free ones of 4096 bytes are 1048576 bytes.
    return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
}

}  // namespace tvx::test
