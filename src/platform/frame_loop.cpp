/*
 * Runs simulation ticks of a fixed length inside frames of varying length. Each pass reads the
 * clock, lets advance turn the elapsed time into a number of ticks, runs them, renders with the
 * leftover fraction and then waits. Time and waiting go through FrameClock, with the platform's
 * own functions for its empty members.
 */
#include "platform/frame_loop.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/event_pump.h"

namespace tvx::platform {
namespace {

std::int64_t readClock(const FrameClock& clock) { return clock.now ? clock.now() : nowNs(); }

void sleepFor(const FrameClock& clock, std::uint64_t ns) {
    if (clock.sleep) {
        clock.sleep(ns);
    } else {
        preciseSleep(ns);
    }
}

void waitFor(const FrameClock& clock, std::uint64_t ns) {
    if (clock.waitForEvents) {
        clock.waitForEvents(ns);
    } else {
        waitForEvents(ns);
    }
}

}  // namespace

int FrameLoop::advance(double dt) {
    accumulator += std::max(dt, 0.0);
    if (!(step > 0)) return 0;
    const double whole = std::floor(accumulator / step);
    // Steps beyond maxSteps are taken out too, so a long stall is not caught up later: with step
    // 0.01, maxSteps 5 and 0.087 s, 8 steps go, 0.007 s stay and 5 is returned.
    accumulator -= whole * step;
    return static_cast<int>(std::min(whole, static_cast<double>(std::max(maxSteps, 0))));
}

void FrameLoop::run(const FrameCallbacks& callbacks) { run(callbacks, FrameClock{}); }

void FrameLoop::run(const FrameCallbacks& callbacks, const FrameClock& clock) {
    const std::int64_t start = readClock(clock);
    std::int64_t last = start;
    std::int64_t deadline = start;
    const auto interval = [this] { return static_cast<std::int64_t>(frameInterval); };
    while (!callbacks.keepRunning || callbacks.keepRunning()) {
        const std::int64_t t = readClock(clock);
        const int n = advance(static_cast<double>(t - last) / 1e9);
        if (callbacks.tick) {
            for (int i = 0; i < n; ++i) {
                callbacks.tick(step);
                ++ticks;
            }
        } else {
            ticks += static_cast<std::uint64_t>(n);
        }
        if (callbacks.render) callbacks.render(step > 0 ? accumulator / step : 0.0);
        ++frames;
        if (idleInterval != 0 && callbacks.drewNothing && callbacks.drewNothing()) {
            const std::int64_t until = t + static_cast<std::int64_t>(idleInterval);
            const std::int64_t u = readClock(clock);
            if (u < until) waitFor(clock, static_cast<std::uint64_t>(until - u));
        }
        if (frameInterval != 0) {
            deadline += interval();
            const std::int64_t u = readClock(clock);
            if (u < deadline) sleepFor(clock, static_cast<std::uint64_t>(deadline - u));
            // More than one interval late, the schedule starts anew from now; a smaller delay
            // stays in deadline and shortens the next waits.
            if (u - deadline > interval()) deadline = u;
        }
        last = t;
    }
    runTimeNs = readClock(clock) - start;
}

}  // namespace tvx::platform
