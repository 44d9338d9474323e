#pragma once
// The fixed-timestep loop: simulation ticks of a fixed length and paced
// frames, run through three callbacks.

#include <cstdint>
#include <functional>

namespace tvx::platform {

struct FrameCallbacks {
    std::function<bool()> keepRunning;          // empty: run on
    std::function<void(double step)> tick;      // seconds per tick
    std::function<void(double alpha)> render;   // fraction of a tick, 0 <= alpha < 1
    // Asked after render: true when the pass could draw no frame (a
    // minimised window, one without pixels). Empty: every pass draws.
    std::function<bool()> drewNothing = {};
};

// Where the loop reads the time and how it waits; empty members use the
// monotonic clock, preciseSleep and waitForEvents. Tests give a clock of
// their own.
struct FrameClock {
    std::function<std::int64_t()> now;
    std::function<std::int64_t(std::uint64_t ns)> sleep;
    // Returns when an event is pending or `ns` have passed.
    std::function<void(std::uint64_t ns)> waitForEvents = {};
};

// Callers zero every field, then set step, maxSteps and frameInterval.
struct FrameLoop {
    double step = 0;                 // seconds per tick
    double accumulator = 0;          // seconds not yet ticked; below one step after a pass
    std::uint64_t frameInterval = 0; // nanoseconds between frame starts; 0 = unpaced
    std::int32_t maxSteps = 0;       // most ticks per pass; the rest is dropped
    // Nanoseconds a pass that drew nothing lasts at least, unless an event
    // comes first; 0: such a pass does not wait. The ticks go on in real
    // time all the same; the loop only stops spinning.
    std::uint64_t idleInterval = 0;
    std::uint64_t frames = 0;        // passes done
    std::uint64_t ticks = 0;         // ticks done
    std::int64_t runTimeNs = 0;      // duration of the last run

    // Adds a frame time of dt seconds (negative counts as 0) and returns the
    // number of ticks to run.
    int advance(double dt);
    // Runs passes until keepRunning returns false.
    void run(const FrameCallbacks& callbacks);
    void run(const FrameCallbacks& callbacks, const FrameClock& clock);
};

}  // namespace tvx::platform
