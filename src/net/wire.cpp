/*
 * Turns the session's messages and the discovery datagrams into bytes and back. Each decoder reads
 * its fields in the order in which the encoder wrote them, so the two must change together. A
 * failed read makes the later reads of a WireReader fail too, which is why the decoders test
 * finished() once at the end; leftover bytes are refused there as well.
 */
#include "net/wire.h"

#include <cmath>

namespace tvx::net {
namespace {

constexpr char kHelloMagic[5] = "TVSD";
constexpr char kQueryMagic[5] = "TVSQ";
constexpr char kReplyMagic[5] = "TVSR";

void putMagic(Bytes& out, const char (&magic)[5]) {
    // The terminating zero of the array is not sent.
    for (int i = 0; i < 4; ++i) putU8(out, static_cast<std::uint8_t>(magic[i]));
}

// With both texts at their caps this gives 1 + 31 + 1 + 63 = 96 bytes, well below
// kMaxPayloadBytes.
Bytes encodeTwoStrings(const std::string& first, const std::string& second) {
    Bytes out;
    putString(out, first, kNameCap);
    putString(out, second, kTextCap);
    return out;
}

bool decodeTwoStrings(ByteView payload, std::string& first, std::string& second) {
    WireReader in(payload);
    in.string(first, kNameCap);
    in.string(second, kTextCap);
    return in.finished();
}

}  // namespace

Bytes encodeHello(const HelloMessage& hello) {
    Bytes out;
    putMagic(out, kHelloMagic);
    putU32(out, hello.version);
    putString(out, hello.name, kNameCap);
    return out;
}

std::optional<HelloMessage> decodeHello(ByteView payload) {
    HelloMessage hello;
    WireReader in(payload);
    in.magic(kHelloMagic);
    in.u32(hello.version);
    in.string(hello.name, kNameCap);
    // The version is handed on without a comparison, so the caller can tell another version from a
    // malformed hello.
    if (!in.finished()) return std::nullopt;
    return hello;
}

Bytes encodeWelcome(const WelcomeMessage& welcome) { return encodeTwoStrings(welcome.hostName, welcome.gameName); }

std::optional<WelcomeMessage> decodeWelcome(ByteView payload) {
    WelcomeMessage welcome;
    if (!decodeTwoStrings(payload, welcome.hostName, welcome.gameName)) return std::nullopt;
    return welcome;
}

Bytes encodeChat(const ChatMessage& chat) { return encodeTwoStrings(chat.sender, chat.text); }

std::optional<ChatMessage> decodeChat(ByteView payload) {
    ChatMessage chat;
    if (!decodeTwoStrings(payload, chat.sender, chat.text)) return std::nullopt;
    return chat;
}

Bytes encodeFinishTime(double seconds) {
    Bytes out;
    putF64(out, seconds);
    return out;
}

std::optional<double> decodeFinishTime(ByteView payload) {
    double seconds = 0;
    WireReader in(payload);
    in.f64(seconds);
    // Eight bytes can also hold an infinity or NaN, which would upset later comparisons of times.
    if (!in.finished() || !std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

Bytes encodeDiscoveryQuery() {
    Bytes out;
    putMagic(out, kQueryMagic);
    putU32(out, kProtocolVersion);
    return out;
}

bool isDiscoveryQuery(ByteView datagram) {
    std::uint32_t version = 0;
    WireReader in(datagram);
    in.magic(kQueryMagic);
    in.u32(version);
    // Unlike a hello or a reply, a query of another version is refused here.
    return in.finished() && version == kProtocolVersion;
}

Bytes encodeDiscoveryReply(const DiscoveryReply& reply) {
    Bytes out;
    putMagic(out, kReplyMagic);
    putU32(out, reply.version);
    putU16(out, static_cast<std::uint16_t>(reply.port));
    // These three values must lie in 0 to 255, since the cast keeps only the low byte.
    putU8(out, static_cast<std::uint8_t>(reply.players));
    putU8(out, static_cast<std::uint8_t>(reply.capacity));
    putU8(out, static_cast<std::uint8_t>(reply.location));
    putString(out, reply.gameName, kTextCap);
    return out;
}

std::optional<DiscoveryReply> decodeDiscoveryReply(ByteView datagram) {
    DiscoveryReply reply;
    // The reader needs variables of the exact wire width; they are widened into the reply once the
    // whole datagram has been accepted.
    std::uint16_t port = 0;
    std::uint8_t players = 0, capacity = 0, location = 0;
    WireReader in(datagram);
    in.magic(kReplyMagic);
    in.u32(reply.version);
    in.u16(port);
    in.u8(players);
    in.u8(capacity);
    in.u8(location);
    in.string(reply.gameName, kTextCap);
    if (!in.finished()) return std::nullopt;
    reply.port = port;
    reply.players = players;
    reply.capacity = capacity;
    reply.location = location;
    return reply;
}

bool appendFrame(Bytes& out, std::uint8_t type, ByteView payload) {
    if (payload.size() > kMaxPayloadBytes) return false;
    // The length counts the type byte but not itself: a payload of 96 bytes gives length 97 and 99
    // bytes in all.
    putU16(out, static_cast<std::uint16_t>(payload.size() + 1));
    putU8(out, type);
    out.insert(out.end(), payload.begin(), payload.end());
    return true;
}

}  // namespace tvx::net
