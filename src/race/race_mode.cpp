/*
 * Carries one race from loading to its last frame. create checks the services and load builds the
 * view, the display, the session and the sounds in that order; update then turns frame time into
 * fixed steps and draws once. A step polls the input, ticks the session and lets the display, the
 * view and the sounds read what the tick left behind, above all its event bits, so the tick has to
 * come first. When the session reports itself finished, finishRace stores the result and starts
 * the replay if one is possible; otherwise it sets done, which makes update return false.
 */
#include "race/race_mode.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>

#include "audio/positional_audio.h"
#include "audio/ui_sounds.h"
#include "core/log.h"
#include "game/career.h"
#include "game/career_calendar.h"
#include "input/input_system.h"
#include "race/race_builders.h"
#include "race/race_hud.h"
#include "race/race_session.h"
#include "race/race_view.h"
#include "render/renderer.h"
#include "scene/asset_cache.h"
#include "ui/screen_ids.h"
#include "ui/sprite_cache.h"

namespace tvx::race {

namespace {

using input::Action;
using input::ActionFrame;

// A longer frame counts as 0.1 s, which is six steps. With the remainder of the frame before, that
// stays below kMaxStepsPerUpdate.
constexpr double kMaxFrameTime = 0.1;
// Lets a remainder that rounding left a hair short of a step still run that step.
constexpr double kStepSlack = 1e-9;
// Counted down to 1 by the steps after the win; the render that finds 1 takes the cover.
constexpr std::int32_t kCoverDelaySteps = 10;
constexpr float kPressed = 0.5f;
constexpr double kHintFontScale = 0.42;

bool held(const ActionFrame& frame, Action action) { return frame[action] >= kPressed; }
// True in the one step where the value crosses the threshold: 0.4 then 0.6 is a press, 0.6 then
// 0.9 is not.
bool edge(const ActionFrame& now, const ActionFrame& before, Action action) {
    return held(now, action) && !held(before, action);
}

void playIfIdle(audio::UiSounds* sounds, audio::UiSound sound) {
    if (sounds != nullptr) sounds->playIfIdle(sound);
}
void play(audio::UiSounds* sounds, audio::UiSound sound) {
    if (sounds != nullptr) sounds->play(sound);
}

audio::Vec3 toAudio(const Float3& p) { return {p[0], p[1], p[2]}; }

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The week is taken modulo the year, so the tour comes round in each career year.
bool tourWeek(const game::Career& career) {
    return game::splitCalendarHours(career.state.hours).week % game::kWeeksPerYear == game::kTourWeek;
}

// A count of 0 gives true. The caller keeps count within the stageWon array.
bool stagesWon(const game::Career& career, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (career.stageWon[i] == 0) return false;
    }
    return true;
}

// Wears the career's current car by the race clock.
std::function<bool(double)> careerWearCheck(game::Career* career) {
    // The closure holds the bare pointer, so the career must outlive the session that keeps the
    // check. The car is looked up anew on each call, and without a current car nothing breaks
    // down.
    return [career](double clock) {
        game::OwnedCar* car = career->state.currentCarRecord();
        return car != nullptr && career->wearCar(*car, clock);
    };
}

// The loading screen while the race loads: through the menus' sprite cache,
// or one of its own that goes when loading ends.
class LoadingScreen {
public:
    LoadingScreen(const RaceServices& services, std::int32_t width, std::int32_t height)
        : width_(width), height_(height) {
        if (services.sprites != nullptr) {
            sprites_ = services.sprites;
        } else {
            own_ = std::make_unique<ui::SpriteCache>(services.vfs);
            own_->renderer = services.renderer;
            sprites_ = own_.get();
        }
    }
    ~LoadingScreen() {
        // Only a cache made here is emptied; the menus' cache keeps what it holds for the screens
        // that follow.
        if (own_) own_->releaseAll();
    }
    LoadingScreen(const LoadingScreen&) = delete;
    LoadingScreen& operator=(const LoadingScreen&) = delete;
    void show(std::int32_t percent) { ui::drawLoadingScreen(*sprites_, percent, width_, height_); }

private:
    std::unique_ptr<ui::SpriteCache> own_;
    ui::SpriteCache* sprites_ = nullptr;
    std::int32_t width_, height_;
};

}  // namespace

