#pragma once
// The playback of the other player's car in a network race: the snapshots
// that arrive from its machine wait here, oldest first, and the car is shown
// a little behind the newest one (0.05 s on the sender's clock), its
// continuous values interpolated between the two samples around the playback
// time. Playback catches up when it falls more than 0.5 s behind and never
// runs past the newest sample, so a silent peer's car stands still in its
// last state.
//
// One race step: any number of push calls, then one advance; the race then
// reads current (only while the buffer is not empty) and takes the event
// flags once. No allocation: at most 64 snapshots are held. Main thread only.

#include <array>
#include <cstddef>
#include <cstdint>

#include "race/car_snapshot.h"

namespace tvx::race {

class SnapshotBuffer {
public:
    static constexpr std::size_t kCapacity = 64;
    static constexpr double kPlaybackDelay = 0.05;  // seconds behind the newest sample
    static constexpr double kCatchUpLag = 0.5;      // further behind than this jumps forward

    // Queues a received snapshot; one older than the newest queued is dropped
    // (one of the same time is kept). The first one starts the playback.
    void push(const CarSnapshot& snapshot);
    // Moves the playback on by dt seconds and recomputes current.
    void advance(double dt);
    // The event bits of the snapshots accepted since the last call.
    std::uint32_t takeEventFlags();

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    // Oldest first; i below size().
    const CarSnapshot& at(std::size_t i) const { return slots_[(head_ + i) % kCapacity]; }
    // The newest sample as it arrived; precondition: not empty.
    const CarSnapshot& newest() const { return at(size_ - 1); }
    // The remote car at the playback time (its eventBits are always 0).
    const CarSnapshot& current() const { return current_; }
    double playbackTime() const { return playbackTime_; }
    // Seconds of playback since the last accepted snapshot (since creation
    // while none arrived).
    double sinceLastPush() const { return sinceLastPush_; }
    std::uint32_t eventFlags() const { return eventFlags_; }

private:
    void dropOldest();
    void interpolate();

    std::array<CarSnapshot, kCapacity> slots_{};
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    CarSnapshot current_;
    double playbackTime_ = 0;
    double sinceLastPush_ = 0;
    std::uint32_t eventFlags_ = 0;
};

}  // namespace tvx::race
