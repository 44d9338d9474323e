// The network session's costs on the loopback.
//
// snapshotMessages: car snapshots from a client to its host: sent (framed,
// one send each), split from the stream, decoded, queued and drained, in
// bursts of 1 and of 64 per poll. Items per second against the 60 a race
// needs.
//
// hostUnderFloods: a host for the given seconds (30 by default) under every
// flood at once from an attacker process of its own (a thread on Windows): a
// joined peer that floods the largest frames and non-finite numbers and never
// reads (it joins again whenever it is dropped, and every eighth time ends
// with a reject);
// 4 new silent connections every millisecond or so (up to 200 held); and
// discovery queries from 100 addresses. The host runs a race's frame every
// millisecond or so: 9 messages to its peer, one poll.
// Counters: resident memory growth of the host's process over the first 5 s
// and over the rest (MB), the longest and the mean poll (ms; wall clock, so
// a busy machine's scheduling shows in the longest), the longest poll in
// processor time, the polls over 1 ms, and polls, peer drops and the
// discovery replies the attacker got.
//
// raceLinkLag: two network races on the loopback, each player's race on a
// thread of its own at 60 steps a second (the client half a step after the
// host), both driven by the race tests' fixed driver until both races are
// decided. Counters: how far behind the sender's clock each side shows the
// other's car after the first second (median and largest, seconds; goal 0.07
// at most): the race clock of the sender's last step, and that clock running
// on in real time since the step ("running"); and RaceLink::update with its poll per step (median and 99th
// percentile, wall clock and processor time, microseconds; goals 20 and 100).
//
// raceLinkUpdate: RaceLink::update, its poll included, step after step as
// fast as it goes, against a raw peer that sends a snapshot every step and
// the given number of chat lines per second of race time (2,000: a hostile
// peer), for a minute of race steps. Counters as above, and the longest the
// session's event queue got.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench_system.h"
#include "core/log.h"
#include "core/process_memory.h"
#include "net/net_session.h"
#include "net/race_link.h"
#include "race_fixtures.h"
#include "raw_socket.h"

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

double residentMb() { return static_cast<double>(tvx::core::residentSetBytes()) / (1024.0 * 1024.0); }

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
        tvx::net::test::setReceiveBuffer(socket, 4096);
        startConnect(socket, ipv4Address(kLoopbackAddress, port));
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

