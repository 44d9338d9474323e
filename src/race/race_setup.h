#pragma once
// The values every part of the drag race exchanges: one race's set-up with
// its cars, the outcome codes and the result of the last race, what the
// application hands to a race, and the process-wide slots through which a
// race is started (the pending set-up) and read back (the last result).
//
// A race starts in two steps: whoever wants one moves a RaceSetup into the
// pending slot and raises the menus' race request; after the menu frame the
// application takes it out and creates the race mode with its RaceServices.
// Everything here runs on the main thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "race/car_stats.h"
#include "race/race_link_view.h"

namespace tvx::core {
class Vfs;
}
namespace tvx::render {
class IRenderer;
}
namespace tvx::audio {
class PositionalAudio;
class UiSounds;
}
namespace tvx::input {
class InputSystem;
}
namespace tvx::ui {
class SpriteCache;
}
namespace tvx::game {
class Career;
}

namespace tvx::race {

// The kind of a race; it also decides the screen shown after it.
enum class RaceKind : std::int32_t {
    TestTrack = 1,
    Street = 2,
    Network = 3,
    Showroom = 4,
    Quick = 5,
    Qualifying = 6,  // a dragstrip event's qualifying run, judged by its ET window
    EventStage = 7,  // a stage race of a dragstrip event
};

// The outcome code of a race session.
enum class RaceOutcome : std::int32_t {
    None = 0,
    Won = 1,
    Lost = 2,
    Collision = 3,  // the cars touched after the launch; a loss
    Foul = 4,       // a jumped start or a lane left; a loss
    Breakdown = 5,  // the player's car stood broken down for 6 s; a loss
};

// One car of a race.
struct RaceCar {
    std::string body = "CARA_01";  // the catalogue car's model folder
    std::array<float, 3> color{0.75f, 0.1f, 0.1f};
    std::int32_t gloss = 1;  // the career car's paint value
    std::string decal;       // empty for none
    std::string wheels = "Stock_B";  // a name of the catalogue's tyre list
    TuningFactors tuning;
    // Class time in seconds for opponents and street racers; 180 + 700 x hp
    // for a career car. The car statistics are interpolated at it.
    float rating = 17.0f;
    std::int32_t nitro = 0;  // nitrous level; 0 without nitrous

    // Field by field; floats compare as numbers (a NaN equals nothing).
    friend bool operator==(const RaceCar&, const RaceCar&) = default;
};

// One race. Copies share the network link.
struct RaceSetup {
    RaceKind kind = RaceKind::Quick;
    std::int32_t location = 5;  // map location 0..5, 5 the dragstrip
    std::string levelFile;      // empty: the track of the location
    RaceCar player;
    std::optional<RaceCar> opponent;  // none in showroom and test-track runs
    float opponentEt = 0;             // above 0: the opponent's class time instead of its rating
    std::int32_t etClass = 0;         // a dragstrip event's ET class 0..4
    CarStatsTable carStats;           // zero: read from cfg/carstats.ini when the race starts
    std::int32_t burnoutSound = 0;    // which burnout sample, modulo 3
    // Asked every tick of a street or event race once the countdown has run
    // out, with the race clock in seconds; true breaks the player's car down.
    std::function<bool(double)> wearCheck;
    std::shared_ptr<RaceLinkView> link;  // network races only
};

struct RaceResult {
    RaceKind kind{};
    RaceOutcome outcome = RaceOutcome::None;  // the session's outcome as it stood
    std::int32_t resultCode = 0;              // what the career and the result screens use
    double playerEt = 0;                      // 0 when the player did not finish
    double opponentEt = 0;                    // the remote side's time in a network race; 0 for none
    double topSpeedMph = 0;
    bool valid = false;  // a race has stored its result
};

// What the application hands to a race; the race keeps a copy.
struct RaceServices {
    core::Vfs* vfs = nullptr;                  // required
    render::IRenderer* renderer = nullptr;     // required
    audio::PositionalAudio* audio = nullptr;   // engine sounds; none without it
    audio::UiSounds* uiSounds = nullptr;       // optional
    input::InputSystem* input = nullptr;       // required
    game::Career* career = nullptr;            // optional
    std::int32_t throttleStep = 0;             // the analog throttle setting
    bool levelEffect = false;                  // the level's textures stop at mip level 1
    float fogScale = 1.0f;                     // not above 0 counts as 1
    bool wideHud = false;
    bool sunShadows = false;
    std::string timeOfDay = "day";
    ui::SpriteCache* sprites = nullptr;        // loading screen and escape prompt; optional
    std::filesystem::path savesDir;            // the magazine cover is written below it
    std::function<bool(std::string& error)> saveProfile;  // optional; false with the reason
    std::function<void(double)> recordTime;    // enters a best time; optional
};

// The code the career and the result screens read: the outcome itself,
// except that a street race without an outcome or lost by a foul counts as
// lost.
std::int32_t resultCodeFor(RaceKind kind, RaceOutcome outcome);

// The pending set-up: set replaces (and destroys) one already there; take
// moves it out and leaves the slot empty.
void setPendingRaceSetup(RaceSetup setup);
std::optional<RaceSetup> takePendingRaceSetup();
bool hasPendingRaceSetup();

// The result of the last finished race; written by the race mode.
RaceResult& lastRaceResult();

class RaceMode;
// The most recently created race mode that still exists, or null. The race
// mode sets it when its creation succeeds and clears it when it goes.
RaceMode* currentRaceMode();
void setCurrentRaceMode(RaceMode* mode);
// Clears the slot only when it holds `mode`.
void clearCurrentRaceMode(const RaceMode* mode);

}  // namespace tvx::race
