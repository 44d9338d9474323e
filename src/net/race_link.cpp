/*
 * Carries one race's traffic over a session shared with the lobby. Each update sends the local
 * snapshot, polls, sorts the session's queued events into flags, a finish time and the snapshot
 * buffer, then advances playback, so the getters show what had arrived by the latest update. The
 * ready and finish messages go out through their own calls and latch on first use. The free
 * functions at the end turn finish times and levels into results, prizes and text.
 */
#include "net/race_link.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "net/net_session.h"
#include "race/car_sim.h"

namespace tvx::net {

RaceLink::RaceLink(std::shared_ptr<NetSession> session) : session_(std::move(session)) {}

bool RaceLink::isHost() const { return session_ && session_->role == NetRole::Host; }

void RaceLink::sendReady() {
    if (readySent_ || !session_) return;
    readySent_ = true;
    session_->sendReady();
}

void RaceLink::sendFinishTime(double seconds) {
    // Only a time above 0 latches: after 42.5 a forfeit does nothing, and after a forfeit a real
    // time is ignored.
    if (localFinishTime_ > 0 || !session_) return;  // the first time or forfeit stands
    localFinishTime_ = seconds;
    session_->sendFinishTime(seconds);
}

void RaceLink::sendForfeit() { sendFinishTime(kForfeitTime); }

void RaceLink::update(const race::CarSim& local, double raceClock, double timeStep, bool brakeLights) {
    if (!session_) {
        peerGone_ = true;
        return;
    }
    CarSnapshot snapshot = makeCarSnapshot(local, raceClock);
    if (brakeLights) snapshot.stateBits |= race::kSnapBrakeLights;
    session_->sendSnapshot(snapshot);
    // Polling comes before the queue is read, so a snapshot that arrives in this step is already
    // in the buffer when playback advances.
    session_->poll();
    takeRaceEvents();
    snapshots_.advance(timeStep);
}

void RaceLink::takeRaceEvents() {
    // Leaves the queue as draining it and putting back the events the race
    // does not take would, without moving the ones that stay in place (after
    // a chatty peer up to the session's event bound wait there every step).
    std::deque<NetEvent>& events = session_->events;
    // Counts the events that stay and is also the slot for the next one. From Snapshot, Chat,
    // PeerReady, LobbyUpdate, Chat moves to slot 0 and LobbyUpdate to slot 1, and the last two
    // slots are erased.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        NetEvent& event = events[i];
        bool take = true;
        switch (event.kind) {
            case NetEventKind::PeerReady:
                remoteReady_ = true;
                break;
            case NetEventKind::Snapshot:
                snapshots_.push(event.snapshot);
                break;
            case NetEventKind::FinishTime:
                if (remoteFinishTime_ <= 0) remoteFinishTime_ = event.time;
                break;
            case NetEventKind::PeerLeft:
            case NetEventKind::Rejected:
            case NetEventKind::Error:
                peerGone_ = true;
                // The loss stays queued for the lobby too; meeting it again each step merely sets
                // the same flag.
                take = false;
                break;
            default:
                take = false;
        }
        if (take) continue;
        // Until the first event is taken both indices are equal, and moving an event onto itself
        // could empty it.
        if (kept != i) events[kept] = std::move(event);
        ++kept;
    }
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(kept), events.end());
}

bool localFinishedFirst(double localTime, double remoteTime) { return race::localFinishedFirst(localTime, remoteTime); }

int raceWinner(double a, double b) {
    // Exactly 90 still counts as a result, so 90 beats 95.
    if (a > kNoResultTime && b > kNoResultTime) return 2;
    return a >= b ? 1 : 0;
}

int raceOutcome(double a, double b) {
    if (a > kNoResultTime) return b > kNoResultTime ? 0 : 2;
    return a < b ? 1 : 2;
}

// The lower level decides: levels 2 and 5 give 25 * 2 + 25 = 75.
int racePrize(int a, int b) { return kPrizeStep * std::min(a, b) + kPrizeStep; }

std::string formatRaceTime(double seconds) {
    constexpr double kLongest = 999.99;
    // A NaN fails both comparisons below and so keeps this value.
    std::int32_t hundredths = 3000;  // no time (negative or not a number)
    if (seconds > kLongest) {
        hundredths = 99999;
    } else if (seconds >= 0) {
        // The upper bound was tested first, so the product fits the integer; 12.345 becomes 1234
        // and prints as "12.34".
        hundredths = static_cast<std::int32_t>(seconds * 100);
    }
    return fmt::format("{:2}.{:02}", hundredths / 100, hundredths % 100);
}

}  // namespace tvx::net
