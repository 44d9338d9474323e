// The race operations' registration, the routines they share (the driving
// policy, the scripted driver, the test-race start, the race screenshot and
// the frame budgets) and "race_start".

#include "race/self_test_ops.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "core/image.h"
#include "devtools/frame_capture.h"
#include "devtools/registry.h"
#include "game/career.h"
#include "game/career_opponents.h"
#include "input/input_system.h"
#include "race/race_builders.h"
#include "race/race_mode.h"
#include "race/race_session.h"
#include "ui/menu_system.h"

namespace tvx::race {

using devtools::Context;
using devtools::StepResult;
using input::Action;
using nlohmann::json;

namespace {

// Times after the green at which the timed driver shifts out of first to
// fourth gear.
constexpr double kTimedShifts[] = {3.0, 8.6, 13.1, 18.6};
// Tolerance for the timed shifts, so that an elapsed time a rounding error short of 3.0 still
// shifts on that tick instead of one later.
constexpr double kHalfTick = 1.0 / 120.0;
constexpr std::uint32_t kModulus = 2147483647u;  // 2^31 - 1

// A race_start set-up of a type other than "quick".
RaceSetup testSetup(game::Career& career, const core::Vfs& vfs, const std::string& type, const json& args) {
    RaceSetup setup;
    // Returns before newCareer below, so the running career and its car are kept; the type is not
    // looked at in this case.
    if (args.value("current_car", false)) {
        setup.kind = RaceKind::TestTrack;
        setup.location = 0;
        setup.player = currentRaceCar(career);
        setup.carStats = loadCarStats(vfs);
        return setup;
    }
    career.newCareer("Tester");
    if (type == "showroom") return makeShowroomSetup(career, vfs, career.state.lot[0]);
    setup.kind = RaceKind::TestTrack;
    setup.location = 0;
    const float time = args.contains("time") ? args.at("time").get<float>() : 14.0f;
    const game::RaceOpponent opponent = game::makeOpponent(career, time);
    // The player drives a car built as an opponent for the given time, which makes its strength a
    // matter of one argument.
    setup.player = raceCarFromOpponent(career.data(), opponent);
    setup.carStats = loadCarStats(vfs);
    return setup;
}

StepResult opRaceStart(Context& context, const json& args) {
    auto* menus = context.get<ui::MenuSystem>();
    if (menus == nullptr || context.renderer == nullptr) return {false, "race ops need the menus and a renderer"};
    if (menus->career == nullptr || menus->vfs == nullptr) return {false, "no career / game data"};
    game::Career& career = *menus->career;
    const core::Vfs& vfs = *menus->vfs;

    // Seeded before the set-up is built, so that whatever the builders draw from the career's
    // generator repeats for the same seed.
    career.rng().state = args.value("seed", std::uint32_t{1});
    const std::string type = args.value("type", std::string("quick"));
    RaceSetup setup = type == "quick" ? makeQuickRaceSetup(career, vfs) : testSetup(career, vfs, type, args);
    // Applied after the builders so that it overrides the location of every type, and before the
    // set-up is stored and made pending so that both copies agree.
    if (args.contains("location")) setup.location = args.at("location").get<std::int32_t>();

    storeRaceSetup(context, setup);
    // The driver's phase left by an earlier race must not carry over into this one.
    context.state.erase(std::string(kRaceEdgeState));
    setPendingRaceSetup(setup);
    menus->raceRequested = true;
    // The pending set-up and the request have to be in place before this frame, since drawing it
    // is what starts the race.
    if (StepResult frame = devtools::renderFrames(context, 1); !frame.ok) return frame;
    const RaceMode* mode = currentRaceMode();
    if (mode == nullptr) return {false, "the race did not start"};

    // Reports the set-up the session really holds, not the local one handed over.
    const RaceSetup& running = mode->session->setup;
    const TuningFactors& t = running.player.tuning;
    return {true, fmt::format("location {} player {} mods spd {:.3f} hp {:.3f} gl {:.3f} gh {:.3f} wt {:.3f} st "
                              "{:.3f} cl {:.3f} opponent {}",
                              running.location, running.player.body, t.spd, t.hp, t.gl, t.gh, t.wt, t.st, t.cl,
                              running.opponent ? running.opponent->body : std::string("-"))};
}

}  // namespace

void registerSelfTestOps() {
    devtools::registerOp("race_start", opRaceStart);
    devtools::registerOp("race_drive", opRaceDrive);
    devtools::registerOp("race_fps_sweep", opRaceFpsSweep);
}

DrivePolicy parseDrivePolicy(const json& args) {
    const std::string policy = args.value("policy", std::string("legal"));
    if (policy == "jump") return DrivePolicy::Jump;
    if (policy == "lane") return DrivePolicy::Lane;
    if (policy == "timed") return DrivePolicy::Timed;
    return DrivePolicy::Legal;
}

CarInput scriptedDriverInput(const RaceSession& session, DrivePolicy policy, bool edge, double shiftAt,
                             double nitroAt) {
    CarInput in;
    in.throttleAmount = 1.0;
    const bool launched = session.lights.green;
    const double t = session.elapsed();
    const CarSim& car = session.playerCar;
    const std::int32_t gear = car.gear;

    if (session.replaying) {
        // A replay is left alone for its first 3 seconds after the green; then skip is pressed on
        // every other phase. The other keys stay up.
        in.skip = edge && launched && t > 3.0;
        return in;
    }
    in.skip = session.flyover && !session.over && edge;
    in.throttle = true;
    if (!launched) {
        in.brake = policy == DrivePolicy::Legal || policy == DrivePolicy::Lane;
        // Engages first gear only in the last 4 seconds of the countdown; the gear test stops
        // further shifts once it is in.
        in.shiftUp = policy != DrivePolicy::Timed && gear < 0 && session.lights.remaining < 4.0;
        return in;
    }
    if (policy == DrivePolicy::Timed) {
        // Gear 0 is first, so gear also indexes the shift times. The negative case has to be
        // tested first, as it would index before the array, and the bound of 3 keeps to its four
        // entries: first shifts out from about 2.992 s, and from gear 4 on nothing more is
        // pressed.
        in.shiftUp = gear < 0 || (gear <= 3 && t >= kTimedShifts[gear] - kHalfTick);
        return in;
    }
    // With shiftAt 85 the key goes down once the needle passes 0.85, and not while a shift is
    // still under way.
    in.shiftUp = gear >= 0 && car.shiftTimer <= 0 && 100.0 * car.needle > shiftAt;
    // The key is held for a tenth of a second only: with nitroAt 5 from 5.0 s to just before 5.1
    // s.
    in.boost = session.setup.player.nitro > 0 && nitroAt <= t && t < nitroAt + 0.1;
    in.steerRight = policy == DrivePolicy::Lane && 1.0 <= t && t < 4.0;
    return in;
}

// Only whether a key is down gets through; throttleAmount is not passed on.
input::ActionFrame driverActions(const CarInput& decision, bool holdSkip) {
    input::ActionFrame frame;
    const auto hold = [&](Action action, bool on) {
        if (on) frame.value[input::actionIndex(action)] = 1.0f;
    };
    hold(Action::Accelerate, decision.throttle);
    hold(Action::Brake, decision.brake);
    hold(Action::ShiftUp, decision.shiftUp);
    hold(Action::Boost, decision.boost);
    hold(Action::SteerRight, decision.steerRight);
    hold(Action::Skip, decision.skip && holdSkip);
    return frame;
}

void injectDriverInput(input::InputSystem& input, const CarInput& decision, bool holdSkip) {
    const input::ActionFrame frame = driverActions(decision, holdSkip);
    for (std::size_t i = 0; i < input::kActionCount; ++i) {
        // Actions at 0 are left out, so nothing is injected for a key the driver does not hold.
        if (frame.value[i] > 0) input.inject(static_cast<Action>(i), frame.value[i], 1);
    }
}

void storeRaceSetup(Context& context, const RaceSetup& setup) {
    // Stores a copy, so later changes to the caller's set-up do not reach the stored one.
    context.state[std::string(kRaceSetupState)] = std::make_shared<RaceSetup>(setup);
}

std::shared_ptr<RaceSetup> storedRaceSetup(const Context& context) {
    const auto it = context.state.find(std::string(kRaceSetupState));
    if (it == context.state.end()) return nullptr;
    // The cast is unchecked: whoever writes under this name must store a shared RaceSetup.
    return std::static_pointer_cast<RaceSetup>(it->second);
}

// Unlike race_start, this does not itself store the set-up in the context, so a caller that wants
// the race driven from there stores it separately. The menus' career and game data must be
// present.
bool startTestRace(Context& context, ui::MenuSystem& menus, std::uint32_t seed, bool showroom) {
    game::Career& career = *menus.career;
    career.rng().state = seed;
    if (showroom) {
        career.newCareer("Tester");
        setPendingRaceSetup(makeShowroomSetup(career, *menus.vfs, career.state.lot[0]));
    } else {
        setPendingRaceSetup(makeQuickRaceSetup(career, *menus.vfs));
    }
    menus.raceRequested = true;
    // The order matters: a race mode can only be found after the frame has been drawn, and a
    // failed frame ends the test early.
    return devtools::renderFrames(context, 1).ok && currentRaceMode() != nullptr;
}

StepResult writeDueShot(ShotList& shots, Context& context) {
    if (shots.due < 0) return {true, ""};
    core::Image image;
    image.width = context.lastWidth;
    image.height = context.lastHeight;
    image.pixels = context.lastFrame;
    const json& shot = shots.shots.at(static_cast<std::size_t>(shots.due));
    std::string path = shot.value("path", std::string("race_{backend}.png"));
    // Only the first placeholder in the path is replaced.
    if (const std::size_t at = path.find("{backend}"); at != std::string::npos) {
        path.replace(at, std::string_view("{backend}").size(), context.backend);
    }
    const std::filesystem::path file = devtools::resolveOutputPath(context, path);
    if (file.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);  // a failure shows in the write
    }
    std::string error;
    if (!core::writePng(file, image, error)) return {false, "screenshot: " + error};
    // Kept only after a successful write; a failed shot leaves both the saved frame and its taken
    // mark as they were.
    shots.savedFrame = context.lastFrame;
    shots.savedWidth = context.lastWidth;
    shots.savedHeight = context.lastHeight;
    // The list must already have an entry for each shot, as this index is not checked.
    shots.taken[static_cast<std::size_t>(shots.due)] = true;
    return {true, ""};
}

