#pragma once
// The physics of one drag car: engine speed in percent, five forward gears
// and neutral with shift times, the wheel spin after the launch, the nose-up
// kick, one nitro shot, steering inside the lane, distance and sideways
// drift, and the collision test of two cars; and the countdown clock of the
// start lights.
//
// Pure arithmetic on plain values: no allocation, no devices, no randomness.
// Numbers are doubles unless a float is named, and every constant and
// single-precision rounding point is part of the behaviour: the instant
// replay and the golden self-test runs rely on the same inputs giving the
// same results. Speeds are in internal units (one mph is 0.1225 units),
// distances in units times seconds. Main thread only.

#include <array>
#include <cstdint>

#include "race/car_stats.h"

namespace tvx::race {

// The event bits of CarSim::flags, raised during one tick.
namespace CarEvent {
inline constexpr std::int32_t ShiftedUp = 0x1;
inline constexpr std::int32_t ShiftedDown = 0x2;
inline constexpr std::int32_t EarlyShift = 0x4;   // the player shifted up with the tachometer at 74 or less
inline constexpr std::int32_t Lugging = 0x8;      // the player's gear is too high for the speed
inline constexpr std::int32_t Launched = 0x10;
inline constexpr std::int32_t FullGrip = 0x20;    // the traction ramp ended
inline constexpr std::int32_t NitroStarted = 0x40;
inline constexpr std::int32_t NitroEnded = 0x80;
inline constexpr std::int32_t LaneFoul = 0x100;   // the player's car crossed a lane line
inline constexpr std::int32_t JumpStart = 0x200;  // in gear without the brake before the start
inline constexpr std::int32_t PowerLaunch = 0x400;  // launched with hp of 0.9 or more
}  // namespace CarEvent

// The player's controls of one tick. The session records and replays it;
// `skip` and `breakdown` are the session's own (the car never reads them).
struct CarInput {
    bool throttle = false;
    double throttleAmount = 0;  // 0..1
    bool brake = false;
    bool shiftUp = false;
    bool shiftDown = false;
    bool steerLeft = false;
    bool steerRight = false;
    bool boost = false;
    bool skip = false;
    bool breakdown = false;  // the wear check's answer in this tick
};

// How far a car may drift from its lane centre: `leftLimit` toward positive
// lateral, `rightLimit` toward negative.
struct LaneLimits {
    float leftLimit = 0;
    float rightLimit = 0;
};

// The lane limits of a location (clamped to 0..5).
LaneLimits laneLimitsFor(int location);

// What a car is built from.
struct CarSpec {
    TuningFactors tuning;  // as the race car holds them, not yet clamped
    GearRates gearRates{};  // %/s at full throttle: neutral, gears 1 to 5
    float classEt = 0;      // class time in seconds; rules the built-in driver
    bool isPlayer = false;  // lane lines, lugging and the early-shift penalty
    bool hasNitro = false;
    double nitroRate = 0;   // engine %/s added while the nitro burns
    double laneOffset = 0;  // sideways position of the lane centre
};

// Gear speeds by gear 0..4 (first to fifth).
inline constexpr std::array<double, 5> gearTable{3, 7, 10, 14, 20};

class CarSim {
public:
    explicit CarSim(const CarSpec& carSpec);

    // Clears the tick's events and moves the car in 1/66 s sub-steps (the
    // remainder carries over), then springs the pitch; the new pitch.
    double motionStep(double dt);
    // One sub-step of length dt (not used by the race).
    void motionSubstep(double dt);
    // The player's controls of one tick; `started` once the light is green.
    void applyInput(const CarInput& input, bool started);
    // The built-in opponent's controls of one tick.
    void driveOpponent(bool started, bool raceOver, bool nitroAllowed);
    // Timers, drive force, drivetrain cap, wheelie kick and traction ramp;
    // `lanes` for the player's car, null for the opponent.
    void tractionStep(bool started, bool raceOver, const LaneLimits* lanes);

    // Advances the needle smoothing one step and gives 100 x needle; in
    // neutral or inactive the rpm, with nothing changed.
    double tachValue(bool active);
    // What the tachometer shows, without side effects.
    double tachDisplay(bool active) const;

    // The engine and control primitives.
    void engineThrottle(double amount);
    void engineRelease();
    bool shiftUp(bool active);
    bool shiftDown();
    void steer(int direction);
    void launch();
    void startNitro();

    double speedMph() const { return speed / 0.1225; }
    // The drivetrain speed while the wheels spin under throttle, else the
    // ground speed.
    double gaugeSpeedMph() const;
    double launchPower() const;
    double topSpeed() const;
    double gearTopSpeed(int gearIndex) const;

    CarSpec carSpec;
    TuningFactors tuning;  // the car's own, clamped
    double tickDt = 0;
    std::int32_t flags = 0;  // CarEvent bits of the current tick
    std::int32_t gear = -1;  // -1 neutral, 0..4 first to fifth
    double rpm = 0;          // 0..100
    double needle = -1;      // 0.1..1 inside the gear's speed band; -1 before the first reading
    double shiftTimer = 0;
    double drive = 0;
    double steerInput = 0;  // -2.5..2.5
    double engineSpeed = 0;  // what the drivetrain allows; 10000 in neutral
    double nitroTime = 0;    // 0..2
    double wheelieTime = 0;
    bool throttleInGear = false;
    bool throttleApplied = false;
    bool steering = false;
    bool brakeRequest = false;
    bool nitroActive = false;
    bool wheeliePhase = false;
    bool launched = false;
    bool finished = false;  // set by the session
    bool collided = false;  // set by the session
    bool blown = false;     // set by the session
    double rampDuration = 0;  // 0: no traction ramp running
    double rampTime = 0;
    double grip = 1.65;
    double steerAngle = 0;
    bool driving = false;
    bool braking = false;
    double speed = 0;
    double prevSpeed = 0;  // before this tick's drivetrain cap
    double stepAccumulator = 0;
    double distance = 0;
    double lateral = 0;  // positive toward the side steerLeft turns to
    double heading = 0;
    double pitch = 0;
    double pitchRate = 0;
    bool limited = false;
    bool wheelieKick = false;

private:
    struct Motion;
    void subStep(const Motion& m, double dt, bool fixed);
    double bandLow(int gearIndex) const;
    int bandOf(double carSpeed) const;
    void fallRpm();
    void tryNitro(bool nitroAllowed);
};

// Whether the two cars' rectangles overlap (a corner of one inside the
// other), with extra distance offsets for each.
bool carsOverlap(const CarSim& a, const CarSim& b, double offsetA, double offsetB);

// The countdown clock of the start lights.
struct StartLights {
    double time = 0;       // seconds since the session (re)started
    double remaining = 7.0;
    double greenTime = 0;  // time at the green
    double shownRemaining = 7.0;  // remaining at the start of the last step
    bool green = false;

    // True in the one step in which the lights turn green.
    bool step(double dt, bool running);
    // 0..7 from the countdown phase.
    int lightIndex() const;
};

}  // namespace tvx::race
