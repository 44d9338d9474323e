// The network session's costs on the loopback.
//
// snapshotMessages: car snapshots from a client to its host: sent (framed,
// one send each), split from the stream, decoded, queued and drained, in
// bursts of 1 and of 64 per poll. Items per second against the 60 a race
// needs.
//
// hostUnderFloods: a host for the given seconds (30 by default) under every
// flood at once, from one attacker on the same core: a joined peer that
// floods the largest frames, sends non-finite numbers and rejects, and never
// reads (it joins again whenever it is dropped); a stream of silent
// connections (up to 200 held); and discovery queries from 100 addresses.
// Counters: resident memory growth over the first 5 s and over the rest
// (MB), the longest and the mean poll (ms), the polls over 1 ms, and polls,
// peer drops and discovery replies seen. On the loopback the kernel's work
// for the attacker's packets is done inside the host's system calls, so the
// host pays for both sides here.

#include <benchmark/benchmark.h>

#include <sys/socket.h>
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

// The attacker's raw connection that joined the host.
struct Flooder {
    SocketHandle socket = kNoSocket;
    Bytes flood;  // one round of bytes to send

    explicit Flooder(std::uint16_t port) {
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
    }
    ~Flooder() { closeSocket(socket); }
    std::size_t pending = 0;  // bytes of `flood` still to send this round

    void push() {
        for (int rounds = 0; rounds < 4; ++rounds) {
            if (pending == 0) pending = flood.size();
            const IoOutcome out = sendSome(socket, flood.data() + (flood.size() - pending), pending);
            if (out.result != IoResult::Done) return;
            pending -= out.bytes;
        }
    }
};

void hostUnderFloods(benchmark::State& state) {
    const auto seconds = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        NetSession host;
        host.handshakeTimeoutMs = 5000;
        for (int attempt = 0; attempt < 10 && !host.host("Host", freePort()); ++attempt) {
        }
        if (host.role != NetRole::Host || host.discoverySocket == kNoSocket) {
            state.SkipWithError("cannot host on the loopback");
            return;
        }
        auto flooder = std::make_unique<Flooder>(host.port);
        std::deque<SocketHandle> silent;
        std::vector<SocketHandle> askers;
        for (int i = 0; i < 100; ++i) {
            SocketHandle s = openSocket(SocketType::Datagram);
            sockaddr_in at = ipv4Address((127u << 24) | (2u << 8) | static_cast<std::uint32_t>(i + 1), 0);
            ::bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at);
            askers.push_back(s);
        }
        const Bytes query = encodeDiscoveryQuery();
        const sockaddr_in hostAt = ipv4Address(INADDR_LOOPBACK, host.port);

        const auto start = Clock::now();
        double rssAt5 = 0, rssEnd = 0;
        const double rssStart = residentMb();
        Clock::duration longest{}, total{};
        std::int64_t polls = 0, drops = 0, replies = 0, slow = 0;
        std::uint8_t scratch[128];
        NetEvent event;
        for (std::int64_t round = 0; Clock::now() - start < seconds; ++round) {
            // the attacker's turn
            flooder->push();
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
                sendDatagram(askers[static_cast<std::size_t>(round * 8 + i) % askers.size()], hostAt, query.data(),
                             query.size());
            }
            for (SocketHandle s : askers) {
                while (receiveDatagram(s, scratch, sizeof scratch).result == IoResult::Done) ++replies;
            }
            // the host's frame: it sends to its peer as a race would, then polls
            if (host.isConnected()) {
                CarSnapshot snap;
                for (int i = 0; i < 8; ++i) host.sendMessage(7, Bytes(1000, 0x11));
                host.sendSnapshot(snap);
            }
            const auto before = Clock::now();
            host.poll();
            const auto took = Clock::now() - before;
            longest = std::max(longest, took);
            total += took;
            if (took > std::chrono::milliseconds(1)) ++slow;
            ++polls;
            while (host.pollEvent(event)) {
                if (event.kind == NetEventKind::PeerLeft) {
                    ++drops;
                    flooder = std::make_unique<Flooder>(host.port);  // and again
                }
            }
            if (rssAt5 == 0 && Clock::now() - start >= std::chrono::seconds(5)) rssAt5 = residentMb();
        }
        rssEnd = residentMb();
        for (SocketHandle& s : silent) closeSocket(s);
        for (SocketHandle& s : askers) closeSocket(s);
        state.counters["rss_first5s_MB"] = rssAt5 - rssStart;
        state.counters["rss_after5s_MB"] = rssEnd - rssAt5;
        state.counters["max_poll_ms"] = std::chrono::duration<double, std::milli>(longest).count();
        state.counters["mean_poll_ms"] = std::chrono::duration<double, std::milli>(total).count() / polls;
        state.counters["polls"] = static_cast<double>(polls);
        state.counters["polls_over_1ms"] = static_cast<double>(slow);
        state.counters["peer_drops"] = static_cast<double>(drops);
        state.counters["replies"] = static_cast<double>(replies);
    }
}
BENCHMARK(hostUnderFloods)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
