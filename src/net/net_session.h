#pragma once
// The one network endpoint of a player: hosts a game (a TCP listener and a
// UDP socket that answers discovery queries) or joins one, runs the
// handshake, splits the byte stream into frames, turns the messages into
// events and sends the session's messages. At most one peer.
//
// No thread and no blocking: the owner calls poll once per frame, then drains
// the events with pollEvent. One thread at a time uses a session.
//
// Whatever a peer or a stranger sends, the session's memory and the time a
// poll takes stay bounded: reads stop at 64 KiB per connection and poll, at
// most 16 connections are accepted per poll and 8 wait for their hello, a
// peer with more than 256 KiB unsent is dropped, at most 256 events wait
// (beyond that only the connection events are queued), and discovery answers
// at most 32 datagrams per poll under the reply limits.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/lobby_state.h"
#include "net/net_connection.h"
#include "net/reply_limiter.h"
#include "net/snapshot_codec.h"
#include "net/wire.h"

namespace tvx::net {

enum class NetRole : std::int32_t { Idle = 0, Host = 1, Client = 2 };

enum class NetEventKind : std::int32_t {
    Connected = 0,
    PeerLeft = 1,
    Hosting = 2,  // a client that lost its host now hosts a game itself
    LobbyUpdate = 3,
    Chat = 4,
    RaceStart = 5,
    PeerReady = 6,
    Snapshot = 7,
    FinishTime = 8,
    Rejected = 9,  // the session has been closed
    Error = 10,    // a join failed, or the take-over as host failed
};

struct NetEvent {
    NetEventKind kind = NetEventKind::Connected;
    std::string text;  // the peer's name (Connected and LobbyUpdate to FinishTime)
    LobbyState lobby;
    std::string chatSender;
    std::string chatText;
    CarSnapshot snapshot;
    double time = 0;          // finish time, seconds
    std::uint8_t reason = 1;  // RejectReason
};

inline constexpr std::uint16_t kDefaultPort = 47630;
inline constexpr int kListenBacklog = 16;
inline constexpr std::size_t kMaxAcceptsPerPoll = 16;
inline constexpr std::size_t kMaxPending = 8;
inline constexpr std::size_t kMaxUnsentBytes = 256 * 1024;
inline constexpr std::size_t kMaxQueuedEvents = 256;
inline constexpr std::size_t kMaxDiscoveryQueriesPerPoll = 32;

class NetSession {
public:
    NetSession() = default;
    ~NetSession();
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

    // Closes, then listens on the TCP port and answers discovery on the UDP
    // port of the same number (without discovery when that port is taken).
    // False, idle, when the TCP port cannot be listened on.
    bool host(const std::string& playerName, std::uint16_t port);
    // Closes, then starts joining; the hello leaves once the connect
    // completes. False when the address does not resolve or the connect fails
    // at once.
    bool connect(const std::string& address, std::uint16_t port, const std::string& playerName);
    void poll();
    bool pollEvent(NetEvent& out);
    bool isConnected() const;
    // Says goodbye to a connected peer and ends everything; the player name,
    // port, discovery location and queued events stay.
    void close();

    // Each sends only while connected; otherwise the message is dropped.
    void sendLobbyState(const LobbyState& state);
    void sendChat(const ChatMessage& chat);
    void sendSnapshot(const CarSnapshot& snapshot);
    void sendRaceStart();  // host only
    void sendReady();
    void sendFinishTime(double seconds);
    void sendMessage(std::uint8_t type, ByteView payload);

    // The owner reads these; it may append events at the end of `events`.
    NetRole role = NetRole::Idle;
    std::int64_t handshakeTimeoutMs = 5000;
    std::string playerName;
    std::string gameName;
    std::string peerName;
    std::uint16_t port = 0;
    SocketHandle listenSocket = kNoSocket;
    SocketHandle discoverySocket = kNoSocket;
    std::unique_ptr<NetConnection> peer;
    std::vector<std::unique_ptr<NetConnection>> pending;
    bool handshakeDone = false;
    std::deque<NetEvent> events;
    std::int32_t discoveryLocation = 0;

private:
    using Clock = std::chrono::steady_clock;

    void answerDiscovery(Clock::time_point now);
    void acceptConnections(Clock::time_point now);
    void servePending(Clock::time_point now);
    // True when the pending connection at `index` is done with (removed or
    // made the peer).
    bool judgeHello(std::size_t index);
    void pollPeer(Clock::time_point now);
    // True when the peer is still the same afterwards.
    bool splitFrames();
    void dispatch(std::uint8_t type, ByteView payload);
    void dispatchEstablished(std::uint8_t type, ByteView payload);
    void dropPeer();
    void setPeer(std::unique_ptr<NetConnection> connection);
    void queueEvent(NetEvent event);
    NetEvent peerEvent(NetEventKind kind) const;
    bool expired(const NetConnection& connection, Clock::time_point now) const;

    std::uint64_t peerGeneration_ = 0;  // counts every change of `peer`
    Bytes framePayload_;                // the frame being dispatched
    ReplyLimiter replyLimiter_;
};

}  // namespace tvx::net
