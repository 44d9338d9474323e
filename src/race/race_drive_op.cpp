// "race_drive": the running race driven frame by frame by the scripted
// driver through injected actions, with screenshots, a stop at an elapsed
// time, the non-finite check, the expectations on the result and the
// headless golden re-run of the same set-up.

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "devtools/frame_capture.h"
#include "input/input_system.h"
#include "race/race_mode.h"
#include "race/race_session.h"
#include "race/self_test_ops.h"
#include "ui/menu_system.h"

namespace tvx::race {

using devtools::Context;
using devtools::StepResult;
using input::Action;
using nlohmann::json;

namespace {

constexpr char kNoRace[] = "no running race (race_start first)";

// The step's arguments with their defaults, which opRaceDrive repeats when it reads them. budget
// and leaveFrames count frames; stopEt is empty when the race is to run to its end.
struct DriveArgs {
    DrivePolicy policy = DrivePolicy::Legal;
    double shiftAt = 85.0;
    double nitroAt = 5.0;
    std::int32_t budget = 0;
    bool watchFlyover = false;
    Action showroomAction = Action::SteerLeft;
    std::int32_t leaveFrames = 120;
    std::optional<double> stopEt;
};

// Frames in a row in which the session is over (not replaying), and in
// which it replays.
struct PhaseCounters {
    std::int32_t over = 0, replay = 0;