std::int32_t frameBudget(double seconds, double perSecond) {
    const double frames = seconds * perSecond;
    if (!(frames > 0)) return 0;  // NaN too
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    // Compared as a double before the cast, because converting a value beyond the integer's range
    // is undefined. Within range the fraction is dropped: 2.5 s at 25 a second gives 62.
    return frames >= kMax ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(frames);
}

SweepRandom::SweepRandom(std::uint32_t seed) : state_(seed % kModulus) {
    // A state of 0 would multiply to 0 forever; this happens for seed 0 and for multiples of the
    // modulus.
    if (state_ == 0) state_ = 1;
}

std::uint32_t SweepRandom::next() {
    // The product needs 64 bits. From state 1 the draws are 48271, then 182605794. The modulus is
    // prime, so a non-zero state never becomes 0 and the subtraction in uniform() cannot wrap.
    state_ = static_cast<std::uint32_t>(std::uint64_t{state_} * 48271u % kModulus);
    return state_;
}

double SweepRandom::uniform() {
    // Two draws of 1 .. 2^31 - 2, as the canonical generation of 53 bits
    // combines them: (first - 1) + (second - 1) x range, over range^2.
    constexpr double kRange = static_cast<double>(kModulus - 1u);
    // The two draws are separate statements because their order within one expression would not be
    // fixed, and the first must be the low part.
    const double low = static_cast<double>(next() - 1u);
    const double high = static_cast<double>(next() - 1u);
    const double value = (low + high * kRange) / (kRange * kRange);
    // The largest draws give 1 - 1 / kRange², which rounds to exactly 1.0 in a double; the
    // greatest value below 1 is returned instead to keep the upper end open.
    return value < 1.0 ? value : std::nextafter(1.0, 0.0);
}

}  // namespace tvx::race
