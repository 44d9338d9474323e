/*
 * Unshares the network, with a user namespace as well when not root, and then raises the loopback.
 * A failed step makes the result false but does not undo the steps before it.
 */
#include "own_network.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

namespace tvx::net_ui::test {

namespace {

bool writeText(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out.flush());
}

bool unshareNetwork() {
    if (::geteuid() == 0) return ::unshare(CLONE_NEWNET) == 0;
    // Read before the unshare: in a new user namespace without a mapping the process no longer
    // sees its own ids.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    // The kernel refuses an unprivileged gid_map until setgroups is denied, so that write comes
    // first.
    return writeText("/proc/self/setgroups", "deny") && writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// A new namespace's loopback starts down.
bool loopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool enterOwnNetwork() { return unshareNetwork() && loopbackUp(); }

}  // namespace tvx::net_ui::test
