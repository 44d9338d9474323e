/*
 * Snapshots wait in a ring that starts at head_. A push writes behind the newest and merges its
 * event bits into eventFlags_, so the bits outlive their sample; advance moves the playback clock,
 * retires samples it has passed and blends the front two into current_.
 */
#include "race/snapshot_buffer.h"

#include <algorithm>
#include <cmath>

namespace tvx::race {

void SnapshotBuffer::push(const CarSnapshot& snapshot) {
    if (empty()) {
        playbackTime_ = snapshot.time - kPlaybackDelay;
        current_ = snapshot;
        current_.eventBits = 0;
    } else if (newest().time > snapshot.time) {
        return;  // late or repeated delivery of an older sample
    }
    // When the ring is full the oldest sample gives way, so an accepted snapshot is never refused.
    if (size_ == kCapacity) dropOldest();
    slots_[(head_ + size_) % kCapacity] = snapshot;
    ++size_;
    sinceLastPush_ = 0;
    eventFlags_ |= snapshot.eventBits;
}

void SnapshotBuffer::advance(double dt) {
    sinceLastPush_ += dt;
    if (empty()) return;
    const double newestTime = newest().time;
    const double t = playbackTime_ + dt;
    if (t > newestTime) {
        playbackTime_ = newestTime;
    } else if (t < newestTime - kCatchUpLag) {
        // With the newest sample at 10.0, t = 9.4 is below 9.5 and jumps to 9.95, while 9.6 just
        // plays on.
        playbackTime_ = newestTime - kPlaybackDelay;
    } else {
        playbackTime_ = t;
    }
    while (size_ >= 3 && at(1).time <= playbackTime_) dropOldest();
    interpolate();
}

std::uint32_t SnapshotBuffer::takeEventFlags() {
    const std::uint32_t flags = eventFlags_;
    eventFlags_ = 0;
    return flags;
}

void SnapshotBuffer::dropOldest() {
    head_ = (head_ + 1) % kCapacity;
    --size_;
}

void SnapshotBuffer::interpolate() {
    const CarSnapshot& a = at(0);
    const CarSnapshot& b = size_ >= 2 ? at(1) : a;
    const double span = b.time - a.time;
    // Samples at 1.0 and 1.5 with playback at 1.125 give u = 0.25. A lone sample or two of equal
    // time would divide by zero, so they take u = 1.
    const float u = span > 0 ? static_cast<float>(std::clamp((playbackTime_ - a.time) / span, 0.0, 1.0)) : 1.0f;
    current_ = u < 1 ? a : b;
    current_.time = a.time + (b.time - a.time) * static_cast<double>(u);
    for (float CarSnapshot::*field : kSnapshotFloats) {
        const float value = a.*field + (b.*field - a.*field) * u;
        // Two far-apart finite samples can overflow the difference; the
        // chosen sample's own value stands in for the non-number.
        if (std::isfinite(value)) current_.*field = value;
    }
    if (!std::isfinite(current_.time)) current_.time = (u < 1 ? a : b).time;
    current_.eventBits = 0;
}

}  // namespace tvx::race
