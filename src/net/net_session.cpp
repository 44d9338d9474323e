/*
 * Runs a two-player session over TCP in which one side hosts and the other joins, driven wholly by
 * repeated poll calls. A host answers discovery queries and keeps new connections in pending until
 * judgeHello makes one of them the peer; a client connects, sends Hello and waits for Welcome.
 * Frames from the peer pass through splitFrames and dispatch into events, which the owner takes
 * out with pollEvent. Losing the peer goes through dropPeer, which can turn a client into a host,
 * so role and peer may change during a poll or a send.
 */
#include "net/net_session.h"

#include <utility>

#include "core/little_endian.h"
#include "core/log.h"

namespace tvx::net {
namespace {

constexpr std::size_t kDiscoveryBufferBytes = 64;
constexpr std::uint8_t kLastSessionType = static_cast<std::uint8_t>(MsgType::FinishTime);

std::string cutName(const std::string& name) { return name.substr(0, kNameCap); }

template <typename Enum>
constexpr std::uint8_t byteOf(Enum value) {
    return static_cast<std::uint8_t>(value);
}

// Kinds that report a change of the session itself. They pass the queue limit, since an owner that
// missed one would misjudge the connection.
bool alwaysQueued(NetEventKind kind) {
    switch (kind) {
        case NetEventKind::Connected:
        case NetEventKind::PeerLeft:
        case NetEventKind::Hosting:
        case NetEventKind::Rejected:
        case NetEventKind::Error:
            return true;
        default:
            return false;
    }
}

// The length field of the frame at the front of `buffer`, or 0 while fewer
// than two bytes are there.
std::uint16_t frameLength(const Bytes& buffer, std::size_t offset) {
    // The offset must not exceed the buffer size, or the unsigned subtraction wraps. The bytes 5,
    // 0 give 5.
    return buffer.size() - offset < kFrameHeaderBytes ? 0 : core::readLe16(buffer.data() + offset);
}

// The length counts the type byte and the payload, so 1 means an empty payload and 0 cannot occur
// in a proper frame.
bool validLength(std::uint16_t length) { return length >= 1 && length <= kMaxFrameLength; }

}  // namespace

NetSession::~NetSession() { close(); }

bool NetSession::host(const std::string& name, std::uint16_t listenPort) {
    // Copied before close, which clears peerName and gameName, in case the caller passed one of
    // them.
    const std::string chosen = cutName(name);
    close();
    SocketHandle listener = openSocket(SocketType::Stream);
    if (listener == kNoSocket) return false;
    enableReuseAddress(listener);
    if (!bindAny(listener, listenPort) || !listenOn(listener, kListenBacklog)) {
        // Read at once, before logging or closing the socket can change it.
        const int error = lastSocketError();
        core::logWarn("net: cannot listen on TCP {}: error {}", listenPort, error);
        closeSocket(listener);
        return false;
    }
    SocketHandle discovery = openSocket(SocketType::Datagram);
    // Hosting goes on without discovery; players can then still join by address.
    if (discovery == kNoSocket || !enableBroadcast(discovery) || !bindAny(discovery, listenPort)) {
        core::logWarn("net: discovery port UDP {} unavailable; join by IP only", listenPort);
        closeSocket(discovery);
    }
    listenSocket = listener;
    discoverySocket = discovery;
    role = NetRole::Host;
    playerName = chosen;
    gameName = fmt::format("{}'s Game", playerName);
    port = listenPort;
    replyLimiter_.clear();
    core::logInfo("net: hosting \"{}\" on port {}", gameName, port);
    return true;
}

// True means only that the attempt has begun. The outcome arrives later as a Connected, Rejected
// or Error event from poll.
bool NetSession::connect(const std::string& address, std::uint16_t joinPort, const std::string& name) {
    const std::string chosen = cutName(name);
    close();
    Endpoint target;
    if (!resolveAddress(address, joinPort, target)) return false;
    SocketHandle socket = openSocket(SocketType::Stream);
    if (socket == kNoSocket) return false;
    if (!startConnect(socket, target)) {
        closeSocket(socket);
        return false;
    }
    auto connection = std::make_unique<NetConnection>(socket);
    setStreamOptions(socket);
    connection->connecting = true;
    setPeer(std::move(connection));
    playerName = chosen;
    port = joinPort;
    role = NetRole::Client;
    handshakeDone = false;
    // Queued on the peer directly because sendMessage refuses before the handshake is done. flush
    // holds it back until pollPeer sees the connection made.
    peer->queueMessage(byteOf(MsgType::Hello), encodeHello({kProtocolVersion, playerName}));
    return true;
}

void NetSession::poll() {
    if (role == NetRole::Idle) return;
    const Clock::time_point now = Clock::now();
    if (role == NetRole::Host) {
        // The order lets a newcomer be accepted, judged and, as the new peer, sent its Welcome by
        // pollPeer all in one poll.
        answerDiscovery(now);
        acceptConnections(now);
        servePending(now);
    }
    if (peer) pollPeer(now);
}

bool NetSession::pollEvent(NetEvent& out) {
    if (events.empty()) return false;
    out = std::move(events.front());
    events.pop_front();
    return true;
}

// A host's peer has already passed judgeHello, so its presence is enough; a client must also have
// received Welcome.
bool NetSession::isConnected() const { return peer && (role == NetRole::Host || handshakeDone); }

// Leaves events, playerName and port alone, so events queued earlier can still be read.
void NetSession::close() {
    if (peer) {
        if (!peer->connecting) {
            peer->queueMessage(byteOf(MsgType::Close), {});
            // One attempt, without waiting: what the socket does not take now is lost with the
            // connection.
            peer->flush();
        }
        setPeer(nullptr);
    }
    pending.clear();
    closeSocket(listenSocket);
    closeSocket(discoverySocket);
    role = NetRole::Idle;
    handshakeDone = false;
    peerName.clear();
    gameName.clear();
}

void NetSession::sendLobbyState(const LobbyState& state) {
    // Kept even without a peer, because discovery replies announce it.
    if (role == NetRole::Host) discoveryLocation = state.location;
    if (isConnected()) sendMessage(byteOf(MsgType::Lobby), encodeLobbyState(state));
}

void NetSession::sendChat(const ChatMessage& chat) {
    if (isConnected()) sendMessage(byteOf(MsgType::Chat), encodeChat(chat));
}

void NetSession::sendSnapshot(const CarSnapshot& snapshot) {
    if (isConnected()) sendMessage(byteOf(MsgType::Snapshot), encodeCarSnapshot(snapshot));
}

void NetSession::sendRaceStart() {
    if (role == NetRole::Host) sendMessage(byteOf(MsgType::RaceStart), {});
}

void NetSession::sendReady() { sendMessage(byteOf(MsgType::Ready), {}); }

void NetSession::sendFinishTime(double seconds) {
    if (isConnected()) sendMessage(byteOf(MsgType::FinishTime), encodeFinishTime(seconds));
}

// The peer may be gone when this returns, and a client may have become a host, so callers must not
// hold on to the peer across it.
void NetSession::sendMessage(std::uint8_t type, ByteView payload) {
    if (!isConnected()) return;
    if (!peer->queueMessage(type, payload)) {
        core::logWarn("net: not sending message type {}: {} bytes is over the {}-byte limit", type,
                      payload.size(), kMaxPayloadBytes);
        return;
    }
    if (!peer->flush()) {
        dropPeer();
    } else if (peer->sendBuffer.size() > kMaxUnsentBytes) {
        // Reached when the other side stops reading; without this limit sendBuffer would keep
        // growing.
        core::logWarn("net: dropping {}: {} bytes unsent", peerName, peer->sendBuffer.size());
        dropPeer();
    }
}

void NetSession::answerDiscovery(Clock::time_point now) {
    if (discoverySocket == kNoSocket) return;
    std::uint8_t buffer[kDiscoveryBufferBytes];
    for (std::size_t n = 0; n < kMaxDiscoveryQueriesPerPoll; ++n) {
        const DatagramIn in = receiveDatagram(discoverySocket, buffer, sizeof buffer);
        if (in.result != IoResult::Done) return;
        // While a peer is attached, queries are read and thrown away, so they do not pile up and
        // get answered after it leaves.
        if (in.truncated || peer || !isDiscoveryQuery(ByteView(buffer, in.size))) continue;
        if (!replyLimiter_.allow(in.sender.address, now)) continue;
        DiscoveryReply reply;
        reply.port = port;
        // The host alone: replies go out only while there is no peer.
        reply.players = 1;
        reply.capacity = 2;
        reply.location = discoveryLocation;
        reply.gameName = gameName;
        const Bytes bytes = encodeDiscoveryReply(reply);
        sendDatagram(discoverySocket, in.sender, bytes.data(), bytes.size());
    }
}

void NetSession::acceptConnections(Clock::time_point now) {
    for (std::size_t n = 0; n < kMaxAcceptsPerPoll; ++n) {
        const SocketHandle socket = acceptConnection(listenSocket);
        if (socket == kNoSocket) return;
        setStreamOptions(socket);
        // The oldest connection gives way, so silent ones cannot keep newcomers out.
        if (pending.size() >= kMaxPending) pending.erase(pending.begin());
        auto connection = std::make_unique<NetConnection>(socket);
        connection->openedAt = now;
        pending.push_back(std::move(connection));
    }
}

bool NetSession::expired(const NetConnection& connection, Clock::time_point now) const {
    // Whole milliseconds, compared strictly: with a limit of 5000, 5000 is still in time and 5001
    // is not.
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - connection.openedAt).count() >
           handshakeTimeoutMs;
}

