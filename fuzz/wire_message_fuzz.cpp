// The session's message payloads: the first byte is the message type, the
// rest the payload. Whatever decodes must encode back to a payload that
// decodes the same.

#include "fuzz_support.h"
#include "net/lobby_state.h"
#include "net/wire.h"

using namespace tvx;
using net::MsgType;

namespace {

// Compares the decoded messages and not the bytes, so a payload may encode back to different bytes
// as long as its meaning survives. A payload that does not decode is an accepted outcome and ends
// the check. The second decode must succeed, since it reads what the encoder itself wrote.
template <class Decode, class Encode, class Same>
void roundTrip(net::ByteView payload, Decode decode, Encode encode, Same same, const char* what) {
    const auto first = decode(payload);
    if (!first) return;
    const net::Bytes again = encode(*first);
    fuzz::require(again.size() <= net::kMaxPayloadBytes, std::string(what) + " that encodes too long for a frame");
    const auto second = decode(again);
    fuzz::require(second && same(*first, *second), std::string(what) + " that reads back otherwise");
}

// Takes both texts of the first message, then both of the second, so the first argument is matched
// with the third and the second with the fourth.
bool sameTexts(const std::string& a1, const std::string& b1, const std::string& a2, const std::string& b2) {
    return a1 == a2 && b1 == b2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The type byte must exist; an input of one byte goes on with an empty payload.
    if (size == 0) return 0;
    const net::ByteView payload(data + 1, size - 1);
    const fuzz::HeapWatch heap;
    switch (static_cast<MsgType>(data[0])) {
        case MsgType::Hello:
            roundTrip(payload, net::decodeHello, net::encodeHello,
                      [](const net::HelloMessage& a, const net::HelloMessage& b) { return a.version == b.version && a.name == b.name; },
                      "a hello");
            break;
        case MsgType::Welcome:
            roundTrip(payload, net::decodeWelcome, net::encodeWelcome,
                      [](const net::WelcomeMessage& a, const net::WelcomeMessage& b) {
                          return sameTexts(a.hostName, a.gameName, b.hostName, b.gameName);
                      },
                      "a welcome");
            break;
        case MsgType::Chat:
            roundTrip(payload, net::decodeChat, net::encodeChat,
                      [](const net::ChatMessage& a, const net::ChatMessage& b) { return sameTexts(a.sender, a.text, b.sender, b.text); },
                      "a chat line");
            break;
        case MsgType::FinishTime:
            // The times must be exactly equal. A NaN differs from itself, so one that decoded
            // would fail here, which also obliges the decoder to refuse it.
            roundTrip(payload, net::decodeFinishTime, net::encodeFinishTime, [](double a, double b) { return a == b; },
                      "a finish time");
            break;
        default: {
            // Every other type byte: the lobby record, the largest message.
            const auto lobby = net::decodeLobbyState(payload);
            // The range is checked on a decode of its own, because roundTrip only compares two
            // results and would accept a bad location that survives both ways.
            if (lobby) {
                fuzz::require(lobby->location >= 0 && lobby->location <= net::kMaxLobbyLocation, "a location out of range");
            }
            roundTrip(payload, net::decodeLobbyState, net::encodeLobbyState,
                      [](const net::LobbyState& a, const net::LobbyState& b) { return a == b; }, "a lobby record");
            break;
        }
    }
    heap.requireAtMost(fuzz::inputBound(size), "decoding a message");
    return 0;
}
