// The car snapshot: taken from the local car, and its payload: 54 bytes,
// bit-exact both ways, and only finite numbers accepted.

#include "net/snapshot_codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>

#include "race/car_sim.h"
#include "race_fixtures.h"

namespace tvx::net {
namespace {

// A record of values that a careless codec would change: a negative zero, a denormal, both ends of
// the float range and a negative gear. The four event bytes all differ, so a wrong byte order
// shows.
CarSnapshot sample() {
    CarSnapshot s;
    // More digits than a 32-bit float can hold, so a time narrowed on the way would be noticed.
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
    // The layout the tests rely on: time in bytes 0 to 7, ten floats from 8, the gear at 48, the
    // state bits at 49 and the event bits from 50 to 53, 54 bytes in all.
    const Bytes bytes = encodeCarSnapshot(s);
    ASSERT_EQ(bytes.size(), kSnapshotBytes);
    EXPECT_EQ(bytes[48], 0xFF) << "gear -1, two's complement";
    // gearRpm is float number 6, so it starts at 8 + 4 * 6 = 32; -1.0f is 0xBF800000, stored with
    // its low byte first.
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
    // Both lists follow the order on the wire, because the loop takes float i from offset 8 + 4 *
    // i.
    const float* want[] = {&s.distance, &s.lateral, &s.heading, &s.pitch, &s.rawSpeed,
                           &s.rpmPercent, &s.gearRpm, &s.steering, &s.speedMph, &s.gaugeSpeedMph};
    const float* got[] = {&back->distance, &back->lateral, &back->heading, &back->pitch, &back->rawSpeed,
                          &back->rpmPercent, &back->gearRpm, &back->steering, &back->speedMph,
                          &back->gaugeSpeedMph};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*got[i]), std::bit_cast<std::uint32_t>(*want[i])) << "float " << i;
        std::uint32_t wire = 0;
        // Puts the four bytes together by shifts, low byte first, so the check does not depend on
        // the byte order of the machine it runs on.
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
    // The length must match exactly: 53, 55 and 0 bytes are all refused.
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
            // The pattern is written straight into the payload, low byte first: 0x7F800000 becomes
            // 00 00 80 7F. No float is made from it, which could turn the signalling NaN into a
            // quiet one.
            for (int b = 0; b < 4; ++b) bytes[8 + 4 * field + b] = static_cast<std::uint8_t>(bits >> (8 * b));
            EXPECT_FALSE(decodeCarSnapshot(bytes)) << "float " << field << " bits " << std::hex << bits;
        }
    }
    for (const double t : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
        CarSnapshot s = sample();
        s.time = t;
        // The encoder writes such a time as it is; the refusal comes from the decoder.
        EXPECT_FALSE(decodeCarSnapshot(encodeCarSnapshot(s))) << "time " << t;
    }
}

// The snapshot holds the car's values as 32-bit floats, its gear's low byte,
// its flags as state bits and its tick's event bits.
void expectSnapshotOf(const race::CarSim& car, double time) {
    const CarSnapshot s = makeCarSnapshot(car, time);
    EXPECT_EQ(s.time, time);
    // In the order of race::kSnapshotFloats, whose size bounds the loop below: a field added to
    // that table needs its value here at the same place. The values are kept as doubles and
    // narrowed only in the comparison.
    const double values[] = {car.distance, car.lateral, car.heading,  car.pitch,      car.prevSpeed,
                             car.rpm,      car.needle,  car.steerInput, car.speedMph(), car.gaugeSpeedMph()};
    for (std::size_t i = 0; i < race::kSnapshotFloats.size(); ++i) {
        EXPECT_EQ(s.*race::kSnapshotFloats[i], static_cast<float>(values[i])) << "float " << i << " at " << time;
    }
    EXPECT_EQ(s.gear, car.gear) << time;
    // A car that is driving and has launched gives 0x04 | 0x20 = 0x24.
    const std::uint8_t state = (car.nitroActive ? 0x01 : 0) | (car.wheeliePhase ? 0x02 : 0) | (car.driving ? 0x04 : 0) |
                               (car.finished ? 0x10 : 0) | (car.launched ? 0x20 : 0) | (car.blown ? 0x40 : 0);
    EXPECT_EQ(s.stateBits, state) << time;
    EXPECT_EQ(s.eventBits, static_cast<std::uint32_t>(car.flags)) << time;
}

TEST(SnapshotCodecTest, TakenFromTheLocalCar) {
    race::CarSpec carSpec;
    carSpec.gearRates = race::carStatsFor(tvx::test::sampleCarStats(), 13);
    carSpec.tuning = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    carSpec.isPlayer = true;
    // Without the nitro in the spec, the boost at tick 40 could not set the event and state bits
    // expected after the run.
    carSpec.hasNitro = true;
    carSpec.nitroRate = 10;
    race::CarSim car(carSpec);
    const CarSnapshot atRest = makeCarSnapshot(car, 0.5);
    EXPECT_EQ(atRest.gear, -1);
    EXPECT_EQ(encodeCarSnapshot(atRest)[48], 0xFF);
    EXPECT_EQ(atRest.gearRpm, -1.0f);
    EXPECT_EQ(atRest.stateBits, 0);

    // Into first at the line, then launched on full throttle with the nitro
    // and a little steering, ticked as the race does.
    constexpr double kTick = 1.0 / 60;
    std::int32_t seenFlags = 0;
    std::uint8_t seenStates = 0;
    for (int tick = 1; tick <= 90; ++tick) {
        // Tick 1 holds the brake and shifts up, full throttle follows from tick 2, the nitro comes
        // at tick 40 and the steering from tick 61. The 90 ticks make 1.5 seconds.
        race::CarInput in;
        in.throttle = tick > 1;
        in.throttleAmount = 1;
        in.brake = tick == 1;
        in.shiftUp = tick == 1;
        in.boost = tick == 40;
        in.steerLeft = tick > 60;
        car.motionStep(kTick);
        car.applyInput(in, tick > 1);
        car.tractionStep(tick > 1, false, nullptr);
        // Taken after all three steps, so that the snapshot is compared with the car as the tick
        // left it.
        expectSnapshotOf(car, tick * kTick);
        // An event bit belongs to its tick, so the bits are gathered over the run; the last tick
        // alone would not show the launch.
        seenFlags |= car.flags;
        seenStates |= makeCarSnapshot(car, 0).stateBits;
    }
    EXPECT_EQ(seenFlags & (race::CarEvent::Launched | race::CarEvent::NitroStarted | race::CarEvent::ShiftedUp),
              race::CarEvent::Launched | race::CarEvent::NitroStarted | race::CarEvent::ShiftedUp);
    // An exact match, so it also says that the car neither finished nor blew its engine in the
    // run.
    EXPECT_EQ(seenStates, 0x01 | 0x02 | 0x04 | 0x20) << "nitro, launch phase, drive, launched";
    EXPECT_NE(car.steerInput, 0);
    // The run does not reach these two states, so they are set by hand to cover bits 0x10 and
    // 0x40.
    car.finished = true;
    car.blown = true;
    expectSnapshotOf(car, 2.0);
    // The mask 0x88 is 0x08 | 0x80, the two bits to which no flag is mapped.
    EXPECT_EQ(makeCarSnapshot(car, 2.0).stateBits & 0x88, 0) << "bits 3 and 7 are never set here";
}

}  // namespace
}  // namespace tvx::net