void NetSession::servePending(Clock::time_point now) {
    for (std::size_t i = 0; i < pending.size();) {
        NetConnection& connection = *pending[i];
        const bool open = connection.receive();
        if (!open || expired(connection, now)) {
            // The next entry slides into position i, so i moves on only when judgeHello left its
            // entry in place.
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (!judgeHello(i)) {
            ++i;
        }
    }
}

// True when the entry has left pending, either as the new peer or rejected; false while its first
// frame is incomplete.
bool NetSession::judgeHello(std::size_t index) {
    NetConnection& connection = *pending[index];
    const Bytes& buffer = connection.recvBuffer;
    const std::uint16_t length = frameLength(buffer, 0);
    // Must come before the length check: frameLength gives 0 for a short buffer, which would look
    // like a bad Hello.
    if (buffer.size() < kFrameHeaderBytes) return false;
    std::uint8_t reason = 0;
    if (!validLength(length)) {
        reason = byteOf(RejectReason::BadHello);
    } else if (buffer.size() < kFrameHeaderBytes + length) {
        return false;
    } else {
        // The payload starts after two length bytes and the type. A length of 10 means 12 bytes in
        // the buffer, 9 of them payload.
        const auto hello = buffer[2] == byteOf(MsgType::Hello)
                               ? decodeHello(ByteView(buffer.data() + 3, length - 1u))
                               : std::nullopt;
        if (!hello) {
            reason = byteOf(RejectReason::BadHello);
        } else if (hello->version != kProtocolVersion) {
            reason = byteOf(RejectReason::BadVersion);
        } else if (peer) {
            reason = byteOf(RejectReason::PeerAttached);
        } else {
            // Removes only the Hello; bytes that followed it stay for splitFrames.
            connection.recvBuffer.erase(connection.recvBuffer.begin(),
                                        connection.recvBuffer.begin() + kFrameHeaderBytes + length);
            // Moves the pointer, not the object, so the buffers go along and only an empty slot is
            // left to erase.
            setPeer(std::move(pending[index]));
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(index));
            peerName = hello->name;
            peer->queueMessage(byteOf(MsgType::Welcome), encodeWelcome({playerName, gameName}));
            queueEvent(peerEvent(NetEventKind::Connected));
            return true;
        }
    }
    const std::uint8_t payload[1] = {reason};
    connection.queueMessage(byteOf(MsgType::Reject), payload);
    // Sent now, because erasing the entry closes its socket.
    connection.flush();
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

void NetSession::pollPeer(Clock::time_point now) {
    NetConnection& connection = *peer;
    if (connection.connecting) {
        const ConnectState state = connectState(connection.socket);
        if (state == ConnectState::Pending) {
            if (expired(connection, now)) dropPeer();
            return;
        }
        if (state == ConnectState::Failed) {
            dropPeer();
            return;
        }
        connection.connecting = false;
    }
    // The result is not acted on until the frames are split, so that messages which arrived just
    // before the close still count.
    const bool open = connection.receive();
    // False means the peer was dropped or replaced, and connection then refers to a destroyed
    // object.
    if (!splitFrames()) return;
    if (!open || !connection.flush()) {
        dropPeer();
    } else if (connection.sendBuffer.size() > kMaxUnsentBytes) {
        core::logWarn("net: dropping {}: {} bytes unsent", peerName, connection.sendBuffer.size());
        dropPeer();
    }
}

bool NetSession::splitFrames() {
    // dispatch may destroy the peer and the buffer with it. The counter shows this reliably,
    // whereas a new peer could have the old one's address.
    const std::uint64_t generation = peerGeneration_;
    Bytes& buffer = peer->recvBuffer;
    std::size_t offset = 0;
    while (buffer.size() - offset >= kFrameHeaderBytes) {
        const std::uint16_t length = frameLength(buffer, offset);
        if (!validLength(length)) {
            // After a wrong length there is no telling where the next frame starts.
            dropPeer();
            return false;
        }
        if (buffer.size() - offset < kFrameHeaderBytes + length) break;
        const std::uint8_t type = buffer[offset + 2];
        // A copy, so the payload stays valid if dispatch destroys the peer. For a length of 3 the
        // frame takes 5 bytes and the payload is the last 2.
        framePayload_.assign(buffer.begin() + static_cast<std::ptrdiff_t>(offset + 3),
                             buffer.begin() + static_cast<std::ptrdiff_t>(offset + kFrameHeaderBytes + length));
        offset += kFrameHeaderBytes + length;
        dispatch(type, framePayload_);
        if (peerGeneration_ != generation) return false;
    }
    // One erase for all finished frames; an incomplete one moves to the front and waits for more
    // bytes.
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

// Handles here what may arrive before the handshake is complete; the other types need an
// established connection.
void NetSession::dispatch(std::uint8_t type, ByteView payload) {
    switch (type) {
        case byteOf(MsgType::Hello):
            return;
        case byteOf(MsgType::Welcome):
            // A second Welcome, or one that reaches a host, is ignored.
            if (role == NetRole::Client && !handshakeDone) {
                if (const auto welcome = decodeWelcome(payload)) {
                    handshakeDone = true;
                    peerName = welcome->hostName;
                    gameName = welcome->gameName;
                    queueEvent(peerEvent(NetEventKind::Connected));
                }
            }
            return;
        case byteOf(MsgType::Close):
            dropPeer();
            return;
        case byteOf(MsgType::Reject):
        case kBareRejectType:
            if (role == NetRole::Host) {
                // Only a host rejects; a peer that sends one is dropped, and the game goes on.
                core::logInfo("net: {} sent message type {}; dropping it", peerName, type);
                dropPeer();
            } else {
                NetEvent event;
                event.kind = NetEventKind::Rejected;
                // Only a Reject with a payload brings its own reason; the other cases report 1.
                event.reason = type == byteOf(MsgType::Reject) && !payload.empty() ? payload[0] : 1;
                // close keeps the event queue, so Rejected can follow it and finds the session
                // already idle.
                close();
                queueEvent(std::move(event));
            }
            return;
        default:
            if (isConnected()) dispatchEstablished(type, payload);
    }
}

void NetSession::dispatchEstablished(std::uint8_t type, ByteView payload) {
    // Unknown higher types are skipped without ending the connection.
    if (type > kLastSessionType) {
        core::logDebug("net: ignoring message type {}", type);
        return;
    }
    // None of these would be queued now: spare the decoding.
    if (events.size() >= kMaxQueuedEvents) return;
    // Starts as a lobby update, and the other cases set their own kind. A payload that does not
    // decode is ignored and the peer stays.
    NetEvent event = peerEvent(NetEventKind::LobbyUpdate);
    switch (static_cast<MsgType>(type)) {
        case MsgType::Lobby: {
            auto lobby = decodeLobbyState(payload);
            if (!lobby) return;
            event.lobby = std::move(*lobby);
            break;
        }
        case MsgType::Chat: {
            auto chat = decodeChat(payload);
            if (!chat) return;
            event.kind = NetEventKind::Chat;
            event.chatSender = std::move(chat->sender);
            event.chatText = std::move(chat->text);
            break;
        }
        case MsgType::Snapshot: {
            const auto snapshot = decodeCarSnapshot(payload);
            if (!snapshot) return;
            event.kind = NetEventKind::Snapshot;
            event.snapshot = *snapshot;
            break;
        }
        case MsgType::RaceStart:
            // Only the host starts a race, so a host ignores this from its peer.
            if (role != NetRole::Client) return;
            event.kind = NetEventKind::RaceStart;
            break;
        case MsgType::Ready:
            event.kind = NetEventKind::PeerReady;
            break;
        case MsgType::FinishTime: {
            const auto seconds = decodeFinishTime(payload);
            if (!seconds) return;
            event.kind = NetEventKind::FinishTime;
            event.time = *seconds;
            break;
        }
        default:
            return;
    }
    queueEvent(std::move(event));
}

void NetSession::dropPeer() {
    // Both are read before they are reset, since they decide what follows.
    const NetRole was = role;
    const bool established = handshakeDone;
    setPeer(nullptr);
    peerName.clear();
    handshakeDone = false;
    NetEvent event;
    if (was == NetRole::Client && established) {
        event.kind = NetEventKind::PeerLeft;
        queueEvent(event);
        const std::string name = playerName;
        // A client that loses its host takes over as host on the same port. The owner sees
        // PeerLeft first, then Hosting, or Error if the port cannot be opened, which leaves the
        // session idle.
        event.kind = host(name, port) ? NetEventKind::Hosting : NetEventKind::Error;
    } else if (was == NetRole::Client) {
        // The connection was never established, so there is no game to carry on.
        role = NetRole::Idle;
        event.kind = NetEventKind::Error;
    } else {
        // The host keeps its role and its listening socket, so another player can join.
        event.kind = NetEventKind::PeerLeft;
    }
    queueEvent(std::move(event));
}

void NetSession::setPeer(std::unique_ptr<NetConnection> connection) {
    peer = std::move(connection);
    // Counts removals as well as new peers; splitFrames relies on it, so peer must not be assigned
    // elsewhere.
    ++peerGeneration_;
}

void NetSession::queueEvent(NetEvent event) {
    // A full queue drops the new event and keeps the older ones. The kinds in alwaysQueued may
    // push it past the limit.
    if (events.size() >= kMaxQueuedEvents && !alwaysQueued(event.kind)) return;
    events.push_back(std::move(event));
}

NetEvent NetSession::peerEvent(NetEventKind kind) const {
    NetEvent event;
    event.kind = kind;
    // Copies the name now, so peerName must be set before the event is made.
    event.text = peerName;
    return event;
}

}  // namespace tvx::net