// The attacker's whole life, apart from the host (another core, as another
// machine would be); returns the number of discovery replies it got.
std::int64_t attack(std::uint16_t port, std::chrono::seconds seconds) {
    std::int64_t joins = 0, replies = 0;
    auto flooder = std::make_unique<Flooder>(port, false);
    std::deque<SocketHandle> silent;
    std::vector<SocketHandle> askers;
    for (int i = 0; i < 100; ++i) {
        SocketHandle s = openSocket(SocketType::Datagram);
        bindTo(s, ipv4Address((127u << 24) | (2u << 8) | static_cast<std::uint32_t>(i + 1), 0));
        askers.push_back(s);
    }
    const Bytes query = encodeDiscoveryQuery();
    const Endpoint hostAt = ipv4Address(kLoopbackAddress, port);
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
    return replies;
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
        tvx::bench::Apart attacker(
            [&] {
                closeSocket(host.listenSocket);
                closeSocket(host.discoverySocket);
            },
            [&, port = host.port] { return attack(port, seconds); });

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
        const std::int64_t replies = attacker.wait();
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

// ---- the race link -------------------------------------------------------

constexpr double kStep = 1.0 / 60;

// The median and the 99th percentile of samples, in the order given.
std::pair<double, double> medianAndP99(std::vector<double> samples) {
    if (samples.empty()) return {0, 0};
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

// The race's view of a link that times each update of the real one.
class TimedLink : public tvx::race::RaceLinkView {
public:
    explicit TimedLink(std::shared_ptr<RaceLink> link) : link_(std::move(link)) {}
    bool remoteReady() const override { return link_->remoteReady(); }
    bool peerGone() const override { return link_->peerGone(); }
    double localFinishTime() const override { return link_->localFinishTime(); }
    double remoteFinishTime() const override { return link_->remoteFinishTime(); }
    double sinceLastSnapshot() const override { return link_->sinceLastSnapshot(); }
    bool isHost() const override { return link_->isHost(); }
    tvx::race::SnapshotBuffer& snapshots() override { return link_->snapshots(); }
    void sendReady() override { link_->sendReady(); }
    void sendFinishTime(double seconds) override { link_->sendFinishTime(seconds); }
    void sendForfeit() override { link_->sendForfeit(); }
    void update(const tvx::race::CarSim& car, double clock, double dt, bool brakeLights) override {
        const auto start = Clock::now();
        const double cpuStart = threadCpuMs();
        link_->update(car, clock, dt, brakeLights);
        cpuUs.push_back((threadCpuMs() - cpuStart) * 1e3);
        wallUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }

    std::vector<double> wallUs, cpuUs;

private:
    std::shared_ptr<RaceLink> link_;
};

// One player's network race, stepped at 60 Hz from `start` + `offset`.
struct PacedSide {
    std::shared_ptr<NetSession> session;
    std::shared_ptr<TimedLink> link;
    tvx::race::RaceSession race;
    std::atomic<double> clock{0};     // the race clock after the last step, for the other side
    std::atomic<double> steppedAt{0};  // when that step ended, seconds from the start
    std::vector<double> lags, wallLags;

    explicit PacedSide(std::shared_ptr<NetSession> s) : session(std::move(s)) {
        link = std::make_shared<TimedLink>(std::make_shared<RaceLink>(session));
        tvx::race::RaceSetup setup;
        setup.kind = tvx::race::RaceKind::Network;
        setup.carStats = tvx::test::sampleCarStats();
        setup.player.tuning = {0.55f, 0.55f, 0.55f, 0.55f, 0.55f, 0.55f, 0.55f};
        setup.link = link;
        race.start(setup, tvx::race::defaultTrackInfo(5));
        link->wallUs.reserve(4096);
        link->cpuUs.reserve(4096);
        lags.reserve(4096);
    }

    void run(Clock::time_point start, Clock::duration offset, const PacedSide& other,
             const std::atomic<bool>& stop) {
        for (int n = 1; !stop && !race.over && n < 60 * 60; ++n) {
            std::this_thread::sleep_until(start + offset + std::chrono::duration_cast<Clock::duration>(
                                                              std::chrono::duration<double>(n * kStep)));
            race.tick(tvx::test::fixedDriverInput(race), kStep);
            const double now = std::chrono::duration<double>(Clock::now() - start).count();
            clock = race.clock;
            steppedAt = now;
            const tvx::race::SnapshotBuffer& remote = link->snapshots();
            if (race.clock <= 1.0 || remote.empty()) continue;
            const double shown = remote.current().time;
            lags.push_back(other.clock - shown);
            // the sender's clock running on since its last step
            wallLags.push_back(other.clock + (now - other.steppedAt) - shown);
        }
    }
};

void raceLinkLag(benchmark::State& state) {
    for (auto _ : state) {
        auto host = std::make_shared<NetSession>();
        auto client = std::make_shared<NetSession>();
        if (!joinPair(*host, *client)) return state.SkipWithError("cannot join on the loopback");
        PacedSide h(host), c(client);
        std::atomic<bool> stop{false};
        const auto start = Clock::now() + std::chrono::milliseconds(20);
        std::thread clientThread([&] {
            c.run(start, std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kStep / 2)), h,
                  stop);
        });
        h.run(start, Clock::duration::zero(), c, stop);
        stop = true;
        clientThread.join();
        std::vector<double> lags = h.lags, wallLags = h.wallLags, wall = h.link->wallUs, cpu = h.link->cpuUs;
        lags.insert(lags.end(), c.lags.begin(), c.lags.end());
        wallLags.insert(wallLags.end(), c.wallLags.begin(), c.wallLags.end());
        wall.insert(wall.end(), c.link->wallUs.begin(), c.link->wallUs.end());
        cpu.insert(cpu.end(), c.link->cpuUs.begin(), c.link->cpuUs.end());
        const auto [lagMedian, lagP99] = medianAndP99(lags);
        const auto [wallMedian, wallP99] = medianAndP99(wall);
        const auto [cpuMedian, cpuP99] = medianAndP99(cpu);
        state.counters["lag_median_s"] = lagMedian;
        state.counters["lag_p99_s"] = lagP99;
        state.counters["lag_max_s"] = lags.empty() ? 0 : *std::max_element(lags.begin(), lags.end());
        const auto [wallLagMedian, wallLagP99] = medianAndP99(wallLags);
        state.counters["lag_running_median_s"] = wallLagMedian;
        state.counters["lag_running_max_s"] =
            wallLags.empty() ? 0 : *std::max_element(wallLags.begin(), wallLags.end());
        state.counters["update_median_us"] = wallMedian;
        state.counters["update_p99_us"] = wallP99;
        state.counters["update_cpu_median_us"] = cpuMedian;
        state.counters["update_cpu_p99_us"] = cpuP99;
        state.counters["steps"] = static_cast<double>(wall.size());
        state.counters["both_decided"] = h.race.over && c.race.over ? 1 : 0;
    }
}
BENCHMARK(raceLinkLag)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A raw TCP peer of the benchmark's own, joined to `port` (welcome read off).
struct RawRacer {
    SocketHandle socket = kNoSocket;

