/*
 * Copies the simulated car's state into a snapshot and turns snapshots into their message payload
 * and back. Encoder and decoder follow one field order, with the floats taken from the shared
 * race::kSnapshotFloats list, so a change to either needs the same change in the other.
 */
#include "net/snapshot_codec.h"

#include <cmath>

#include "race/car_sim.h"

namespace tvx::net {
namespace {

std::uint8_t bit(bool flag, int position) { return static_cast<std::uint8_t>((flag ? 1u : 0u) << position); }

}  // namespace

CarSnapshot makeCarSnapshot(const race::CarSim& car, double raceTime) {
    CarSnapshot s;
    s.time = raceTime;
    s.distance = static_cast<float>(car.distance);
    s.lateral = static_cast<float>(car.lateral);
    s.heading = static_cast<float>(car.heading);
    s.pitch = static_cast<float>(car.pitch);
    s.rawSpeed = static_cast<float>(car.prevSpeed);
    s.rpmPercent = static_cast<float>(car.rpm);
    s.gearRpm = static_cast<float>(car.needle);
    s.steering = static_cast<float>(car.steerInput);
    s.speedMph = static_cast<float>(car.speedMph());
    s.gaugeSpeedMph = static_cast<float>(car.gaugeSpeedMph());
    // Keeps the low byte and reads it as signed: -1 becomes 0xFF and then -1 again.
    s.gear = static_cast<std::int8_t>(static_cast<std::uint8_t>(car.gear & 0xFF));
    // Driving and launched alone give 4 + 32 = 0x24.
    s.stateBits = static_cast<std::uint8_t>(bit(car.nitroActive, 0) | bit(car.wheeliePhase, 1) | bit(car.driving, 2) |
                                            bit(car.finished, 4) | bit(car.launched, 5) | bit(car.blown, 6));
    s.eventBits = static_cast<std::uint32_t>(car.flags);
    return s;
}

Bytes encodeCarSnapshot(const CarSnapshot& snapshot) {
    Bytes out;
    out.reserve(kSnapshotBytes);
    putF64(out, snapshot.time);
    for (const auto field : race::kSnapshotFloats) putF32(out, snapshot.*field);
    putU8(out, static_cast<std::uint8_t>(snapshot.gear));
    putU8(out, snapshot.stateBits);
    putU32(out, snapshot.eventBits);
    return out;
}

std::optional<CarSnapshot> decodeCarSnapshot(ByteView payload) {
    // The size is 8 bytes of time, ten floats of 4, two single bytes and 4 bytes of event bits: 8
    // + 40 + 2 + 4 = 54.
    if (payload.size() != kSnapshotBytes) return std::nullopt;
    CarSnapshot snapshot;
    WireReader in(payload);
    in.f64(snapshot.time);
    bool finite = std::isfinite(snapshot.time);
    for (const auto field : race::kSnapshotFloats) {
        in.f32(snapshot.*field);
        finite = finite && std::isfinite(snapshot.*field);
    }
    std::uint8_t gear = 0;
    in.u8(gear);
    in.u8(snapshot.stateBits);
    in.u32(snapshot.eventBits);
    // The single reads go unchecked, so this test decides for all of them; one NaN or infinity
    // rejects the whole snapshot.
    if (!in.finished() || !finite) return std::nullopt;
    snapshot.gear = static_cast<std::int8_t>(gear);
    return snapshot;
}

}  // namespace tvx::net
