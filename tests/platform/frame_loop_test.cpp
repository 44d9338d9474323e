/*
 * Drives FrameLoop with a fake clock, so that ticks, sleeps and waits can be checked exactly and
 * without real delays. advance() is tested alone as the step that turns elapsed time into ticks,
 * and run() through its callbacks. Fake time moves only when a callback spends it or the loop
 * sleeps or waits. A pass ticks before it renders, so the time spent in one pass shows up as ticks
 * in the next.
 */
#include "platform/frame_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvx::platform {
namespace {

constexpr double kStep = 1.0 / 60.0;
constexpr std::int64_t kMs = 1'000'000;
constexpr std::uint64_t kInterval = 16'666'667;  // 60 fps

// An interval of 0 leaves the loop unpaced. At most 8 steps run in a pass.
FrameLoop makeLoop(std::uint64_t interval = 0) {
    FrameLoop loop;
    loop.step = kStep;
    loop.maxSteps = 8;
    loop.frameInterval = interval;
    return loop;
}

// A clock that stands still unless the loop sleeps or a pass spends time.
struct FakeClock {
    // Starts away from 0, so a loop that measured its first pass from 0 instead of from its first
    // reading would tick at once and fail the tests.
    std::int64_t now = 1'000 * kMs;
    std::vector<std::uint64_t> sleeps;

    FrameClock clock() {
        // The callbacks hold `this`, so the FakeClock must outlive what it returns. The last
        // member, the wait for events, stays empty here and is filled in by the idle test.
        return FrameClock{[this] { return now; },
                          [this](std::uint64_t ns) {
                              sleeps.push_back(ns);
                              now += static_cast<std::int64_t>(ns);
                              return now;
                          },
                          {}};
    }
};

// Runs one pass per entry of `work` (the time each pass's render spends).
struct Passes {
    std::vector<int> ticksPerPass;
    std::vector<double> alphas;
};
Passes runPasses(FrameLoop& loop, FakeClock& fake, const std::vector<std::int64_t>& work) {
    Passes run;
    std::size_t pass = 0;
    int ticks = 0;
    FrameCallbacks callbacks;
    // Only render moves `pass` on, so the loop makes one pass per entry of `work`.
    callbacks.keepRunning = [&] { return pass < work.size(); };
    callbacks.tick = [&](double step) {
        EXPECT_EQ(step, kStep);
        ++ticks;
    };
    callbacks.render = [&](double alpha) {
        run.ticksPerPass.push_back(ticks);
        run.alphas.push_back(alpha);
        ticks = 0;
        fake.now += work[pass++];
    };
    loop.run(callbacks, fake.clock());
    return run;
}

TEST(FrameLoopAdvanceTest, TicksWholeStepsAndDropsTheBacklog) {
    FrameLoop loop = makeLoop();
    EXPECT_EQ(loop.advance(1.0), 8) << "a 1 s stall runs 8 ticks; the other 52 are dropped";
    EXPECT_GE(loop.accumulator, 0.0);
    EXPECT_LT(loop.accumulator, kStep);

    loop = makeLoop();
    // 25 ms is one and a half steps: one tick runs and half a step, about 8.3 ms, is kept.
    EXPECT_EQ(loop.advance(0.025), 1);
    EXPECT_NEAR(loop.accumulator / kStep, 0.5, 1e-9);
    EXPECT_EQ(loop.advance(-5.0), 0) << "negative frame times count as 0";
    EXPECT_NEAR(loop.accumulator / kStep, 0.5, 1e-9);
    // 10 ms alone is less than a step, but with the 8.3 ms kept from before it makes 18.3 ms and
    // so one tick.
    EXPECT_EQ(loop.advance(0.010), 1) << "the remainder is carried to the next pass";
}

TEST(FrameLoopRunTest, CountsTicksFramesAndRunTime) {
    FrameLoop loop = makeLoop();
    FakeClock fake;
    // pass 1 starts at once (no ticks); each later pass ticks the time the one before spent
    const Passes run = runPasses(loop, fake, {25 * kMs, 50 * kMs, 2000 * kMs, 5 * kMs});
    // 25 ms gives 1 tick and leaves half a step; 50 ms and that half make 3.5 steps, so 3 ticks;
    // 2000 ms is cut to 8. The last 5 ms have no later pass to tick in.
    EXPECT_EQ(run.ticksPerPass, (std::vector<int>{0, 1, 3, 8}));
    EXPECT_EQ(run.alphas[0], 0.0);
    EXPECT_NEAR(run.alphas[1], 0.5, 1e-9) << "25 ms: one tick and half a step left";
    EXPECT_EQ(loop.frames, 4u);
    EXPECT_EQ(loop.ticks, 12u);
    // 25 + 50 + 2000 + 5: the run time includes the time whose ticks were dropped and the last
    // pass.
    EXPECT_EQ(loop.runTimeNs, 2080 * kMs);
    EXPECT_TRUE(fake.sleeps.empty()) << "an unpaced loop never sleeps";
}

TEST(FrameLoopRunTest, EmptyTickCallbackStillCountsTicks) {
    FrameLoop loop = makeLoop();
    FakeClock fake;
    int passes = 0;
    FrameCallbacks callbacks;
    callbacks.keepRunning = [&] {
        // Time passes before the first pass too, and that pass is expected to tick, so the loop
        // has to read its start time before it first asks keepRunning.
        fake.now += 100 * kMs;
        return ++passes <= 2;
    };
    loop.run(callbacks, fake.clock());
    EXPECT_EQ(loop.frames, 2u);
    EXPECT_EQ(loop.ticks, 12u);  // 6 ticks in each of the two passes
}

TEST(FrameLoopRunTest, PacesFramesOnASchedule) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> work;
        std::vector<std::uint64_t> sleeps;
    };
    const std::int64_t interval = static_cast<std::int64_t>(kInterval);
    // Deadlines lie at multiples of the interval from the start. In the second case the first
    // frame ends at 26.7 ms and the next at 27.7 ms, so 5.7 ms remain to the deadline at 33.3 ms.
    // In the third the frame ends at 116.7 ms, too late to catch up, so the next deadline is 133.3
    // ms and 15.7 ms are slept.
    const Case cases[] = {
        {"on time: each frame sleeps to its deadline", {5 * kMs, 5 * kMs, 5 * kMs},
         {kInterval - 5 * kMs, kInterval - 5 * kMs, kInterval - 5 * kMs}},
        {"10 ms late: no sleep, the schedule stays and the next frame makes it up",
         {interval + 10 * kMs, 1 * kMs},
         {static_cast<std::uint64_t>(2 * interval - (interval + 10 * kMs) - 1 * kMs)}},
        {"100 ms late: the schedule restarts from now", {interval + 100 * kMs, 1 * kMs}, {kInterval - 1 * kMs}},
    };
    for (const Case& c : cases) {
        FrameLoop loop = makeLoop(kInterval);
        FakeClock fake;
        runPasses(loop, fake, c.work);
        EXPECT_EQ(fake.sleeps, c.sleeps) << c.what;
    }
}

