#pragma once
// A scripted second player for the multiplayer self-test operations: a
// network session of its own on a thread of its own, in the same process as
// the game under test. It joins the game at 127.0.0.1 or hosts one on the
// game's port, announces a lobby record with a fixed car, answers the race
// start, and drives a car of constant acceleration in step with the game's
// snapshots, sending snapshots and a finish time like a real opponent. What
// it receives and how far it got are kept for the main thread, which reads
// them only under `mutex`.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/lobby_state.h"

namespace tvx::net {
class NetSession;
}

namespace tvx::net_ui {

class Peer {
public:
    // The settings, read by the thread only after start.
    bool host = false;   // host a game instead of joining one
    bool ready = true;   // the readiness the peer announces
    bool start = false;  // as host: send the race start once the game's player is ready
    bool search = false;  // join the first game a search of this machine finds, not 127.0.0.1 directly
    std::string name = "Peer";
    std::string chat;    // sent once after every connection; empty sends nothing
    double accel = 8.0;  // units of the snapshot's distance per second squared

    std::mutex mutex;  // guards the members below, up to uiEt
    bool hosting = false;  // as host: its session listens
    bool joined = false;
    bool finished = false;
    bool left = false;
    std::optional<net::LobbyState> uiLobby;
    std::vector<std::pair<std::string, std::string>> chatLines;  // sender, text
    double peerEt = -1;
    double uiEt = -1;
    std::uint64_t snapshots = 0;  // the game's car snapshots received

    Peer() = default;
    // Stops the thread and waits for it.
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Starts the thread on run; once only.
    void launch();
    // The thread's body; returns when stopped or when hosting or joining fails.
    void run();

    // The peer's lobby record.
    static net::LobbyState lobbyRecord(const std::string& name, bool ready, bool host);

private:
    bool connectOrHost(net::NetSession& session);

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace tvx::net_ui
