/*
 * Plays a drag race by its rules, one tick at a time: lights, cars, finish, wear, link and
 * readouts. A live tick records its input and the link's state, and a replay sends those records
 * through the same code, so random or remote answers have to come from the records. Endings pass
 * through finishEvent, which sets the outcome and, once the race is decided, over; six seconds
 * later finished tells the owner to act. The event bits describe one tick and are cleared by the
 * next, so they must be read in between. start comes before the first tick.
 */
#include "race/race_session.h"

#include <algorithm>
#include <cmath>

namespace tvx::race {

namespace {

// The first number is the track's length and the pair holds the lane offsets, index 0 for the
// player's usual lane and 1 for the opponent's.
constexpr std::array<TrackInfo, 6> kStockTracks{{
    {157.48, {-1.1643, 1.227}, 0, 0},
    {157.48, {-0.8292, 1.1616}, 0, 0},
    {164.715, {-0.9424, 1.1616}, 0, 0},
    {164.57, {-1.0553, 1.1616}, 0, 0},
    {157.48, {-0.9743, 1.1616}, 0, 0},
    {157.087, {-1.6775, 2.29}, 0, 0},
}};

// Both ends belong to the window, and a run that is too fast loses like one that is too slow: in
// class 1 a time of 16.2 wins while 14.9 and 20.1 lose.
struct EtWindow {
    double min, max;
};
// The ET windows of a dragstrip event's qualifying run, by ET class.
constexpr std::array<EtWindow, 5> kEtWindows{{{20.0, 22.0}, {15.0, 20.0}, {12.0, 15.0}, {0.0, 12.0}, {0.0, 10.0}}};

// Lit lights by start-light index.
int litLights(int lightIndex) {
    // Index 2 lights the first lamp and index 5 the fourth; the indices after it keep all four
    // lit. An index outside the table lights none.
    static constexpr std::array<int, 8> kLit{0, 0, 1, 2, 3, 4, 4, 4};
    return lightIndex >= 0 && lightIndex < 8 ? kLit[static_cast<std::size_t>(lightIndex)] : 0;
}

// Indexed by the number of lights already announced, so the order must follow the lights.
constexpr std::array<std::uint32_t, 4> kLightBits{RaceSoundEvent::Light1, RaceSoundEvent::Light2,
                                                  RaceSoundEvent::Light3, RaceSoundEvent::Light4};

// Room for the recording of a long race (about a minute), so that ticks do
// not allocate.
constexpr std::size_t kRecordingReserve = 4096;

bool wearsCar(RaceKind kind) {
    return kind == RaceKind::Street || kind == RaceKind::Qualifying || kind == RaceKind::EventStage;
}

}  // namespace

// A location outside the table uses the nearest end: -1 the first track, 9 the last.
TrackInfo defaultTrackInfo(int location) { return kStockTracks[static_cast<std::size_t>(std::clamp(location, 0, 5))]; }

// A CarSim needs a spec to exist; this blank one is replaced when restart builds the real car.
RaceSession::RaceSession() : playerCar(CarSpec{}) {}

// Sets up what belongs to the whole race, the records and the replay position, and leaves the
// state of a single run to restart.
void RaceSession::start(const RaceSetup& raceSetup, const TrackInfo& trackInfo) {
    setup = raceSetup;
    track = trackInfo;
    recording.clear();
    recording.reserve(kRecordingReserve);
    linkRecording.clear();
    if (setup.link) linkRecording.reserve(kRecordingReserve);
    replayIndex = 0;
    replaying = false;
    endTimer = 6.0;
    firstTick = true;
    restart();
}

// Puts cars, lights, clocks and readouts back to the start line. It keeps the set-up, the records
// and the replaying flag, because a replay begins, and loops, through here.
void RaceSession::restart() {
    // The guest of a linked race drives in the second lane, so that host and guest agree on who
    // stands where. Its lane limits change places to match.
    laneSwap = setup.link && !setup.link->isHost() ? 1 : 0;
    laneLimits = laneLimitsFor(setup.location);
    if (laneSwap == 1) std::swap(laneLimits.leftLimit, laneLimits.rightLimit);

    CarSpec player;
    player.tuning = setup.player.tuning;
    player.gearRates = carStatsFor(setup.carStats, setup.player.rating);
    player.classEt = setup.player.rating;
    player.isPlayer = true;
    player.hasNitro = setup.player.nitro != 0;
    player.nitroRate = 10.0 * setup.player.nitro;
    player.laneOffset = track.laneOffset[static_cast<std::size_t>(laneSwap)];
    playerCar = CarSim(player);

    opponentCar.reset();
    // A linked opponent is not simulated here; its car arrives through the link.
    if (setup.opponent && !setup.link) {
        const RaceCar& car = *setup.opponent;
        CarSpec opp;
        opp.tuning = car.tuning;
        // An opponent time in the set-up chooses the gear rates in place of the car's own rating,
        // which still gives the class.
        opp.gearRates = carStatsFor(setup.carStats, setup.opponentEt > 0 ? setup.opponentEt : car.rating);
        opp.classEt = car.rating;
        opp.isPlayer = false;
        opp.hasNitro = car.nitro != 0;
        // Grows with the location: 10 up to location 2, 20 at location 3.
        opp.nitroRate = setup.location > 1 ? 10.0 * (setup.location - 1) : 10.0;
        opp.laneOffset = track.laneOffset[1];
        opponentCar.emplace(opp);
    }

    lights = StartLights{};
    clock = 0;
    endTimer = 6.0;
    breakdownTimer = 0;
    flyoverTime = 0;
    nitroGlow = 0;
    shownSpeed = speedTarget = needle = lastNeedle = 0;
    speedRising = false;
    speedReadout = 0;
    topSpeedMph = 0;
    tachShown = lastTach = 0;
    playerEt = opponentEt = 0;
    outcome = RaceOutcome::None;
    finishers = 0;
    lightsShown = 0;
    tickCount = 0;
    events = 0;
    over = finished = flyover = false;
    playerBrakeLights = prevBrakeLights = burnoutSmoke = false;
    firstTick = true;
}

// Needs a decided race. A foul, the showroom and a linked network race have no replay, and a
// replay is not followed by another.
bool RaceSession::canReplay() const {
    return !replaying && over && setup.kind != RaceKind::Network && setup.kind != RaceKind::Showroom &&
           outcome != RaceOutcome::Foul;
}

// restart clears the outcome, the times and finished, so the owner must have taken the result
// before this call.
void RaceSession::startReplay() {
    replaying = true;
    replayIndex = 0;
    restart();
}

RaceResult RaceSession::result() const {
    RaceResult r;
    r.kind = setup.kind;
    r.outcome = outcome;
    r.resultCode = resultCodeFor(setup.kind, outcome);
    r.playerEt = playerEt;
    r.opponentEt = opponentEt;
    r.topSpeedMph = topSpeedMph;
    return r;
}

// ---- events ---------------------------------------------------------------

void RaceSession::decide() {
    // From here tick counts the end timer down to finished, and the camera's flight time starts
    // again for the outro.
    over = true;
    endTimer = 6.0;
    flyoverTime = 0;
}

void RaceSession::playerFinished(bool timed) {
    const float et = timed ? static_cast<float>(elapsed()) : 0.0f;
    // Lost was already set when the opponent crossed, so only the sound and the end are missing.
    if (finishers > 0) {
        events |= RaceSoundEvent::Lose;  // the opponent was first
        decide();
    } else {
        outcome = RaceOutcome::Won;
        // The first to finish leaves the race open until the other one crosses or time runs out. A
        // test track or qualifying run has no one to wait for and is decided at once.
        finishers = 1;
        if (setup.kind == RaceKind::Qualifying) {
            const EtWindow w = kEtWindows[static_cast<std::size_t>(std::clamp(setup.etClass, 0, 4))];
            const double t = et;
            // A finish without a time cannot qualify.
            if (!timed || t < w.min || t > w.max) outcome = RaceOutcome::Lost;
        }
        if (setup.kind == RaceKind::TestTrack || setup.kind == RaceKind::Qualifying) decide();
    }
    playerEt = et;
}

void RaceSession::opponentFinished(bool timed) {
    if (setup.kind == RaceKind::Qualifying) return;  // judged by the ET window alone
    if (finishers > 0) {
        events |= RaceSoundEvent::Win;  // the player was first
        decide();
    } else {
        // The player may still be driving: the losing sound and the end of the race wait for the
        // player's finish.
        outcome = RaceOutcome::Lost;
        finishers = 1;
    }
    opponentEt = timed ? static_cast<float>(elapsed()) : 0.0f;
}

void RaceSession::linkEvent(RaceEvent event, bool timed) {
    // The first local event settles the outcome; only stepLink may still turn Won and Lost round
    // once the times are known.
    if (outcome != RaceOutcome::None) return;
    switch (event) {
    case RaceEvent::PlayerFinished:
        if (!timed) return;  // a forced finish sends no time
        playerEt = static_cast<float>(elapsed());
        if (!replaying) {
            setup.link->sendFinishTime(playerEt);
            // Kept in the tick's link record, so a replay judges with the same remote time as the
            // live run.
            link_.remoteAtEvent = setup.link->remoteFinishTime();
        }
        // Provisional, as the other player's time may not have arrived yet; stepLink judges again.
        outcome = localFinishedFirst(playerEt, link_.remoteAtEvent) ? RaceOutcome::Won : RaceOutcome::Lost;
        break;
    case RaceEvent::Collision:
    case RaceEvent::Foul:
        if (!replaying) setup.link->sendForfeit();
        // The cast relies on Collision and Foul having the same values in both enumerations. over
        // is not set here: stepLink decides the race.
        outcome = static_cast<RaceOutcome>(event);
        break;
    default:
        break;
    }
}

void RaceSession::finishEvent(RaceEvent event, bool timed) {
    if (setup.link) {
        linkEvent(event, timed);
        return;
    }
    switch (event) {
    case RaceEvent::PlayerFinished:
        playerFinished(timed);
        break;
    case RaceEvent::OpponentFinished:
        opponentFinished(timed);
        break;
    case RaceEvent::Collision:
    case RaceEvent::Foul:
        // A collision or foul counts only while no one has finished; after that the standing
        // result is kept.
        if (outcome == RaceOutcome::None) {
            outcome = static_cast<RaceOutcome>(event);
            events |= RaceSoundEvent::Lose;
            ++finishers;
            endTimer = 6.0;
            over = true;
        }
        break;
    case RaceEvent::Breakdown:
        events |= RaceSoundEvent::Lose;
        // Replaces even a result already set, such as the loss entered when the opponent crossed
        // first.
        outcome = RaceOutcome::Breakdown;
        endTimer = 6.0;
        over = true;
        break;
    }
}

// For a real crossing, which is credited with the time elapsed since the start.
void RaceSession::onEvent(RaceEvent event) { finishEvent(event, true); }

// Every car that has not crossed the line is credited a finish without a
// time, the opponent first; a car that crossed keeps its result and time.
// (While the race is open a car is marked finished only by crossing.)
void RaceSession::finishUncrossed() {
    // After a foul or collision without a link the race is already over and both lines do nothing.
    // Crediting the opponent first makes a player who has not crossed the loser.
    if (!over && !(opponentCar && opponentCar->finished)) finishEvent(RaceEvent::OpponentFinished, false);
    if (!over && !playerCar.finished) finishEvent(RaceEvent::PlayerFinished, false);
}

// A finished car can no longer cross the line, so no late finish changes a race that was ended by
// force.
void RaceSession::markCarsFinished() {
    playerCar.finished = true;
    if (opponentCar) opponentCar->finished = true;
}

// Ends the race early. The reason is entered first, so a foul or breakdown sets the outcome before
// the finishes are filled in. OpponentFinished enters nothing itself and leaves the crediting to
// finishUncrossed.
void RaceSession::forceEnd(RaceEvent event) {
    if (event == RaceEvent::PlayerFinished) {
        if (!over && !playerCar.finished) finishEvent(event, false);
    } else if (event != RaceEvent::OpponentFinished) {
        finishEvent(event, true);
    }
    finishUncrossed();
    markCarsFinished();
}

// ---- the tick -------------------------------------------------------------

void RaceSession::tick(const CarInput& input, double dt) {
    // 1. input: live runs are recorded, replays read the recording (and loop)
    CarInput in = input;
    // Comes before the clock and the events are touched, because at the end of the records it
    // restarts the whole run.
    takeInput(input, in);
    ++tickCount;
    events = 0;
    clock += dt;

    // 2. first tick and readiness
    if (firstTick) {
        if (setup.kind != RaceKind::TestTrack) events = RaceSoundEvent::Revs;
        firstTick = false;
        if (setup.link && !replaying) setup.link->sendReady();
    }
    // The lights wait for the end of the intro flight and, in a linked race, for the other side.
    // flyover still holds the value of the tick before.
    const bool mayRun = !flyover && (!setup.link || link_.mayRun);

    // 3. lights
    stepLights(dt, mayRun);

    // 4. end timer
    if (over && endTimer > 0) {
        // over is usually set further down in the tick, so the six seconds begin with the next
        // one.
        endTimer -= dt;
        if (endTimer < 0) {
            endTimer = 0;
            finished = true;
        }
    }

    // 5. breakdown
    if (playerCar.blown && !playerCar.finished) {
        // A blown car has six seconds to roll over the line and still finish. After that the
        // breakdown is entered and the end timer runs its own six seconds.
        breakdownTimer += dt;
        if (breakdownTimer >= 6 && !over) forceEnd(RaceEvent::Breakdown);
    }

    // 6. motion
    playerCar.motionStep(dt);
    if (opponentCar) opponentCar->motionStep(dt);

    // 7. skip: a replay cuts the intro flight short where the live run did
    stepSkip(replaying ? in.skip : input.skip);

    // 8. to 10. the player's car
    stepPlayer(in);
    // 11. wear
    stepWear(in);
    // 12. the opponent
    stepOpponent();
    // 13. the link
    if (setup.link) stepLink(dt);
    // 14. to 16.
    stepReadouts(dt);
    // 17. a replay is silent but for the engine
    if (replaying) events &= ~std::uint32_t{0xff};
    // takeInput stored this record with little more than mayRun in it. The player and link steps
    // have since filled in the remote times, so the finished record overwrites it.
    if (setup.link && !replaying) linkRecording.back() = link_;
}

// The tick's input and the link's word: a live run records both, a replay
// takes them from the records of the live run's tick (and loops).
void RaceSession::takeInput(const CarInput& input, CarInput& in) {
    if (!replaying) {
        // Stored before the wear check has run; stepWear adds its answer to this last entry.
        recording.push_back(input);
        if (setup.link) {
            link_ = LinkTick{};
            // A peer that has gone counts as ready, or the lights would wait for ever.
            link_.mayRun = setup.link->remoteReady() || setup.link->peerGone();
            linkRecording.push_back(link_);
        }
        return;
    }
    // Past the last record the replay starts over from the line and loops until the viewer skips.
    if (replayIndex >= recording.size()) {
        replayIndex = 0;
        restart();
    }
    // The viewer's own skip, not the recorded one, ends the replay.
    if (input.skip) finished = true;
    const std::size_t index = replayIndex;
    in = index < recording.size() ? recording[index] : CarInput{};
    // Without a link there are no link records, and the blank entry stands in.
    link_ = index < linkRecording.size() ? linkRecording[index] : LinkTick{};
    if (index < recording.size()) ++replayIndex;
}

// After the race a skip of the live player ends a race without a link at
// once; before it, unless the cars collided, a skip ends the intro flight.
// A replay gets the skips the live player pressed, so its flight ends where
// the live run's did; only the replay's own player ends it.
void RaceSession::stepSkip(bool skip) {
    if (!skip) return;
    if (over) {
        if (!replaying && setup.kind != RaceKind::Network) {
            finished = true;
            flyoverTime = 1000;
        }
    } else if (outcome != RaceOutcome::Collision && flyoverTime < track.introLength) {
        // With the flight time at its full length stepReadouts ends the flight in this same tick,
        // and the lights may run from the next.
        flyoverTime = track.introLength;
    }
}


void RaceSession::stepLights(double dt, bool mayRun) {
    lights.step(dt, mayRun);
    const int lit = litLights(lights.lightIndex());
    // Catches up one light at a time, so none goes unheard if the count jumps: from 1 to 3 it
    // raises Light2 and Light3. The count does not exceed 4, which keeps the index in range.
    for (; lightsShown < lit; ++lightsShown) events |= kLightBits[static_cast<std::size_t>(lightsShown)];
}

void RaceSession::stepPlayer(const CarInput& in) {
    const bool green = lights.green;
    // 8. controls, brake lights, the jump start, the finish line, 30 s
    playerCar.applyInput(in, green);
    if (in.brake || playerCar.finished) {
        playerBrakeLights = true;
    } else if (!green && playerCar.gear < 0) {
        // Before green the lights are on as long as no gear is in, that is while the gear index is
        // below 0.
        playerBrakeLights = true;
    } else {
        playerBrakeLights = playerCar.blown;
    }
    // A jump start ends the race before the line is tested and marks the car finished, so it
    // cannot also cross in this tick.
    if ((playerCar.flags & CarEvent::JumpStart) != 0 && !over) forceEnd(RaceEvent::Foul);
    if (green && !playerCar.finished && playerCar.distance >= track.length) {
        // Set even when the race is over, so a late crossing is noted without changing the result.
        playerCar.finished = true;
        if (!over) onEvent(RaceEvent::PlayerFinished);
    }
    // After 30 s a player still on the track loses: finishUncrossed credits the opponent first and
    // then the player, both without a time. A linked race has no such limit.
    if (!setup.link && elapsed() > 30 && !playerCar.finished && !over) forceEnd(RaceEvent::OpponentFinished);

    // 9. traction and its sounds
    playerCar.tractionStep(green, over, &laneLimits);
    // Read after tractionStep, so what it has flagged is included.
    const std::int32_t flags = playerCar.flags;
    if ((flags & CarEvent::LaneFoul) != 0 && !over) forceEnd(RaceEvent::Foul);
    if ((flags & (CarEvent::ShiftedUp | CarEvent::ShiftedDown)) != 0) events |= RaceSoundEvent::Shift;
    if ((flags & CarEvent::NitroStarted) != 0) events |= RaceSoundEvent::NitroStart;
    if ((flags & CarEvent::Launched) != 0) events |= RaceSoundEvent::Launch;

    // 10. brakes and smoke, nitro glow
    const double speed = std::fabs(playerCar.speed);
    // Sounds once as the brake lights come on, by speed: 8 is soft, 15 medium and 25 hard. At 5 or
    // less there is no sound.
    if (playerBrakeLights && !prevBrakeLights && speed > 5) {
        events |= speed < 12   ? RaceSoundEvent::BrakeSoft
                  : speed < 20 ? RaceSoundEvent::BrakeMedium
                               : RaceSoundEvent::BrakeHard;
        burnoutSmoke = true;
    } else {
        burnoutSmoke = (playerBrakeLights && speed > 2) || playerCar.nitroActive;
    }
    prevBrakeLights = playerBrakeLights;
    if (playerCar.nitroActive) nitroGlow = std::min(2.0, nitroGlow + playerCar.tickDt);
    // A boost that has ended leaves the glow at its upper limit, however short it was.
    if ((flags & CarEvent::NitroEnded) != 0) nitroGlow = 2;
}

void RaceSession::stepWear(const CarInput& in) {
    // Wear starts when the lights have no time remaining and ends with a breakdown or the finish.
    if (!wearsCar(setup.kind) || playerCar.blown || playerCar.finished || lights.remaining != 0) return;
    bool broken = false;
    if (replaying) {
        broken = in.breakdown;  // the answer the live run got
    } else {
        // Asked once a tick in the live run. Without a check the car does not break down.
        broken = setup.wearCheck ? setup.wearCheck(clock) : false;
        // The check acts on the career's car, so a replay must use this answer and not ask again.
        recording.back().breakdown = broken;
    }
    if (broken) {
        playerCar.blown = true;
        events |= RaceSoundEvent::EngineDamage;
    }
}

void RaceSession::stepOpponent() {
    if (!opponentCar) return;
    CarSim& car = *opponentCar;
    const bool green = lights.green;
    if (green && !car.finished && car.distance >= track.length) {
        car.finished = true;
        if (!over) onEvent(RaceEvent::OpponentFinished);
    } else if (elapsed() > 30) {
        // stepPlayer has already ended the race for a player still on the track at 30 s. This ends
        // one where the player has crossed and the opponent has not: the opponent is credited
        // without a time, and the player's win stands.
        if (!over) forceEnd(RaceEvent::OpponentFinished);
        car.finished = true;
    }
    const bool nitroAllowed = setup.kind == RaceKind::Quick || setup.location > 1;
    car.driveOpponent(green, over, nitroAllowed);
    // No lane limits are passed, so limits are applied to the player's car alone.
    car.tractionStep(green, over, nullptr);
    // collided makes this happen once. Before green, or after the end, the cars only make the
    // noise; in the open race it ends as a collision.
    if (carsOverlap(playerCar, car, 0, 0) && !car.collided) {
        car.collided = true;
        events |= RaceSoundEvent::CarCollision;
        if (green && !over) forceEnd(RaceEvent::Collision);
    }
}

// A replay hears the link's word of the live tick and updates nothing.
void RaceSession::stepLink(double dt) {
    if (!replaying) {
        RaceLinkView& link = *setup.link;
        link.update(playerCar, clock, dt, playerBrakeLights);
        // The link's answers go through link_, which is recorded, so the judging below works alike
        // for live run and replay.
        link_.remoteFinish = link.remoteFinishTime();
        link_.sent = link.localFinishTime() > 0;
        link_.quiet = link.peerGone() || link.sinceLastSnapshot() > 90;
    }
    const double remote = link_.remoteFinish;
    if (remote > 0) opponentEt = static_cast<float>(remote);
    if (over) return;
    const bool timesKnown = remote > 0 && link_.sent;
    // A silent or departed peer ends the wait only after the player's own car has finished.
    const bool peerLost = playerCar.finished && link_.quiet;
    if (!timesKnown && !peerLost) return;
    if (outcome == RaceOutcome::Won || outcome == RaceOutcome::Lost) {
        // Judges again now that both times can be there; at the player's crossing the remote one
        // may have been missing. A collision or foul keeps its outcome and only gets the losing
        // sound.
        const bool first = localFinishedFirst(playerEt, remote);
        outcome = first ? RaceOutcome::Won : RaceOutcome::Lost;
        events |= first ? RaceSoundEvent::Win : RaceSoundEvent::Lose;
    } else {
        events |= RaceSoundEvent::Lose;
    }
    decide();
}

void RaceSession::stepReadouts(double dt) {
    // 14. tachometer: in fifth gear it creeps up while the engine holds
    const double raw = playerCar.tachDisplay(lights.green);
    bool creeping = false;
    if (replaying || playerCar.gear < 4) {
        tachShown = raw;
    } else if (raw > lastTach || lastTach - raw >= 1 || raw >= 95) {
        // A rise, a drop of 1 or more, or a value from 95 up is shown as it is.
        tachShown = raw;
    } else if (tachShown < 95) {
        // A reading that holds or sags slightly creeps up by 3 a second towards 95: a steady 80
        // shows 86 after two seconds.
        tachShown += 3 * dt;
        creeping = true;
    }
    lastTach = raw;

    // 15. speed readout
    const double speed = std::fabs(playerCar.speed);
    const double target = 3.33 * speed;
    if (target > speedTarget) {
        speedTarget = target;
        speedRising = true;
    } else if (target < speedTarget) {
        if (!speedRising) {
            // Once the target is falling it is followed directly. After a rise, dips of up to 5
            // are ignored: from a peak of 100 a value of 97 still shows 100, while 94 is taken and
            // starts the fall.
            speedTarget = target;
        } else if (target < speedTarget - 5) {
            speedTarget = target;
            speedRising = false;
        }
    }
    if (shownSpeed < speedTarget) {
        // Closes half the gap in a 1/60 s tick, but moves at least 0.1 so that it arrives. A
        // falling speed is shown without easing.
        shownSpeed = std::min(speedTarget, shownSpeed + std::max(0.1, (speedTarget - shownSpeed) * dt * 30));
    } else {
        shownSpeed = speedTarget;
    }
    double value = shownSpeed;
    // The needle rests at zero until green, when braking at low speed and below 1, where it would
    // only tremble.
    if (!lights.green || (speed < 10 && playerBrakeLights) || shownSpeed < 1) value = 0;
    if (creeping && std::fabs(value - lastNeedle) < 0.1) {
        const double lift = tachShown - raw;
        // While the tachometer creeps and the speed holds, the needle rises by a fifth of the
        // tachometer's lift: a lift of 5 adds 1.
        if (lift > 0) needle = value + 0.2 * lift;
    } else {
        needle = value;
    }
    lastNeedle = value;
    speedReadout = 1.8 * needle;
    // Taken from the shown readout, so the top speed in the result includes the needle's lift.
    topSpeedMph = std::max(topSpeedMph, speedReadout);

    // 16. camera flights (not after a collision or a foul)
    if (outcome != RaceOutcome::Collision && outcome != RaceOutcome::Foul) {
        // Flight time advances by 30 a second, counted against the intro before the end and the
        // outro after it. It is held at the limit, and the flyover flag set here decides in the
        // next tick whether the lights may run.
        flyoverTime += 30 * dt;
        const double limit = over ? track.outroLength : track.introLength;
        flyover = flyoverTime < limit;
        if (!flyover) flyoverTime = limit;
    }
}

}  // namespace tvx::race
