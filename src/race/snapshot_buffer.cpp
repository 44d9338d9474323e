#include "race/snapshot_buffer.h"

#include <algorithm>

namespace tvx::race {

void SnapshotBuffer::push(const CarSnapshot& snapshot) {
    if (size_ == 0) {
        playbackTime_ = snapshot.time - kPlaybackDelay;
        current_ = snapshot;
        current_.eventBits = 0;
    } else if (newest().time > snapshot.time) {
        return;
    }
    if (size_ == kCapacity) dropOldest();
    slots_[(head_ + size_) % kCapacity] = snapshot;
    ++size_;
    sinceLastPush_ = 0;
    eventFlags_ |= snapshot.eventBits;
}

void SnapshotBuffer::advance(double dt) {
    sinceLastPush_ += dt;
    if (size_ == 0) return;
    const double newestTime = newest().time;
    const double t = playbackTime_ + dt;
    if (t > newestTime) {
        playbackTime_ = newestTime;
    } else if (t < newestTime - kCatchUpLag) {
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
    const float u = span > 0 ? static_cast<float>(std::clamp((playbackTime_ - a.time) / span, 0.0, 1.0)) : 1.0f;
    current_ = u < 1 ? a : b;
    current_.time = a.time + (b.time - a.time) * static_cast<double>(u);
    for (float CarSnapshot::*field : {&CarSnapshot::distance, &CarSnapshot::lateral, &CarSnapshot::heading,
                                      &CarSnapshot::pitch, &CarSnapshot::rawSpeed, &CarSnapshot::rpmPercent,
                                      &CarSnapshot::gearRpm, &CarSnapshot::steering, &CarSnapshot::speedMph,
                                      &CarSnapshot::gaugeSpeedMph}) {
        current_.*field = a.*field + (b.*field - a.*field) * u;
    }
    current_.eventBits = 0;
}

}  // namespace tvx::race
