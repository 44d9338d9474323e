// Every decoder against seeded mutations of good payloads: nothing may read
// out of bounds (the sanitizer build watches), and whatever a decoder
// accepts must be a value that encodes back to a payload it reads the same.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "net/lobby_state.h"
#include "net/snapshot_codec.h"
#include "net/wire.h"

namespace tvx::net {
namespace {

// Applies one to four random edits in turn, each to the result of the one before, so a payload can
// be damaged in several places. The result may happen to be valid still, or even equal to the
// original, so callers must not expect a refusal.
Bytes mutate(const Bytes& good, std::mt19937& rng) {
    Bytes out = good;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        const unsigned kind = rng() % 5;
        // An empty payload gets position 0, since a remainder by zero is undefined. Kinds 0, 1 and
        // 3 need a byte to work on and fall through to the resize when there is none.
        const std::size_t at = out.empty() ? 0 : rng() % out.size();
        if (kind == 0 && !out.empty()) {
            out[at] = static_cast<std::uint8_t>(rng());
        } else if (kind == 1 && !out.empty()) {
            out[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        } else if (kind == 2) {
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng()));
        } else if (kind == 3 && !out.empty()) {
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            // The new length runs from 0 to seven bytes more than the good payload, which covers
            // both cut-off data and trailing bytes.
            out.resize(rng() % (good.size() + 8), static_cast<std::uint8_t>(rng()));
        }
    }
    return out;
}

// decode(bytes) accepted => decode(encode(value)) is accepted and equal;
// returns whether `bytes` was accepted.
using Check = std::function<bool(const Bytes&)>;

// Builds one check from a decoder, its encoder and an equality. The three are captured by value,
// so the check can outlive this call.
template <typename Decode, typename Encode, typename Same>
Check roundTrip(Decode decode, Encode encode, Same same) {
    return [=](const Bytes& bytes) {
        const auto first = decode(bytes);
        // A refusal is a correct answer to a damaged payload, so it is reported and not counted as
        // a failure.
        if (!first) return false;
        const Bytes again = encode(*first);
        // Compares lengths and not bytes, because a decoder may accept several spellings of one
        // value: a lobby ready byte of 2 comes back as 1.
        EXPECT_EQ(again.size(), bytes.size()) << "an accepted payload has exactly its fields";
        const auto second = decode(again);
        // The test of second comes first, so a refused payload is never dereferenced.
        EXPECT_TRUE(second && same(*first, *second));
        return true;
    };
}

TEST(DecoderMutationTest, EveryDecoderStaysInBoundsAndConsistent) {
    LobbyState lobby;
    lobby.name = "Mutant";
    lobby.car.decal = "Stripes";
    CarSnapshot snap;
    snap.time = 3.5;
    snap.distance = 42.0f;
    DiscoveryReply reply;
    reply.port = 47630;
    reply.players = 1;
    reply.capacity = 2;
    reply.gameName = "Mutant's Game";

    const auto sameHello = [](const HelloMessage& a, const HelloMessage& b) {
        return a.version == b.version && a.name == b.name;
    };
    const auto sameWelcome = [](const WelcomeMessage& a, const WelcomeMessage& b) {
        return a.hostName == b.hostName && a.gameName == b.gameName;
    };
    const auto sameChat = [](const ChatMessage& a, const ChatMessage& b) {
        return a.sender == b.sender && a.text == b.text;
    };
    const auto sameReply = [](const DiscoveryReply& a, const DiscoveryReply& b) {
        return a.version == b.version && a.port == b.port && a.players == b.players &&
               a.capacity == b.capacity && a.location == b.location && a.gameName == b.gameName;
    };

    const struct {
        const char* name;
        Bytes good;
        Check check;
    } decoders[] = {
        {"hello", encodeHello({1, "Mutant"}), roundTrip(decodeHello, encodeHello, sameHello)},
        {"welcome", encodeWelcome({"Host", "Host's Game"}), roundTrip(decodeWelcome, encodeWelcome, sameWelcome)},
        {"chat", encodeChat({"Mutant", "hello there"}), roundTrip(decodeChat, encodeChat, sameChat)},
        {"finish time", encodeFinishTime(12.5),
         roundTrip(decodeFinishTime, encodeFinishTime, [](double a, double b) { return a == b; })},
        {"discovery reply", encodeDiscoveryReply(reply),
         roundTrip(decodeDiscoveryReply, encodeDiscoveryReply, sameReply)},
        {"lobby state", encodeLobbyState(lobby),
         roundTrip(decodeLobbyState, encodeLobbyState, std::equal_to<LobbyState>())},
        {"car snapshot", encodeCarSnapshot(snap),
         roundTrip(decodeCarSnapshot, encodeCarSnapshot, std::equal_to<CarSnapshot>())},
        {"discovery query", encodeDiscoveryQuery(),
         [](const Bytes& b) {
             // A query carries no value to encode again, so accepted bytes are compared with the
             // one valid query.
             if (!isDiscoveryQuery(b)) return false;
             EXPECT_EQ(b, encodeDiscoveryQuery()) << "only the query itself is one";
             return true;
         }},
    };
    // One generator runs through the whole table, so adding or moving an entry changes the
    // mutations that the entries after it get.
    std::mt19937 rng(20350);
    for (const auto& d : decoders) {
        // Without this, a decoder that refused everything would pass the rest of the loop.
        ASSERT_TRUE(d.check(d.good)) << d.name << ": the unmutated payload decodes";
        int accepted = 0;
        for (int i = 0; i < 4000; ++i) accepted += d.check(mutate(d.good, rng)) ? 1 : 0;
        // Guards against the opposite fault, a decoder that accepts whatever it is given.
        EXPECT_LT(accepted, 4000) << d.name << ": mutations must be refused sometimes";
    }
}

}  // namespace
}  // namespace tvx::net