    bool join(std::uint16_t port, NetSession& host) {
        socket = openSocket(SocketType::Stream);
        if (socket == kNoSocket || !startConnect(socket, ipv4Address(kLoopbackAddress, port))) return false;
        Bytes hello;
        appendFrame(hello, static_cast<std::uint8_t>(MsgType::Hello), encodeHello({kProtocolVersion, "Mallory"}));
        const auto until = Clock::now() + std::chrono::seconds(3);
        while (connectState(socket) == ConnectState::Pending && Clock::now() < until) sleepMilliseconds(1);
        if (!send(hello)) return false;
        while (!host.isConnected() && Clock::now() < until) host.poll();
        for (NetEvent e; host.pollEvent(e);) {
        }
        return host.isConnected();
    }
    ~RawRacer() { closeSocket(socket); }

    bool send(const Bytes& bytes) {
        std::size_t sent = 0;
        for (int tries = 0; sent < bytes.size() && tries < 100000; ++tries) {
            const IoOutcome out = sendSome(socket, bytes.data() + sent, bytes.size() - sent);
            if (out.result == IoResult::Done) sent += out.bytes;
            if (out.result == IoResult::Failed || out.result == IoResult::Closed) return false;
        }
        return sent == bytes.size();
    }
    void discardInput() {
        std::uint8_t buffer[4096];
        while (receiveSome(socket, buffer, sizeof buffer).result == IoResult::Done) {
        }
    }
};

void raceLinkUpdate(benchmark::State& state) {
    const int linesPerSecond = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto host = std::make_shared<NetSession>();
        for (int attempt = 0; attempt < 10 && !host->host("Host", freePort()); ++attempt) {
        }
        RawRacer peer;
        if (host->role != NetRole::Host || !peer.join(host->port, *host)) {
            return state.SkipWithError("cannot join on the loopback");
        }
        RaceLink link(host);
        tvx::race::CarSpec carSpec;
        carSpec.gearRates = tvx::race::carStatsFor(tvx::test::sampleCarStats(), 13);
        carSpec.isPlayer = true;
        tvx::race::CarSim car(carSpec);
        std::vector<double> wall, cpu;
        wall.reserve(3600);
        cpu.reserve(3600);
        std::size_t longestQueue = 0;
        int lines = 0;
        CarSnapshot theirs;
        for (int step = 1; step <= 60 * 60; ++step) {
            Bytes burst;
            theirs.time = step * kStep;
            appendFrame(burst, static_cast<std::uint8_t>(MsgType::Snapshot), encodeCarSnapshot(theirs));
            for (; lines < static_cast<std::int64_t>(linesPerSecond) * step / 60; ++lines) {
                appendFrame(burst, static_cast<std::uint8_t>(MsgType::Chat),
                            encodeChat({"Mallory", fmt::format("line {}", lines)}));
            }
            if (!peer.send(burst)) return state.SkipWithError("the peer cannot send");
            car.motionStep(kStep);
            const auto start = Clock::now();
            const double cpuStart = threadCpuMs();
            link.update(car, step * kStep, kStep);
            cpu.push_back((threadCpuMs() - cpuStart) * 1e3);
            wall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            longestQueue = std::max(longestQueue, host->events.size());
            peer.discardInput();
        }
        const auto [wallMedian, wallP99] = medianAndP99(wall);
        const auto [cpuMedian, cpuP99] = medianAndP99(cpu);
        state.counters["update_median_us"] = wallMedian;
        state.counters["update_p99_us"] = wallP99;
        state.counters["update_cpu_median_us"] = cpuMedian;
        state.counters["update_cpu_p99_us"] = cpuP99;
        state.counters["longest_queue"] = static_cast<double>(longestQueue);
        state.counters["peer_gone"] = link.peerGone() ? 1 : 0;
    }
}
BENCHMARK(raceLinkUpdate)->Arg(0)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
