/*
 * Simulates one car of a race: engine, gears, traction and motion, with an overlap test for two
 * cars and the start lights. applyInput or driveOpponent turns decisions into requests such as
 * throttleInGear, steering and brakeRequest. tractionStep uses and clears these, producing the
 * grip, braking, steering angle and drivetrain speed that motionStep then integrates. motionStep
 * also stores the tickDt the other steps use and clears the event flags, so it comes first in a
 * tick and events must be read before its next call.
 */
#include "race/car_sim.h"

#include <algorithm>
#include <cmath>

namespace tvx::race {

namespace {

constexpr double kSubStep = 1.0 / 66;  // 0.015151515151515152
constexpr double kPitchInertia = 0.2210416666666667;
constexpr double kGripAccel = 11.445000000000002;  // 9.81 x 7/6: speed units per second at grip 1
// Widened from float this is about 0.1000000015, so a needle set to it passes the n < 0.1 test in
// tachValue.
constexpr double kNeedleFloor = static_cast<double>(0.1f);
constexpr double kLugSlow = static_cast<double>(0.004f);
constexpr double kLugMild = static_cast<double>(1.0f / 120.0f);
constexpr double kCarHalfLength = static_cast<double>(0.775f);
constexpr double kCarHalfWidth = static_cast<double>(0.45f);

constexpr std::array<LaneLimits, 6> kLaneLimits{{
    {1.0f, 1.5f}, {1.0f, 1.2f}, {1.0f, 1.85f}, {1.0f, 1.7f}, {1.0f, 1.7f}, {1.5f, 1.2f},
}};

double roundToFloat(double x) { return static_cast<double>(static_cast<float>(x)); }

}  // namespace

// Locations outside the table use its nearest end: -1 the first entry, 9 the last.
LaneLimits laneLimitsFor(int location) {
    return kLaneLimits[static_cast<std::size_t>(std::clamp(location, 0, 5))];
}

// The per-call constants of the sub-steps.
struct CarSim::Motion {
    double f;  // traction-limited acceleration
    double top;
    double overshoot;  // the limiter engages here
    double launchAccel;
};

// The formulas below read the clamped tuning, not carSpec.tuning.
CarSim::CarSim(const CarSpec& s) : carSpec(s), tuning(clampTuning(s.tuning)) {}

// ---- motion ---------------------------------------------------------------

double CarSim::motionStep(double dt) {
    flags = 0;
    tickDt = dt;
    stepAccumulator += dt;
    const double f = kGripAccel * grip;
    // More launch power means less push while the nose is lifted: 0.05 leaves 1 - 0.31 = 0.69 of
    // f, and from 0.1 on the floor of 0.38 holds.
    const Motion m{f, topSpeed(), topSpeed() + 1.6, std::max(0.38, 1 - launchPower() * 0.62 / 0.1) * f};
    // The remainder waits for the next call: a dt of 0.02 runs one sub-step and keeps about
    // 0.00485 s.
    while (stepAccumulator >= kSubStep) {
        stepAccumulator -= kSubStep;
        subStep(m, kSubStep, true);
    }
    // A damped spring pulls the nose back to 0, once per call with the whole dt. The rate is
    // updated before the angle that uses it; swapping the two lines changes the motion.
    pitchRate += (-72 * pitch - 4 * pitchRate) / kPitchInertia * dt;
    pitch += pitchRate * dt;
    return pitch;
}

// Moves the car by one step of any length and leaves the flags, tickDt, the accumulator and the
// pitch alone.
void CarSim::motionSubstep(double dt) {
    const double f = kGripAccel * grip;
    const Motion m{f, topSpeed(), topSpeed() + 1.6, std::max(0.38, 1 - launchPower() * 0.62 / 0.1) * f};
    subStep(m, dt, false);
}

// `fixed` sub-steps divide by 66 exactly as the race always has; the free
// form multiplies by dt.
void CarSim::subStep(const Motion& m, double dt, bool fixed) {
    const auto per = [&](double x) { return fixed ? x / 66 : x * dt; };
    const double loss = per(m.f);
    const double s = speed;
    double v = s;
    if (driving) {
        if (braking) {
            v = std::max(0.0, s - loss);
        } else {
            v = s + per(wheelieKick ? m.launchAccel : m.f);
        }
        // The limiter engages only 1.6 above top speed. From the next sub-step on it brings the
        // speed down to top and holds it there, until driving ends and resets it.
        if (limited) {
            v = s > m.top ? std::max(m.top, s - loss) : std::min(m.top, v);
        } else if (v >= m.overshoot) {
            limited = true;
        }
    } else {
        limited = false;
        if (braking) {
            // Without drive or brakes a car above 10.44 slows to that speed, and a slower one
            // keeps rolling unchanged.
            v = std::max(0.0, s - loss);
        } else if (s > 10.44) {
            v = std::max(10.44, s - loss);
        }
    }
    if (steerAngle != 0 && v > 0) {
        // Grip limits the turn: at f 11.445 and speed 30 the yaw rate stays within 0.38, though a
        // steering angle of 0.1 would ask for 2.5. At grip 0 the car does not turn. The v > 0 test
        // also guards this division.
        const double maxYaw = m.f / v;
        const double yaw = std::tan(-steerAngle) * v / 1.2;
        heading += per(std::min(maxYaw, std::max(-maxYaw, yaw)));
    }
    distance += per(std::cos(heading) * v);
    lateral += per(std::sin(heading) * v);
    speed = v;
}

// ---- speeds and bands -----------------------------------------------------

double CarSim::launchPower() const {
    return (static_cast<double>(tuning.hp) * 0.75 + static_cast<double>(tuning.wt) * 0.25 +
            static_cast<double>(tuning.st) * 0.25) *
           0.4;
}

double CarSim::topSpeed() const {
    // A spd of 1 gives 9.5 * 2.69 + 11.43, about 36.98; at 0.05 and below the first term is 0 and
    // 11.43 remains.
    return std::max(0.0, 12 - (1 - static_cast<double>(tuning.spd)) * 10 - 2.5) * 2.69 + 11.429899471923065;
}

double CarSim::gearTopSpeed(int g) const {
    // Outside the gears 0 to 4 the value is high enough to act as no limit.
    if (g < 0 || g > 4) return 10000;
    return (static_cast<double>(tuning.spd) * 0.65 + 0.75) * gearTable[static_cast<std::size_t>(g)] +
           static_cast<double>(tuning.hp) * 3;
}

// The low end of a gear's speed band: the third gear's band starts at the
// first gear's top, not the second's.
double CarSim::bandLow(int g) const {
    if (g <= 0) return 0;
    // Counted from 0, gears 1 and 2 both start at the top of gear 0, gear 3 at that of gear 1 and
    // gear 4 at that of gear 2.
    return gearTopSpeed(g == 1 ? 0 : g - 2);
}

// The first gear whose top speed is not below the speed, 5 above all.
int CarSim::bandOf(double carSpeed) const {
    for (int g = 0; g < 5; ++g) {
        if (std::fabs(carSpeed) <= gearTopSpeed(g)) return g;
    }
    return 5;
}

double CarSim::gaugeSpeedMph() const {
    // During the traction ramp the gauge shows the drivetrain's speed where it runs ahead of the
    // car.
    if (driving && rampDuration > 0) return std::max(engineSpeed, speed) / 0.1225;
    return speed / 0.1225;
}

// ---- tachometer -----------------------------------------------------------

double CarSim::tachValue(bool active) {
    // Each call that gets past this line moves the needle by another tickDt, so an added call
    // makes it run faster. Use tachDisplay to read it without moving it.
    if (gear < 0 || !active) return rpm;
    const double low = bandLow(gear);
    const double high = gearTopSpeed(gear);
    // Where prevSpeed lies in the gear's band, from 0 at its low end to 1 at its top; this is the
    // needle's target.
    const double h = std::min(1.0, std::fabs((std::max(low, prevSpeed) - low) / (high - low)));
    const double old = needle;
    // A negative needle has no position yet and starts at the target.
    double n = needle < 0 ? roundToFloat(h) : needle;
    if (h > n) {
        // The needle climbs a quarter of the scale per second and falls half of it, whatever the
        // distance to the target.
        n = n + 0.25 * tickDt;
    } else if (h < n) {
        n = n - 0.5 * tickDt;
    }
    n = roundToFloat(n);
    if (throttleApplied && n < old && old - n < 0.03) n = old;  // no flutter under throttle
    n = std::clamp(n, 0.0, 1.0);
    if (n < 0.1) n = kNeedleFloor;
    needle = n;
    return 100 * n;
}

double CarSim::tachDisplay(bool active) const {
    if (gear >= 0 && active && needle >= 0) return 100 * std::max(0.1, needle);
    return rpm;
}

// ---- engine and controls --------------------------------------------------

void CarSim::fallRpm() {
    rpm -= 60 * tickDt;
    if (rpm < 0) rpm = 0.01;
}

void CarSim::engineThrottle(double amount) {
    // During a shift the throttle has no effect: no drive is requested and the revs fall.
    if (shiftTimer > 0) {
        throttleInGear = false;
        throttleApplied = false;
        fallRpm();
        return;
    }
    throttleApplied = true;
    throttleInGear = gear >= 0;
    // Index 0 of gearRates belongs to neutral, which is gear -1.
    rpm += static_cast<double>(carSpec.gearRates[static_cast<std::size_t>(gear + 1)]) * tickDt * amount;
    if (nitroActive) rpm += carSpec.nitroRate * tickDt;
    rpm = std::clamp(rpm, 0.0, 100.0);
    if (rpm == 100) rpm = 98;  // the rev limiter bounces
}

void CarSim::engineRelease() {
    throttleInGear = false;
    throttleApplied = false;
    fallRpm();
    if (shiftTimer > 0) return;
    if (gear < 0) {
        // In neutral the revs sink until they drop below 8 and then jump to 10.5, so the idle
        // keeps wavering.
        rpm = rpm < 8 ? 10.5 : std::min(rpm, 100.0);  // idle
        return;
    }
    // In gear the road speed holds the revs up: prevSpeed 10 with a gearTable entry of 20 keeps
    // them at 50 or more.
    rpm = std::min(100.0, std::max(rpm, prevSpeed * 100 / gearTable[static_cast<std::size_t>(gear)]));
    if (rpm < 0) rpm = 0;
}

bool CarSim::shiftUp(bool active) {
    if (gear >= 4) return false;
    if (gear < 0) {
        // Leaving neutral costs no shift time and halves the revs.
        gear = 0;
        rpm = rpm / 2;
    } else {
        // Read before the gear changes, as the band depends on it. The test below cuts off
        // decimals, so 74.9 still counts as an early shift.
        const double t = tachValue(active);
        // A cl of 0.5 gives 1.5 * 0.25 = 0.375 s, or 0.1875 s for the shift out of gear 3.
        double time = (2 - static_cast<double>(tuning.cl)) * (gear == 3 ? 0.125 : 0.25);
        if (carSpec.isPlayer && static_cast<int>(t) <= 74) {
            time += 0.25;
            flags |= CarEvent::EarlyShift;
        }
        shiftTimer += time;
        ++gear;
    }
    flags |= CarEvent::ShiftedUp;
    rpm = std::clamp(rpm, 0.0, 100.0);
    return true;
}

bool CarSim::shiftDown() {
    if (gear < 0) return false;
    --gear;
    if (gear < 0) {
        rpm = 100;
    } else {
        rpm = std::min(100.0, prevSpeed * 100 / gearTable[static_cast<std::size_t>(gear)]);
        if (rpm < 0) rpm = 0;
    }
    flags |= CarEvent::ShiftedDown;
    return true;
}

void CarSim::steer(int direction) {
    steering = true;
    const double sign = direction >= 0 ? 1.0 : -1.0;
    if (steerInput * sign < 0) steerInput = 0;  // from the other side, through the middle first
    // The input grows more slowly towards its limit: 1.25 per second from the middle, 0.5 at 1.5.
    steerInput += sign * tickDt * 0.5 * (2.5 - std::fabs(steerInput));
    steerInput = std::clamp(steerInput, -2.5, 2.5);
}

void CarSim::launch() {
    flags |= CarEvent::Launched;
    wheelieTime = 0;
    wheeliePhase = true;
    rampTime = 0;
    // With wt and st at 0.5 the ramp lasts 1.5 s. A value above 0 also marks the ramp as running;
    // tractionStep sets it to 0 at the end.
    rampDuration = 3 - 2 * static_cast<double>(tuning.wt) - static_cast<double>(tuning.st);
}

void CarSim::startNitro() {
    flags |= CarEvent::NitroStarted;
    nitroActive = true;
}

void CarSim::applyInput(const CarInput& in, bool started) {
    if (in.throttle && !finished) {
        engineThrottle(in.throttleAmount);
        // The gear is tested before shiftUp runs below, so a car leaving neutral in this call can
        // launch in the next one at the earliest.
        if (!launched && gear >= 0 && !in.brake) {
            flags |= CarEvent::Launched;
            if (tuning.hp >= 0.9f) flags |= CarEvent::PowerLaunch;
            wheelieTime = 0;
            rampTime = 0;
            wheeliePhase = true;
            launched = true;
            rampDuration = 3 - 2 * static_cast<double>(tuning.wt) - static_cast<double>(tuning.st);
        }
    } else {
        engineRelease();
    }
    if (finished) {
        brakeRequest = true;
        gear = -1;
        return;
    }
    if (in.shiftUp) shiftUp(started);
    if (in.shiftDown && started && gear >= 0) shiftDown();
    if (in.brake) brakeRequest = true;
    bool jumpStart = false;
    if (!started) {
        // The gear counts after this call's shifts: in neutral the brakes hold the car, in gear
        // without the brake it is a jump start.
        if (gear < 0) {
            brakeRequest = true;  // held at the line
        } else if (!in.brake) {
            jumpStart = true;
        }
    }
    if (in.steerLeft) steer(+1);
    if (in.steerRight) steer(-1);
    if (in.boost && started && carSpec.hasNitro && !nitroActive && nitroTime < 2) startNitro();
    if (jumpStart) flags |= CarEvent::JumpStart;
}

void CarSim::tryNitro(bool nitroAllowed) {
    if (carSpec.hasNitro && !nitroActive && nitroTime < 2 && nitroAllowed) startNitro();
}

void CarSim::driveOpponent(bool started, bool raceOver, bool nitroAllowed) {
    if (finished || raceOver || collided) {
        engineRelease();
        brakeRequest = true;
        gear = -1;
        return;
    }
    // The throttle is held before the start too, so the revs build up while the brakes hold the
    // car.
    engineThrottle(1.0);
    if (!started) {
        brakeRequest = true;
        return;
    }
    const bool slowClass = carSpec.classEt >= 10.0f;
    bool shiftedFromNeutral = false;
    if (!launched) {
        if (gear < 0) {
            if (!slowClass) {
                shiftUp(true);
                shiftedFromNeutral = true;
            }
        } else {
            if (rpm > 20) launch();
            launched = true;
        }
    }
    if (slowClass) {
        if (gear > 1) tryNitro(nitroAllowed);
        // In neutral tachValue returns the revs, so a slow-class car enters its first gear once
        // they pass 78.
        if (tachValue(true) > 78) shiftUp(true);
        return;
    }
    // Leaves gear 0 at once, without waiting for the needle. shiftedFromNeutral keeps this line
    // from taking a second gear in the same call.
    if (!shiftedFromNeutral && gear <= 0) shiftUp(true);
    if (gear > 3) tryNitro(nitroAllowed);
    if (tachValue(true) > shiftPointFor(carSpec.classEt)) shiftUp(true);
}

// ---- traction -------------------------------------------------------------

void CarSim::tractionStep(bool started, bool raceOver, const LaneLimits* lanes) {
    const double dt = tickDt;
    // 1. lane lines
    if (lanes != nullptr && !raceOver && carSpec.isPlayer && !finished) {
        if ((lateral > 0 && lateral > static_cast<double>(lanes->leftLimit)) ||
            (lateral < 0 && std::fabs(lateral) > static_cast<double>(lanes->rightLimit))) {
            flags |= CarEvent::LaneFoul;
            brakeRequest = true;
        }
    }
    // 2. shift time
    if (shiftTimer > 0) shiftTimer = std::max(0.0, shiftTimer - dt);
    // 3. drive command; steering hard takes some of it
    drive = throttleInGear && gear >= 0 ? -0.75 : 0;
    if (steerInput != 0) {
        if (steering) {
            // Steering costs drive only above an input of 1.75: at 2 it leaves 0.9, at the limit
            // of 2.5 it leaves 0.7.
            drive *= std::min(1.0, 1.7 - 0.4 * std::fabs(steerInput));
        } else {
            steerInput += steerInput > 0 ? -5 * dt : 5 * dt;
            // Without this snap the steps of 5 * dt would carry the input back and forth across 0.
            if (std::fabs(steerInput) < 0.2) steerInput = 0;
        }
    }
    // 4. the player's needle
    if (carSpec.isPlayer) {
        tachValue(started);
        // The second call doubles the needle's pace in top gear.
        if (gear == 4) tachValue(started);
    }
    // 5. nitro
    if (carSpec.hasNitro && nitroActive) {
        nitroTime += dt;
        if (nitroTime >= 2) {
            flags |= CarEvent::NitroEnded;
            nitroActive = false;
            // Exactly 2 fails the nitroTime < 2 test before startNitro, so the nitro cannot be
            // started again.
            nitroTime = 2;
        }
    }
    // 6. wheelie phase
    if (wheeliePhase) {
        wheelieTime += dt;
        if (wheelieTime >= 2.5) {
            wheeliePhase = false;
            wheelieTime = 0;
        }
    }
    // 7. brakes
    if (blown) brakeRequest = true;
    if (blown || brakeRequest || !throttleInGear) drive = 0;
    // 8. drivetrain speed
    double cap = 10000;
    // In neutral cap stays at 10000, and the drivetrain does not hold the car back.
    if (gear >= 0) {
        cap = gearTopSpeed(gear);
        double rate = gear <= 2 ? static_cast<double>(tuning.gl) * 0.1 + 0.3 + static_cast<double>(tuning.hp)
                                : static_cast<double>(tuning.gh) * 0.1 + 0.3 + static_cast<double>(tuning.hp);
        if (nitroActive) rate *= 2.1;
        // The player's car lugs when its speed still fits a lower gear: a needle at 15 multiplies
        // the rate by 0.06, one at 25 by about 0.21. The tachValue calls here move the needle as
        // well.
        if (carSpec.isPlayer && gear >= 2 && bandOf(prevSpeed) < gear) {
            if (tachValue(started) < 20) {
                flags |= CarEvent::Lugging;
                rate *= tachValue(started) * kLugSlow;
            } else if (tachValue(started) < 30) {
                flags |= CarEvent::Lugging;
                rate *= tachValue(started) * kLugMild;
            }
        }
        double r = engineSpeed;
        if (drive < 0) {
            // Closes a share of the gap to the gear's top speed: from 20 towards 30 at rate 0.85
            // and dt 0.01 it adds 0.085. Off the throttle it loses 1 per second, but holds during
            // a shift.
            r += (cap - r) * rate * dt;
        } else if (shiftTimer <= 0) {
            r -= dt;
        }
        cap = r > 0 ? std::min(cap, r) : 0;
    }
    engineSpeed = cap;
    driving = drive != 0;
    // 9. the launch kick lifts the nose
    const double power = launchPower();
    if (power > 0 && wheeliePhase && wheelieTime < 1.5 && gear <= 1) {
        wheelieKick = true;
        // The push weakens as the sine of the pitch nears the launch power and stops beyond it.
        if (power >= std::sin(pitch)) {
            pitchRate += (power - std::fabs(std::sin(pitch))) / power * dt * 15 * 0.5 / kPitchInertia;
        }
    } else {
        wheelieKick = false;
    }
    // 10. the drivetrain caps the ground speed
    prevSpeed = speed;
    // prevSpeed keeps the speed from before this cap; the needle, the band test and the revs work
    // with that value.
    if (std::fabs(speed) >= engineSpeed) speed = engineSpeed;
    // 11. front wheels
    steerAngle = -0.25 * steerInput;
    // 12. traction ramp
    if (rampDuration > 0) {
        rampTime += dt;
        if (rampTime >= rampDuration) {
            flags |= CarEvent::FullGrip;
            rampDuration = 0;
            grip = 1.5;
        } else {
            // Grip is 0 for the first 40 % of the ramp, climbs from 0.2 towards 0.5 and jumps to
            // 1.5 at the end. With a ramp of 2 s, 0.5 s gives 0 and 1 s gives 0.25.
            const double g = rampTime / rampDuration * 0.5;
            grip = g < 0.2 ? 0 : g;
        }
    }
    // 13.
    braking = blown || brakeRequest;
    // The requests last one tick, so the controls must set them again before each call.
    throttleInGear = false;
    steering = false;
    brakeRequest = false;
    // 14.
    if (carSpec.isPlayer) tachValue(started);
}

// ---- collision ------------------------------------------------------------

namespace {

struct Box {
    double x, y, c, s;  // centre, and the heading's cosine and sine
};

Box boxOf(const CarSim& car, double offset) {
    return {car.distance + offset, car.carSpec.laneOffset + car.lateral, std::cos(car.heading), std::sin(car.heading)};
}

// Whether any corner of `a` lies inside `b`.
bool cornerInside(const Box& a, const Box& b) {
    for (const double along : {kCarHalfLength, -kCarHalfLength}) {
        for (const double across : {kCarHalfWidth, -kCarHalfWidth}) {
            // Turns the corner by a's heading into track coordinates; u and w below turn it back
            // by b's heading, where b is an upright rectangle. A corner exactly on the edge counts
            // as inside.
            const double px = a.x + along * a.c - across * a.s;
            const double py = a.y + along * a.s + across * a.c;
            const double dx = px - b.x, dy = py - b.y;
            const double u = dx * b.c + dy * b.s;   // along b
            const double w = -dx * b.s + dy * b.c;  // across b
            if (std::fabs(w) <= kCarHalfWidth && std::fabs(u) <= kCarHalfLength) return true;
        }
    }
    return false;
}

}  // namespace

bool carsOverlap(const CarSim& a, const CarSim& b, double offsetA, double offsetB) {
    const Box boxA = boxOf(a, offsetA), boxB = boxOf(b, offsetB);
    // Both directions are needed: a corner of one car can poke into the other's side while none of
    // the other's corners lies inside the first.
    return cornerInside(boxB, boxA) || cornerInside(boxA, boxB);
}

// ---- start lights ---------------------------------------------------------

bool StartLights::step(double dt, bool running) {
    // Taken before the countdown moves on, so lightIndex and the green test use the same value.
    // Green comes at 2 s left, where 180 - 60 reaches 120. While running is false only time
    // advances.
    shownRemaining = remaining;
    time += dt;
    bool turnedGreen = false;
    if (180 - 30 * shownRemaining >= 120 && !green) {
        green = true;
        greenTime = time;
        turnedGreen = true;
    }
    if (running) remaining = std::max(0.0, remaining - dt);
    return turnedGreen;
}

int StartLights::lightIndex() const {
    // Counts up 30 per second from 0 at 6 s left: 3 s left give 90 and light 4, 2 s give 120 and
    // light 5, in the step that turns green.
    const double x = 180 - 30 * shownRemaining;
    if (x < 0) return 0;
    if (x < 27) return 1;
    if (x < 58) return 2;
    if (x < 89) return 3;
    if (x < 120) return 4;
    if (x < 151) return 5;
    if (x < 180) return 6;
    return 7;
}

}  // namespace tvx::race
