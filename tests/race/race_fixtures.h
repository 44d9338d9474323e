#pragma once
// Fixtures of headless races for the tests and the race benchmark: the sample
// game's car statistics, a fixed driver (the brake and first gear during
// the countdown, full throttle throughout, and an up-shift whenever the
// needle reads 85 or more and no shift is running), a digest of a session's
// state in one tick to compare runs by, and a stand-in for the network link
// with a playback buffer of the remote car.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "race/race_link_view.h"
#include "race/race_session.h"
#include "race/snapshot_buffer.h"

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

// A hash of bytes (64-bit FNV-1a).
class Digest {
public:
    template <typename T>
    void add(const T& v) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        for (unsigned char b : bytes) h_ = (h_ ^ b) * 1099511628211ull;
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 1469598103934665603ull;
};

// Every state value of a car.
inline void addCar(Digest& d, const race::CarSim& c) {
    for (double v : {c.tickDt, c.rpm, c.needle, c.shiftTimer, c.drive, c.steerInput, c.engineSpeed, c.nitroTime,
                     c.wheelieTime, c.rampDuration, c.rampTime, c.grip, c.steerAngle, c.speed, c.prevSpeed,
                     c.stepAccumulator, c.distance, c.lateral, c.heading, c.pitch, c.pitchRate}) {
        d.add(v);
    }
    for (bool v : {c.throttleInGear, c.throttleApplied, c.steering, c.brakeRequest, c.nitroActive, c.wheeliePhase,
                   c.launched, c.finished, c.collided, c.blown, c.driving, c.braking, c.limited, c.wheelieKick}) {
        d.add(v);
    }
    d.add(c.flags);
    d.add(c.gear);
}

// Everything of the tick but the recording and the sound bits a replay
// mutes; `creep` adds the readouts that the fifth gear's creeping
// tachometer moves, which a replay shows without the creep.
inline std::uint64_t stateDigest(const race::RaceSession& s, bool creep = true) {
    Digest d;
    addCar(d, s.playerCar);
    if (s.opponentCar) addCar(d, *s.opponentCar);
    for (double v : {s.lights.time, s.lights.remaining, s.lights.greenTime, s.lights.shownRemaining, s.clock,
                     s.endTimer, s.breakdownTimer, s.flyoverTime, s.nitroGlow, s.shownSpeed, s.speedTarget,
                     s.lastNeedle, s.lastTach}) {
        d.add(v);
    }
    if (creep) {
        for (double v : {s.needle, s.speedReadout, s.topSpeedMph, s.tachShown}) d.add(v);
    }
    d.add(s.playerEt);
    d.add(s.opponentEt);
    d.add(s.outcome);
    d.add(s.finishers);
    for (bool v : {s.lights.green, s.speedRising, s.over, s.finished, s.flyover, s.playerBrakeLights,
                   s.prevBrakeLights, s.burnoutSmoke}) {
        d.add(v);
    }
    d.add(s.events & ~0xffu);
    d.add(s.lightsShown);
    d.add(s.tickCount);
    return d.value();
}

// The first tick in which two runs differ (their lengths counted), or -1.
inline std::ptrdiff_t firstDifferentTick(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
    const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return x == a.end() && y == b.end() ? -1 : x - a.begin();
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

// Stands in for the network link: scripted remote state, counted sends, and
// the remote car's snapshots, which a test pushes and advances itself.
class LinkDouble : public race::RaceLinkView {
public:
    bool ready = false, gone = false, host = true;
    double remoteTime = -1, silence = 0;
    double sentTime = -1;
    int readySends = 0, timeSends = 0, updates = 0;
    double lastClock = 0;
    bool lastBrakeLights = false;
    race::SnapshotBuffer buffer;

    bool remoteReady() const override { return ready; }
    bool peerGone() const override { return gone; }
    double localFinishTime() const override { return sentTime; }
    double remoteFinishTime() const override { return remoteTime; }
    double sinceLastSnapshot() const override { return silence; }
    bool isHost() const override { return host; }
    race::SnapshotBuffer& snapshots() override { return buffer; }
    void sendReady() override {
        if (readySent_) return;
        readySent_ = true;
        ++readySends;
    }
    void sendFinishTime(double seconds) override {
        if (sentTime > 0) return;  // the first time or forfeit stands
        sentTime = seconds;
        ++timeSends;
    }
    void sendForfeit() override { sendFinishTime(100); }
    void update(const race::CarSim&, double clock, double, bool brakeLights) override {
        ++updates;
        lastClock = clock;
        lastBrakeLights = brakeLights;
    }

private:
    bool readySent_ = false;
};

}  // namespace tvx::test
