#pragma once
// The payload of the car snapshot message: 54 bytes, little-endian, no gaps.

#include <cstddef>
#include <optional>

#include "net/wire_bytes.h"
#include "race/car_snapshot.h"

namespace tvx::net {

using race::CarSnapshot;

inline constexpr std::size_t kSnapshotBytes = 54;

Bytes encodeCarSnapshot(const CarSnapshot& snapshot);
// Refuses a payload that is not exactly 54 bytes, and one holding a value that
// is not a finite number (it would freeze or poison the remote car).
std::optional<CarSnapshot> decodeCarSnapshot(ByteView payload);

}  // namespace tvx::net
