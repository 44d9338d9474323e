#pragma once
// The link of one network race to the session the two players met through.
// Every race step it sends the local car's snapshot, polls the session, takes
// the events that concern the race (the peer's readiness, its car's
// snapshots, its finish time, the loss of the peer) and leaves every other
// event in the session's queue, in order, for the lobby to find after the
// race; then it advances the playback of the peer's car. It sends the local
// readiness and the local finish time once per race.
//
// The lobby makes it with std::make_shared and puts it into the network
// race's set-up, whose link slot shares its ownership; the race drives it
// through race::RaceLinkView. No thread, no blocking, nothing logged: the
// race step that calls it is the only user.
//
// Finish times are seconds: negative for none yet, 100 for a forfeit, and a
// time above 90 counts as no result. The first finish time above 0 that
// arrives stands; a conforming peer sends one.

#include <cstdint>
#include <memory>
#include <string>

#include "race/race_link_view.h"
#include "race/snapshot_buffer.h"

namespace tvx::net {

class NetSession;

inline constexpr double kForfeitTime = 100;
inline constexpr double kNoResultTime = 90;      // a time above it is no result
inline constexpr std::int32_t kPrizeStep = 25;   // dollars

class RaceLink final : public race::RaceLinkView {
public:
    // An empty session makes a link whose peer counts as gone.
    explicit RaceLink(std::shared_ptr<NetSession> session);

    bool remoteReady() const override { return remoteReady_; }
    bool peerGone() const override { return peerGone_; }
    double localFinishTime() const override { return localFinishTime_; }
    double remoteFinishTime() const override { return remoteFinishTime_; }
    double sinceLastSnapshot() const override { return snapshots_.sinceLastPush(); }
    bool isHost() const override;
    race::SnapshotBuffer& snapshots() override { return snapshots_; }
    const race::SnapshotBuffer& snapshots() const { return snapshots_; }
    const std::shared_ptr<NetSession>& session() const { return session_; }
    bool readySent() const { return readySent_; }

    void sendReady() override;
    void sendFinishTime(double seconds) override;
    void sendForfeit() override;
    // `brakeLights` is the local car's brake-light state, sent in bit 3 of the
    // snapshot's state bits.
    void update(const race::CarSim& local, double raceClock, double timeStep, bool brakeLights = false) override;

private:
    // Acts on the race's events in the session's queue and removes them; the
    // others stay where they are.
    void takeRaceEvents();

    std::shared_ptr<NetSession> session_;
    bool remoteReady_ = false;
    double localFinishTime_ = -1;
    double remoteFinishTime_ = -1;
    race::SnapshotBuffer snapshots_;
    bool readySent_ = false;
    bool peerGone_ = false;
};

// True when the remote time is not known yet (below 0) or ours is smaller.
bool localFinishedFirst(double localTime, double remoteTime);
// The lobby's tally of two finish times above 0: 0 when a wins, 1 when b wins
// (ties included), 2 when both are no result.
int raceWinner(double a, double b);
// The result for the player of time a: 1 win, 2 loss (a tie too), 0 when
// neither has a result.
int raceOutcome(double a, double b);
// The winner's prize in dollars for two respect levels.
int racePrize(int a, int b);
// "SS.hh", seconds right-aligned in two places, truncated to hundredths;
// "30.00" for a negative time or a non-number, at most "999.99".
std::string formatRaceTime(double seconds);

}  // namespace tvx::net
