#include "net/snapshot_codec.h"

#include <array>
#include <cmath>

namespace tvx::net {
namespace {

// The ten 32-bit floats in their wire order (Snap: CarSnapshot, const or not).
template <typename Snap>
auto floatFields(Snap& s) {
    return std::array{&s.distance, &s.lateral, &s.heading, &s.pitch, &s.rawSpeed,
                      &s.rpmPercent, &s.gearRpm, &s.steering, &s.speedMph, &s.gaugeSpeedMph};
}

}  // namespace

Bytes encodeCarSnapshot(const CarSnapshot& snapshot) {
    Bytes out;
    out.reserve(kSnapshotBytes);
    putF64(out, snapshot.time);
    for (const float* field : floatFields(snapshot)) putF32(out, *field);
    putU8(out, static_cast<std::uint8_t>(snapshot.gear));
    putU8(out, snapshot.stateBits);
    putU32(out, snapshot.eventBits);
    return out;
}

std::optional<CarSnapshot> decodeCarSnapshot(ByteView payload) {
    if (payload.size() != kSnapshotBytes) return std::nullopt;
    CarSnapshot snapshot;
    WireReader in(payload);
    in.f64(snapshot.time);
    bool finite = std::isfinite(snapshot.time);
    for (float* field : floatFields(snapshot)) {
        in.f32(*field);
        finite = finite && std::isfinite(*field);
    }
    std::uint8_t gear = 0;
    in.u8(gear);
    in.u8(snapshot.stateBits);
    in.u32(snapshot.eventBits);
    if (!in.finished() || !finite) return std::nullopt;
    snapshot.gear = static_cast<std::int8_t>(gear);
    return snapshot;
}

}  // namespace tvx::net
