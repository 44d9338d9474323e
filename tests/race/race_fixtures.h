#pragma once
// Fixtures of headless races for the tests and the race benchmark: the sample
// game's car statistics, and a fixed driver (the brake and first gear during
// the countdown, full throttle throughout, and an up-shift whenever the
// needle reads 85 or more and no shift is running).

#include <cstdint>

#include "race/race_session.h"

namespace tvx::test {

// The rows of the sample game's cfg\carstats.ini (17, 15, 13, 10 and 7 s).
inline race::CarStatsTable sampleCarStats() {
    race::CarStatsTable t;
    t.rows = {{{60.0f, 34.0f, 26.0f, 20.0f, 16.0f, 13.0f},
               {67.5f, 38.0f, 29.0f, 23.0f, 18.0f, 14.5f},
               {75.0f, 43.0f, 33.0f, 26.0f, 20.5f, 16.5f},
               {82.5f, 49.0f, 38.0f, 30.0f, 24.0f, 19.0f},
               {90.0f, 56.0f, 44.0f, 35.0f, 28.0f, 22.0f}}};
    return t;
}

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
