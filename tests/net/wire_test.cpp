// The frame, the session messages and the discovery datagrams, byte by byte.

#include "net/wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tvx::net {
namespace {

// Takes ints so that character literals and values above 127, such as 0xBA, can stand in one
// braced list without a narrowing error; each is then cast to one byte.
Bytes bytesOf(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// `a` is taken by value, so the caller's bytes stay as they were and can serve again in later
// cases.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(WireHelloTest, LayoutAndCaps) {
    const Bytes hello = encodeHello({1, "Ann"});
    // Four magic bytes, the version as 32 bits with the low byte first, one length byte, then the
    // name without a terminator: 4 + 4 + 1 + 3 = 12 bytes.
    EXPECT_EQ(hello, concat(bytesOf({'T', 'V', 'S', 'D', 1, 0, 0, 0, 3}), text("Ann")));

    const std::string name31(31, 'n');
    // The 9 bytes before the name plus 31 make 40, the longest hello.
    EXPECT_EQ(encodeHello({1, name31}).size(), 40u);
    const Bytes cut = encodeHello({1, std::string(40, 'x') });
    ASSERT_EQ(cut.size(), 40u) << "a 40-byte name goes out cut to its first 31 bytes";
    EXPECT_EQ(decodeHello(cut)->name, std::string(31, 'x'));

    const auto other = decodeHello(encodeHello({7, "Bo"}));
    ASSERT_TRUE(other) << "any version decodes; the host judges it";
    EXPECT_EQ(other->version, 7u);
    EXPECT_EQ(other->name, "Bo");
}

TEST(WireHelloTest, RefusedPayloads) {
    const Bytes good = encodeHello({1, "Ann"});
    // The length byte 32 agrees with the 32 bytes after it, so only the cap of 31 can refuse this
    // one.
    Bytes bad32 = concat(bytesOf({'T', 'V', 'S', 'D', 1, 0, 0, 0, 32}), Bytes(32, 'a'));
    Bytes trailing = concat(good, bytesOf({0}));
    Bytes magic = good;
    // Turns the hello's last magic letter into the one of the discovery query; the rest stays a
    // valid hello.
    magic[3] = 'Q';
    const struct {
        const char* what;
        Bytes payload;
    } cases[] = {
        {"empty", {}},
        {"short magic", bytesOf({'T', 'V', 'S'})},
        {"magic and version only", Bytes(good.begin(), good.begin() + 8)},
        {"name length 32", bad32},
        {"one byte after the name", trailing},
        {"name runs past the end", Bytes(good.begin(), good.end() - 1)},
        {"other magic", magic},
    };
    for (const auto& c : cases) EXPECT_FALSE(decodeHello(c.payload)) << c.what;
}

TEST(WireTwoStringTest, WelcomeAndChatShareOneLayout) {
    // An empty string still costs its length byte, so the shortest payload is two zeros.
    EXPECT_EQ(encodeWelcome({"", ""}), bytesOf({0, 0}));
    EXPECT_TRUE(decodeChat(bytesOf({0, 0})));
    EXPECT_TRUE(decodeWelcome(bytesOf({0, 0})));

    const Bytes chat = encodeChat({"Ann", "hi there"});
    EXPECT_EQ(chat, concat(concat(bytesOf({3}), text("Ann")), concat(bytesOf({8}), text("hi there"))));
    // Chat bytes go to the welcome decoder on purpose: the payload doesn't say which message it
    // is, so the frame's type has to.
    const auto welcome = decodeWelcome(chat);
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->hostName, "Ann");
    EXPECT_EQ(welcome->gameName, "hi there");

    const Bytes longest = encodeChat({std::string(50, 's'), std::string(90, 't')});
    EXPECT_EQ(longest.size(), 2u + 31 + 63) << "first string cut at 31, second at 63";

    const struct {
        const char* what;
        Bytes payload;
    } refused[] = {
        {"second length 64", concat(bytesOf({0, 64}), Bytes(64, 'x'))},
        {"first length 32", concat(bytesOf({32}), concat(Bytes(32, 'x'), bytesOf({0})))},
        {"missing second length", bytesOf({0})},
        {"one byte too many", bytesOf({0, 0, 0})},
        {"second string short", bytesOf({0, 2, 'a'})},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(decodeChat(c.payload)) << c.what;
        EXPECT_FALSE(decodeWelcome(c.payload)) << c.what;
    }
}

