// The network session's costs on the loopback.
//
// snapshotMessages: car snapshots from a client to its host: sent (framed,
// one send each), split from the stream, decoded, queued and drained, in
// bursts of 1 and of 64 per poll. Items per second against the 60 a race
// needs.
//
// hostUnderFloods: a host for the given seconds (30 by default) under every
// flood at once from an attacker process of its own: a joined peer that
// floods the largest frames and non-finite numbers and never reads (it joins
// again whenever it is dropped, and every eighth time ends with a reject);
// 4 new silent connections every millisecond or so (up to 200 held); and
// discovery queries from 100 addresses. The host runs a race's frame every
// millisecond or so: 9 messages to its peer, one poll.
// Counters: resident memory growth of the host's process over the first 5 s
// and over the rest (MB), the longest and the mean poll (ms; wall clock, so
// a busy machine's scheduling shows in the longest), the longest poll in
// processor time, the polls over 1 ms, and polls, peer drops and the
// discovery replies the attacker got.

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "net/net_session.h"

namespace {

using namespace tvx::net;
using Clock = std::chrono::steady_clock;

// Hosting and dropping lines would flood the output.
const bool kQuiet = (tvx::core::setLogLevel(tvx::core::LogLevel::Error), true);

std::uint16_t freePort() {
    SocketHandle s = openSocket(SocketType::Stream);
    const std::uint16_t port = bindAny(s, 0) ? localPort(s) : 0;
    closeSocket(s);
    return port;
}

double residentMb() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// This thread's processor time: a poll's own work, without the time the
// machine gave to others while it ran.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

bool joinPair(NetSession& host, NetSession& client) {
    for (int attempt = 0; attempt < 10 && !host.host("Host", freePort()); ++attempt) {
    }
    if (host.role != NetRole::Host || !client.connect("127.0.0.1", host.port, "Client")) return false;
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (!(client.isConnected() && host.isConnected()) && Clock::now() < until) {
        host.poll();
        client.poll();
    }
    for (NetEvent e; host.pollEvent(e) || client.pollEvent(e);) {
    }
    return client.isConnected() && host.isConnected();
}

void snapshotMessages(benchmark::State& state) {
    NetSession host, client;
    if (!joinPair(host, client)) {
        state.SkipWithError("cannot join on the loopback");
        return;
    }
    const int burst = static_cast<int>(state.range(0));
    CarSnapshot snapshot;
    snapshot.distance = 1.0f;
    std::int64_t handled = 0;
    NetEvent event;
    for (auto _ : state) {
        for (int i = 0; i < burst; ++i) {
            snapshot.time += 1.0 / 60.0;
            client.sendSnapshot(snapshot);
        }
        for (int got = 0; got < burst;) {
            host.poll();
            while (host.pollEvent(event)) got += event.kind == NetEventKind::Snapshot ? 1 : 0;
        }
        handled += burst;
    }
    state.SetItemsProcessed(handled);
    state.counters["vs_race_need"] =
        benchmark::Counter(static_cast<double>(handled) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(snapshotMessages)->Arg(1)->Arg(64)->UseRealTime();

// The attacker's raw connection that joins the host, floods it and never
// reads; `reject` ends a round with a type-6 message, which makes the host
// drop it.
struct Flooder {
    SocketHandle socket = kNoSocket;
    Bytes flood;           // one round of bytes
    std::size_t left = 0;  // bytes of the round still to send

    Flooder(std::uint16_t port, bool reject) {
        socket = openSocket(SocketType::Stream);
        const int small = 4096;
        setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        startConnect(socket, ipv4Address(INADDR_LOOPBACK, port));
        appendFrame(flood, 0x80, encodeHello({kProtocolVersion, "Mallory"}));
        const Bytes junk(1024, 0xEE);
        for (int i = 0; i < 32; ++i) appendFrame(flood, static_cast<std::uint8_t>(i % 3), junk);
        LobbyState nanLobby;
        nanLobby.car.color[0] = std::numeric_limits<float>::quiet_NaN();
        appendFrame(flood, 0, encodeLobbyState(nanLobby));
        CarSnapshot infSnap;
        infSnap.time = std::numeric_limits<double>::infinity();
        appendFrame(flood, 2, encodeCarSnapshot(infSnap));
        appendFrame(flood, 5, encodeFinishTime(std::numeric_limits<double>::quiet_NaN()));
        if (reject) appendFrame(flood, 6, {});
        left = flood.size();
    }
    ~Flooder() { closeSocket(socket); }

    // False once the host has closed the connection.
    bool push() {
        for (int i = 0; i < 4; ++i) {
            const IoOutcome out = sendSome(socket, flood.data() + (flood.size() - left), left);
            if (out.result == IoResult::WouldBlock) return true;
            if (out.result != IoResult::Done) return connectState(socket) == ConnectState::Pending;
            left -= out.bytes;
            if (left == 0) left = flood.size();
        }
        return true;
    }
};

// The attacker's whole life, in a process of its own (another core, as
// another machine would be); writes the number of discovery replies it got
// to `report` at the end.
[[noreturn]] void attack(std::uint16_t port, std::chrono::seconds seconds, int report) {
    std::int64_t joins = 0, replies = 0;
    auto flooder = std::make_unique<Flooder>(port, false);
    std::deque<SocketHandle> silent;
    std::vector<SocketHandle> askers;
    for (int i = 0; i < 100; ++i) {
        SocketHandle s = openSocket(SocketType::Datagram);
        sockaddr_in at = ipv4Address((127u << 24) | (2u << 8) | static_cast<std::uint32_t>(i + 1), 0);
        ::bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at);
        askers.push_back(s);
    }
    const Bytes query = encodeDiscoveryQuery();
    const sockaddr_in hostAt = ipv4Address(INADDR_LOOPBACK, port);
    std::uint8_t scratch[128];
    const auto start = Clock::now();
    for (std::int64_t round = 0; Clock::now() - start < seconds; ++round) {
        if (!flooder->push()) flooder = std::make_unique<Flooder>(port, ++joins % 8 == 0);
        for (int i = 0; i < 4; ++i) {
            SocketHandle s = openSocket(SocketType::Stream);
            startConnect(s, hostAt);
            silent.push_back(s);
        }
        while (silent.size() > 200) {
            closeSocket(silent.front());
            silent.pop_front();
        }
        for (int i = 0; i < 8; ++i) {
            const SocketHandle s = askers[static_cast<std::size_t>(round * 8 + i) % askers.size()];
            sendDatagram(s, hostAt, query.data(), query.size());
        }
        for (SocketHandle s : askers) {
            while (receiveDatagram(s, scratch, sizeof scratch).result == IoResult::Done) ++replies;
        }
        sleepMilliseconds(1);
    }
    (void)!::write(report, &replies, sizeof replies);
    _exit(0);
}

void hostUnderFloods(benchmark::State& state) {
    const auto seconds = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        NetSession host;
        for (int attempt = 0; attempt < 10 && !host.host("Host", freePort()); ++attempt) {
        }
        if (host.role != NetRole::Host || host.discoverySocket == kNoSocket) {
            state.SkipWithError("cannot host on the loopback");
            return;
        }
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return state.SkipWithError("no pipe");
        const pid_t attacker = ::fork();
        if (attacker == 0) {
            ::close(host.listenSocket);
            ::close(host.discoverySocket);
            ::close(pipeFds[0]);
            attack(host.port, seconds, pipeFds[1]);
        }
        ::close(pipeFds[1]);

        const auto start = Clock::now();
        const double rssStart = residentMb();
        double rssAt5 = 0;
        Clock::duration longest{}, total{};
        std::int64_t polls = 0, drops = 0, slow = 0;
        double longestCpu = 0;
        NetEvent event;
        const Bytes filler(1000, 0x11);
        while (Clock::now() - start < seconds) {
            // one frame of a race: snapshots and more to the peer, then the poll
            if (host.isConnected()) {
                for (int i = 0; i < 8; ++i) host.sendMessage(7, filler);
                host.sendSnapshot(CarSnapshot{});
            }
            const auto before = Clock::now();
            const double cpuBefore = threadCpuMs();
            host.poll();
            const auto took = Clock::now() - before;
            longestCpu = std::max(longestCpu, threadCpuMs() - cpuBefore);
            longest = std::max(longest, took);
            total += took;
            if (took > std::chrono::milliseconds(1)) ++slow;
            ++polls;
            while (host.pollEvent(event)) drops += event.kind == NetEventKind::PeerLeft ? 1 : 0;
            if (rssAt5 == 0 && Clock::now() - start >= std::chrono::seconds(5)) rssAt5 = residentMb();
            sleepMilliseconds(1);
        }
        const double rssEnd = residentMb();
        std::int64_t replies = 0;
        if (::read(pipeFds[0], &replies, sizeof replies) != sizeof replies) replies = -1;
        ::close(pipeFds[0]);
        ::waitpid(attacker, nullptr, 0);
        state.counters["rss_first5s_MB"] = rssAt5 - rssStart;
        state.counters["rss_after5s_MB"] = rssEnd - rssAt5;
        state.counters["max_poll_ms"] = std::chrono::duration<double, std::milli>(longest).count();
        state.counters["max_poll_cpu_ms"] = longestCpu;
        state.counters["mean_poll_ms"] = std::chrono::duration<double, std::milli>(total).count() / polls;
        state.counters["polls"] = static_cast<double>(polls);
        state.counters["polls_over_1ms"] = static_cast<double>(slow);
        state.counters["peer_drops"] = static_cast<double>(drops);
        state.counters["replies"] = static_cast<double>(replies);
    }
}
BENCHMARK(hostUnderFloods)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
