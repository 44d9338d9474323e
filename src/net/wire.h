#pragma once
// Every byte that crosses the wire between two copies of the game: the TCP
// frame, the message types, the session's message payloads and the two
// discovery datagrams. Encoders return a payload (without its frame);
// decoders take one and return nothing when they refuse it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "net/wire_bytes.h"

namespace tvx::net {

// TCP frame: a 16-bit little-endian length (the type byte plus the payload),
// the type byte, the payload.
inline constexpr std::size_t kFrameHeaderBytes = 2;
inline constexpr std::size_t kMaxPayloadBytes = 1024;
inline constexpr std::uint16_t kMaxFrameLength = kMaxPayloadBytes + 1;

inline constexpr std::uint32_t kProtocolVersion = 1;

enum class MsgType : std::uint8_t {
    Lobby = 0,
    Chat = 1,
    Snapshot = 2,
    RaceStart = 3,
    Ready = 4,
    FinishTime = 5,
    Hello = 0x80,
    Welcome = 0x81,
    Reject = 0x82,
    Close = 0x84,
};

// Never sent; a receiver treats it like a reject without a reason byte.
inline constexpr std::uint8_t kBareRejectType = 6;

enum class RejectReason : std::uint8_t {
    PeerAttached = 1,
    BadVersion = 2,
    BadHello = 3,
};

struct HelloMessage {
    std::uint32_t version = kProtocolVersion;
    std::string name;
};

struct WelcomeMessage {
    std::string hostName;
    std::string gameName;
};

struct ChatMessage {
    std::string sender;
    std::string text;
};

struct DiscoveryReply {
    std::uint32_t version = kProtocolVersion;
    std::int32_t port = 0;
    std::int32_t players = 0;   // one byte on the wire
    std::int32_t capacity = 0;  // one byte on the wire
    std::int32_t location = 0;  // one byte on the wire
    std::string gameName;
};

inline constexpr std::size_t kDiscoveryQueryBytes = 8;
inline constexpr std::size_t kMaxDiscoveryReplyBytes = 14 + kTextCap;

Bytes encodeHello(const HelloMessage& hello);
std::optional<HelloMessage> decodeHello(ByteView payload);  // any version decodes

Bytes encodeWelcome(const WelcomeMessage& welcome);
std::optional<WelcomeMessage> decodeWelcome(ByteView payload);

Bytes encodeChat(const ChatMessage& chat);
std::optional<ChatMessage> decodeChat(ByteView payload);

// Seconds; 100 stands for a run without a result. A time that is not a finite
// number is refused.
Bytes encodeFinishTime(double seconds);
std::optional<double> decodeFinishTime(ByteView payload);

Bytes encodeDiscoveryQuery();
bool isDiscoveryQuery(ByteView datagram);

Bytes encodeDiscoveryReply(const DiscoveryReply& reply);
std::optional<DiscoveryReply> decodeDiscoveryReply(ByteView datagram);  // any version decodes

// Appends one frame to `out`; refuses (appending nothing) a payload over
// kMaxPayloadBytes, which the 16-bit length could not describe safely.
bool appendFrame(Bytes& out, std::uint8_t type, ByteView payload);

}  // namespace tvx::net
