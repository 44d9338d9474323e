/*
 * Drives a race session tick by tick at a fixed 60 Hz and checks its public state after each step:
 * the countdown, sound events, outcomes, finish times, replay and network play. Most outcome tests
 * do not drive a whole race; they wait for the green with toGreen and then use crossAt to put a
 * car on the line at a chosen time, in that order, because crossAt counts from the green. The
 * determinism tests instead take a digest of the state after every tick and compare whole runs.
 * The network tests use a link double whose fields play the remote player.
 */
#include "race/race_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "alloc_counter.h"
#include "race_fixtures.h"

namespace tvx::race {
namespace {

// Used both as the tick length and in the expected values, so that checks such as 7.0 - kTick can
// demand exact equality.
constexpr double kTick = 1.0 / 60;

// The sample game's car statistics (cfg\carstats.ini).

RaceCar carRated(float rating, float tuning) {
    RaceCar car;
    car.rating = rating;
    // One value fills all seven tuning entries, so a car is described by just two numbers.
    car.tuning = {tuning, tuning, tuning, tuning, tuning, tuning, tuning};
    return car;
}

// Both cars get the same rating and tuning, so neither has an edge from its data. The opponent
// stays unset when withOpponent is false.
RaceSetup makeSetup(RaceKind kind, bool withOpponent) {
    RaceSetup s;
    s.kind = kind;
    s.carStats = test::sampleCarStats();
    s.player = carRated(13, 0.55f);
    if (withOpponent) s.opponent = carRated(13, 0.55f);
    return s;
}

// A track no car reaches by driving.
TrackInfo endlessTrack() {
    TrackInfo t = defaultTrackInfo(5);
    // Far longer than any run here, so a car finishes only when crossAt moves it to this distance.
    t.length = 1e9;
    return t;
}

// Ticks with `input` until `done` holds (at most `limit` ticks); the OR of
// the sound events seen.
std::uint32_t tickUntil(RaceSession& s, const std::function<bool()>& done, int limit = 5000,
                        const CarInput& input = {}) {
    // done is asked before each tick, so no tick runs if it already holds. The events are gathered
    // because s.events describes the latest tick only; reading it after the loop would miss
    // earlier sounds.
    std::uint32_t seen = 0;
    for (int i = 0; i < limit && !done(); ++i) {
        s.tick(input, kTick);
        seen |= s.events;
    }
    return seen;
}

std::uint32_t tickN(RaceSession& s, int n, const CarInput& input = {}) {
    // The predicate counts its own calls. For n = 3 it sees 0, 1 and 2, letting three ticks run,
    // and stops the loop at 3; the limit of n + 1 never cuts in first.
    int i = 0;
    return tickUntil(s, [&] { return i++ >= n; }, n + 1, input);
}

void toGreen(RaceSession& s) {
    // Runs with no input, which leaves the player's car in neutral and so avoids a jump start. If
    // the green never comes, the check below fails after 5000 ticks, but ends only this helper.
    tickUntil(s, [&] { return s.lights.green; });
    ASSERT_TRUE(s.lights.green);
}

// Puts the car across the line in the next tick, `seconds` after the green.
void crossAt(RaceSession& s, CarSim& car, double seconds) {
    // The coming tick adds its own length to the time, so it is set one tick early: for 11 s it
    // becomes green + 10.983, and the tick brings it to 11. This may also turn the time back.
    s.lights.time = s.lights.greenTime + seconds - kTick;
    car.distance = s.track.length;
}

// ---- the countdown, the events and the readouts -----------------------------

TEST(RaceSessionTest, CountdownLightsAndEventsOfATick) {
    RaceSession s;
    // With no lane swap the player has the lane at -1.6775 and the opponent the one at 2.29; the
    // client in the network test below gets them the other way round.
    s.start(makeSetup(RaceKind::Quick, true), defaultTrackInfo(5));
    EXPECT_TRUE(s.opponentCar.has_value());
    EXPECT_EQ(s.laneSwap, 0);
    EXPECT_EQ(s.playerCar.carSpec.laneOffset, -1.6775);
    EXPECT_EQ(s.opponentCar->carSpec.laneOffset, 2.29);
    EXPECT_EQ(s.opponentCar->carSpec.nitroRate, 40.0);  // 10 x (location - 1)
    s.tick({}, kTick);
    // Compared as a whole rather than by bit: the first tick raises the revs and nothing else.
    EXPECT_EQ(s.events, RaceSoundEvent::Revs);
    EXPECT_EQ(s.lights.remaining, 7.0 - kTick);
    std::vector<std::uint32_t> lights;
    // With the tick above this makes 401 ticks, about 6.68 of the countdown's 7 seconds, enough
    // for all four lights to show.
    for (int i = 0; i < 400; ++i) {
        s.tick({}, kTick);
        const std::uint32_t lit = s.events & (RaceSoundEvent::Light1 | RaceSoundEvent::Light2 |
                                              RaceSoundEvent::Light3 | RaceSoundEvent::Light4);
        // The whole mask is stored, so two lights in one tick, a repeated light or a wrong order
        // would all make the list differ from the expected one.
        if (lit != 0) lights.push_back(lit);
        EXPECT_EQ(s.events & RaceSoundEvent::Revs, 0u);
        EXPECT_EQ(s.speedReadout, 0.0);
    }
    EXPECT_EQ(lights, (std::vector<std::uint32_t>{RaceSoundEvent::Light1, RaceSoundEvent::Light2,
                                                  RaceSoundEvent::Light3, RaceSoundEvent::Light4}));
    EXPECT_EQ(s.lightsShown, 4);

    RaceSession test;
    RaceSetup testSetup = makeSetup(RaceKind::TestTrack, false);
    // The setup's location and the track info must name the same place, so both are 0 here.
    testSetup.location = 0;
    test.start(testSetup, defaultTrackInfo(0));
    test.tick({}, kTick);
    EXPECT_EQ(test.events & RaceSoundEvent::Revs, 0u);  // no revs on the test track
    EXPECT_FALSE(test.opponentCar.has_value());
    EXPECT_EQ(test.laneLimits.leftLimit, 1.0f);
}

TEST(RaceSessionTest, IntroFlightHoldsTheCountdownUntilSkipped) {
    TrackInfo track = defaultTrackInfo(5);
    // Flight lengths are in units of 1/30 s: 60 is two seconds, or 120 ticks.
    track.introLength = 60;  // two seconds of flight
    RaceSession s;
    s.start(makeSetup(RaceKind::Quick, true), track);
    s.tick({}, kTick);
    EXPECT_TRUE(s.flyover);
    EXPECT_EQ(s.lights.remaining, 7.0 - kTick);  // it moved only before the flight began
    // Half a second, well inside the flight, so the countdown must stand exactly where it was.
    tickN(s, 30);
    EXPECT_EQ(s.lights.remaining, 7.0 - kTick);
    CarInput skip;
    skip.skip = true;
    s.tick(skip, kTick);
    EXPECT_FALSE(s.flyover);
    // The skip moves the flight time to its end instead of leaving it where it stood, which was
    // about 15 after half a second.
    EXPECT_EQ(s.flyoverTime, 60.0);
    s.tick({}, kTick);
    EXPECT_LT(s.lights.remaining, 7.0 - kTick);
}

TEST(RaceSessionTest, DrivenRaceRaisesDrivingEventsAndReadouts) {
    RaceSession s;
    RaceSetup setup = makeSetup(RaceKind::Quick, true);
    setup.player.nitro = 1;
    s.start(setup, defaultTrackInfo(5));
    std::uint32_t seen = 0;
    bool boosted = false;
    // The tick limit of 50 s keeps a race that never ends from hanging the test.
    while (!s.over && s.tickCount < 3000) {
        CarInput in = test::fixedDriverInput(s);
        // The nitro is held only in third gear; boosted proves that the driver got that far, or
        // the NitroStart check would mean little.
        in.boost = s.playerCar.gear == 3;
        boosted = boosted || in.boost;
        s.tick(in, kTick);
        seen |= s.events;
    }
    ASSERT_TRUE(s.over);
    EXPECT_TRUE(boosted);
    for (std::uint32_t bit : {RaceSoundEvent::Launch, RaceSoundEvent::Shift, RaceSoundEvent::NitroStart}) {
        EXPECT_NE(seen & bit, 0u) << bit;
    }
    EXPECT_EQ(s.nitroGlow, 2.0);
    EXPECT_GT(s.topSpeedMph, 0.0);
    // The readout may have fallen since the peak, but the top speed never lies below it.
    EXPECT_GE(s.topSpeedMph, s.speedReadout);
    EXPECT_GT(s.playerEt, 9.0f);
    EXPECT_LT(s.playerEt, 22.0f);
    EXPECT_GT(s.opponentEt, 9.0f);
    EXPECT_EQ(s.result().playerEt, static_cast<double>(s.playerEt));
    // Six seconds are 360 ticks at this rate, and one more completes the count.
    const std::uint64_t tail = test::driveToEnd(s, 1000);
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(tail, 361u);  // the 6 s end timer
}

TEST(RaceSessionTest, TicksAfterTheStartDoNotAllocate) {
    RaceSetup setup = makeSetup(RaceKind::Street, true);
    // Breaks the car down if it is still racing after 12 s, so that the wear check is asked during
    // the measured stretch too.
    setup.wearCheck = [](double clock) { return clock > 12.0; };
    RaceSession s;
    s.start(setup, defaultTrackInfo(5));
    // Counted after start, which may allocate. Everything later, including startReplay and the
    // replay's loop, must leave the count unchanged, so storage for the recording has to be ready
    // by now.
    const std::size_t before = test::heapAllocations();
    test::driveToEnd(s, 60 * 60);
    EXPECT_TRUE(s.finished);
    s.startReplay();
    test::driveToEnd(s, 60 * 60);
    s.tick({}, kTick);  // the replay loops
    EXPECT_EQ(test::heapAllocations(), before);
}

// ---- outcomes ---------------------------------------------------------------

TEST(RaceSessionTest, QualifyingIsJudgedByTheEtWindowAlone) {
    struct Case {
        double et;
        RaceOutcome outcome;
    };
    // Class 1 accepts times from 15 to 20 s with both ends included: 14.9 is too quick, 20.1 too
    // slow, while 15.0 and 20.0 still qualify.
    const Case cases[] = {{17.5, RaceOutcome::Won}, {14.9, RaceOutcome::Lost}, {20.1, RaceOutcome::Lost},
                          {15.0, RaceOutcome::Won}, {20.0, RaceOutcome::Won}};
    for (const Case& c : cases) {
        RaceSetup setup = makeSetup(RaceKind::Qualifying, true);
        setup.etClass = 1;
        RaceSession s;
        s.start(setup, endlessTrack());
        toGreen(s);
        crossAt(s, *s.opponentCar, 5);  // the opponent's finish decides nothing
        s.tick({}, kTick);
        EXPECT_EQ(s.outcome, RaceOutcome::None);
        // The opponent gets no time in a qualifying run, even though it has just crossed.
        EXPECT_EQ(s.opponentEt, 0.0f);
        // Sets the race time anew, so the opponent's crossing at 5 s does not shift the player's.
        crossAt(s, s.playerCar, c.et);
        s.tick({}, kTick);
        EXPECT_EQ(s.outcome, c.outcome) << c.et;
        EXPECT_TRUE(s.over);
        EXPECT_FLOAT_EQ(s.playerEt, static_cast<float>(c.et));
        // Qualifying raises neither the win nor the lose sound, whichever way it is judged.
        EXPECT_EQ(s.events & (RaceSoundEvent::Win | RaceSoundEvent::Lose), 0u);
        EXPECT_TRUE(s.canReplay());
    }
}

TEST(RaceSessionTest, JumpStartFoulsAndOffersNoReplay) {
    // Both kinds foul alike but report it differently: code 2 for a street race, 4 for a quick
    // race.
    for (RaceKind kind : {RaceKind::Quick, RaceKind::Street}) {
        RaceSession s;
        s.start(makeSetup(kind, true), defaultTrackInfo(5));
        tickN(s, 30);
        CarInput first;
        first.shiftUp = true;  // into gear without the brake
        s.tick(first, kTick);
        EXPECT_EQ(s.outcome, RaceOutcome::Foul);
        EXPECT_TRUE(s.over);
        EXPECT_NE(s.events & RaceSoundEvent::Lose, 0u);
        EXPECT_TRUE(s.playerCar.finished);
        // A foul stops both cars, though only the player made it, and no time is kept.
        EXPECT_TRUE(s.opponentCar->finished);
        EXPECT_EQ(s.playerEt, 0.0f);
        EXPECT_FALSE(s.canReplay());
        EXPECT_EQ(s.result().resultCode, kind == RaceKind::Street ? 2 : 4);
    }
}

TEST(RaceSessionTest, WinSoundsWhenTheOpponentCrossesAndLoseAtOnce) {
    RaceSession first;
    first.start(makeSetup(RaceKind::Quick, true), endlessTrack());
    toGreen(first);
    crossAt(first, first.playerCar, 11);
    first.tick({}, kTick);
    // The winner is known at the first crossing, but the race stays open and silent until the
    // second car is in.
    EXPECT_EQ(first.outcome, RaceOutcome::Won);
    EXPECT_FALSE(first.over);
    EXPECT_EQ(first.events & RaceSoundEvent::Win, 0u);
    std::uint32_t seen = tickN(first, 60);
    EXPECT_EQ(seen & (RaceSoundEvent::Win | RaceSoundEvent::Lose), 0u);
    // Sixty ticks after 11 s the time stands near 12; this moves it on so that the opponent
    // finishes at 12.5.
    crossAt(first, *first.opponentCar, 12.5);
    first.tick({}, kTick);
    EXPECT_NE(first.events & RaceSoundEvent::Win, 0u);
    EXPECT_TRUE(first.over);
    EXPECT_EQ(first.outcome, RaceOutcome::Won);
    EXPECT_FLOAT_EQ(first.playerEt, 11.0f);
    EXPECT_FLOAT_EQ(first.opponentEt, 12.5f);
    seen = tickN(first, 100);
    EXPECT_EQ(seen & (RaceSoundEvent::Win | RaceSoundEvent::Lose), 0u);  // once

    RaceSession second;
    second.start(makeSetup(RaceKind::Quick, true), endlessTrack());
    toGreen(second);
    // The other way round, the player has lost once the opponent crosses, yet the race ends and
    // the lose sound comes only when the player's own car crosses.
    crossAt(second, *second.opponentCar, 11);
    second.tick({}, kTick);
    EXPECT_EQ(second.outcome, RaceOutcome::Lost);
    EXPECT_FALSE(second.over);
    crossAt(second, second.playerCar, 12);
    second.tick({}, kTick);
    EXPECT_NE(second.events & RaceSoundEvent::Lose, 0u);
    EXPECT_TRUE(second.over);
    EXPECT_FLOAT_EQ(second.playerEt, 12.0f);
}

TEST(RaceSessionTest, BreakdownEndsTheRaceSixSecondsLater) {
    RaceSetup setup = makeSetup(RaceKind::Street, true);
    std::vector<double> asked;
    // Logs each clock value it is asked about and breaks the car down at the first one from 8.0
    // up. Both the log and its later size check rely on the session calling it during the race
    // only.
    setup.wearCheck = [&](double clock) {
        asked.push_back(clock);
        return clock >= 8.0;
    };
    RaceSession s;
    s.start(setup, endlessTrack());
    std::uint32_t seen = 0;
    while (!s.playerCar.blown && s.tickCount < 2000) {
        s.tick(test::fixedDriverInput(s), kTick);
        seen |= s.events;
    }
    ASSERT_TRUE(s.playerCar.blown);
    // The car is still rolling when it breaks down, so the breakdown does not stop it dead.
    EXPECT_GT(s.playerCar.speed, 0.0);
    EXPECT_NE(seen & RaceSoundEvent::EngineDamage, 0u);
    ASSERT_FALSE(asked.empty());
    EXPECT_GT(asked.front(), 7.0);  // asked only once the countdown ran out
    EXPECT_GE(asked.back(), 8.0);
    // The breakdown is written into that tick's record, which is what lets a replay repeat it
    // without asking the wear check.
    EXPECT_TRUE(s.recording.back().breakdown);
    const std::uint64_t blownAt = s.tickCount;
    const std::size_t checks = asked.size();
    seen = tickUntil(s, [&] { return s.over; }, 1000);
    EXPECT_EQ(asked.size(), checks);  // a broken car is not checked again
    EXPECT_EQ(s.outcome, RaceOutcome::Breakdown);
    EXPECT_NE(seen & RaceSoundEvent::Lose, 0u);
    // A tolerance of two ticks allows for the ticks at either end of the span.
    EXPECT_NEAR(static_cast<double>(s.tickCount - blownAt) * kTick, 6.0, 2 * kTick);
    // A breakdown has its own result code and leaves no time, but unlike a foul it can be
    // replayed.
    EXPECT_EQ(s.result().resultCode, 5);
    EXPECT_EQ(s.playerEt, 0.0f);
    EXPECT_TRUE(s.canReplay());
}

TEST(RaceSessionTest, CollisionCountsOnceAndEndsTheRaceOnlyAfterTheGreen) {
    RaceSession s;
    s.start(makeSetup(RaceKind::Quick, true), endlessTrack());
    tickN(s, 10);
    // A car's sideways position is its lane offset plus lateral, so the difference of the offsets
    // puts the opponent on the player's line: -1.6775 - 2.29 = -3.9675.
    s.opponentCar->lateral = s.playerCar.carSpec.laneOffset - s.opponentCar->carSpec.laneOffset;  // into our lane
    s.tick({}, kTick);
    EXPECT_NE(s.events & RaceSoundEvent::CarCollision, 0u);
    EXPECT_TRUE(s.opponentCar->collided);
    EXPECT_FALSE(s.over);  // before the green it only sounds
    // The cars still overlap, but the collided mark keeps the crash from sounding again.
    EXPECT_EQ(tickN(s, 30) & RaceSoundEvent::CarCollision, 0u);

    RaceSession late;
    late.start(makeSetup(RaceKind::Street, true), endlessTrack());
    toGreen(late);
    late.opponentCar->lateral = late.playerCar.carSpec.laneOffset - late.opponentCar->carSpec.laneOffset;
    late.tick({}, kTick);
    EXPECT_NE(late.events & RaceSoundEvent::CarCollision, 0u);
    EXPECT_NE(late.events & RaceSoundEvent::Lose, 0u);
    EXPECT_EQ(late.outcome, RaceOutcome::Collision);
    EXPECT_TRUE(late.over);
    EXPECT_TRUE(late.playerCar.finished);
    // A crash after the green gives the player no time, though the car counts as finished.
    EXPECT_EQ(late.playerEt, 0.0f);
    EXPECT_EQ(late.result().resultCode, 3);
    EXPECT_TRUE(late.canReplay());
}

// At 30 s after the green a car that crossed keeps its result and time;
// one that has not is forced to finish without a time.
TEST(RaceSessionTest, ThirtySecondRuleFinishesOnlyTheCarsThatDidNotCross) {
    struct Case {
        const char* what;
        RaceKind kind;
        bool opponent;
        double playerCross, opponentCross;  // seconds after the green, 0 never
        RaceOutcome outcome;
        std::uint32_t sound;
        float playerEt, opponentEt;
    };
    // The times of 10 s come from crossAt; a 0 there skips the crossing, and a 0 as expected time
    // means none was recorded. Qualifying expects no sound, whereas a test run that never crosses
    // does sound the loss.
    const Case cases[] = {
        {"player first, opponent never", RaceKind::Quick, true, 10, 0, RaceOutcome::Won, RaceSoundEvent::Win, 10, 0},
        {"opponent first, player never", RaceKind::Quick, true, 0, 10, RaceOutcome::Lost, RaceSoundEvent::Lose, 0,
         10},
        {"neither", RaceKind::Street, true, 0, 0, RaceOutcome::Lost, RaceSoundEvent::Lose, 0, 0},
        {"qualifying never crossing", RaceKind::Qualifying, true, 0, 0, RaceOutcome::Lost, 0, 0, 0},
        {"test track never crossing", RaceKind::TestTrack, false, 0, 0, RaceOutcome::Lost, RaceSoundEvent::Lose, 0,
         0},
    };
    for (const Case& c : cases) {
        RaceSession s;
        s.start(makeSetup(c.kind, c.opponent), endlessTrack());
        toGreen(s);
        if (c.playerCross > 0) {
            crossAt(s, s.playerCar, c.playerCross);
            s.tick({}, kTick);
        }
        if (c.opponentCross > 0) {
            crossAt(s, *s.opponentCar, c.opponentCross);
            s.tick({}, kTick);
        }
        EXPECT_FALSE(s.over) << c.what;
        std::uint32_t seen = 0;
        // The limit is about 33 s, just enough to reach the 30 s rule. seen starts empty after the
        // crossings, so the expected sound has to come during this wait.
        seen = tickUntil(s, [&] { return s.over; }, 2000);
        EXPECT_NEAR(s.elapsed(), 30.0, 2 * kTick) << c.what;
        EXPECT_EQ(s.outcome, c.outcome) << c.what;
        EXPECT_EQ(seen & (RaceSoundEvent::Win | RaceSoundEvent::Lose), c.sound) << c.what;
        EXPECT_FLOAT_EQ(s.playerEt, c.playerEt) << c.what;
        EXPECT_FLOAT_EQ(s.opponentEt, c.opponentEt) << c.what;
        EXPECT_TRUE(s.playerCar.finished) << c.what;
        // The test run has no opponent, which passes here.
        EXPECT_TRUE(!s.opponentCar || s.opponentCar->finished) << c.what;
        // 400 ticks outlast the 361 of the end timer, so the session finishes; the sound must not
        // repeat and the result must not change.
        seen = tickN(s, 400);
        EXPECT_EQ(seen & (RaceSoundEvent::Win | RaceSoundEvent::Lose), 0u) << c.what;
        EXPECT_TRUE(s.finished) << c.what;
        EXPECT_EQ(s.outcome, c.outcome) << c.what;
        EXPECT_FLOAT_EQ(s.playerEt, c.playerEt) << c.what;
    }
}

TEST(RaceSessionTest, ReplayAndSkipRules) {
    for (RaceKind kind : {RaceKind::Network, RaceKind::Showroom}) {
        RaceSession s;
        s.start(makeSetup(kind, false), defaultTrackInfo(5));
        // Set by hand, so that the refusal can come only from the kind of race and not from the
        // race still running.
        s.over = true;
        EXPECT_FALSE(s.canReplay());
    }
    RaceSession s;
    s.start(makeSetup(RaceKind::Quick, true), defaultTrackInfo(5));
    // Changed after start, which works because the session reads its own copy of the track.
    s.track.outroLength = 90;
    // Here the call stops at its limit of 200 ticks, long before the race is over.
    test::driveToEnd(s, 200);
    EXPECT_FALSE(s.canReplay());  // not over yet
    s.over = true;
    EXPECT_TRUE(s.canReplay());
    CarInput skip;
    skip.skip = true;
    s.tick(skip, kTick);  // after the race a skip ends it, outro flight and all
    EXPECT_TRUE(s.finished);
    // As with the intro, a skip moves the flight time to the end, here the 90 of the outro.
    EXPECT_EQ(s.flyoverTime, 90.0);
    EXPECT_FALSE(s.flyover);
    s.startReplay();
    EXPECT_FALSE(s.canReplay());  // no second replay
    EXPECT_FALSE(s.finished);
    // The 200 driven ticks and the one with the skip are all recorded, and starting the replay
    // drops none.
    EXPECT_EQ(s.recording.size(), 201u);
    s.tick(skip, kTick);  // a skip during the replay ends it
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(s.events & 0xffu, 0u);  // the replay is silent but for the engine
}

// ---- determinism ------------------------------------------------------------

// About 25 s of fixed input: the brake and first gear in the countdown, the
// launch, four up-shifts, the nitro, and a steer over the lane line.
CarInput scriptInput(int tick) {
    CarInput in;
    in.throttle = true;
    // The last 10 of every 200 ticks ease off to 0.6, so the run covers a partial throttle as well
    // as a full one.
    in.throttleAmount = tick % 200 < 190 ? 1.0 : 0.6;
    // Held while tick 10 selects first gear; without the brake that shift would be a jump start
    // and end the race at once.
    in.brake = tick < 305;
    in.shiftUp = tick == 10 || tick == 400 || tick == 470 || tick == 560 || tick == 680;
    in.boost = tick >= 600 && tick < 620;
    in.steerLeft = tick >= 900 && tick < 960;
    // Five ticks to the right move the car sideways without a foul; the longer steer to the left,
    // from tick 900, takes it over the line.
    in.steerRight = tick >= 700 && tick < 705;
    return in;
}

// 25 s at 60 ticks a second.
constexpr int kScriptTicks = 1500;

// One digest for each tick, the OR of all events, and the first tick in which the race was over,
// or -1 if it never was.
struct ScriptRun {
    std::vector<std::uint64_t> digests;
    std::uint32_t events = 0;
    int overTick = -1;
};

ScriptRun runScript(RaceSession& s, const RaceSetup& setup) {
    s.start(setup, defaultTrackInfo(5));
    ScriptRun run;
    for (int t = 0; t < kScriptTicks; ++t) {
        s.tick(scriptInput(t), kTick);
        // Taken after every tick, not just at the end, so two runs that part and meet again still
        // differ.
        run.digests.push_back(test::stateDigest(s));
        run.events |= s.events;
        if (s.over && run.overTick < 0) run.overTick = t;
    }
    return run;
}

// Folds the digests of all ticks into one number, so that a single literal can stand for the whole
// run.
std::uint64_t combined(const std::vector<std::uint64_t>& digests) {
    test::Digest d;
    for (std::uint64_t v : digests) d.add(v);
    return d.value();
}

// Two separate sessions must agree with each other, and then with a fixed value, which also
// catches a change that alters both in the same way.
TEST(RaceSessionTest, FixedScriptGivesTheSameStateEveryTick) {
    RaceSetup setup = makeSetup(RaceKind::Street, true);
    setup.player.nitro = 1;
    RaceSession a, b;
    const ScriptRun first = runScript(a, setup);
    const ScriptRun second = runScript(b, setup);
    EXPECT_EQ(first.digests, second.digests);
    for (std::uint32_t bit : {RaceSoundEvent::Launch, RaceSoundEvent::Shift, RaceSoundEvent::NitroStart}) {
        EXPECT_NE(first.events & bit, 0u) << bit;
    }
    EXPECT_EQ(a.outcome, RaceOutcome::Foul);  // the steer over the lane line
    // The left steer lasts from tick 900 to 959, so a foul outside that span has some other cause.
    EXPECT_GT(first.overTick, 900);
    EXPECT_LT(first.overTick, 960);
    EXPECT_GT(a.playerCar.distance, 50.0);
    EXPECT_TRUE(a.finished);
    // Any build on any machine: the same bits (a change to the simulation's
    // arithmetic changes this value).
    EXPECT_EQ(combined(first.digests), 0x48089c4e16a70dacull) << std::hex << combined(first.digests);
}

// The live run with an intro flight (skipped at `skipAt`, watched when
// negative), the replay after it; each must give the same state in every
// tick, the same times, top speed and outcome, and the replay asks neither
// the wear check nor the link.
TEST(RaceSessionTest, ReplayReproducesTheLiveRunOfEachKind) {
    struct Case {
        const char* what;
        RaceKind kind;
        int skipAt;
        bool breakdown;  // the wear check breaks the car down 8 s into the race
    };
    const Case cases[] = {
        {"street race, breakdown", RaceKind::Street, 20, true},
        {"quick race, flight watched", RaceKind::Quick, -1, false},
        {"quick race", RaceKind::Quick, 3, false},
        {"test run", RaceKind::TestTrack, 1, false},
        {"qualifying", RaceKind::Qualifying, 45, false},
        {"stage race", RaceKind::EventStage, 7, false},
        {"network race", RaceKind::Network, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The test run is the one kind raced alone.
        RaceSetup setup = makeSetup(c.kind, c.kind != RaceKind::TestTrack);
        setup.player.nitro = 1;
        setup.etClass = 2;
        bool replaying = false;
        if (c.breakdown) {
            // Set only for the breakdown case. It reads replaying by reference, so the same
            // function that breaks the live run fails the test if the replay calls it.
            setup.wearCheck = [&](double clock) {
                EXPECT_FALSE(replaying) << "the replay asked the wear check";
                return clock >= 8.0;
            };
        }
        // Made for every kind so that the loop can use it without a null check, but handed to the
        // session only in a network race.
        const auto link = std::make_shared<test::LinkDouble>();
        if (c.kind == RaceKind::Network) setup.link = link;
        TrackInfo track = defaultTrackInfo(5);
        track.introLength = 90;  // three seconds of flight
        track.outroLength = 60;
        RaceSession s;
        s.start(setup, track);
        std::vector<std::uint64_t> live;
        for (int t = 0; !s.finished && t < kScriptTicks * 2; ++t) {
            if (t == 100) link->ready = true;  // the remote player is ready late
            // The remote time arrives some ticks after the player's finish, at the next multiple
            // of 50, and is 0.25 s slower. It is set once, as it is no longer negative afterwards.
            if (s.playerCar.finished && link->remoteTime < 0 && t % 50 == 0) link->remoteTime = s.playerEt + 0.25;
            CarInput in = test::fixedDriverInput(s);
            // A skipAt of -1 matches no tick, so that flight is watched to its end.
            in.skip = t == c.skipAt;
            in.boost = s.elapsed() > 4 && s.lights.green;
            s.tick(in, kTick);
            live.push_back(test::stateDigest(s, false));
        }
        ASSERT_TRUE(s.finished);
        EXPECT_TRUE(c.breakdown || s.playerEt > 9.0f) << s.playerEt;
        EXPECT_EQ(s.outcome == RaceOutcome::Breakdown, c.breakdown);
        const RaceResult liveResult = s.result();
        // A copy of the double with its counters as they stand now; the session keeps using the
        // original, so any call made by the replay shows up as a difference.
        const test::LinkDouble heard = *link;

        replaying = true;
        s.startReplay();
        std::vector<std::uint64_t> replay;
        for (std::size_t t = 0; t < live.size(); ++t) {
            // Empty input: the replay has to take the driving, the skip and the nitro from its
            // recording.
            s.tick({}, kTick);
            replay.push_back(test::stateDigest(s, false));
        }
        // -1 means that no tick differs; otherwise the number points at the first one that does.
        EXPECT_EQ(test::firstDifferentTick(replay, live), -1);
        EXPECT_TRUE(s.finished);  // by its own end timer, in the live run's last tick
        const RaceResult r = s.result();
        EXPECT_EQ(r.outcome, liveResult.outcome);
        EXPECT_EQ(r.playerEt, liveResult.playerEt);
        EXPECT_EQ(r.opponentEt, liveResult.opponentEt);
        EXPECT_EQ(r.topSpeedMph, liveResult.topSpeedMph);
        EXPECT_EQ(link->readySends, heard.readySends);
        EXPECT_EQ(link->timeSends, heard.timeSends);
        EXPECT_EQ(link->updates, heard.updates);
    }
    // Past the live run's last tick the replay loops.
    RaceSession s;
    s.start(makeSetup(RaceKind::Quick, true), defaultTrackInfo(5));
    tickN(s, 10);
    s.startReplay();
    // The recording holds 10 ticks, so the eleventh begins it again, which leaves both counters at
    // 1.
    tickN(s, 11);
    EXPECT_EQ(s.tickCount, 1u);
    EXPECT_EQ(s.replayIndex, 1u);
}

// ---- the network link -------------------------------------------------------

struct LinkedRace {
    // Shared with the session, so a test can change the remote player's state between ticks and
    // read what was sent.
    std::shared_ptr<test::LinkDouble> link = std::make_shared<test::LinkDouble>();
    RaceSession s;

    explicit LinkedRace(bool host = true) {
        // Set before start, which already picks the lanes by it: the host keeps the first lane,
        // the client gets the swapped one.
        link->host = host;
        RaceSetup setup = makeSetup(RaceKind::Network, true);  // the opponent describes the remote car
        setup.link = link;
        s.start(setup, endlessTrack());
    }
};

TEST(RaceSessionTest, LinkedCountdownWaitsForTheRemotePlayer) {
    LinkedRace host;
    EXPECT_FALSE(host.s.opponentCar.has_value());  // the link moves the remote car
    EXPECT_EQ(host.s.laneSwap, 0);
    // Two seconds without the remote player: ready is sent once, the car's state in each of the
    // 120 ticks, and the countdown stays at exactly 7.0.
    tickN(host.s, 120);
    EXPECT_EQ(host.link->readySends, 1);
    EXPECT_EQ(host.link->updates, 120);
    EXPECT_DOUBLE_EQ(host.link->lastClock, host.s.clock);
    EXPECT_TRUE(host.link->lastBrakeLights);  // held in neutral
    EXPECT_EQ(host.s.lights.remaining, 7.0);
    host.link->ready = true;
    // The countdown moves in the very first tick after the remote player is ready.
    tickN(host.s, 1);
    EXPECT_EQ(host.s.lights.remaining, 7.0 - kTick);

    LinkedRace client(false);
    EXPECT_EQ(client.s.laneSwap, 1);
    EXPECT_EQ(client.s.playerCar.carSpec.laneOffset, 2.29);
    EXPECT_EQ(client.s.laneLimits.leftLimit, 1.2f);
    EXPECT_EQ(client.s.laneLimits.rightLimit, 1.5f);
    client.link->gone = true;  // a lost peer lets the lights run
    tickN(client.s, 1);
    EXPECT_EQ(client.s.lights.remaining, 7.0 - kTick);
}

TEST(RaceSessionTest, LinkedFinishIsDecidedByBothTimes) {
    struct Case {
        const char* what;
        double remote;  // the remote time that arrives after ours; 0 for none
        bool gone;
        double silence;
        RaceOutcome outcome;
        std::uint32_t sound;
    };
    // The player always finishes in 12 s. Winning takes a strictly better time, so a tie is lost,
    // while a peer that is gone or has been silent for 91 leaves the win with the player.
    const Case cases[] = {
        {"remote slower", 12.5, false, 0, RaceOutcome::Won, RaceSoundEvent::Win},
        {"remote faster", 11.5, false, 0, RaceOutcome::Lost, RaceSoundEvent::Lose},
        {"remote tied", 12.0, false, 0, RaceOutcome::Lost, RaceSoundEvent::Lose},
        {"peer gone", 0, true, 0, RaceOutcome::Won, RaceSoundEvent::Win},
        {"peer silent", 0, false, 91, RaceOutcome::Won, RaceSoundEvent::Win},
    };
    for (const Case& c : cases) {
        LinkedRace r;
        r.link->ready = true;
        toGreen(r.s);
        // 35 s after the green is past the point where any other kind would be ended.
        tickN(r.s, 60 * 35);  // no 30-s rules in a network race
        EXPECT_FALSE(r.s.over) << c.what;
        // Turns the race time back from about 35 s to 12, which is the time the link must be told.
        crossAt(r.s, r.s.playerCar, 12);
        r.s.tick({}, kTick);
        EXPECT_EQ(r.link->timeSends, 1) << c.what;
        EXPECT_DOUBLE_EQ(r.link->sentTime, 12.0) << c.what;
        EXPECT_EQ(r.s.outcome, RaceOutcome::Won) << c.what;  // provisional: no remote time yet
        EXPECT_FALSE(r.s.over) << c.what;
        tickN(r.s, 10);
        EXPECT_FALSE(r.s.over) << c.what;
        // Left alone when no time is to arrive: the double marks a missing time with a negative
        // number, not with 0.
        if (c.remote > 0) r.link->remoteTime = c.remote;
        r.link->gone = c.gone;
        r.link->silence = c.silence;
        r.s.tick({}, kTick);
        EXPECT_TRUE(r.s.over) << c.what;
        EXPECT_EQ(r.s.outcome, c.outcome) << c.what;
        EXPECT_EQ(r.s.events & (RaceSoundEvent::Win | RaceSoundEvent::Lose), c.sound) << c.what;
        EXPECT_FLOAT_EQ(r.s.opponentEt, c.remote > 0 ? static_cast<float>(c.remote) : 0.0f) << c.what;
        // Still one: settling the race does not send the player's time again.
        EXPECT_EQ(r.link->timeSends, 1) << c.what;
    }
}

TEST(RaceSessionTest, LinkedFoulForfeitsAndStaysALoss) {
    LinkedRace r;
    r.link->ready = true;
    tickN(r.s, 30);
    CarInput first;
    first.shiftUp = true;
    r.s.tick(first, kTick);  // a jump start
    EXPECT_EQ(r.s.outcome, RaceOutcome::Foul);
    // A foul is sent as a time of 100 s, so the remote player's real time beats it.
    EXPECT_DOUBLE_EQ(r.link->sentTime, 100.0);
    EXPECT_FALSE(r.s.over);
    // The session waits for the remote time even after a foul. When 13.0 arrives the race ends,
    // and the outcome stays Foul rather than turning into Lost.
    r.link->remoteTime = 13.0;
    r.s.tick({}, kTick);
    EXPECT_TRUE(r.s.over);
    EXPECT_EQ(r.s.outcome, RaceOutcome::Foul);
    EXPECT_NE(r.s.events & RaceSoundEvent::Lose, 0u);
    EXPECT_EQ(r.link->timeSends, 1);
    EXPECT_FALSE(r.s.canReplay());
}

}  // namespace
}  // namespace tvx::race
