#pragma once
// One running race as the application sees it: made from the pending set-up
// and the services, it loads the race (asset cache, race view, head-up
// display, session, engine sounds) behind the loading screen, advances it in
// fixed 1/60 s steps with a slow motion during the replay, draws each frame
// (the view, the display in the centred 4:3 rectangle and dark bars beside
// it), runs the escape prompt, publishes the result once, starts the instant
// replay and, after the won final of the championship tour, writes the
// magazine cover. Main thread only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "race/car_sim.h"
#include "race/car_sounds.h"
#include "race/race_setup.h"
#include "render/types.h"
#include "ui/bitmap_font.h"

union SDL_Event;

namespace tvx::scene {
class AssetCache;
}

namespace tvx::race {

class RaceView;
class RaceHud;
class RaceSession;

inline constexpr double kRaceStep = 1.0 / 60.0;
inline constexpr std::int32_t kMaxStepsPerUpdate = 8;
inline constexpr std::int32_t kMaxCovers = 10;

// The largest 4:3 rectangle centred in a window.
render::Rect displayRect(std::int32_t width, std::int32_t height);
// The opacity of the bars beside the display for the display's fade value
// (negative: none).
double barOpacity(double fadeValue);
// The screen shown after a race of this set-up (the career decides after a
// stage race whether the tour's magazine comes next).
std::int32_t screenAfterRace(RaceKind kind, const std::string& levelFile, const game::Career* career);

// The session's input of one step from this and the previous step's
// actions: the accelerator, the brake and steering held, the shifts and the
// nitrous on their presses, and the skip held in the live race but pressed
// in the replay.
CarInput carInputFromActions(const input::ActionFrame& now, const input::ActionFrame& before,
                             std::int32_t throttleStep, SteerState& steer, bool replaying);

class RaceMode {
public:
    // Null with `error` set when the services lack game data, a renderer or
    // input, or when the view or the display cannot load.
    static std::unique_ptr<RaceMode> create(const RaceServices& services, const RaceSetup& setup,
                                            std::int32_t width, std::int32_t height, std::string& error);
    // Clears the current race mode when it is this one, then lets the
    // engine sounds, the display, the view and the assets go in that order.
    ~RaceMode();
    RaceMode(const RaceMode&) = delete;
    RaceMode& operator=(const RaceMode&) = delete;

    // One frame: false once the race is done (then nothing is drawn).
    bool update(double dt, std::int32_t width, std::int32_t height);
    // The escape prompt's keys.
    void handleEvent(const SDL_Event& event);
    void applySettings(bool levelEffect, float fogScale, bool wideHud, bool sunShadows, const std::string& timeOfDay);
    std::int32_t nextScreen() const;
    // One step unless done, one render with fraction 1; whether the race goes on.
    bool stepAndRender(std::int32_t width, std::int32_t height);

    void step();
    void render(std::int32_t width, std::int32_t height, double alpha);
    void finishRace();
    void drawPrompt(std::int32_t width, std::int32_t height);
    void captureCover();

    RaceServices services;
    std::unique_ptr<scene::AssetCache> assets;
    std::unique_ptr<RaceView> view;
    std::unique_ptr<RaceHud> hud;
    std::unique_ptr<RaceSession> session;
    std::optional<CarSoundSet> playerSound, opponentSound;
    std::unique_ptr<SteerState> steerState;
    RaceResult result;
    bool resultRecorded = false;
    bool done = false;
    bool promptOpen = false;
    bool quitRequested = false;
    bool coverEvaluated = false;
    bool screenshotRequested = false;
    bool optionsRequested = false;
    std::unique_ptr<ui::BitmapFont> hintFont;
    bool hintFontTried = false;
    std::int32_t coverCountdown = 0;
    double stepRemainder = 0;
    double slowMotion = 0;
    double orbitYaw = 0;
    double orbitDirection = 1.0;
    double orbitPitch = 60.0;
    double lastAlpha = 0;
    std::uint64_t stepCount = 0;
    // When the race was asked for, and how long its loading took: the first
    // presented frame logs both, then the start is forgotten.
    std::optional<std::chrono::steady_clock::time_point> startedAt;
    double loadMs = 0;

private:
    RaceMode() = default;
    bool load(const RaceSetup& setup, std::int32_t width, std::int32_t height, std::string& error);
    void applyViewSettings();
    double slowMotionDivisor(double d);
    void stepShowroom(const input::ActionFrame& now);
    void stepRemote();
    void playSessionSounds();
    void stepPlayerSound();
    void evaluateCover();
    void drawBars(std::int32_t width, std::int32_t height, const render::Rect& display);
};

}  // namespace tvx::race
