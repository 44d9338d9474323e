/*
 * Steps the car model tick by tick with hand-made input and checks rpm, gears, launch, grip,
 * nitro, lane fouls, steering, overlap and the start lights against exact numbers. A player tick
 * runs motionStep, then applyInput, then tractionStep; an opponent gets driveOpponent in place of
 * applyInput. Events are bits in flags that describe the latest tick, so they have to be read
 * before stepping on. Some tests set fields by hand and call one step alone, to reach a state
 * without driving there.
 */
#include "race/car_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tvx::race {
namespace {

constexpr double kTick = 1.0 / 60;
constexpr GearRates kRates{60, 34, 26, 20, 16, 13};  // the sample's 17 s row

CarSpec playerSpec(TuningFactors tuning = {}) {
    CarSpec carSpec;
    carSpec.tuning = tuning;
    carSpec.gearRates = kRates;
    carSpec.classEt = 17;
    carSpec.isPlayer = true;
    return carSpec;
}

TuningFactors allTuning(float v) { return {v, v, v, v, v, v, v}; }

CarInput throttle(bool brake = false) {
    CarInput in;
    in.throttle = true;
    in.throttleAmount = 1;
    in.brake = brake;
    return in;
}

// One tick of the player's car as the session runs it.
void tickPlayer(CarSim& car, const CarInput& in, bool started, const LaneLimits* lanes = nullptr) {
    car.motionStep(kTick);
    car.applyInput(in, started);
    car.tractionStep(started, false, lanes);
}

// Puts a fresh player car in first gear and launches it at the green.
CarSim launchedCar(TuningFactors tuning) {
    CarSim car(playerSpec(tuning));
    // First gear goes in before the green with the brake held, which avoids a jump start. The
    // second tick releases the brake at the green, and that launches the car, so rampDuration is
    // already set on return.
    CarInput first = throttle(true);
    first.shiftUp = true;
    tickPlayer(car, first, false);
    tickPlayer(car, throttle(), true);
    return car;
}

TEST(CarSimTest, EngineIdlesAndBouncesOffTheLimiterInNeutral) {
    CarSim idle(playerSpec());
    std::vector<double> seen;
    for (int i = 0; i < 120; ++i) {
        tickPlayer(idle, CarInput{}, false);
        seen.push_back(idle.rpm);
    }
    EXPECT_EQ(seen.front(), 10.5);  // 0 falls below 8 and becomes the idle
    // The allowed values lie one apart: a further step down from 8.5 would give 7.5, under the
    // floor of 8, so the engine returns to 10.5.
    for (double rpm : seen) EXPECT_TRUE(rpm == 10.5 || rpm == 9.5 || rpm == 8.5) << rpm;
    EXPECT_EQ(idle.speed, 0.0);
    EXPECT_EQ(idle.distance, 0.0);

    CarSim revving(playerSpec());
    tickPlayer(revving, throttle(), false);
    // One tick at 60 per second gives 1, which is below the idle floor of 8 and still stands, so
    // the floor does not apply while the throttle is on.
    EXPECT_DOUBLE_EQ(revving.rpm, 60 * kTick);  // the neutral rate
    bool bounced = false;
    for (int i = 0; i < 200; ++i) {
        tickPlayer(revving, throttle(), false);
        EXPECT_LT(revving.rpm, 100.0);
        bounced = bounced || revving.rpm == 98;
    }
    EXPECT_TRUE(bounced);
    EXPECT_EQ(revving.engineSpeed, 10000.0);
    EXPECT_FALSE(revving.driving);
    EXPECT_EQ(revving.distance, 0.0);
}

TEST(CarSimTest, ShiftTimesByClutchGearAndNeedle) {
    struct Case {
        double needle;
        float clutch;
        int gear;
        bool player;
        double time;
        bool early;
    };
    const Case cases[] = {
        {0.749, 0, 0, true, 0.75, true},     // the needle reads 74: 0.25 s more
        {0.75, 0, 0, true, 0.5, false},      // 75: none
        {0.749, 0, 0, false, 0.5, false},    // the opponent pays no penalty
        {0.9, 1, 1, true, 0.25, false},      // full clutch halves a normal shift
        {0.9, 0, 3, true, 0.25, false},      // fourth into fifth takes half
        {0.9, 1, 3, true, 0.125, false},
    };
    // The base shift takes 0.5 s. Full clutch tuning halves it and so does the step into fifth, so
    // both together give 0.5 / 2 / 2 = 0.125 s. A player who shifts with the needle under 75 pays
    // 0.25 s on top, which makes 0.75 s in the first row.
    for (const Case& c : cases) {
        CarSpec carSpec = playerSpec();
        carSpec.tuning.cl = c.clutch;
        carSpec.isPlayer = c.player;
        CarSim car(carSpec);
        // Gears count from -1 for neutral and 0 for first, so 3 is fourth and 4 is the top gear.
        car.gear = c.gear;
        car.needle = c.needle;  // with no tick yet, a reading does not move the needle
        EXPECT_TRUE(car.shiftUp(true));
        EXPECT_EQ(car.gear, c.gear + 1);
        EXPECT_DOUBLE_EQ(car.shiftTimer, c.time) << c.needle << " " << c.gear;
        EXPECT_EQ((car.flags & CarEvent::EarlyShift) != 0, c.early);
        EXPECT_NE(car.flags & CarEvent::ShiftedUp, 0);
    }
    CarSim top(playerSpec());
    top.gear = 4;
    EXPECT_FALSE(top.shiftUp(true));
    CarSim neutral(playerSpec());
    neutral.rpm = 80;
    EXPECT_TRUE(neutral.shiftUp(false));
    EXPECT_EQ(neutral.gear, 0);
    EXPECT_EQ(neutral.rpm, 40.0);
    EXPECT_EQ(neutral.shiftTimer, 0.0);
}

TEST(CarSimTest, ShiftingDownCapsTheSpeedAtTheLowerGearsTop) {
    CarSim car(playerSpec());
    car.gear = 2;
    // Close to the top speed of gear 2, so that the cap of gear 1 has something to cut.
    car.speed = car.gearTopSpeed(2) - 0.5;
    car.engineSpeed = car.speed;
    car.tickDt = kTick;
    EXPECT_TRUE(car.shiftDown());
    EXPECT_EQ(car.gear, 1);
    car.tractionStep(true, false, nullptr);
    EXPECT_LE(car.speed, car.gearTopSpeed(1));
    EXPECT_NE(car.flags & CarEvent::ShiftedDown, 0);
    car.gear = -1;
    EXPECT_FALSE(car.shiftDown());
}

// Throttle in first without the brake before the green is a jump start. With the brake held the
// car waits without an event and launches on the first green tick; tuning of 0.95 makes that a
// power launch.
TEST(CarSimTest, JumpStartLaunchAndPowerLaunch) {
    CarInput firstNoBrake = throttle();
    firstNoBrake.shiftUp = true;
    CarSim jumper(playerSpec());
    tickPlayer(jumper, firstNoBrake, false);
    EXPECT_NE(jumper.flags & CarEvent::JumpStart, 0);
    EXPECT_FALSE(jumper.launched);  // the gear came after this tick's throttle
    tickPlayer(jumper, throttle(), false);
    EXPECT_NE(jumper.flags & CarEvent::JumpStart, 0);
    EXPECT_NE(jumper.flags & CarEvent::Launched, 0);  // it launches before the green too
    EXPECT_TRUE(jumper.launched);

    CarInput firstBraked = throttle(true);
    firstBraked.shiftUp = true;
    CarSim held(playerSpec(allTuning(0.95f)));
    tickPlayer(held, firstBraked, false);
    EXPECT_EQ(held.flags & (CarEvent::JumpStart | CarEvent::Launched), 0);
    tickPlayer(held, throttle(), true);
    EXPECT_NE(held.flags & CarEvent::Launched, 0);
    EXPECT_NE(held.flags & CarEvent::PowerLaunch, 0);

    // The opponent launches only after the green, once rpm exceeds 20.
    CarSpec oppSpec = playerSpec();
    oppSpec.isPlayer = false;
    oppSpec.classEt = 12;
    CarSim opp(oppSpec);
    for (int i = 0; i < 120; ++i) {
        opp.motionStep(kTick);
        opp.driveOpponent(false, false, true);
        opp.tractionStep(false, false, nullptr);
        EXPECT_FALSE(opp.launched);
        EXPECT_EQ(opp.gear, -1);
    }
    // The engine has revved to more than 78 while waiting, far over the 20 a launch needs, so the
    // gear change alone decides the launch tick.
    EXPECT_GT(opp.rpm, 78.0);
    int launchTick = -1;
    for (int i = 0; i < 10 && launchTick < 0; ++i) {
        opp.motionStep(kTick);
        opp.driveOpponent(true, false, true);
        opp.tractionStep(true, false, nullptr);
        if ((opp.flags & CarEvent::Launched) != 0) launchTick = i;
    }
    EXPECT_EQ(launchTick, 1);  // shifted into first at the green, launched in the next tick
    EXPECT_EQ(opp.gear, 0);
}

TEST(CarSimTest, TractionRampAndGaugeSpeed) {
    CarSim slow = launchedCar(allTuning(0));
    EXPECT_DOUBLE_EQ(slow.rampDuration, 3.0);
    double firstGripTime = -1;
    bool sawFullGrip = false;
    // 200 ticks are 3.33 s, enough to run past the 3 s ramp. A rampDuration of 0 marks the ramp as
    // over, so the checks that belong to it are skipped from then on.
    for (int i = 0; i < 200; ++i) {
        tickPlayer(slow, throttle(), true);
        if (slow.rampTime < 1.2 - 1e-9 && slow.rampDuration > 0) {
            EXPECT_EQ(slow.grip, 0.0) << slow.rampTime;
        }
        if (firstGripTime < 0 && slow.grip > 0) {
            firstGripTime = slow.rampTime;
            EXPECT_GE(slow.grip, 0.2);
        }
        if ((slow.flags & CarEvent::FullGrip) != 0) {
            sawFullGrip = true;
            EXPECT_EQ(slow.grip, 1.5);
            EXPECT_EQ(slow.rampDuration, 0.0);
        }
        if (slow.rampDuration > 0 && slow.rampTime <= 1.2) {
            EXPECT_EQ(slow.speed, 0.0);
            EXPECT_GT(slow.gaugeSpeedMph(), slow.speedMph());  // the wheels spin
        }
    }
    EXPECT_NEAR(firstGripTime, 1.2, kTick);  // no grip for 40 % of the 3 s ramp
    EXPECT_TRUE(sawFullGrip);
    EXPECT_GT(slow.speed, 0.0);

    CarSim sticky = launchedCar(allTuning(1));
    EXPECT_EQ(sticky.rampDuration, 0.0);
    for (int i = 0; i < 30; ++i) tickPlayer(sticky, throttle(), true);
    EXPECT_EQ(sticky.grip, 1.65);
    EXPECT_GT(sticky.speed, 0.0);
    EXPECT_EQ(sticky.gaugeSpeedMph(), sticky.speedMph());
}

TEST(CarSimTest, NitroBurnsTwoSecondsOnce) {
    CarSpec carSpec = playerSpec();
    carSpec.hasNitro = true;
    carSpec.nitroRate = 10;
    CarSim car(carSpec);
    CarInput boost = throttle();
    boost.boost = true;
    tickPlayer(car, boost, false);  // before the start the button does nothing
    EXPECT_FALSE(car.nitroActive);
    int started = 0, ended = 0, burning = 0;
    for (int i = 0; i < 400; ++i) {
        tickPlayer(car, boost, true);
        started += (car.flags & CarEvent::NitroStarted) != 0;
        ended += (car.flags & CarEvent::NitroEnded) != 0;
        // nitroActive is already false in the tick that ends the burn, so the end event is counted
        // as well. The button stays down for all 400 ticks, which shows that a spent nitro does
        // not start again.
        burning += car.nitroActive || (car.flags & CarEvent::NitroEnded) != 0;
    }
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(car.nitroTime, 2.0);
    // 120 additions of 1/60 fall just short of 2; the 121st reaches it.
    EXPECT_EQ(burning, 121);
}

TEST(CarSimTest, SubStepsFallDueAtSixtySixAHertz) {
    CarSim car(playerSpec());
    car.speed = 5;  // below 10.44 an undriven car rolls on at constant speed
    int total = 0;
    std::vector<int> doubles;
    for (int tick = 1; tick <= 61; ++tick) {
        const double before = car.distance;
        car.motionStep(kTick);
        // Each sub-step moves the car by speed / 66, so the distance gained times 66 / 5 is the
        // number of sub-steps, rounded to drop float error.
        const int steps = static_cast<int>(std::lround((car.distance - before) * 66 / 5));
        if (tick <= 60) total += steps;
        if (steps == 2) doubles.push_back(tick);
    }
    // A tick is worth 66 / 60 = 1.1 sub-steps, so an extra one falls due every tenth tick. The
    // first comes in tick 11, which leaves five within 60 ticks: 60 + 5 = 65.
    EXPECT_EQ(total, 65);
    EXPECT_EQ(doubles, (std::vector<int>{11, 21, 31, 41, 51, 61}));
}

TEST(CarSimTest, LaneLinesFoulOnlyBeyondTheLimit) {
    const LaneLimits lanes = laneLimitsFor(5);
    EXPECT_EQ(lanes.leftLimit, 1.5f);
    EXPECT_EQ(lanes.rightLimit, 1.2f);
    EXPECT_EQ(laneLimitsFor(-3).rightLimit, 1.5f);
    EXPECT_EQ(laneLimitsFor(9).leftLimit, 1.5f);
    // The limits are floats. Widened to double they keep their exact value, so nextafter gives the
    // nearest double beyond the line, while a car exactly on the line stays legal. Lateral is
    // positive to the left.
    const double left = lanes.leftLimit, right = lanes.rightLimit;
    struct Case {
        double lateral;
        bool foul;
    };
    const Case cases[] = {{left, false},
                          {std::nextafter(left, 10.0), true},
                          {-right, false},
                          {std::nextafter(-right, -10.0), true},
                          {0, false}};
    for (const Case& c : cases) {
        CarSim car(playerSpec());
        car.lateral = c.lateral;
        car.motionStep(kTick);
        car.tractionStep(true, false, &lanes);
        EXPECT_EQ((car.flags & CarEvent::LaneFoul) != 0, c.foul) << c.lateral;
        EXPECT_EQ(car.braking, c.foul);
        car.flags = 0;
        car.tractionStep(true, true, &lanes);  // a decided race checks no lines
        EXPECT_EQ(car.flags & CarEvent::LaneFoul, 0);
    }
}

TEST(CarSimTest, SteeringMovesThroughTheMiddleAndReturns) {
    CarSim car(playerSpec());
    car.tickDt = kTick;
    car.steer(+1);
    EXPECT_DOUBLE_EQ(car.steerInput, kTick * 0.5 * 2.5);
    car.steerInput = 1.0;
    car.steer(-1);  // from the other side it first snaps to 0
    EXPECT_DOUBLE_EQ(car.steerInput, -kTick * 0.5 * 2.5);
    car.steerInput = 1.0;
    // Without steering the input runs back at 5 per second: 1 - 5 / 60 = 0.917, and the angle is
    // -0.25 times that, -0.229. From 0.25 the same step gives 0.167, below 0.2, so it ends at 0.
    car.steering = false;
    car.tractionStep(true, false, nullptr);
    EXPECT_DOUBLE_EQ(car.steerInput, 1.0 - 5 * kTick);
    EXPECT_DOUBLE_EQ(car.steerAngle, -0.25 * car.steerInput);
    car.steerInput = 0.25;
    car.tractionStep(true, false, nullptr);
    EXPECT_EQ(car.steerInput, 0.0);  // below 0.2 it snaps home
}

TEST(CarSimTest, CarsOverlapWhenACornerIsInside) {
    struct Case {
        const char* what;
        double distanceB, laneB, headingB;
        bool overlap;
    };
    // The cars are 1.55 long and about 0.9 wide, and overlap means that a corner of one lies
    // inside the other. Crossed at right angles on one spot, each corner sits 0.775 to the side of
    // the other car, beyond its half width of 0.45, so none is inside.
    const Case cases[] = {
        {"side by side in their lanes", 0, 2.29, 0, false},
        {"the same place", 0, -1.6775, 0, true},
        {"nose to tail, just inside", 1.5499, -1.6775, 0, true},
        {"nose to tail, 1.55 apart", 1.55, -1.6775, 0, false},  // the half-lengths are floats below 0.775
        {"beside, just inside", 0, -1.6775 + 0.8999, 0, true},
        {"crossed without a corner inside", 0, -1.6775, std::acos(-1.0) / 2, false},
        {"turned and closer", 0.5, -1.0, 0.6, true},
    };
    for (const Case& c : cases) {
        CarSpec a = playerSpec(), b = playerSpec();
        a.laneOffset = -1.6775;
        b.laneOffset = c.laneB;
        CarSim carA(a), carB(b);
        carB.distance = c.distanceB;
        carB.heading = c.headingB;
        EXPECT_EQ(carsOverlap(carA, carB, 0, 0), c.overlap) << c.what;
        EXPECT_EQ(carsOverlap(carB, carA, 0, 0), c.overlap) << c.what;
    }
}

TEST(CarSimTest, StartLightsCountDownToTheGreen) {
    const struct {
        double shown;
        int index;
    } cases[] = {{7.0, 0}, {6.0, 1}, {5.0, 2}, {3.0, 4}, {2.0, 5}, {0.5, 6}, {0.0, 7}};
    // The index is the whole seconds gone from 7: with 0.5 left 6.5 are gone, so index 6.
    for (const auto& c : cases) {
        StartLights lights;
        lights.shownRemaining = c.shown;
        EXPECT_EQ(lights.lightIndex(), c.index) << c.shown;
    }
    StartLights lights;
    int greenStep = 0;
    // Counting from 7 s to 2 s takes about 300 ticks, and 600 ticks also run past the full 7 s, so
    // remaining ends at 0.
    for (int i = 1; i <= 600; ++i) {
        if (lights.step(kTick, true)) {
            EXPECT_EQ(greenStep, 0);
            greenStep = i;
        }
    }
    // The step after the one that brought the countdown to 2 s.
    EXPECT_EQ(greenStep, 302);
    EXPECT_TRUE(lights.green);
    EXPECT_NEAR(lights.greenTime, 302 * kTick, 1e-12);
    EXPECT_EQ(lights.remaining, 0.0);
    StartLights held;
    // With false the clock runs on but the countdown stands.
    held.step(kTick, false);
    EXPECT_EQ(held.remaining, 7.0);
    EXPECT_EQ(held.time, kTick);
}

}  // namespace
}  // namespace tvx::race