TEST(WireFinishTimeTest, EightBytesOfAFiniteDouble) {
    const Bytes hundred = encodeFinishTime(100.0);
    // 100.0 is 1.5625 * 2^6, so its exponent field is 1023 + 6 = 0x405 and its bits are
    // 0x4059000000000000; with the low byte first, 0x59 and 0x40 come last.
    EXPECT_EQ(hundred, bytesOf({0, 0, 0, 0, 0, 0, 0x59, 0x40}));
    EXPECT_EQ(decodeFinishTime(hundred), 100.0);
    // The decoder asks only for a finite number, so a negative time passes; judging its range is
    // left to the caller.
    EXPECT_EQ(decodeFinishTime(encodeFinishTime(-1.0)), -1.0);
    EXPECT_FALSE(decodeFinishTime(Bytes(hundred.begin(), hundred.end() - 1))) << "7 bytes";
    EXPECT_FALSE(decodeFinishTime(concat(hundred, bytesOf({0})))) << "9 bytes";
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(decodeFinishTime(encodeFinishTime(bad))) << bad;
    }
}

TEST(WireDiscoveryTest, Query) {
    const Bytes query = encodeDiscoveryQuery();
    EXPECT_EQ(query, bytesOf({'T', 'V', 'S', 'Q', 1, 0, 0, 0}));
    EXPECT_TRUE(isDiscoveryQuery(query));
    EXPECT_FALSE(isDiscoveryQuery(concat(query, bytesOf({0})))) << "9 bytes";
    // Unlike a hello or a reply, which decode with another version, a query must match in all its
    // eight bytes.
    EXPECT_FALSE(isDiscoveryQuery(bytesOf({'T', 'V', 'S', 'Q', 2, 0, 0, 0}))) << "version 2";
    EXPECT_FALSE(isDiscoveryQuery(bytesOf({'T', 'V', 'S', 'R', 1, 0, 0, 0}))) << "reply magic";
    EXPECT_FALSE(isDiscoveryQuery(bytesOf({'T', 'V', 'S', 'Q'})));
}

TEST(WireDiscoveryTest, Reply) {
    DiscoveryReply reply;
    reply.port = 47630;
    reply.players = 1;
    reply.capacity = 2;
    reply.location = 0x105;  // only the low byte travels
    reply.gameName = "Ann's Game";
    const Bytes bytes = encodeDiscoveryReply(reply);
    // 47630 is 0xBA0E, sent as 0x0E, 0xBA. Players, capacity, the low byte of the location (0x105
    // gives 5) and the name length 10 follow, one byte each.
    EXPECT_EQ(bytes, concat(bytesOf({'T', 'V', 'S', 'R', 1, 0, 0, 0, 0x0E, 0xBA, 1, 2, 5, 10}), text("Ann's Game")));
    const auto back = decodeDiscoveryReply(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->port, 47630);
    EXPECT_EQ(back->location, 5);
    EXPECT_EQ(back->gameName, "Ann's Game");

    reply.gameName = std::string(63, 'g');
    const Bytes longest = encodeDiscoveryReply(reply);
    // 14 bytes before the name plus 63.
    ASSERT_EQ(longest.size(), 77u);
    EXPECT_TRUE(decodeDiscoveryReply(longest));
    EXPECT_FALSE(decodeDiscoveryReply(concat(longest, bytesOf({0})))) << "one trailing byte";
    Bytes name64 = longest;
    // Offset 13 is the name length: 4 magic + 4 version + 2 port + 3 single bytes come before it.
    // The extra 'g' makes the size agree with 64, so the refusal can only come from the cap.
    name64[13] = 64;
    name64.push_back('g');
    EXPECT_FALSE(decodeDiscoveryReply(name64)) << "name length above 63";

    reply.version = 2;
    const auto v2 = decodeDiscoveryReply(encodeDiscoveryReply(reply));
    ASSERT_TRUE(v2) << "the searcher judges the version";
    EXPECT_EQ(v2->version, 2u);
    EXPECT_FALSE(decodeDiscoveryReply(bytesOf({'T', 'V', 'S'})));
}

TEST(WireFrameTest, LengthCountsTheTypeByte) {
    Bytes out;
    ASSERT_TRUE(appendFrame(out, 4, {}));
    EXPECT_EQ(out, bytesOf({1, 0, 4})) << "a length of 1 carries a type and no payload";

    const Bytes largest(1024, 0xAB);
    out.clear();
    ASSERT_TRUE(appendFrame(out, 1, largest));
    // Two length bytes, the type byte and 1024 of payload. The length counts the last two parts,
    // 1025 or 0x0401, and so goes out as 0x01, 0x04.
    ASSERT_EQ(out.size(), 1027u);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x04) << "1025";

    // One byte stands in the buffer beforehand, so a refused call that cleared it or left half a
    // header would show.
    out = bytesOf({9});
    EXPECT_FALSE(appendFrame(out, 1, Bytes(1025, 0))) << "a payload over 1024 bytes is refused";
    // With the type byte the length would be 65536, which is 0 in 16 bits.
    EXPECT_FALSE(appendFrame(out, 1, Bytes(65535, 0))) << "it would wrap the 16-bit length";
    EXPECT_EQ(out, bytesOf({9})) << "nothing appended";
}

}  // namespace
}  // namespace tvx::net
