#pragma once
// The race's self-test operations: "race_start" starts a reproducible race
// through the menus, "race_drive" drives it frame by frame with a scripted
// driver (shots, a stop at an elapsed time, expectations, a headless golden
// re-run), "race_fps_sweep" replays one recorded race at several frame rates
// and judges identity and smoothness. They start races exactly as the menus
// do (pending set-up, race request, one drawn frame) and advance them only by
// drawing frames through the run context. Main thread only.
//
// Named state they keep in the run context:
// - "race_setup": a std::shared_ptr<RaceSetup>, the set-up of the race to
//   drive (race_start's, or one another module stored for a race it
//   started);
// - "race_edge": a std::shared_ptr<bool>, the scripted driver's alternating
//   phase carried from a race_drive that stopped at "stop_et" to the next.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "devtools/context.h"
#include "input/input_system.h"
#include "race/car_sim.h"
#include "race/car_sounds.h"
#include "race/race_session.h"
#include "race/race_setup.h"

namespace tvx::ui {
class MenuSystem;
}

namespace tvx::race {

inline constexpr std::string_view kRaceSetupState = "race_setup";
inline constexpr std::string_view kRaceEdgeState = "race_edge";

// Registers "race_start", "race_drive" and "race_fps_sweep", in that order.
void registerSelfTestOps();

// The bodies of "race_drive" and "race_fps_sweep" (race_start's is private).
devtools::StepResult opRaceDrive(devtools::Context& context, const nlohmann::json& args);
devtools::StepResult opRaceFpsSweep(devtools::Context& context, const nlohmann::json& args);

// How the scripted driver starts and runs.
enum class DrivePolicy : std::int32_t {
    Legal = 0,  // brake until the green, first gear in the countdown, shifts by the needle, nitro
    Jump = 1,   // as Legal without the brake: the car leaves early
    Lane = 2,   // as Legal, steering right from 1 s to 4 s after the green
    Timed = 3,  // nothing before the green, then first gear and shifts at fixed times; no nitro
};

// "policy" of a step's arguments: exactly "jump", "lane" or "timed", else
// Legal. A non-object throws the JSON library's type error 306, a
// non-string "policy" its type error 302.
DrivePolicy parseDrivePolicy(const nlohmann::json& args);

// The driver's keys for the session's current state; `shiftAt` is 100 x the
// needle to shift at, `nitroAt` seconds after the green. Only throttle,
// throttleAmount (1), brake, shiftUp, steerRight, boost and skip are set.
// Callers flip `edge` after every frame or tick, so that a held skip
// becomes a fresh press every second frame.
CarInput scriptedDriverInput(const RaceSession& session, DrivePolicy policy, bool edge, double shiftAt,
                             double nitroAt);

// The actions of a driver decision, each held at 1: Accelerate, Brake,
// ShiftUp, Boost, SteerRight, and Skip unless `holdSkip` is false.
input::ActionFrame driverActions(const CarInput& decision, bool holdSkip);
// Holds those actions for one tick.
void injectDriverInput(input::InputSystem& input, const CarInput& decision, bool holdSkip);

// race_drive's headless re-run of the race it drove, from the live run's
// own start: a new session of the set-up on the track takes the live run's
// inputs for the ticks the race had run before the step began (the intro
// flight as far as it went, its skip, earlier steps), so that it stands at
// the step's first tick as the live race did, sub-step phase and all. Then,
// one tick a frame as the step drew them, the scripted driver decides from
// the re-run's own state, its keys becoming the tick's input as the race
// mode makes it of the actions. The wear check answers what the live run's
// got in the same tick (so the career's car is not worn again). Only for a
// set-up without a link: the re-run of a network race would talk to the peer.
struct GoldenRun {
    RaceSetup setup;
    TrackInfo track;
    std::vector<CarInput> live;  // the live run's inputs, one a tick, as far as known
    std::size_t before = 0;      // ticks the race had run when the step began
    DrivePolicy policy = DrivePolicy::Legal;
    double shiftAt = 85.0, nitroAt = 5.0;
    bool watchFlyover = false;
    bool edge = false;                  // the driver's phase at the step's first frame
    input::ActionFrame lastActions;     // the actions of the race's last tick before the step
    SteerState steer;                   // the race mode's steering state then
    std::int32_t throttleStep = 0;
    std::int32_t budget = 0;  // driven ticks at most
};
// The re-run session, finished unless the budget ran out; `afterTick` sees
// it after every tick.
std::unique_ptr<RaceSession> rerunGolden(const GoldenRun& run,
                                         const std::function<void(const RaceSession&)>& afterTick = {});

// The set-up stored as the race to drive, replacing an earlier one.
void storeRaceSetup(devtools::Context& context, const RaceSetup& setup);
// The stored set-up, or none.
std::shared_ptr<RaceSetup> storedRaceSetup(const devtools::Context& context);

// Sets the career's random state to `seed`, stores a quick race (with
// `showroom`: a new "Tester" career's showroom view of its first lot car) as
// the pending set-up, raises the race request and draws one frame; whether
// a race mode runs then.
bool startTestRace(devtools::Context& context, ui::MenuSystem& menus, std::uint32_t seed, bool showroom);

// The screenshots of one race_drive step.
struct ShotList {
    nlohmann::json shots = nlohmann::json::array();
    std::vector<bool> taken;
    std::int32_t due = -1;  // the shot of this frame; -1 for none
    // The last frame written.
    std::vector<std::uint8_t> savedFrame;
    std::int32_t savedWidth = 0, savedHeight = 0;
};

// Writes the due shot's PNG from the context's last read-back frame: its
// "path" (default "race_{backend}.png") with "{backend}" filled, below the
// output folder. Ok and empty without a due shot; "screenshot: <reason>"
// when the file cannot be written. A path that climbs out or has a root
// throws devtools::PathRefused.
devtools::StepResult writeDueShot(ShotList& shots, devtools::Context& context);

// The frames of `seconds` at `perSecond`, computed in double and clamped to
// 0..INT32_MAX (NaN gives 0), then truncated.
std::int32_t frameBudget(double seconds, double perSecond);

// The uncapped sweep's frame-time source: the minimal-standard generator
// (multiplier 48271, modulus 2^31 - 1) seeded with seed mod (2^31 - 1), 1
// for 0, and uniform doubles in [0, 1) from two draws with 53 bits.
class SweepRandom {
public:
    explicit SweepRandom(std::uint32_t seed);
    std::uint32_t next();
    double uniform();

private:
    std::uint32_t state_;
};

}  // namespace tvx::race
