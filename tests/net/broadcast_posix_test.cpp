// Discovery by broadcast, which must never touch a real network: a child
// process makes two throwaway network namespaces joined by a veth pair
// (searcher 10.250.0.1 and 10.250.0.3, host 10.250.0.2, all /24), as root or
// inside a user namespace of its own, and searches from one for a host in the
// other. Where no namespace can be made the test is skipped with the reason,
// unless TVX_REQUIRE_NETNS is set (CI runs as root and sets it).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "net/lan_discovery.h"
#include "net/net_session.h"
#include "net/wire.h"

namespace tvx::net {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t kCountPort = kDefaultPort + 1;

struct ChildReport {
    std::string text;
    void line(const std::string& s) { text += s + "\n"; }
};

bool writeText(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out.flush());
}

// Runs `ip` with the arguments; true when it exited with 0.
bool ip(const std::vector<std::string>& args, std::string& failure) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>("ip")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp("ip", argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string joined;
        for (const std::string& a : args) joined += " " + a;
        failure = "ip" + joined + " failed (exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
        return false;
    }
    return true;
}

// Enters a fresh network namespace (in a user namespace of its own when not
// root); an empty reason on success.
std::string enterNetworkNamespace() {
    if (::geteuid() == 0) {
        return ::unshare(CLONE_NEWNET) == 0 ? "" : std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    }
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        return std::string("not root, and no user namespace: ") + std::strerror(errno);
    }
    if (!writeText("/proc/self/setgroups", "deny") ||
        !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return "cannot map the user namespace";
    }
    return "";
}

bool waitForAdapters(std::size_t count) {
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (adapterBroadcastAddresses().size() < count) {
        if (Clock::now() >= until) return false;
        sleepMilliseconds(10);
    }
    return true;
}

// The child's whole work; what it found goes into the report, "SKIP <reason>"
// when the namespaces cannot be made.
void searchAcrossNamespaces(ChildReport& report) {
    if (const std::string reason = enterNetworkNamespace(); !reason.empty()) return report.line("SKIP " + reason);
    const int hostNs = ::open("/proc/self/ns/net", O_RDONLY);  // inherited by ip: no close-on-exec
    if (::unshare(CLONE_NEWNET) != 0) return report.line(std::string("SKIP second namespace: ") + std::strerror(errno));
    const int searchNs = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    std::string failure;
    const std::string peerNs = "/proc/self/fd/" + std::to_string(hostNs);
    if (!ip({"link", "add", "vb", "type", "veth", "peer", "name", "va", "netns", peerNs}, failure) ||
        !ip({"addr", "add", "10.250.0.1/24", "dev", "vb"}, failure) ||
        !ip({"addr", "add", "10.250.0.3/24", "dev", "vb"}, failure) || !ip({"link", "set", "vb", "up"}, failure) ||
        !ip({"link", "set", "lo", "up"}, failure) || ::setns(hostNs, CLONE_NEWNET) != 0 ||
        !ip({"addr", "add", "10.250.0.2/24", "dev", "va"}, failure) || !ip({"link", "set", "va", "up"}, failure) ||
        !ip({"link", "set", "lo", "up"}, failure)) {
        return report.line("SKIP " + (failure.empty() ? std::string("setns failed") : failure));
    }
    // In the host's namespace: the game, and a socket that counts queries.
    NetSession host;
    if (!waitForAdapters(1) || !host.host("Hoster", kDefaultPort) || host.discoverySocket == kNoSocket) {
        return report.line("FAIL host namespace not ready");
    }
    SocketHandle counter = openSocket(SocketType::Datagram);
    bindAny(counter, kCountPort);

    // In the searcher's namespace: both searches.
    ::setns(searchNs, CLONE_NEWNET);
    if (!waitForAdapters(2)) return report.line("FAIL searcher namespace not ready");
    for (const std::uint32_t b : adapterBroadcastAddresses()) {
        report.line("BROADCAST " + addressText(ipv4Address(b, 0)));
    }
    LanDiscovery discovery;
    report.line(std::string("COUNTQUERY ") + (discovery.sendQuery("255.255.255.255", kCountPort) ? "sent" : "failed"));
    // Whatever else would arrive comes within moments of the first two.
    std::uint8_t buffer[64];
    int queries = 0;
    for (auto until = Clock::now() + std::chrono::milliseconds(800); Clock::now() < until;) {
        for (DatagramIn in; (in = receiveDatagram(counter, buffer, sizeof buffer)).result == IoResult::Done;) {
            const bool good = isDiscoveryQuery(ByteView(buffer, in.size));
            report.line("QUERY from " + addressText(in.sender) + (good ? "" : " bad"));
            if (++queries == 2) until = Clock::now() + std::chrono::milliseconds(100);
        }
        sleepMilliseconds(5);
    }
    discovery.sendQuery("255.255.255.255", kDefaultPort);
    for (auto until = Clock::now() + std::chrono::milliseconds(800); Clock::now() < until;) {
        const bool found = !discovery.hosts.empty();
        host.poll();
        discovery.collectReplies();
        if (!found && !discovery.hosts.empty()) until = Clock::now() + std::chrono::milliseconds(100);
        sleepMilliseconds(5);
    }
    for (const LanHost& h : discovery.hosts) {
        report.line("HOST " + h.address + " " + std::to_string(h.port) + " " + h.gameName);
    }
    closeSocket(counter);
}

TEST(BroadcastDiscoveryTest, HostInAnotherNamespaceIsFoundOnce) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        ChildReport report;
        searchAcrossNamespaces(report);
        (void)!::write(fds[1], report.text.data(), report.text.size());
        _exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;

    if (text.rfind("SKIP ", 0) == 0) {
        const std::string reason = text.substr(5, text.find('\n') - 5);
        if (std::getenv("TVX_REQUIRE_NETNS") != nullptr) FAIL() << "no network namespace: " << reason;
        GTEST_SKIP() << reason;
    }
    std::vector<std::string> queries, hosts, broadcasts;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("QUERY ", 0) == 0) queries.push_back(line);
        if (line.rfind("HOST ", 0) == 0) hosts.push_back(line);
        if (line.rfind("BROADCAST ", 0) == 0) broadcasts.push_back(line);
    }
    EXPECT_EQ(broadcasts, (std::vector<std::string>{"BROADCAST 10.250.0.255", "BROADCAST 10.250.0.255"})) << text;
    EXPECT_EQ(queries, (std::vector<std::string>{"QUERY from 10.250.0.1", "QUERY from 10.250.0.1"}))
        << "the searcher's two addresses in the subnet send the query twice, and only by directed broadcast\n"
        << text;
    EXPECT_EQ(hosts, std::vector<std::string>{"HOST 10.250.0.2 47630 Hoster's Game"}) << "listed once\n" << text;
}

}  // namespace
}  // namespace tvx::net