// Passes that can draw nothing (a minimised window) wait for events up to
// the idle interval instead of spinning; the ticks still follow the clock,
// and the first pass that draws again does not wait.
TEST(FrameLoopRunTest, APassThatDrawsNothingWaitsForEventsAndTheTicksGoOn) {
    // Rounded up to just over 1/60 s, so that one full idle pass is enough for a tick; a
    // nanosecond less would fall short.
    constexpr std::uint64_t kIdle = 16'666'667;
    struct Case {
        const char* what;
        std::uint64_t interval;
        std::vector<bool> drewNothing;        // per pass
        std::int64_t eventAfter;              // a wait ends this long after it began; 0: never early
        std::vector<std::uint64_t> waits;     // what the loop asked to wait for
        std::vector<std::uint64_t> sleeps;    // the pacing sleeps
        std::vector<int> ticksPerPass;
    };
    // The wait is counted from the start of the pass: 1 ms of rendering leaves 15.7 ms. An event
    // after 2 ms ends the pass at 3 ms, too short for a tick. In the paced case the wait ends at
    // 16.7 ms and the sleep fills the rest of the 33.3 ms, hence 2 ticks. A render of 20 ms has
    // already used up the idle interval, so nothing is waited for.
    const Case cases[] = {
        {"unpaced: each idle pass waits the rest of the idle interval", 0, {true, true, true, false, false}, 0,
         {kIdle - 1 * kMs, kIdle - 1 * kMs, kIdle - 1 * kMs}, {}, {0, 1, 1, 1, 0}},
        {"an event ends the wait at once", 0, {true, false}, 2 * kMs, {kIdle - 1 * kMs}, {}, {0, 0}},
        {"paced: the idle wait, then the schedule's sleep", 2 * kIdle, {true, true}, 0, {kIdle - 1 * kMs, kIdle - 1 * kMs},
         {kIdle, kIdle}, {0, 2}},
        {"the idle interval only bounds a pass from below", 0, {true}, 0, {}, {}, {0}},
    };
    for (const Case& c : cases) {
        FrameLoop loop = makeLoop(c.interval);
        loop.idleInterval = kIdle;
        FakeClock fake;
        std::vector<std::uint64_t> waits;
        FrameClock clock = fake.clock();
        clock.waitForEvents = [&](std::uint64_t ns) {
            waits.push_back(ns);
            fake.now += c.eventAfter > 0 ? c.eventAfter : static_cast<std::int64_t>(ns);
        };
        std::size_t pass = 0;
        int ticks = 0;
        std::vector<int> ticksPerPass;
        // The slow case is picked by the opening words of its description, so rewording that text
        // changes what the case does.
        const bool slowPass = std::string(c.what).starts_with("the idle interval");
        FrameCallbacks callbacks;
        callbacks.keepRunning = [&] { return pass < c.drewNothing.size(); };
        callbacks.tick = [&](double) { ++ticks; };
        callbacks.render = [&](double) {
            ticksPerPass.push_back(ticks);
            ticks = 0;
            fake.now += slowPass ? 20 * kMs : 1 * kMs;
        };
        // Moves on to the next entry, so the test relies on the loop asking once per pass, after
        // render.
        callbacks.drewNothing = [&] { return c.drewNothing[pass++]; };
        loop.run(callbacks, clock);
        EXPECT_EQ(waits, c.waits) << c.what;
        EXPECT_EQ(fake.sleeps, c.sleeps) << c.what;
        EXPECT_EQ(ticksPerPass, c.ticksPerPass) << c.what;
    }
}

TEST(FrameLoopRunTest, KeepsCountersAcrossRuns) {
    FrameLoop loop = makeLoop();
    FakeClock fake;
    runPasses(loop, fake, {10 * kMs, 10 * kMs});
    runPasses(loop, fake, {10 * kMs, 10 * kMs});
    // Frames add up over the runs, 2 + 2, while the run time is replaced; a sum would be 40 ms.
    EXPECT_EQ(loop.frames, 4u);
    EXPECT_EQ(loop.runTimeNs, 20 * kMs) << "the duration of the last run only";
}

}  // namespace
}  // namespace tvx::platform
