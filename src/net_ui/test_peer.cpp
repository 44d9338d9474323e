/*
 * Runs the scripted player as one loop on its own thread: poll the session, take all queued
 * events, send the race start if it is due, then answer the game's newest snapshot. The car has no
 * clock of its own; its position is computed from the time in the game's snapshots, so it stands
 * still when they stop. Results for the main thread are written under the mutex, while the race's
 * working values stay in the thread.
 */
#include "net_ui/test_peer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <vector>
#include <thread>

#include "net/lan_discovery.h"
#include "net/net_session.h"
#include "net_ui/setup_screen.h"

namespace tvx::net_ui {

namespace {

constexpr double kTrackLength = 157.087;
constexpr double kStartDelay = 3.0;  // the peer moves 3 s after the first snapshot

void sleepOneMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// The race phase's working values, local to the thread.
struct PeerRace {
    bool racing = false;
    bool uiReady = false;
    // Times in seconds, -1 until known; begin puts them back so that a second race does not start
    // with the first one's finish.
    double uiFinish = -1, latest = -1, origin = -1, sentFinish = -1;

    void begin() {
        racing = true;
        uiReady = false;
        uiFinish = latest = origin = sentFinish = -1;
    }
};

}  // namespace

net::LobbyState Peer::lobbyRecord(const std::string& name, bool ready, bool host) {
    net::LobbyState state;
    state.name = name;
    state.ready = ready;
    state.location = 5;
    state.isHost = host;
    state.respectLevel = 1;
    state.respect = 25;
    state.car.body = "CARB_01";
    state.car.rating = 15.0f;
    return state;
}

Peer::~Peer() {
    // The flag must be set before the join, because a started run ends only on it. The caller must
    // not hold the mutex, which the thread may need to get out of its loop.
    stop_.exchange(true);
    if (thread_.joinable()) thread_.join();
}

void Peer::launch() {
    // The thread stays joinable after run has returned, so a second call does nothing even then.
    // Settings such as host and name are read without the lock and must be set before this.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

namespace {

constexpr int kSearches = 5;  // a game that answers none of them is not serving

// The address and port of the first game that searches of this machine
// find; none when every search comes back empty or the peer is stopped.
std::optional<net::LanHost> searchThisMachine(const std::atomic<bool>& stop) {
    net::LanDiscovery discovery;
    // The flag is looked at only between searches, so a stop can still wait for the one under way.
    for (int i = 0; i < kSearches && !stop.load(); ++i) {
        const std::vector<net::LanHost> found = discovery.search("127.0.0.1", kGamePort, kSearchTimeoutMs);
        if (!found.empty()) return found.front();
    }
    return std::nullopt;
}

}  // namespace

bool Peer::connectOrHost(net::NetSession& session) {
    if (host) return session.host(name, kGamePort);
    if (!search) return session.connect("127.0.0.1", kGamePort, name);
    const std::optional<net::LanHost> found = searchThisMachine(stop_);
    // For a join, true means only that the attempt has begun; the Connected event confirms it.
    return found && session.connect(found->address, found->port, name);
}

void Peer::run() {
    net::NetSession session;
    const bool started = connectOrHost(session);
    {
        std::lock_guard lock(mutex);
        hosting = started && host;
        // A failed start counts as having left, so the main thread can see that no peer will come.
        left = !started;
        if (!started) return;
    }
    // From distance = accel * t * t / 2. With the default 8.0 this is the square root of 314.174 /
    // 8, about 6.27 s; accel must be positive.
    const double finishTime = std::sqrt(2 * kTrackLength / accel);
    bool startSent = false;
    PeerRace race;
    double lastUsed = -1;
    while (!stop_.load()) {
        session.poll();
        for (net::NetEvent event; session.pollEvent(event);) {
            std::lock_guard lock(mutex);
            switch (event.kind) {
                case net::NetEventKind::Connected:
                    joined = true;
                    session.sendLobbyState(lobbyRecord(name, ready, host));
                    if (!chat.empty()) session.sendChat({name, chat});
                    break;
                case net::NetEventKind::LobbyUpdate:
                    uiLobby = event.lobby;
                    break;
                case net::NetEventKind::Chat:
                    chatLines.emplace_back(event.chatSender, event.chatText);
                    break;
                case net::NetEventKind::RaceStart:
                    session.sendReady();
                    race.begin();
                    break;
                case net::NetEventKind::PeerReady:
                    race.uiReady = true;
                    break;
                case net::NetEventKind::Snapshot:
                    race.latest = event.snapshot.time;
                    ++snapshots;
                    break;
                case net::NetEventKind::FinishTime:
                    race.uiFinish = event.time;
                    uiEt = event.time;
                    break;
                case net::NetEventKind::PeerLeft:
                case net::NetEventKind::Rejected:
                case net::NetEventKind::Error:
                    // The loop goes on after this and ends only when stopped.
                    left = true;
                    break;
                default:
                    break;
            }
        }
        bool startedNow = false;
        {
            std::lock_guard lock(mutex);
            if (host && start && !startSent) {
                // Stays false until the game's last lobby record says ready, so the test is
                // repeated on each pass and the start goes out once.
                startSent = uiLobby.has_value() && uiLobby->ready;
                if (startSent) {
                    session.sendRaceStart();
                    session.sendReady();
                    startedNow = true;
                }
            }
        }
        if (startedNow) {
            // Done before the next poll, so it cannot wipe out the game's ready answer to this
            // start.
            race.begin();
        } else if (race.racing && race.uiReady && race.latest >= 0 && race.latest != lastUsed) {
            if (race.origin < 0) race.origin = race.latest;
            const double elapsed = race.latest - race.origin;
            // With the first snapshot at 2.0 and the latest at 6.0, 4 s have elapsed and the car
            // has moved for 1 s: distance 4, speed 8.
            const double moving = std::max(elapsed - kStartDelay, 0.0);
            if (race.sentFinish < 0 && moving >= finishTime) {
                session.sendFinishTime(finishTime);
                race.sentFinish = finishTime;
            }
            // Holds the car at the finish line once its time is up.
            const double t = std::min(finishTime, moving);
            race::CarSnapshot snapshot;
            snapshot.time = elapsed;
            snapshot.distance = static_cast<float>(0.5 * accel * t * t);
            snapshot.rawSpeed = static_cast<float>(accel * t);
            snapshot.gearRpm = 0.7f;
            snapshot.gear = 2;
            session.sendSnapshot(snapshot);
            lastUsed = race.latest;
        }
        // The game's finish time may come after its last snapshot.
        if (race.racing && race.sentFinish > 0 && race.uiFinish > 0) {
            std::lock_guard lock(mutex);
            finished = true;
            peerEt = race.sentFinish;
            // Ends the replies and keeps this block from running again for the same race.
            race.racing = false;
        }
        sleepOneMillisecond();
    }
    session.close();
}

}  // namespace tvx::net_ui
