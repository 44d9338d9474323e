#pragma once
// The state of one car at one moment of its own race, as a network race sends
// it to the other machine every race step. The receiving race plays the
// remote car back from these; the race reads them and never depends on the
// network code that carries them.

#include <array>
#include <cstdint>

namespace tvx::race {

struct CarSnapshot {
    double time = 0;           // race time of the sample, seconds, sender's clock
    float distance = 0;        // along the track
    float lateral = 0;         // across the track
    float heading = 0;         // radians
    float pitch = 0;           // body pitch, radians
    float rawSpeed = 0;        // ground speed before the gear's limit, units per second
    float rpmPercent = 0;      // 0 to 100
    float gearRpm = -1.0f;     // position in the gear's speed band, 0.1 to 1; -1 not yet known
    float steering = 0;        // -2.5 to 2.5
    float speedMph = 0;
    float gaugeSpeedMph = 0;
    std::int8_t gear = -1;     // -1 neutral
    std::uint8_t stateBits = 0;
    std::uint32_t eventBits = 0;  // the simulation's event flags of the sampled tick

    friend bool operator==(const CarSnapshot&, const CarSnapshot&) = default;
};

// The ten continuous values, in the order the message carries them.
inline constexpr std::array<float CarSnapshot::*, 10> kSnapshotFloats{
    &CarSnapshot::distance, &CarSnapshot::lateral,    &CarSnapshot::heading,  &CarSnapshot::pitch,
    &CarSnapshot::rawSpeed, &CarSnapshot::rpmPercent, &CarSnapshot::gearRpm,  &CarSnapshot::steering,
    &CarSnapshot::speedMph, &CarSnapshot::gaugeSpeedMph,
};

// stateBits
inline constexpr std::uint8_t kSnapNitroBurning = 0x01;
inline constexpr std::uint8_t kSnapLaunchPhase = 0x02;
inline constexpr std::uint8_t kSnapDriveForce = 0x04;
inline constexpr std::uint8_t kSnapBrakeLights = 0x08;  // the receiving view lights the brake lamps by it
inline constexpr std::uint8_t kSnapFinished = 0x10;
inline constexpr std::uint8_t kSnapLaunched = 0x20;
inline constexpr std::uint8_t kSnapFailed = 0x40;

}  // namespace tvx::race