// The shapes are compared by cross-multiplying, which keeps to integers. 1920x1080 is wider than
// 4:3 and gives 1440x1080 at x 240; 1280x1024 is taller and gives 1280x960 at y 32.
render::Rect displayRect(std::int32_t width, std::int32_t height) {
    if (4 * height >= 3 * width) {
        const std::int32_t h = width * 3 / 4;
        return {0, (height - h) / 2, width, h};
    }
    const std::int32_t w = height * 4 / 3;
    return {(width - w) / 2, 0, w, height};
}

// Full up to 20, then a slow fall to 2/3 at 40 and a faster one to 0 at 60. Both formulas give 2/3
// at 40, so the opacity does not jump there; 50 gives 1/3.
double barOpacity(double v) {
    if (v < 0) return 0;
    if (v <= 20) return 1;
    if (v <= 40) return 1 - (v - 20) / 60;
    return std::max(0.0, (60 - v) / 30);
}

std::int32_t screenAfterRace(RaceKind kind, const std::string& levelFile, const game::Career* career) {
    switch (kind) {
    case RaceKind::TestTrack:
        return ui::kGarageScreen;
    case RaceKind::Street:
        return ui::kStatsScreen;
    case RaceKind::Network:
        return ui::kLobbyScreen;
    case RaceKind::Showroom:
        return levelFile == "SHOWROOM.LVL" ? ui::kGarageScreen : ui::kCarShopperScreen;
    case RaceKind::Quick:
        return ui::kQuickStatsScreen;
    case RaceKind::Qualifying:
        return ui::kDragstripScreen;
    case RaceKind::EventStage:
        // The magazine needs four won stages and a stage number past 3, while evaluateCover, which
        // runs before the result reaches the career, tests for three wins at stage 3.
        if (career != nullptr && career->eventStage > 3 && stagesWon(*career, 4) && tourWeek(*career)) {
            return ui::kMagazineScreen;
        }
        return ui::kDragstripScreen;
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return ui::kMainScreen;
}

// ---- creation ----------------------------------------------------------------

std::unique_ptr<RaceMode> RaceMode::create(const RaceServices& services, const RaceSetup& setup, std::int32_t width,
                                           std::int32_t height, std::string& error) {
    if (services.vfs == nullptr || services.renderer == nullptr || services.input == nullptr) {
        error = "race needs game data, a renderer and input";
        return nullptr;
    }
    // Taken before the load, so that both logged times include it.
    const auto start = std::chrono::steady_clock::now();
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<RaceMode> mode(new RaceMode());
    mode->services = services;
    if (!mode->load(setup, width, height, error)) return nullptr;
    mode->startedAt = start;
    mode->loadMs = millisecondsSince(start);
    // Registers a bare pointer that the destructor clears again. A race whose load failed is not
    // registered.
    setCurrentRaceMode(mode.get());
    return mode;
}

bool RaceMode::load(const RaceSetup& original, std::int32_t width, std::int32_t height, std::string& error) {
    LoadingScreen loading(services, width, height);
    loading.show(10);
    // A copy, because missing car statistics and the wear check are filled in below while the
    // caller's set-up stays as it was.
    RaceSetup setup = original;
    // A zero in the first cell marks statistics that the caller did not supply.
    if (setup.carStats.rows[0][0] == 0) setup.carStats = loadCarStats(*services.vfs);
    const bool careerRace =
        setup.kind == RaceKind::Street || setup.kind == RaceKind::Qualifying || setup.kind == RaceKind::EventStage;
    // A wear check already in the set-up takes precedence over the career's.
    if (careerRace && services.career != nullptr && !setup.wearCheck) {
        setup.wearCheck = careerWearCheck(services.career);
    }

    // The view and the display load through this cache, so it has to exist before them and outlast
    // them.
    assets = std::make_unique<scene::AssetCache>(services.renderer, services.vfs);
    view = RaceView::load(*assets, setup, error);
    if (!view) return false;
    applyViewSettings();
    // The first frames would otherwise wait for what their draws need.
    view->prepareDraws(*services.renderer);
    loading.show(75);
    hud = RaceHud::load(*assets, error);
    if (!hud) return false;
    hud->prepareDraws(*services.renderer);
    loading.show(90);

    session = std::make_unique<RaceSession>();
    // The session takes its track from the loaded view, which is why it starts after it.
    session->start(setup, view->trackInfo());
    if (services.audio != nullptr) {
        // Sound trouble is logged and the race goes on; only the view and the display can make the
        // load fail.
        std::string soundError;
        playerSound = CarSoundSet::create(*services.audio, setup.player.tuning.hp, setup.burnoutSound, &soundError);
        // Only a linked opponent gets engine sounds, since stepRemote drives them from the link's
        // snapshots.
        if (setup.link && setup.opponent) {
            opponentSound = CarSoundSet::create(*services.audio, setup.opponent->tuning.hp, 0, &soundError);
        }
        while (!soundError.empty() && soundError.back() == '\n') soundError.pop_back();
        if (!soundError.empty()) core::logWarn("race: engine sounds: {}", soundError);
    }
    steerState = std::make_unique<SteerState>();
    loading.show(100);
    services.renderer->finishPreparation();
    services.input->clearInjections();
    // Success leaves no old text behind for a caller that looks at error.
    error.clear();
    return true;
}

// Also runs after a load that stopped half way, so the sounds are tested before their release;
// resetting an empty pointer does nothing. The view goes before the cache it was loaded through.
RaceMode::~RaceMode() {
    clearCurrentRaceMode(this);
    if (playerSound) playerSound->release();
    if (opponentSound) opponentSound->release();
    playerSound.reset();
    opponentSound.reset();
    hud.reset();
    view.reset();
    assets.reset();
    hintFont.reset();
    steerState.reset();
    session.reset();
}

// Pushes the settings kept in services into the level, both at load and on a later change. Needs
// the view. A fog scale of 0 or less falls back to 1.
void RaceMode::applyViewSettings() {
    scene::Level& level = view->level();
    level.minMip = services.levelEffect ? 1.0f : 0.0f;
    level.fogScale = services.fogScale > 0 ? services.fogScale : 1.0f;
    view->applyLighting(services.sunShadows, services.timeOfDay);
}

void RaceMode::applySettings(bool levelEffect, float fogScale, bool wideHud, bool sunShadows,
                             const std::string& timeOfDay) {
    services.levelEffect = levelEffect;
    services.fogScale = fogScale;
    // Needs no push to the view: render reads it for each frame.
    services.wideHud = wideHud;
    services.sunShadows = sunShadows;
    services.timeOfDay = timeOfDay;
    applyViewSettings();
}

std::int32_t RaceMode::nextScreen() const {
    return screenAfterRace(session->setup.kind, session->setup.levelFile, services.career);
}

// ---- the frame ---------------------------------------------------------------

double RaceMode::slowMotionDivisor(double d) {
    // The timer runs on real time, because d is taken off before update divides it. A press in the
    // replay sets it to 6, and the phases below follow from what is left.
    slowMotion -= d;
    const double left = slowMotion;
    // The first second eases in: the divisor is 1.5 with 6 s left, 2.25 with 5.5 s and 3 with 5 s.
    if (left > 5) return std::max(1.0, 3 * (1 - (left - 5) * 0.5));
    // For the next four seconds the race runs at a third of its speed.
    if (left > 1) {
        playIfIdle(services.uiSounds, audio::UiSound::BulletTimeInside);
        return 3;
    }
    if (left > 0) playIfIdle(services.uiSounds, audio::UiSound::BulletTimeExit);
    // In the last second the divisor falls from 1.5 with the time left and reaches 1 at 2/3 s. The
    // lower bound also covers a timer that has just gone below zero, so time is not sped up.
    return std::max(1.0, 1.5 * left);
}

bool RaceMode::update(double dt, std::int32_t width, std::int32_t height) {
    double d = std::min(dt, kMaxFrameTime);
    if (slowMotion > 0) d /= slowMotionDivisor(d);
    // For example 0.04 s with nothing left over runs two steps and keeps about 0.0067 s, which is
    // drawn with a fraction of 0.4.
    stepRemainder += d;
    for (std::int32_t i = 0; i < kMaxStepsPerUpdate && stepRemainder >= kRaceStep - kStepSlack; ++i) {
        // Tested before each step, so steps still owed to this frame are dropped once one of them
        // has ended the race.
        if (done) {
            stepRemainder = std::min(stepRemainder, kRaceStep);
            return false;
        }
        stepRemainder -= kRaceStep;
        step();
    }
    // Lifts a remainder that the slack let fall just below zero and drops time beyond one step,
    // which keeps the fraction given to render within 0 to 1.
    stepRemainder = std::clamp(stepRemainder, 0.0, kRaceStep);
    if (done) return false;
    render(width, height, stepRemainder / kRaceStep);
    return true;
}

// Takes no account of real time. Unlike update, it still draws when the race is done, including
// the step that ended it.
bool RaceMode::stepAndRender(std::int32_t width, std::int32_t height) {
    if (!done) step();
    render(width, height, 1.0);
    return !done;
}

// ---- one step ------------------------------------------------------------------

void RaceMode::step() {
    input::InputSystem& input = *services.input;
    const ActionFrame now = input.update();
    const ActionFrame& before = input.previous;
    ++stepCount;
    // Stops at 1, where render takes over. It stands above the prompt's return, so the count goes
    // on while the race is paused.
    if (coverCountdown > 1) --coverCountdown;
    if (edge(now, before, Action::ScreenShot)) screenshotRequested = true;
    const RaceKind kind = session->setup.kind;
    // An open prompt makes the step return before the session's tick, which pauses the race. A
    // network race cannot be paused this way.
    if (edge(now, before, Action::Escape) && kind != RaceKind::Network) {
        promptOpen = !promptOpen;
        hud->setPrompt(promptOpen);
    }
    // The showroom has no prompt: Escape leaves it at once, and the flag set just above is taken
    // back.
    if (kind == RaceKind::Showroom) {
        promptOpen = false;
        if (edge(now, before, Action::Escape)) done = true;
        stepShowroom(now);
        return;
    }
    if (promptOpen || done) return;

    if (session->replaying) {
        if (edge(now, before, Action::SloMotion)) {
            // A press starts six seconds of slow motion. A second press during it jumps to the
            // last second, so that it still eases out; within that last second a press does
            // nothing.
            if (slowMotion <= 0) {
                slowMotion = 6;
                play(services.uiSounds, audio::UiSound::BulletTimeEnter);
            } else if (slowMotion > 1) {
                slowMotion = 1;
                play(services.uiSounds, audio::UiSound::BulletTimeExit);
            }
        }
    } else if (edge(now, before, Action::SwitchCam)) {
        view->cycleCamera();
    }
    // The tick clears and refills session->events, which the sound calls below read, so it goes
    // first. evaluateCover must look at the career before finishRace hands it the result.
    session->tick(carInputFromActions(now, before, services.throttleStep, *steerState, session->replaying), kRaceStep);
    hud->update(*session, kRaceStep);
    stepRemote();
    playSessionSounds();
    stepPlayerSound();
    evaluateCover();
    if (session->finished) finishRace();
}

void RaceMode::stepShowroom(const ActionFrame& now) {
    // Steering turns the camera round the car. The value is amplified and cut at 40, so a
    // deflection of 0.04 already gives full speed, 40 * 5.5 / 60 or about 3.7 degrees a step.
    const double turn = now[Action::SteerRight] - now[Action::SteerLeft];
    double direction = 0;
    if (turn != 0) {
        direction = -std::clamp(turn * 1000, -40.0, 40.0);
    } else {
        // With the steering released the turn goes on slowly in the last direction, 5.5 degrees a
        // second or about 65 s for a full circle.
        direction = orbitDirection > 0 ? 1.0 : orbitDirection < 0 ? -1.0 : 0.0;
    }
    orbitDirection = direction;
    orbitYaw = std::fmod(orbitYaw + direction * 5.5 / 60, 360.0);
    // fmod keeps the sign, so -2 becomes 358 here.
    if (orbitYaw < 0) orbitYaw += 360.0;
    orbitPitch = std::clamp(orbitPitch + (now[Action::MenuDown] - now[Action::MenuUp]) * 2 * 1000 / 60, 40.0, 80.0);
    // The previous angles let a frame be drawn between two steps. On the first step they equal the
    // new ones, so the camera does not sweep in from the view's initial values.
    if (view->orbitActive) {
        view->prevOrbitYaw = view->orbitYaw;
        view->prevOrbitPitch = view->orbitPitch;
    } else {
        view->prevOrbitYaw = orbitYaw;
        view->prevOrbitPitch = orbitPitch;
        view->orbitActive = true;
    }
    view->orbitYaw = orbitYaw;
    view->orbitPitch = orbitPitch;
    // The session is not ticked in the showroom; only the view moves on.
    view->update(*session, kRaceStep, 0);
}

CarInput carInputFromActions(const ActionFrame& now, const ActionFrame& before, std::int32_t throttleStep,
                             SteerState& steer, bool replaying) {
    CarInput in;
    in.throttle = held(now, Action::Accelerate);
    in.throttleAmount = throttleFromActions(now, throttleStep);
    // An accelerator that counts as held but yields no amount means full throttle.
    if (in.throttle && in.throttleAmount <= 0) in.throttleAmount = 1.0;
    in.brake = held(now, Action::Brake);
    in.shiftUp = edge(now, before, Action::ShiftUp);
    in.shiftDown = edge(now, before, Action::ShiftDown);
    in.boost = edge(now, before, Action::Boost);
    // A positive value steers left. No value, or exactly 0, leaves both directions off.
    if (const std::optional<double> value = steeringFromActions(steer, now, kRaceStep)) {
        in.steerLeft = *value > 0;
        in.steerRight = *value < 0;
    }
    // In the replay a skip ends it, so a key still held from the live race must not count until it
    // is pressed again.
    in.skip = replaying ? edge(now, before, Action::Skip) : held(now, Action::Skip);
    // Filled in later by the session, which writes the wear check's answer into its recorded copy.
    in.breakdown = false;
    return in;
}

void RaceMode::stepRemote() {
    const std::shared_ptr<RaceLinkView>& link = session->setup.link;
    if (!link) {
        view->update(*session, kRaceStep, 0);
        return;
    }
    SnapshotBuffer& buffer = link->snapshots();
    // Read once into a local, because both the view and the opponent's sounds need the same flags.
    const std::uint32_t events = buffer.takeEventFlags();
    view->update(*session, kRaceStep, events);
    // An empty buffer has no newest snapshot to read.
    if (!opponentSound || buffer.empty()) return;
    const CarSnapshot& remote = buffer.newest();
    // A negative gearRpm means the snapshot carries none, and rpmPercent is used in its place.
    const float tach = remote.gearRpm >= 0 ? remote.gearRpm * 100 : remote.rpmPercent;
    opponentSound->update(tach, remote.gear, (remote.stateBits & kSnapDriveForce) != 0);
    if ((events & 0x3u) != 0) opponentSound->play(CarVoice::GearShift);
    if ((events & 0x40u) != 0) opponentSound->playIfIdle(CarVoice::Nitro);
    if ((events & 0x10u) != 0) opponentSound->launch();
}

void RaceMode::playSessionSounds() {
    struct EventSound {
        std::uint32_t bit;
        audio::UiSound sound;
    };
    static constexpr EventSound kSounds[] = {
        {RaceSoundEvent::Revs, audio::UiSound::Revs},         {RaceSoundEvent::Light1, audio::UiSound::Start3},
        {RaceSoundEvent::Light2, audio::UiSound::Start2},     {RaceSoundEvent::Light3, audio::UiSound::Start1},
        {RaceSoundEvent::Light4, audio::UiSound::StartGo},    {RaceSoundEvent::Win, audio::UiSound::WinRace},
        {RaceSoundEvent::Lose, audio::UiSound::LoseRace},     {RaceSoundEvent::EngineDamage, audio::UiSound::EngineDamage},
    };
    // Several bits can be set in one tick, so the whole table is gone through rather than stopping
    // at the first match.
    for (const EventSound& s : kSounds) {
        if ((session->events & s.bit) != 0) playIfIdle(services.uiSounds, s.sound);
    }
}

void RaceMode::stepPlayerSound() {
    if (!playerSound) return;
    const CarSim& car = session->playerCar;
    // A car past the line no longer sounds as under throttle, even with the accelerator held.
    const bool throttle = held(services.input->current, Action::Accelerate) && !car.finished;
    playerSound->update(static_cast<float>(car.tachDisplay(session->lights.green)), car.gear, throttle);
    const std::uint32_t events = session->events;
    if ((events & RaceSoundEvent::Shift) != 0) playerSound->play(CarVoice::GearShift);
    if ((events & RaceSoundEvent::NitroStart) != 0) playerSound->playIfIdle(CarVoice::Nitro);
    if ((events & RaceSoundEvent::Launch) != 0) playerSound->launch();
    if ((events & RaceSoundEvent::CarCollision) != 0) playerSound->play(CarVoice::Crash);
    if ((events & RaceSoundEvent::BrakeSoft) != 0) playerSound->play(CarVoice::BrakeSoft);
    if ((events & RaceSoundEvent::BrakeMedium) != 0) playerSound->play(CarVoice::BrakeMedium);
    if ((events & RaceSoundEvent::BrakeHard) != 0) playerSound->play(CarVoice::BrakeHard);
}

void RaceMode::evaluateCover() {
    // Runs in each live or replay step, and the flag lets it act once. The outcome becomes Won
    // when the player crosses first, so the countdown can begin while the opponent is still
    // driving.
    if (coverEvaluated || session->setup.kind != RaceKind::EventStage || session->outcome != RaceOutcome::Won) return;
    coverEvaluated = true;
    const game::Career* career = services.career;
    if (career != nullptr && career->eventStage == 3 && stagesWon(*career, 3) && tourWeek(*career)) {
        coverCountdown = kCoverDelaySteps;
    }
}

void RaceMode::finishRace() {
    // finishRace comes here after the live run and again after the replay; the flag keeps the
    // replay from publishing a second result.
    if (!resultRecorded && session->setup.kind != RaceKind::Showroom) {
        resultRecorded = true;
        // Copied now, because startReplay resets the session's times and outcome.
        result = session->result();
        RaceResult& last = lastRaceResult();
        last = result;
        last.kind = session->setup.kind;
        last.outcome = session->outcome;
        last.valid = true;
        if (services.career != nullptr) {
            services.career->recordRaceTimes(
                {result.resultCode, result.playerEt, result.opponentEt, result.topSpeedMph});
        }
        // A forced end also marks the car finished but leaves its time at 0, hence the test on the
        // time as well.
        if (services.recordTime && session->setup.kind != RaceKind::Quick && session->playerCar.finished &&
            result.playerEt > 0) {
            services.recordTime(result.playerEt);
        }
    }
    // The first call normally ends here with the replay running. After the replay, after leaving
    // by the prompt or where no replay is possible, the race is done.
    if (!quitRequested && session->canReplay()) {
        session->startReplay();
        view->reset(true);
        hud->setReplay(true);
        if (playerSound) playerSound->stop(CarVoice::Burnout);
        return;
    }
    done = true;
}

// ---- events ----------------------------------------------------------------------

void RaceMode::handleEvent(const SDL_Event& event) {
    // Keys count only while the prompt is open, and a held key's repeats are ignored. Scancodes
    // name key positions, so the keyboard layout does not matter.
    if (!promptOpen || event.type != SDL_EVENT_KEY_DOWN || event.key.repeat) return;
    switch (event.key.scancode) {
    case SDL_SCANCODE_Y:
        promptOpen = false;
        hud->setPrompt(false);
        // Set before finishRace, which would otherwise start the replay. A result not yet recorded
        // is stored as the race stands.
        quitRequested = true;
        finishRace();
        break;
    case SDL_SCANCODE_N:
        promptOpen = false;
        hud->setPrompt(false);
        break;
    case SDL_SCANCODE_O:
        // The prompt stays open, so the race is still paused while the application answers the
        // request.
        optionsRequested = true;
        break;
    default:
        break;
    }
}

// ---- drawing ---------------------------------------------------------------------

void RaceMode::render(std::int32_t width, std::int32_t height, double alpha) {
    lastAlpha = alpha;
    if (services.audio != nullptr) {
        // Placed before beginFrame, so the sounds keep their positions even when no frame can be
        // drawn.
        services.audio->setListener(toAudio(view->listenerPosition), toAudio(view->listenerRight));
        if (playerSound) playerSound->setPosition(toAudio(view->carPosition(0)));
        if (opponentSound) opponentSound->setPosition(toAudio(view->carPosition(1)));
    }
    render::IRenderer& renderer = *services.renderer;
    // On this return the cover countdown and the first-frame log stay as they are and wait for a
    // frame that does get drawn.
    if (!renderer.beginFrame(view->level().clearColor())) return;
    view->draw(renderer, {0, 0, width, height}, *session, alpha);
    if (session->setup.kind != RaceKind::Showroom) {
        const render::Rect display = displayRect(width, height);
        // From the win until the cover is taken neither the display nor the bars are drawn, so the
        // frame handed to captureCover shows the view without them.
        if (coverCountdown == 0) {
            hud->draw(renderer, display, *session, alpha, services.wideHud ? width : 0);
            drawBars(width, height, display);
        }
        if (promptOpen) drawPrompt(width, height);
    }
    renderer.endFrame();
    if (startedAt) {
        core::logInfo("race: first frame {:.0f} ms after the start ({:.0f} ms loading)", millisecondsSince(*startedAt),
                      loadMs);
        startedAt.reset();
    }
    // Comes after endFrame, so the frame without the display is complete. The counter is cleared
    // first, which brings the display back on the next frame.
    if (coverCountdown == 1) {
        coverCountdown = 0;
        captureCover();
    }
}

void RaceMode::drawBars(std::int32_t width, std::int32_t height, const render::Rect& display) {
    const double t = barOpacity(hud->fadeValue);
    // Nothing to do when the bars are fully faded or the display fills the window.
    if (t <= 0 || (display.w >= width && display.h >= height)) return;
    render::IRenderer& renderer = *services.renderer;
    renderer.beginCanvas({static_cast<float>(width), static_cast<float>(height)}, {0, 0, width, height});
    const render::Color black{0, 0, 0, static_cast<float>(t)};
    const auto bar = [&](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
        if (w <= 0 || h <= 0) return;
        render::Sprite sprite;
        sprite.x = static_cast<float>(x);
        sprite.y = static_cast<float>(y);
        sprite.w = static_cast<float>(w);
        sprite.h = static_cast<float>(h);
        sprite.tint = black;
        sprite.mode = render::BlendMode::AlphaBlend;
        renderer.drawSprite(sprite);
    };
    // The second bar takes whatever is left, so no column stays open when the margin is odd:
    // 1365x768 has a 1024 wide display at 170, with bars of 170 and 171.
    if (display.w < width) {
        bar(0, 0, display.x, height);
        bar(display.x + display.w, 0, width - display.x - display.w, height);
    } else {
        bar(0, 0, width, display.y);
        bar(0, display.y + display.h, width, height - display.y - display.h);
    }
}

void RaceMode::drawPrompt(std::int32_t width, std::int32_t height) {
    ui::SpriteCache* sprites = services.sprites;
    if (sprites == nullptr) return;
    // The font is loaded when the prompt first appears. A failed load is remembered, so it is
    // neither retried nor logged again on later frames.
    if (!hintFont && !hintFontTried) {
        hintFontTried = true;
        auto font = std::make_unique<ui::BitmapFont>();
        std::string error;
        if (ui::BitmapFont::loadGameFont(*font, *services.vfs, kHintFontScale, error)) {
            hintFont = std::move(font);
        } else {
            core::logError("race: hint font: {}", error);
        }
    }
    sprites->beginCanvas(width, height);
    sprites->fillRect(321, 245, 160, 24, {1, 0, 0, 1});
    // Without the font the red box still shows that the prompt is open.
    if (!hintFont) return;
    constexpr std::string_view kHint = "Press O for Options";
    // 401 is the middle of the box, 321 plus half of 160.
    const std::int32_t x = 401 - ui::BitmapFont::textWidth(hintFont->glyphs, kHint) / 2;
    ui::drawTextTinted(*hintFont, *sprites, kHint, x, 249, {1, 1, 1, 1});
}

}  // namespace tvx::race