    // To be called once per frame. Replaying is tested first, so a session that is both over and
    // replaying counts as a replay, and each change of phase starts the other count again from 0.
    void update(const RaceSession& session) {
        if (session.replaying) {
            ++replay;
            over = 0;
        } else if (session.over) {
            ++over;
            replay = 0;
        } else {
            over = replay = 0;
        }
    }
};

bool finiteCar(const CarSim& car) {
    const double values[] = {car.rpm,     car.needle, car.prevSpeed,  car.distance,         car.lateral,
                             car.heading, car.pitch,  car.speedMph(), car.gaugeSpeedMph()};
    for (const double v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

bool finiteSession(const RaceSession& session) {
    return finiteCar(session.playerCar) && (!session.opponentCar || finiteCar(*session.opponentCar));
}

ShotList shotList(const json& args) {
    ShotList list;
    list.shots = args.contains("shots") ? args.at("shots") : json::array();
    if (args.contains("shot")) list.shots.push_back(args.at("shot"));
    // Sized after the single "shot" has been appended, so that every shot has its own flag.
    list.taken.assign(list.shots.size(), false);
    return list;
}

bool shotDue(const json& shot, std::int32_t frame, const PhaseCounters& counters, const RaceSession& session) {
    // The first key present decides, in the order frame, over_frames, replay_frames, et. The
    // comparisons use >= so that a shot whose moment has passed remains due until it is taken.
    if (shot.contains("frame")) return frame >= shot.at("frame").get<std::int64_t>();
    if (shot.contains("over_frames")) return counters.over >= shot.at("over_frames").get<std::int64_t>();
    if (shot.contains("replay_frames")) return counters.replay >= shot.at("replay_frames").get<std::int64_t>();
    // Before the launch a shot that is no object is passed over; after it
    // reading its "et" throws.
    return session.lights.green && session.elapsed() >= shot.value("et", 2.0);
}

std::int32_t dueShot(const ShotList& list, std::int32_t frame, const PhaseCounters& counters,
                     const RaceSession& session) {
    // Gives at most one shot per frame, the earliest in the list. Two shots for frame 10 therefore
    // fall on frames 10 and 11, once the first is marked as taken.
    for (std::size_t i = 0; i < list.shots.size(); ++i) {
        if (!list.taken[i] && shotDue(list.shots[i], frame, counters, session)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

StepResult drawOne(Context& context, bool withShot) {
    // Only a frame with a due shot goes through renderFrames; the others pump the events and draw
    // directly.
    if (withShot) return devtools::renderFrames(context, 1);
    if (context.pumpEvents) context.pumpEvents();
    if (context.renderer == nullptr) return {false, "no renderer"};
    context.drawFrame(*context.renderer);  // an empty callback throws
    return {true, ""};
}

// The result checks in their order; the suffix of the first that fails,
// none when all pass.
std::optional<std::string> failedExpectation(const json& args, const RaceResult& result, std::int32_t screen) {
    if (args.contains("expect_state")) {
        const auto expected = args.at("expect_state").get<std::int32_t>();
        if (expected != static_cast<std::int32_t>(result.outcome)) return fmt::format(", expected state {}", expected);
    }
    if (args.contains("expect_et")) {
        const json& range = args.at("expect_et");
        if (!range.is_array()) static_cast<void>(range.get<json::array_t>());  // the type error 302
        const double low = range.at(0).get<double>();
        const double high = range.at(1).get<double>();
        // The finite test is needed because both comparisons are false for NaN, which would
        // otherwise pass. The limits themselves count as in range.
        if (!std::isfinite(result.playerEt) || result.playerEt < low || result.playerEt > high) {
            return std::string(", ET out of range");
        }
    }
    if (args.contains("expect_screen") && args.at("expect_screen").get<std::int32_t>() != screen) {
        return std::string(", wrong screen");
    }
    return std::nullopt;
}

// The live run's inputs as they grow: appended at every frame from the
// running session's recording, which a replay leaves as the live run made it.
void followRecording(const RaceSession& session, std::vector<CarInput>& live) {
    // Only the new tail is copied: with 300 inputs in live and 303 recorded, the last 3 are
    // appended. A recording that is no longer than live changes nothing.
    if (session.recording.size() > live.size()) {
        live.insert(live.end(), session.recording.begin() + static_cast<std::ptrdiff_t>(live.size()),
                    session.recording.end());
    }
}

// The golden re-run of the stored set-up from the live run's start, compared
// with the live result. A network race is never re-run (its link would talk
// to the peer).
StepResult goldenCheck(GoldenRun run, double tolerance, const RaceResult& result, std::string message) {
    if (run.setup.link) return {false, message + "; golden: not available for a network race"};
    const std::unique_ptr<RaceSession> golden = rerunGolden(run);
    message += fmt::format("; golden state {} ET {:.3f} opp {:.3f}", static_cast<std::int32_t>(golden->outcome),
                           golden->playerEt, golden->opponentEt);
    // The outcome must match exactly and both times within the tolerance; a NaN time fails, since
    // its comparison is false.
    const bool same = golden->outcome == result.outcome &&
                      std::fabs(golden->playerEt - result.playerEt) <= tolerance &&
                      std::fabs(golden->opponentEt - result.opponentEt) <= tolerance;
    return {same, message};
}

}  // namespace

// Rebuilds a race in two parts: the inputs recorded before the drive step began are fed back as
// they were, then the scripted driver decides anew from the state the live drive started with. The
// rest of the live inputs serves only for the breakdown flags. The session may come back
// unfinished when the budget runs out.
std::unique_ptr<RaceSession> rerunGolden(const GoldenRun& run,
                                         const std::function<void(const RaceSession&)>& afterTick) {
    auto golden = std::make_unique<RaceSession>();
    RaceSetup setup = run.setup;
    // The wear check is kept in the set-up and can be called after this function returns, so it
    // shares ownership of the inputs. Its plain session pointer stays valid because handing over
    // the unique_ptr does not move the session.
    const auto live = std::make_shared<const std::vector<CarInput>>(run.live);
    // Answers with the breakdown flag the live run recorded at the same tick, in place of the
    // set-up's own check, so a breakdown strikes at the same moment. With 5 records the flag of
    // live input 4 is used; past the end of the live inputs the answer is false.
    setup.wearCheck = [live, session = golden.get()](double) {
        const std::size_t tick = session->recording.size();  // this tick's record is the last
        return tick > 0 && tick <= live->size() && (*live)[tick - 1].breakdown;
    };
    golden->start(setup, run.track);
    const auto tick = [&](const CarInput& in) {
        golden->tick(in, kRaceStep);
        if (afterTick) afterTick(*golden);
    };
    // Limited to the inputs that exist, as a caller may pass a larger count.
    const std::size_t before = std::min(run.before, live->size());
    for (std::size_t i = 0; i < before && !golden->finished; ++i) tick((*live)[i]);

    input::ActionFrame last = run.lastActions;
    SteerState steer = run.steer;
    bool edge = run.edge;
    // edge flips on each pass, as in opRaceDrive's loop; starting from the same value, the driver
    // sees the same alternation.
    for (std::int32_t i = 0; i < run.budget && !golden->finished; ++i, edge = !edge) {
        const CarInput decision = scriptedDriverInput(*golden, run.policy, edge, run.shiftAt, run.nitroAt);
        const input::ActionFrame now = driverActions(decision, !(run.watchFlyover && golden->flyover));
        // The input depends on the change from the previous actions and on the steering state, so
        // last is updated only after the tick and steer is carried from pass to pass.
        tick(carInputFromActions(now, last, run.throttleStep, steer, golden->replaying));
        last = now;
    }
    return golden;
}

StepResult opRaceDrive(Context& context, const json& args) {
    auto* input = context.get<input::InputSystem>();
    auto* menus = context.get<ui::MenuSystem>();
    // Held from the start, because the golden run needs the set-up after the race mode is gone.
    const std::shared_ptr<RaceSetup> setup = storedRaceSetup(context);
    if (input == nullptr || menus == nullptr || !setup || currentRaceMode() == nullptr) return {false, kNoRace};

    DriveArgs drive;
    drive.policy = parseDrivePolicy(args);
    drive.shiftAt = args.value("shift_at", 85.0);
    drive.nitroAt = args.value("nitro_at", 5.0);
    const double maxSeconds = args.value("max_seconds", 90.0);
    drive.watchFlyover = args.value("watch_flyover", false);
    const std::optional<Action> action = input::actionFromId(args.value("showroom_action", std::string("SteerLeft")));
    if (!action) return {false, "unknown showroom_action"};
    drive.showroomAction = *action;
    drive.leaveFrames = args.value("leave_frames", std::int32_t{120});
    if (args.contains("stop_et")) drive.stopEt = args.at("stop_et").get<double>();
    ShotList shots = shotList(args);

    const auto started = std::chrono::steady_clock::now();
    bool edge = false;
    // A drive that ended at stop_et left its edge value here; taking it up lets the alternation
    // continue where it stopped.
    if (const auto it = context.state.find(std::string(kRaceEdgeState)); it != context.state.end() && it->second) {
        edge = *std::static_pointer_cast<bool>(it->second);
    }
    drive.budget = frameBudget(maxSeconds, 60.0);

    // Where the golden re-run starts: the live race as this step finds it.
    const RaceMode& running = *currentRaceMode();
    // Copied before the loop, which changes all of this state: the recording so far, the current
    // actions, the steering and the edge. before marks how many inputs were recorded ahead of this
    // step and must be fed back unchanged.
    GoldenRun golden;
    golden.track = running.session->track;
    golden.live = running.session->recording;
    golden.before = golden.live.size();
    golden.policy = drive.policy;
    golden.shiftAt = drive.shiftAt;
    golden.nitroAt = drive.nitroAt;
    golden.watchFlyover = drive.watchFlyover;
    golden.edge = edge;
    golden.lastActions = input->current;
    golden.steer = *running.steerState;
    golden.throttleStep = running.services.throttleStep;
    golden.budget = drive.budget;

    std::int32_t frame = 0;
    PhaseCounters counters;
    bool shotWritten = false;
    for (; frame < drive.budget; ++frame, edge = !edge) {
        // Fetched again for every frame, since the race mode can end while a frame is drawn; none
        // left means the race is finished.
        const RaceMode* mode = currentRaceMode();
        if (mode == nullptr) break;
        const RaceSession& session = *mode->session;
        followRecording(session, golden.live);
        counters.update(session);
        if (!finiteSession(session)) {
            return {false, fmt::format("non-finite physics state at frame {} (ET {:.3f})", frame, session.elapsed())};
        }
        shots.due = dueShot(shots, frame, counters, session);

        if (session.setup.kind == RaceKind::Showroom) {
            // A showroom view is left by hand: with the default of 120, frames 0 to 119 inject the
            // chosen action and every later one Escape.
            input->inject(frame < drive.leaveFrames ? drive.showroomAction : Action::Escape, 1.0f, 1);
        } else if (drive.stopEt && session.lights.green && session.elapsed() >= *drive.stopEt) {
            // edge is saved unflipped, as no decision has been made for this frame yet; the next
            // drive makes it with this value. The race stays running, and the expectations and the
            // golden run are skipped.
            context.state[std::string(kRaceEdgeState)] = std::make_shared<bool>(edge);
            return {true, fmt::format("stopped at ET {:.3f} after {} frames", session.elapsed(), frame)};
        } else {
            // The input is injected before drawOne, so that the frame about to run can take it up.
            const CarInput decision = scriptedDriverInput(session, drive.policy, edge, drive.shiftAt, drive.nitroAt);
            injectDriverInput(*input, decision, !(drive.watchFlyover && session.flyover));
        }

        if (StepResult drawn = drawOne(context, shots.due >= 0); !drawn.ok) return drawn;
        if (StepResult written = writeDueShot(shots, context); !written.ok) return written;
        shotWritten = shotWritten || shots.due >= 0;
    }
    // Leaving the loop with a race mode still present means the budget ran out, which counts as a
    // failure.
    if (currentRaceMode() != nullptr) return {false, fmt::format("race still running after {} frames", frame)};

    // Frames drawn after a shot may have replaced the context's last frame, so the one saved with
    // the shots is put back.
    if (shotWritten) {
        context.lastFrame = std::move(shots.savedFrame);
        context.lastWidth = shots.savedWidth;
        context.lastHeight = shots.savedHeight;
    }
    const RaceResult result = lastRaceResult();
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    // The divisor is at least 1, in case the race is gone before the first frame is counted.
    std::string message = fmt::format(
        "{:.2f} ms/frame, state {} ET {:.3f} opp {:.3f} top {:.1f} mph, {} frames, screen 0x{:02x}",
        elapsedMs / (frame > 0 ? frame : 1), static_cast<std::int32_t>(result.outcome), result.playerEt,
        result.opponentEt, result.topSpeedMph, frame, menus->currentId);
    // A failed expectation returns here, before the cost of a golden run.
    if (const std::optional<std::string> suffix = failedExpectation(args, result, menus->currentId)) {
        return {false, message + *suffix};
    }
    if (!args.value("golden", false)) return {true, message};
    golden.setup = *setup;
    return goldenCheck(std::move(golden), args.value("tolerance", 0.02), result, std::move(message));
}

}  // namespace tvx::race
