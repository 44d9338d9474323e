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
#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "devtools/context.h"
#include "race/car_sim.h"
#include "race/race_setup.h"

namespace tvx::ui {
class MenuSystem;
}

namespace tvx::race {

class RaceSession;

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

// Holds the keys of a driver decision for one tick: Accelerate, Brake,
// ShiftUp, Boost, SteerRight, and Skip unless `holdSkip` is false.
void injectDriverInput(input::InputSystem& input, const CarInput& decision, bool holdSkip);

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
