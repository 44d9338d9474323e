#pragma once
// The state of one race, advanced in fixed ticks of 1/60 s: the two car
// simulations, the start countdown and its lights, the player's inputs
// recorded tick by tick and replayed for the instant replay, finishes,
// fouls, collisions, breakdowns and the outcome, the elapsed times, the
// speed and tachometer readouts, the intro and outro camera timing, the
// sound-event bits of the tick, and in a network race readiness and finish
// times over the link. The race mode drives it; the view, the head-up display
// and the self-test operations read its fields. Main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "race/car_sim.h"
#include "race/race_setup.h"

namespace tvx::race {

// The measurements of the loaded level. The camera lengths are in units of
// the session's flyoverTime, which advances by 30 a second.
struct TrackInfo {
    double length = 0;  // start to finish line
    std::array<double, 2> laneOffset{};  // lateral position of lane 0 and lane 1
    double introLength = 0;
    double outroLength = 0;
};

// The stock measurements of a location's track (clamped to 0..5), without
// camera flights.
TrackInfo defaultTrackInfo(int location);

// The bits of RaceSession::events, raised in one tick; the race mode turns
// them into sounds.
namespace RaceSoundEvent {
inline constexpr std::uint32_t Revs = 0x1;
inline constexpr std::uint32_t Light1 = 0x2;
inline constexpr std::uint32_t Light2 = 0x4;
inline constexpr std::uint32_t Light3 = 0x8;
inline constexpr std::uint32_t Light4 = 0x10;  // green
inline constexpr std::uint32_t Win = 0x20;
inline constexpr std::uint32_t Lose = 0x40;
inline constexpr std::uint32_t EngineDamage = 0x80;
inline constexpr std::uint32_t Shift = 0x100;
inline constexpr std::uint32_t NitroStart = 0x200;
inline constexpr std::uint32_t Launch = 0x400;
inline constexpr std::uint32_t CarCollision = 0x800;
inline constexpr std::uint32_t BrakeSoft = 0x1000;
inline constexpr std::uint32_t BrakeMedium = 0x2000;
inline constexpr std::uint32_t BrakeHard = 0x4000;
}  // namespace RaceSoundEvent

// What the link told one tick of a live network race, kept beside the
// recorded inputs so that a replay decides as the live run did without a
// word to the peer.
struct LinkTick {
    bool mayRun = false;        // the remote side was ready, or gone
    double remoteAtEvent = -1;  // the remote finish time when our own finish was judged
    double remoteFinish = -1;   // the remote finish time after the link's update
    bool sent = false;          // our finish time (or the forfeit) had gone out
    bool quiet = false;         // the remote side was gone, or silent for over 90 s
};

enum class RaceEvent : std::int32_t {
    PlayerFinished = 1,
    OpponentFinished = 2,
    Collision = 3,
    Foul = 4,
    Breakdown = 5,
};

class RaceSession {
public:
    RaceSession();

    // Copies both, clears the recording, the replay and every readout, then
    // restarts.
    void start(const RaceSetup& raceSetup, const TrackInfo& trackInfo);
    // Rebuilds both cars and resets the race, keeping the set-up, the track,
    // the recording and the replay flag.
    void restart();
    // One tick of length dt (the race runs 1/60 s ticks).
    void tick(const CarInput& input, double dt);
    void onEvent(RaceEvent event);
    // Ends the race with `event`: a car that has crossed the line keeps its
    // result and time, one that has not is credited a finish without a time;
    // both cars are then finished.
    void forceEnd(RaceEvent event);
    bool canReplay() const;
    void startReplay();
    // The session's part of the result: kind, outcome, result code, times
    // and top speed (`valid` is the race mode's to set).
    RaceResult result() const;

    // The time since the green light (before it, since the start).
    double elapsed() const { return lights.time - lights.greenTime; }

    RaceSetup setup;
    TrackInfo track;
    StartLights lights;
    CarSim playerCar;
    std::optional<CarSim> opponentCar;  // none without an opponent and in network races
    std::vector<CarInput> recording;    // the live run, one record a tick
    std::vector<LinkTick> linkRecording;  // with a link: what it said, one record a tick
    std::uint64_t replayIndex = 0;
    bool replaying = false;
    double clock = 0;
    double endTimer = 6.0;
    double breakdownTimer = 0;
    double flyoverTime = 0;
    double nitroGlow = 0;  // 0..2
    double shownSpeed = 0, speedTarget = 0, needle = 0, lastNeedle = 0;
    bool speedRising = false;
    double speedReadout = 0;  // what the head-up display shows
    double topSpeedMph = 0;
    double tachShown = 0, lastTach = 0;
    float playerEt = 0, opponentEt = 0;  // from the green light; 0 until known
    RaceOutcome outcome = RaceOutcome::None;
    std::int32_t finishers = 0;  // finishes, fouls and collisions counted
    bool over = false;      // the result is decided
    bool finished = false;  // the session is done
    bool flyover = false;   // a camera flight is running
    bool firstTick = true;
    bool playerBrakeLights = false;
    bool prevBrakeLights = false;
    bool burnoutSmoke = false;
    std::uint32_t events = 0;  // RaceSoundEvent bits of this tick
    std::int32_t lightsShown = 0;  // 0..4
    std::int32_t laneSwap = 0;     // 1 when this side of a network race drives the other lane
    LaneLimits laneLimits;
    std::uint64_t tickCount = 0;

private:
    void takeInput(const CarInput& input, CarInput& in);
    void stepSkip(bool skip);
    // A finish of the player or the opponent; `timed` false for a car forced
    // to finish without crossing the line (no time).
    void finishEvent(RaceEvent event, bool timed);
    void playerFinished(bool timed);
    void opponentFinished(bool timed);
    void linkEvent(RaceEvent event, bool timed);
    void decide();
    void finishUncrossed();
    void markCarsFinished();
    void stepLights(double dt, bool mayRun);
    void stepPlayer(const CarInput& in);
    void stepWear(const CarInput& in);
    void stepOpponent();
    void stepLink(double dt);
    void stepReadouts(double dt);

    LinkTick link_;  // the link's word in this tick (in a replay: the record's)
};

}  // namespace tvx::race
