#pragma once
// A fixed driver for headless races (tests and the race benchmark): the brake
// and first gear during the countdown, full throttle throughout, and an
// up-shift whenever the needle reads 85 or more and no shift is running.

#include <cstdint>

#include "race/race_session.h"

namespace tvx::test {

inline race::CarInput fixedDriverInput(const race::RaceSession& session) {
    const race::CarSim& car = session.playerCar;
    race::CarInput in;
    in.throttle = true;
    in.throttleAmount = 1;
    if (!session.lights.green) {
        in.brake = true;
        in.shiftUp = car.gear < 0;
    } else if (car.gear >= 0 && car.gear < 4 && car.shiftTimer <= 0 && car.tachDisplay(true) >= 85) {
        in.shiftUp = true;
    }
    return in;
}

// Ticks the session at 60 Hz with the fixed driver until it is finished or
// `maxTicks` ran out; the ticks run.
inline std::uint64_t driveToEnd(race::RaceSession& session, std::uint64_t maxTicks) {
    std::uint64_t ticks = 0;
    while (!session.finished && ticks < maxTicks) {
        session.tick(fixedDriverInput(session), 1.0 / 60);
        ++ticks;
    }
    return ticks;
}

}  // namespace tvx::test
