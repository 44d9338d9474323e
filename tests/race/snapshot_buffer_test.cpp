// The playback of the remote car: where the playback time goes, what the
// queue keeps, how current is interpolated and how the event bits travel.

#include "race/snapshot_buffer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tvx::race {
namespace {

// A sample whose values tell it apart from others of another time.
CarSnapshot at(double time, std::uint32_t eventBits = 0) {
    CarSnapshot s;
    s.time = time;
    for (std::size_t i = 0; i < kSnapshotFloats.size(); ++i) {
        s.*kSnapshotFloats[i] = static_cast<float>(time * 10 + static_cast<double>(i));
    }
    s.gear = static_cast<std::int8_t>(time * 10);
    s.stateBits = static_cast<std::uint8_t>(time * 10);
    s.eventBits = eventBits;
    return s;
}

CarSnapshot withoutEvents(CarSnapshot s) {
    s.eventBits = 0;
    return s;
}

TEST(SnapshotBufferTest, FirstPushStartsThePlaybackBehindIt) {
    SnapshotBuffer b;
    EXPECT_TRUE(b.empty());
    b.advance(0.5);  // nothing to play: only the silence grows
    EXPECT_DOUBLE_EQ(b.sinceLastPush(), 0.5);
    EXPECT_EQ(b.playbackTime(), 0);
    EXPECT_EQ(b.current(), CarSnapshot{});

    b.push(at(10.0, 0x11));
    EXPECT_DOUBLE_EQ(b.playbackTime(), 9.95);
    EXPECT_EQ(b.current(), withoutEvents(at(10.0)));
    EXPECT_EQ(b.newest(), at(10.0, 0x11)) << "the queue keeps the sample as it came";
    EXPECT_EQ(b.sinceLastPush(), 0);
    EXPECT_EQ(b.eventFlags(), 0x11u);

    // With one sample, current is that sample whatever the playback time.
    for (double dt : {1.0 / 60, 0.04, 5.0}) {
        b.advance(dt);
        EXPECT_EQ(b.current(), withoutEvents(at(10.0))) << dt;
    }
    EXPECT_DOUBLE_EQ(b.playbackTime(), 10.0) << "held at the newest sample";
    EXPECT_DOUBLE_EQ(b.sinceLastPush(), 1.0 / 60 + 0.04 + 5.0);
}

TEST(SnapshotBufferTest, InterpolatesBetweenTheTwoOldest) {
    SnapshotBuffer b;
    b.push(at(1.0));
    b.push(at(1.1, 0x2));
    b.advance(0.1);  // playback 1.05: halfway
    EXPECT_DOUBLE_EQ(b.playbackTime(), 1.05);
    const CarSnapshot& c = b.current();
    EXPECT_DOUBLE_EQ(c.time, 1.05);
    for (std::size_t i = 0; i < kSnapshotFloats.size(); ++i) {
        EXPECT_FLOAT_EQ(c.*kSnapshotFloats[i], 10.5f + static_cast<float>(i)) << "float " << i;
    }
    EXPECT_EQ(c.gear, 10) << "gear and state bits from the older sample";
    EXPECT_EQ(c.stateBits, 10);
    EXPECT_EQ(c.eventBits, 0u);

    b.advance(0.06);  // past the newest: held there, u = 1
    EXPECT_DOUBLE_EQ(b.playbackTime(), 1.1);
    EXPECT_EQ(b.current(), withoutEvents(at(1.1)));

    SnapshotBuffer same;  // two samples of one time: the second one
    CarSnapshot second = at(2.0);
    second.gear = 3;
    second.distance = 99;
    same.push(at(2.0));
    same.push(second);
    same.advance(1.0 / 60);
    EXPECT_EQ(same.size(), 2u);
    EXPECT_EQ(same.current(), second);
}

TEST(SnapshotBufferTest, PlaybackCatchesUpAndNeverPassesTheNewest) {
    SnapshotBuffer b;
    b.push(at(2.05));  // playback 2.0
    b.push(at(2.7));
    b.advance(1.0 / 60);  // 0.7 s behind: jumps to 0.05 s behind
    EXPECT_DOUBLE_EQ(b.playbackTime(), 2.65);
    b.advance(0.1);
    EXPECT_DOUBLE_EQ(b.playbackTime(), 2.7) << "not 2.75";

    SnapshotBuffer lag;  // 0.5 s behind exactly still plays on
    lag.push(at(1.05));
    lag.push(at(1.5 + 1.0 / 60));
    lag.advance(1.0 / 60);
    EXPECT_DOUBLE_EQ(lag.playbackTime(), 1.0 + 1.0 / 60);
}

TEST(SnapshotBufferTest, QueueDropsOldSamplesAndKeepsTwo) {
    SnapshotBuffer b;
    b.push(at(5.0, 0x1));
    b.takeEventFlags();
    b.advance(0.25);
    b.push(at(4.9, 0x40));  // older than the newest: dropped without a trace
    EXPECT_EQ(b.size(), 1u);
    EXPECT_EQ(b.eventFlags(), 0u);
    EXPECT_DOUBLE_EQ(b.sinceLastPush(), 0.25);
    b.push(at(5.0, 0x2));  // the same time is kept
    EXPECT_EQ(b.size(), 2u);
    EXPECT_EQ(b.eventFlags(), 0x2u);

    // Samples the playback has passed go, down to two.
    SnapshotBuffer pass;
    for (int i = 0; i < 6; ++i) pass.push(at(1.0 + 0.1 * i));  // playback 0.95
    pass.advance(0.3);                                            // 1.25: 1.0 and 1.1 are passed
    EXPECT_EQ(pass.size(), 4u);
    EXPECT_DOUBLE_EQ(pass.at(0).time, 1.2);
    pass.advance(10);
    EXPECT_EQ(pass.size(), 2u);
    EXPECT_EQ(pass.current(), withoutEvents(pass.newest()));

    // The 65th sample pushes out the oldest.
    SnapshotBuffer full;
    for (int i = 0; i < 65; ++i) full.push(at(i));
    EXPECT_EQ(full.size(), SnapshotBuffer::kCapacity);
    EXPECT_EQ(full.at(0).time, 1.0);
    EXPECT_EQ(full.newest().time, 64.0);
}

TEST(SnapshotBufferTest, EventFlagsAreGatheredUntilTaken) {
    SnapshotBuffer b;
    b.push(at(1.0, 0x01));
    b.push(at(1.1, 0x40));
    b.advance(1.0 / 60);
    EXPECT_EQ(b.current().eventBits, 0u) << "event bits reach the race only through takeEventFlags";
    EXPECT_EQ(b.takeEventFlags(), 0x41u);
    EXPECT_EQ(b.takeEventFlags(), 0u);
}

TEST(SnapshotBufferTest, FarApartSamplesGiveNoNonNumbers) {
    // Each value is finite, but their difference overflows a float.
    CarSnapshot low = at(1.0), high = at(1.1);
    low.distance = -3e38f;
    high.distance = 3e38f;
    low.lateral = 3e38f;
    high.lateral = -3e38f;
    SnapshotBuffer b;
    b.push(low);
    b.push(high);
    b.advance(0.1);  // halfway
    EXPECT_EQ(b.current().distance, -3e38f) << "the older sample's value stands in";
    EXPECT_EQ(b.current().lateral, 3e38f);
    EXPECT_FLOAT_EQ(b.current().heading, 12.5f);
}

}  // namespace
}  // namespace tvx::race
