/*
 * Checks the state a race is started from and the result it leaves: the defaults of a set-up, the
 * one-place pending slot, the mapping from outcome to result code, the last result and the current
 * race mode. The slot, the last result and the current mode outlive a single test, so the tests
 * that use them first expect them empty and leave them empty again. Ownership of the link is
 * observed through a fake whose destructor sets a flag.
 */
#include "race/race_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tvx::race {
namespace {

// A link that only counts its owners going away.
class FakeLink : public RaceLinkView {
public:
    // Keeps a reference, so the flag must outlive every set-up that shares this link.
    explicit FakeLink(bool& destroyed) : destroyed_(destroyed) {}
    ~FakeLink() override { destroyed_ = true; }
    bool remoteReady() const override { return false; }
    bool peerGone() const override { return false; }
    double localFinishTime() const override { return 0; }
    double remoteFinishTime() const override { return -1; }
    double sinceLastSnapshot() const override { return 0; }
    bool isHost() const override { return true; }
    // Must return a reference but has no buffer to give, so a test that gets here ends the whole
    // test program.
    SnapshotBuffer& snapshots() override { std::abort(); }
    void sendReady() override {}
    void sendFinishTime(double) override {}
    void sendForfeit() override {}
    void update(const CarSim&, double, double, bool) override {}

private:
    bool& destroyed_;
};

// The location serves as a tag by which a test can tell one set-up from another.
RaceSetup setupAt(std::int32_t location) {
    RaceSetup s;
    s.location = location;
    return s;
}

TEST(RaceSetupTest, DefaultSetupIsAQuickRaceOnTheDragstrip) {
    const RaceSetup s;
    EXPECT_EQ(s.kind, RaceKind::Quick);
    EXPECT_EQ(s.location, 5);
    EXPECT_TRUE(s.levelFile.empty());
    EXPECT_EQ(s.player.body, "CARA_01");
    EXPECT_EQ(s.player.wheels, "Stock_B");
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ(s.player.color, (std::array<float, 3>{0.75f, 0.1f, 0.1f}));
    EXPECT_EQ(s.player.gloss, 1);
    EXPECT_TRUE(s.player.decal.empty());
    EXPECT_EQ(s.player.tuning, TuningFactors{});
    EXPECT_EQ(s.player.rating, 17.0f);
    EXPECT_EQ(s.player.nitro, 0);
    EXPECT_FALSE(s.opponent.has_value());
    EXPECT_EQ(s.opponentEt, 0.0f);
    EXPECT_EQ(s.etClass, 0);
    EXPECT_EQ(s.carStats, CarStatsTable{});
    EXPECT_EQ(s.burnoutSound, 0);
    EXPECT_FALSE(s.wearCheck);
    EXPECT_FALSE(s.link);
}

TEST(RaceSetupTest, PendingSlotHoldsOneSetupUntilTaken) {
    EXPECT_FALSE(takePendingRaceSetup().has_value());
    EXPECT_FALSE(hasPendingRaceSetup());

    bool firstLinkGone = false;
    RaceSetup first = setupAt(1);
    first.link = std::make_shared<FakeLink>(firstLinkGone);
    // Moved, not copied: a copy left in this test would go on owning the link, and the flag would
    // stay false when the slot is overwritten.
    setPendingRaceSetup(std::move(first));
    EXPECT_TRUE(hasPendingRaceSetup());
    setPendingRaceSetup(setupAt(2));
    EXPECT_TRUE(firstLinkGone) << "the replaced set-up is destroyed";

    const std::optional<RaceSetup> taken = takePendingRaceSetup();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->location, 2);
    EXPECT_FALSE(hasPendingRaceSetup());
    EXPECT_FALSE(takePendingRaceSetup().has_value());
}

TEST(RaceSetupTest, CopiesShareTheLinkAndTheWearCheck) {
    bool linkGone = false;
    RaceSetup original;
    original.kind = RaceKind::Network;
    original.link = std::make_shared<FakeLink>(linkGone);
    int asked = 0;
    // Captures the counter by reference, so a call through any copy of the set-up raises the same
    // count.
    original.wearCheck = [&asked](double clock) {
        ++asked;
        return clock > 3.0;
    };
    {
        const RaceSetup copy = original;
        EXPECT_EQ(copy.link, original.link);
        EXPECT_TRUE(copy.wearCheck(4.0));
    }
    EXPECT_FALSE(linkGone) << "the original still owns the link";
    EXPECT_EQ(asked, 1);
    // The copy's share ended with its block, so this drops the last one and the link is destroyed
    // at once.
    original.link.reset();
    EXPECT_TRUE(linkGone);
}

TEST(RaceSetupTest, ResultCodeCountsAStreetRaceWithoutOutcomeOrWithAFoulAsLost) {
    const RaceKind kinds[] = {RaceKind::TestTrack, RaceKind::Street, RaceKind::Network, RaceKind::Showroom,
                              RaceKind::Quick, RaceKind::Qualifying, RaceKind::EventStage};
    for (RaceKind kind : kinds) {
        for (std::int32_t o = 0; o <= 5; ++o) {
            const auto outcome = static_cast<RaceOutcome>(o);
            // Only Street turns 0 and 4 into 2. For example, outcome 4 gives 2 in a Street race
            // but stays 4 in a Network race, and outcome 3 stays 3 in both.
            const bool lostStreet = kind == RaceKind::Street && (o == 0 || o == 4);
            EXPECT_EQ(resultCodeFor(kind, outcome), lostStreet ? 2 : o)
                << "kind " << static_cast<int>(kind) << " outcome " << o;
        }
    }
}

TEST(RaceSetupTest, LastResultStartsEmptyAndKeepsWhatTheRaceStores) {
    // Refers to the stored result itself, so these checks have to come before the assignment
    // below.
    const RaceResult& before = lastRaceResult();
    EXPECT_FALSE(before.valid);
    EXPECT_EQ(static_cast<int>(before.kind), 0);
    EXPECT_EQ(before.outcome, RaceOutcome::None);
    EXPECT_EQ(before.resultCode, 0);
    EXPECT_EQ(before.playerEt, 0.0);
    EXPECT_EQ(before.opponentEt, 0.0);
    EXPECT_EQ(before.topSpeedMph, 0.0);

    lastRaceResult() = RaceResult{RaceKind::Street, RaceOutcome::Foul, 2, 12.5, 13.0, 101.0, true};
    EXPECT_TRUE(lastRaceResult().valid);
    EXPECT_EQ(lastRaceResult().resultCode, 2);
    // Puts the empty result back, since the stored one lasts beyond this test.
    lastRaceResult() = RaceResult{};
}

TEST(RaceSetupTest, CurrentRaceModeIsClearedOnlyByTheModeItNames) {
    int a = 0, b = 0;
    // The pointers serve only as two distinct addresses. No RaceMode exists behind them, so they
    // may be stored and compared but never dereferenced.
    auto* first = reinterpret_cast<RaceMode*>(&a);
    auto* second = reinterpret_cast<RaceMode*>(&b);
    EXPECT_EQ(currentRaceMode(), nullptr);
    setCurrentRaceMode(first);
    setCurrentRaceMode(second);
    clearCurrentRaceMode(first);
    EXPECT_EQ(currentRaceMode(), second) << "an older race mode going away leaves the newer one";
    // Also keeps the address of a local variable from remaining as the current mode after the test
    // returns.
    clearCurrentRaceMode(second);
    EXPECT_EQ(currentRaceMode(), nullptr);
}

}  // namespace
}  // namespace tvx::race
