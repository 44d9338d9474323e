// The lobby record: defaults, its payload byte by byte and what the decoder
// refuses.

#include "net/lobby_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tvx::net {
namespace {

// The default record: empty name and decal, "CARA_01", the colour 0.75, 0.1,
// 0.1, gloss 1, "Stock_B", no tuning, rating 17.
const Bytes kDefaultPayload = {
    0,                                      // name
    0,                                      // ready
    0, 0,                                   // location
    0, 0, 0,                                // isHost, notify, racing
    7, 'C', 'A', 'R', 'A', '_', '0', '1',   // body
    0x00, 0x00, 0x40, 0x3F,                 // 0.75
    0xCD, 0xCC, 0xCC, 0x3D,                 // 0.1
    0xCD, 0xCC, 0xCC, 0x3D,                 // 0.1
    1,                                      // gloss
    0,                                      // decal
    7, 'S', 't', 'o', 'c', 'k', '_', 'B',   // variant (the wheels)
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // seven tuning factors
    0x00, 0x00, 0x88, 0x41,                 // statsKey (the rating) 17
    0, 0,                                   // engineFlag (nitro)
    0, 0,                                   // respectLevel
    0, 0,                                   // respect
};

// Offsets in a payload whose strings are all as in the default record.
constexpr std::size_t kReadyAt = 1, kLocationAt = 2, kColorAt = 15, kGlossAt = 27, kTuningAt = 37,
                      kRatingAt = 65, kNitroAt = 69, kRespectAt = 73;

// Each value set here differs from the default record, so a field that the codec lost or mixed up
// would show in the comparison.
LobbyState sample() {
    LobbyState s;
    s.name = "Ann";
    s.ready = true;
    s.location = 3;
    s.isHost = true;
    s.notify = true;
    s.car.body = "CARB_07";
    s.car.color = {0.2f, 0.4f, 0.6f};
    s.car.gloss = 2;
    s.car.decal = "Flames";
    s.car.wheels = "Race_A";
    s.car.tuning = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
    s.car.rating = 180.0f + 700.0f * 0.2f;
    s.car.nitro = 1;
    s.respectLevel = 2;
    s.respect = 1234;
    return s;
}

// Writes the float low byte first whatever the machine's own order: 0.75 is 0x3F400000 and becomes
// 00 00 40 3F. Patching the payload directly puts bad numbers in front of the decoder without
// going through the encoder.
void putFloatAt(Bytes& bytes, std::size_t at, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// Checks each direction against fixed bytes. A layout change made in both encoder and decoder
// would pass a round trip but fails here.
TEST(LobbyStateTest, DefaultRecordIsTheGoldenPayload) {
    EXPECT_EQ(encodeLobbyState(LobbyState{}), kDefaultPayload);
    const auto back = decodeLobbyState(kDefaultPayload);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, LobbyState{});
}

TEST(LobbyStateTest, RoundTripCarriesTheCar) {
    const LobbyState s = sample();
    const Bytes bytes = encodeLobbyState(s);
    // 61 bytes are fixed: the four string lengths and all the number and flag fields. The rest is
    // the text of "Ann", "CARB_07", "Flames" and "Race_A", 83 bytes in total.
    EXPECT_EQ(bytes.size(), 61u + 3 + 7 + 6 + 6);
    const auto back = decodeLobbyState(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
    EXPECT_EQ(back->car.wheels, "Race_A");
    EXPECT_EQ(back->car.nitro, 1);
    EXPECT_FLOAT_EQ(back->car.rating, 320.0f);
}

// The encoder shortens what does not fit instead of failing. Names keep 31 characters and the
// other strings 63, while numbers keep their low bits: 300 becomes 300 - 256 = 44 in one byte, and
// 70000 becomes 70000 - 65536 = 4464 in two.
TEST(LobbyStateTest, CutsLongStringsAndWideNumbers) {
    LobbyState s;
    s.name = std::string(40, 'n');
    s.car.body = std::string(70, 'b');
    s.car.gloss = 300;
    s.respect = 70000;
    s.respectLevel = 0x10004;
    s.car.nitro = 0x20001;
    const Bytes bytes = encodeLobbyState(s);
    // The 7 is the default wheels name, "Stock_B"; the decal is empty and adds nothing.
    EXPECT_EQ(bytes.size(), 61u + 31 + 63 + 7);
    const auto back = decodeLobbyState(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, std::string(31, 'n'));
    EXPECT_EQ(back->car.body, std::string(63, 'b'));
    EXPECT_EQ(back->car.gloss, 44);
    EXPECT_EQ(back->respect, 4464u);
    EXPECT_EQ(back->respectLevel, 4u);
    EXPECT_EQ(back->car.nitro, 1);

    LobbyState longest;
    longest.name = std::string(31, 'n');
    longest.car.body = longest.car.decal = longest.car.wheels = std::string(63, 's');
    // The largest payload there can be: 61 + 31 + 3 * 63 = 281.
    EXPECT_EQ(encodeLobbyState(longest).size(), 281u);
}

TEST(LobbyStateTest, FlagsAndLocation) {
    Bytes bytes = kDefaultPayload;
    // A flag byte other than 0 or 1 is taken as true, so an accepted payload need not encode back
    // to the same bytes, though its length stays the same.
    bytes[kReadyAt] = 2;
    const auto ready = decodeLobbyState(bytes);
    ASSERT_TRUE(ready);
    EXPECT_TRUE(ready->ready);
    EXPECT_EQ(encodeLobbyState(*ready)[kReadyAt], 1) << "encodes back as 1";

    for (const int location : {0, 5}) {
        bytes = kDefaultPayload;
        bytes[kLocationAt] = static_cast<std::uint8_t>(location);
        ASSERT_TRUE(decodeLobbyState(bytes)) << location;
        EXPECT_EQ(decodeLobbyState(bytes)->location, location);
    }
    // 256 has a low byte of 0, so a decoder that looked at that byte alone would accept it as
    // location 0.
    for (const int location : {6, 255, 256, 65535}) {
        bytes = kDefaultPayload;
        bytes[kLocationAt] = static_cast<std::uint8_t>(location & 0xFF);
        bytes[kLocationAt + 1] = static_cast<std::uint8_t>(location >> 8);
        EXPECT_FALSE(decodeLobbyState(bytes)) << location;
    }
}

TEST(LobbyStateTest, RefusesWrongLengthsAndLongStrings) {
    Bytes more = kDefaultPayload;
    more.push_back(0);
    EXPECT_FALSE(decodeLobbyState(more)) << "one byte too many";
    EXPECT_FALSE(decodeLobbyState(Bytes(kDefaultPayload.begin(), kDefaultPayload.end() - 1))) << "one too few";
    EXPECT_FALSE(decodeLobbyState({}));

    Bytes name32 = kDefaultPayload;
    name32[0] = 32;
    // The 32 bytes are really present, so the refusal comes from the limit of 31 and not from a
    // payload that ends too soon.
    name32.insert(name32.begin() + 1, 32, 'x');
    EXPECT_FALSE(decodeLobbyState(name32)) << "name length 32, even with 32 bytes there";

    Bytes body64 = kDefaultPayload;
    body64[7] = 64;
    // 57 more bytes after the length join the 7 of "CARA_01" to make the 64 that the length
    // claims.
    body64.insert(body64.begin() + 8, 57, 'x');
    EXPECT_FALSE(decodeLobbyState(body64)) << "body length 64";
}

// Tries each of the eleven floats with three bad values. The refusal also matters for equality: a
// NaN let through would make a record unequal to itself.
TEST(LobbyStateTest, RefusesNonFiniteCarNumbers) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    std::vector<std::size_t> floats = {kColorAt, kColorAt + 4, kColorAt + 8, kRatingAt};
    // The seven factors lie four bytes apart, from offset 37 to 61, and the rating follows at 65.
    for (std::size_t i = 0; i < 7; ++i) floats.push_back(kTuningAt + 4 * i);
    for (const std::size_t at : floats) {
        for (const float value : bad) {
            Bytes bytes = kDefaultPayload;
            putFloatAt(bytes, at, value);
            EXPECT_FALSE(decodeLobbyState(bytes)) << "float at " << at << " = " << value;
        }
    }
    Bytes fine = kDefaultPayload;
    // The decoder asks whether the number is finite, not whether it makes sense for a colour.
    putFloatAt(fine, kColorAt, std::numeric_limits<float>::max());
    EXPECT_TRUE(decodeLobbyState(fine)) << "large but finite";
}

TEST(LobbyStateTest, NarrowFieldsSitWhereTheLayoutSays) {
    LobbyState s;
    s.car.gloss = 300;
    s.car.nitro = 1;
    s.respectLevel = 3;
    s.respect = 70000;
    const Bytes bytes = encodeLobbyState(s);
    // The offsets hold only while the strings have their default lengths, and the indexing below
    // needs the full size, so this check must stop the test.
    ASSERT_EQ(bytes.size(), kDefaultPayload.size());
    EXPECT_EQ(bytes[kGlossAt], 44);
    EXPECT_EQ(bytes[kNitroAt], 1);
    EXPECT_EQ(bytes[kNitroAt + 1], 0);
    // The respect level is the two-byte field just before respect, low byte first.
    EXPECT_EQ(bytes[kRespectAt - 2], 3);
    // 4464 is 0x1170, sent as 70 11.
    EXPECT_EQ(bytes[kRespectAt], 0x70);
    EXPECT_EQ(bytes[kRespectAt + 1], 0x11) << "70000 travels as 4464";
}

TEST(LobbyStateTest, Equality) {
    LobbyState a = sample();
    LobbyState b = a;
    EXPECT_EQ(a, b);
    b.car.tuning.cl = 0.71f;
    EXPECT_NE(a, b) << "one tuning factor differs";
    b = a;
    // The comparison works on float values, not on bytes: the two zeros differ in their sign bit
    // and still count as equal.
    b.car.color[2] = -0.0f;
    a.car.color[2] = 0.0f;
    EXPECT_EQ(a, b) << "0.0 equals -0.0";
    a.car.tuning.hp = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(a == a) << "a NaN factor is not equal to itself";
}

}  // namespace
}  // namespace tvx::net
