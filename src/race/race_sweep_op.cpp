// "race_fps_sweep": one reference race at 60 frames a second, driven by the
// scripted driver while the input and the camera of every tick are
// recorded, then the same input replayed in the same race at each frame
// rate of a list. Each rate must give the reference's result exactly, and a
// rate above 60 (or uncapped) must move the camera, the tachometer needle
// and the tyre smoke on every frame, interpolated between the ticks.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "input/input_system.h"
#include "race/race_hud.h"
#include "race/race_mode.h"
#include "race/race_session.h"
#include "race/race_view.h"
#include "race/self_test_ops.h"
#include "scene/particle_effect.h"
#include "ui/menu_system.h"

namespace tvx::race {

using devtools::Context;
using devtools::StepResult;
using input::Action;
using nlohmann::json;

namespace {

constexpr double kSame = 1e-6;      // positions closer than this did not move
constexpr double kCameraCut = 3.0;  // a reference step this long is a cut
// The reference camera must have travelled farther than this between two frames before a still
// camera counts as a repeat.
constexpr double kMinMove = 0.0001;
constexpr double kMaxCameraError = 0.001;
// The numbers phaseOf returns index kPhaseNames and the per-phase arrays, so the names, the count
// and phaseOf must change together.
constexpr std::int32_t kPhaseCount = 6;
constexpr const char* kPhaseNames[kPhaseCount] = {"showroom", "flyover", "handoff", "chase", "endcam", "replay"};

struct SweepArgs {
    std::uint32_t seed = 7;
    DrivePolicy policy = DrivePolicy::Legal;
    double maxSeconds = 120.0;
    // An array of frame rates; a value of 0 or below stands for uncapped.
    json fps;
    bool showroom = false;
    bool watchFlyover = false;
    // Used by the showroom run only: how many frames steer left before Escape is sent.
    std::int32_t orbitFrames = 300;
};

// Puts the frame time back to 1/60 s however the operation ends.
class FrameTimeGuard {
public:
    // Holds a reference, so the context must outlive the guard. runRate changes frameSeconds on
    // every frame, and the destructor also covers the early error returns.
    explicit FrameTimeGuard(Context& context) : context_(context) { context_.frameSeconds = kRaceStep; }
    ~FrameTimeGuard() { context_.frameSeconds = kRaceStep; }
    FrameTimeGuard(const FrameTimeGuard&) = delete;
    FrameTimeGuard& operator=(const FrameTimeGuard&) = delete;

private:
    Context& context_;
};

double distance(const Float3& a, const Float3& b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The reference camera, one position per race tick.
struct CameraTrack {
    std::vector<Float3> positions;

    // A frame that stays within the same tick overwrites its position. Ticks passed over are
    // filled with the origin: storing tick 5 in an empty track makes six entries, 0 to 4 at the
    // origin.
    void store(std::uint64_t tick, const Float3& p) {
        if (tick >= positions.size()) positions.resize(static_cast<std::size_t>(tick) + 1, Float3{0, 0, 0});
        positions[static_cast<std::size_t>(tick)] = p;
    }
    // Tick and tick + 1 recorded, without a cut between them.
    bool smooth(std::uint64_t tick) const {
        // The bound is on tick + 1 because at() reads both ends of the pair.
        return tick + 1 < positions.size() && distance(positions[tick], positions[tick + 1]) < kCameraCut;
    }
    // Call it only for a tick that smooth() accepts, since nothing is checked here. Between x = 10
    // and x = 12 an alpha of 0.25 gives 10.5.
    Float3 at(std::uint64_t tick, double alpha) const {
        const Float3& a = positions[tick];
        const Float3& b = positions[tick + 1];
        Float3 p;
        for (int i = 0; i < 3; ++i) p[i] = static_cast<float>(a[i] + (b[i] - a[i]) * alpha);
        return p;
    }
};

struct SmokeTally {
    double count = 0;
    Float3 sum{0, 0, 0};
};

// Adds up the view's effects, skipping empty entries. The fourth component of positionSum is taken
// as the count, the first three as the summed position.
SmokeTally smokeTally(const RaceView& view) {
    SmokeTally tally;
    for (const auto& effect : view.effects) {
        if (!effect) continue;
        tally.count += effect->positionSum[3];
        for (int i = 0; i < 3; ++i) tally.sum[i] += effect->positionSum[i];
    }
    return tally;
}

// The order of the tests decides overlapping states: a camera flight counts as flyover even in a
// replay, and a replay counts as replay even once its result is decided.
std::int32_t phaseOf(const RaceSession& session, const RaceView& view) {
    if (session.setup.kind == RaceKind::Showroom) return 0;
    if (session.flyover) return 1;
    if (session.replaying) return 5;
    if (session.over) return 4;
    return view.startCamActive ? 2 : 3;
}

// What one rate measured.
struct RateFigures {
    // noNewTick is only reported; smooth() does not look at it.
    std::int32_t frames = 0, inMotion = 0, cameraRepeats = 0, needleRepeats = 0, noNewTick = 0;
    double maxCameraError = 0;
    // phaseFrames counts just the frames in which the reference camera moved, so a phase at 0 was
    // not measured and is left out of the sums and the text.
    std::array<std::int32_t, kPhaseCount> phaseFrames{}, phaseRepeats{};
    std::int32_t smokeFrames = 0, smokeRepeats = 0;

    std::int32_t repeatTotal() const {
        std::int32_t total = smokeRepeats;
        for (std::int32_t i = 0; i < kPhaseCount; ++i) total += phaseFrames[i] > 0 ? phaseRepeats[i] : 0;
        return total;
    }
    // One still frame can raise both cameraRepeats and its phase's repeats. That double count is
    // harmless because each figure has to be zero.
    bool smooth() const {
        return cameraRepeats == 0 && repeatTotal() == 0 && needleRepeats == 0 && maxCameraError < kMaxCameraError;
    }
    // Gives repeats before frames, for example "chase 0/412, smoke 3/200".
    std::string phaseText() const {
        std::string text;
        for (std::int32_t i = 0; i < kPhaseCount; ++i) {
            if (phaseFrames[i] > 0) text += fmt::format("{} {}/{}, ", kPhaseNames[i], phaseRepeats[i], phaseFrames[i]);
        }
        return text + fmt::format("smoke {}/{}", smokeRepeats, smokeFrames);
    }
};

// The measurements of one frame against the one before.
class FrameJudge {
public:
    explicit FrameJudge(const CameraTrack& track) : track_(track) {}

    // Call it once after each drawn frame, with the same figures for the whole run, because every
    // test compares with the frame judged before.
    void judge(const RaceMode& mode, RateFigures& figures) {
        const RaceSession& session = *mode.session;
        const RaceHud& hud = *mode.hud;
        const RaceView& view = *mode.view;
        // Tick and alpha together name the simulated instant on screen, which lets frames of any
        // rate be compared with a reference stored once per tick.
        const std::uint64_t tick = mode.stepCount;
        const double alpha = mode.lastAlpha;
        const Float3 camera = view.listenerPosition;
        const bool sameTick = hasPrevious_ && tick == prevTick_;
        const bool cameraStill = hasPrevious_ && distance(camera, prevCamera_) < kSame;

        judgeMotion(session, hud, tick, alpha, camera, sameTick, cameraStill, figures);
        const std::int32_t phase = phaseOf(session, view);
        // A phase change or a cut may move the camera by a jump, and a tick without a recorded
        // successor cannot be interpolated, so such frames are left out.
        if (hasPrevious_ && phase == prevPhase_ && track_.smooth(tick) && track_.smooth(prevTick_)) {
            // How far the reference camera travelled between the instants of the two frames. If it
            // moves 0.4 in a tick, two frames a quarter tick apart give 0.1 and are judged; if it
            // stood still, d is 0 and a still camera is no repeat.
            const double d = distance(track_.at(tick, alpha), track_.at(prevTick_, prevAlpha_));
            if (kMinMove < d && d < kCameraCut) {
                ++figures.phaseFrames[phase];
                if (cameraStill) ++figures.phaseRepeats[phase];
            }
        }
        const SmokeTally smoke = smokeTally(view);
        // With the same tick and an equal count the sums cover equally many particles, so
        // interpolation between ticks is what should move them.
        if (sameTick && smoke.count == prevSmoke_.count && smoke.count > 0) {
            ++figures.smokeFrames;
            if (distance(smoke.sum, prevSmoke_.sum) < kSame) ++figures.smokeRepeats;
        }

        // Updated last, since judgeMotion and the tests above still need the previous frame's
        // values.
        hasPrevious_ = true;
        prevTick_ = tick;
        prevPhase_ = phase;
        prevAlpha_ = alpha;
        prevCamera_ = camera;
        prevNeedleShown_ = hud.needleShown;
        prevSmoke_ = smoke;
        ++figures.frames;
    }

private:
    void judgeMotion(const RaceSession& session, const RaceHud& hud, std::uint64_t tick, double alpha,
                     const Float3& camera, bool sameTick, bool cameraStill, RateFigures& figures) {
        // Covers the live run from the green light until the result is decided, and only while the
        // car is faster than 1 in either direction.
        const bool moving = session.lights.green && !session.over && !session.replaying &&
                            std::fabs(session.playerCar.prevSpeed) > 1.0;
        if (!moving) {
            // Makes the next stretch of motion begin with a skipped frame again.
            guard_ = false;
            return;
        }
        if (!guard_) {
            guard_ = true;  // the first frame in motion has nothing to compare with
            return;
        }
        ++figures.inMotion;
        if (sameTick) ++figures.noNewTick;
        if (cameraStill) ++figures.cameraRepeats;
        // Compares with the reference at the same simulated instant, so the error does not grow
        // merely because the frame rate differs.
        if (track_.smooth(tick)) {
            figures.maxCameraError = std::max(figures.maxCameraError, distance(camera, track_.at(tick, alpha)));
        }
        // With equal ends interpolation has nothing to move, so a needle at rest is not counted as
        // a repeat.
        const bool needleMoving =
            hud.needle != hud.prevNeedle || std::isnan(hud.needle) || std::isnan(hud.prevNeedle);
        if (sameTick && needleMoving && hud.needleShown == prevNeedleShown_) ++figures.needleRepeats;
    }

    const CameraTrack& track_;
    bool hasPrevious_ = false;
    bool guard_ = false;
    std::uint64_t prevTick_ = 0;
    // Matches no phase.
    std::int32_t prevPhase_ = -1;
    double prevAlpha_ = 0;
    Float3 prevCamera_{0, 0, 0};
    double prevNeedleShown_ = -1.0;
    SmokeTally prevSmoke_;
};

std::string rateLabel(double rate) { return rate <= 0 ? std::string("uncapped") : fmt::format("{} fps", rate); }

// Pending events are handled before the frame is drawn; the pump is optional, the draw function is
// not.
void drawFrame(Context& context) {
    if (context.pumpEvents) context.pumpEvents();
    context.drawFrame(*context.renderer);
}

struct Reference {
    RaceResult result;
    std::vector<input::ActionFrame> recording;
    CameraTrack track;
};

// The reference race at 60 frames a second; false when it did not start or
// did not finish (`error` says which).
bool runReference(Context& context, ui::MenuSystem& menus, input::InputSystem& input, const SweepArgs& args,
                  Reference& reference, std::string& error) {
    if (!startTestRace(context, menus, args.seed, args.showroom)) {
        error = "the reference race did not start";
        return false;
    }
    // Recording starts right after the race has started, the same point at which runRate starts
    // playback, so the inputs meet the same ticks.
    input.startRecording();
    const std::int32_t budget = frameBudget(args.maxSeconds, 60.0);
    bool edge = false;
    // The race mode disappears when the race ends, which stops the loop; the budget stops a race
    // that never does. The edge flag flips every frame for the scripted driver.
    for (std::int32_t frame = 0; frame < budget && currentRaceMode() != nullptr; ++frame, edge = !edge) {
        const RaceSession& session = *currentRaceMode()->session;
        if (args.showroom) {
            input.inject(frame < args.orbitFrames ? Action::SteerLeft : Action::Escape, 1.0f, 1);
        } else {
            const CarInput decision = scriptedDriverInput(session, args.policy, edge, 85.0, 5.0);
            // The last argument is false only during a camera flight that the step asked to watch.
            injectDriverInput(input, decision, !(args.watchFlyover && session.flyover));
        }
        drawFrame(context);
        // Drawing the frame can end the race and destroy the mode, so it is looked up again
        // instead of using the session reference from above.
        if (const RaceMode* mode = currentRaceMode()) reference.track.store(mode->stepCount, mode->view->listenerPosition);
    }
    reference.recording = input.takeRecording();
    // A mode still present means the budget ran out, and lastRaceResult would then belong to some
    // earlier race.
    if (currentRaceMode() != nullptr) {
        error = "the reference race did not finish";
        return false;
    }
    reference.result = lastRaceResult();
    return true;
}

// One rate: the recording replayed at that frame rate. The figures, or the
// error when the race did not start or did not end in its budget.
bool runRate(Context& context, ui::MenuSystem& menus, input::InputSystem& input, const SweepArgs& args,
             const Reference& reference, double rate, RateFigures& figures, std::string& error) {
    // Seeded anew for every rate, so the uncapped frame times come out the same on each run.
    SweepRandom random(args.seed);
    // The previous rate left its own frame time here; every race has to start under the
    // reference's conditions.
    context.frameSeconds = kRaceStep;
    if (!startTestRace(context, menus, args.seed, args.showroom)) {
        error = fmt::format("{} fps: the race did not start", rate);
        return false;
    }
    input.startPlayback(reference.recording);
    // The budget is in frames, so it is sized for at least 1500 a second, the top of the uncapped
    // range; a 240 fps run gets that larger budget too.
    const std::int32_t budget = frameBudget(args.maxSeconds, std::max(1500.0, rate));
    FrameJudge judge(reference.track);
    for (std::int32_t frame = 0; frame < budget && currentRaceMode() != nullptr; ++frame) {
        // Uncapped frames vary in length: a draw of 0.5 gives 1/950 s, and the limits are 1/400
        // and 1/1500 s.
        context.frameSeconds = rate > 0 ? 1.0 / rate : 1.0 / (400.0 + 1100.0 * random.uniform());
        drawFrame(context);
        const RaceMode* mode = currentRaceMode();
        // The race ended within this frame, so there is no view left to judge.
        if (mode == nullptr) break;
        judge.judge(*mode, figures);
    }
    if (currentRaceMode() != nullptr) {
        error = fmt::format("{} fps: race still running", rate);
        return false;
    }
    return true;
}

// Compares the times and the speed exactly, without a tolerance: replayed inputs must lead to the
// same bits, and even a last-digit difference means the frame rate reached the simulation.
bool sameResult(const RaceResult& a, const RaceResult& b) {
    return a.outcome == b.outcome && a.playerEt == b.playerEt && a.opponentEt == b.opponentEt &&
           a.topSpeedMph == b.topSpeedMph;
}

}  // namespace

// Runs the reference first, then each rate against it. A race that fails to start or finish ends
// the sweep with its error alone, while a differing or uneven rate only turns the verdict false
// and the remaining rates still run.
StepResult opRaceFpsSweep(Context& context, const json& step) {
    auto* input = context.get<input::InputSystem>();
    auto* menus = context.get<ui::MenuSystem>();
    if (input == nullptr || menus == nullptr || menus->career == nullptr || menus->vfs == nullptr) {
        return {false, "needs menus and input"};
    }
    SweepArgs args;
    args.seed = step.value("seed", std::uint32_t{7});
    args.policy = parseDrivePolicy(step);
    args.maxSeconds = step.value("max_seconds", 120.0);
    args.fps = step.contains("fps") ? step.at("fps") : json::array({30, 60, 144, 240, 0});
    args.showroom = step.value("type", std::string("quick")) == "showroom";
    args.watchFlyover = step.value("watch_flyover", false);
    args.orbitFrames = step.value("orbit_frames", std::int32_t{300});
    // Created before the first race, so the reference runs at 1/60 s whatever frame time was set
    // before.
    const FrameTimeGuard frameTime(context);

    std::string error;
    Reference reference;
    if (!runReference(context, *menus, *input, args, reference, error)) return {false, error};
    // Refers to the copy kept in the reference, because each following race overwrites
    // lastRaceResult.
    const RaceResult& ref = reference.result;
    std::string message = fmt::format("reference 60 fps: state {} ET {:.4f} opp {:.4f}, {} ticks",
                                      static_cast<std::int32_t>(ref.outcome), ref.playerEt, ref.opponentEt,
                                      reference.recording.size());
    bool verdict = true;
    for (const json& value : args.fps) {
        const double rate = value.get<double>();
        RateFigures figures;
        if (!runRate(context, *menus, *input, args, reference, rate, figures, error)) return {false, error};
        const RaceResult result = lastRaceResult();
        const bool identical = sameResult(result, ref);
        verdict = verdict && identical;
        // At 60 or below a frame lasts at least a whole tick, so only the result is judged there;
        // the figures are still reported.
        const bool judged = rate > 60 || rate <= 0;
        const bool smooth = !judged || figures.smooth();
        verdict = verdict && smooth;
        message += fmt::format(
            "; {}: state {} ET {:.4f} opp {:.4f} {}, {} frames, {} in motion: camera repeats {}, needle repeats {} "
            "(frames without a new tick, i.e. repeated without interpolation: {}), max camera error vs the "
            "reference ticks at equal sim time {:.2e}; repeats/frames by phase: {}{}",
            rateLabel(rate), static_cast<std::int32_t>(result.outcome), result.playerEt, result.opponentEt,
            identical ? "identical" : "DIFFERENT", figures.frames, figures.inMotion, figures.cameraRepeats,
            figures.needleRepeats, figures.noNewTick, figures.maxCameraError, figures.phaseText(),
            smooth ? "" : " NOT SMOOTH");
    }
    return {verdict, message};
}

}  // namespace tvx::race
