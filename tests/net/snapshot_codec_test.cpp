// The car snapshot payload: 54 bytes, bit-exact both ways, and only finite
// numbers accepted.

#include "net/snapshot_codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>

namespace tvx::net {
namespace {

CarSnapshot sample() {
    CarSnapshot s;
    s.time = 12.345678901234567;
    s.distance = 157.087f;
    s.lateral = -0.0f;
    s.heading = 1e-40f;  // denormal
    s.pitch = -0.1234567f;
    s.rawSpeed = std::numeric_limits<float>::max();
    s.rpmPercent = 99.5f;
    s.gearRpm = -1.0f;
    s.steering = -2.5f;
    s.speedMph = 123.25f;
    s.gaugeSpeedMph = std::numeric_limits<float>::lowest();
    s.gear = -1;
    s.stateBits = 0x7F;
    s.eventBits = 0xDEADBEEF;
    return s;
}

TEST(SnapshotCodecTest, DefaultRecord) {
    const CarSnapshot s;
    EXPECT_EQ(s.gear, -1);
    EXPECT_EQ(s.gearRpm, -1.0f);
    const Bytes bytes = encodeCarSnapshot(s);
    ASSERT_EQ(bytes.size(), kSnapshotBytes);
    EXPECT_EQ(bytes[48], 0xFF) << "gear -1, two's complement";
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 32, bytes.begin() + 36),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0xBF}))
        << "gearRpm -1 at offset 32";
}

TEST(SnapshotCodecTest, RoundTripIsBitExact) {
    const CarSnapshot s = sample();
    const Bytes bytes = encodeCarSnapshot(s);
    ASSERT_EQ(bytes.size(), 54u);
    const auto back = decodeCarSnapshot(bytes);
    ASSERT_TRUE(back);
    // Compare bit patterns: -0.0 and the denormal must survive as they are.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back->time), std::bit_cast<std::uint64_t>(s.time));
    const float* want[] = {&s.distance, &s.lateral, &s.heading, &s.pitch, &s.rawSpeed,
                           &s.rpmPercent, &s.gearRpm, &s.steering, &s.speedMph, &s.gaugeSpeedMph};
    const float* got[] = {&back->distance, &back->lateral, &back->heading, &back->pitch, &back->rawSpeed,
                          &back->rpmPercent, &back->gearRpm, &back->steering, &back->speedMph,
                          &back->gaugeSpeedMph};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*got[i]), std::bit_cast<std::uint32_t>(*want[i])) << "float " << i;
        std::uint32_t wire = 0;
        for (int b = 0; b < 4; ++b) wire |= static_cast<std::uint32_t>(bytes[8 + 4 * i + b]) << (8 * b);
        EXPECT_EQ(wire, std::bit_cast<std::uint32_t>(*want[i])) << "float " << i << " at offset " << 8 + 4 * i;
    }
    EXPECT_EQ(back->gear, -1);
    EXPECT_EQ(back->stateBits, 0x7F);
    EXPECT_EQ(back->eventBits, 0xDEADBEEFu);
    EXPECT_EQ(bytes[49], 0x7F);
    EXPECT_EQ(bytes[50], 0xEF);
    EXPECT_EQ(bytes[53], 0xDE);
    EXPECT_EQ(encodeCarSnapshot(*back), bytes);
}

TEST(SnapshotCodecTest, RefusesOtherLengths) {
    const Bytes bytes = encodeCarSnapshot(sample());
    EXPECT_FALSE(decodeCarSnapshot(Bytes(bytes.begin(), bytes.end() - 1)));
    Bytes longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(decodeCarSnapshot(longer));
    EXPECT_FALSE(decodeCarSnapshot({}));
}

TEST(SnapshotCodecTest, RefusesNonFiniteNumbers) {
    const Bytes good = encodeCarSnapshot(sample());
    const std::uint32_t badFloats[] = {0x7FC00000, 0x7F800000, 0xFF800000, 0x7F800001};  // NaN, +inf, -inf, sNaN
    for (int field = 0; field < 10; ++field) {
        for (const std::uint32_t bits : badFloats) {
            Bytes bytes = good;
            for (int b = 0; b < 4; ++b) bytes[8 + 4 * field + b] = static_cast<std::uint8_t>(bits >> (8 * b));
            EXPECT_FALSE(decodeCarSnapshot(bytes)) << "float " << field << " bits " << std::hex << bits;
        }
    }
    for (const double t : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
        CarSnapshot s = sample();
        s.time = t;
        EXPECT_FALSE(decodeCarSnapshot(encodeCarSnapshot(s))) << "time " << t;
    }
}

}  // namespace
}  // namespace tvx::net
