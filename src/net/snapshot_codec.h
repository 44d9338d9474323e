#pragma once
// The car snapshot a network race sends every race step: taken from the
// local car, and its message payload of 54 bytes, little-endian, no gaps.

#include <cstddef>
#include <optional>

#include "net/wire_bytes.h"
#include "race/car_snapshot.h"

namespace tvx::race {
class CarSim;
}

namespace tvx::net {

using race::CarSnapshot;

inline constexpr std::size_t kSnapshotBytes = 54;

// The car's state at `raceTime` (the race session's clock, seconds). Bit 3
// of stateBits (the brake lights) is the caller's to set.
CarSnapshot makeCarSnapshot(const race::CarSim& car, double raceTime);

Bytes encodeCarSnapshot(const CarSnapshot& snapshot);
// Refuses a payload that is not exactly 54 bytes, and one holding a value that
// is not a finite number (it would freeze or poison the remote car).
std::optional<CarSnapshot> decodeCarSnapshot(ByteView payload);

}  // namespace tvx::net
