// The application's frame, its events and its race and screenshot hooks.

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include <system_error>

#include "app/game_app.h"
#include "audio/positional_audio.h"
#include "core/image.h"
#include "core/log.h"
#include "core/path_text.h"
#include "core/settings.h"
#include "game/text_helpers.h"
#include "input/actions.h"
#include "net_ui/mp_state.h"
#include "platform/window.h"
#include "race/race_builders.h"
#include "race/race_mode.h"
#include "race/race_setup.h"
#include "render/renderer.h"
#include "save/profile_manager.h"
#include "ui/menu_system.h"

namespace tvx::app {
namespace fs = std::filesystem;

namespace {

// Numbers 0 to 9998 are probed. Once they are taken, each further screenshot gets the name
// shot9999.png.
constexpr int kLastScreenshot = 9999;
// Actions are floats, so a press counts from half travel. The same threshold serves the current
// and the previous value.
constexpr float kPressed = 0.5f;

// The first of shot0000.png .. shot9998.png that does not exist (or whose
// state cannot be read), else shot9999.png.
fs::path nextScreenshotPath(const fs::path& folder) {
    for (int n = 0; n < kLastScreenshot; ++n) {
        const fs::path candidate = folder / fmt::format("shot{:04}.png", n);
        std::error_code ec;
        // An error ends the search too. An unreadable folder would otherwise cost 9999 probes, and
        // the write reports the failure anyway.
        if (!fs::exists(candidate, ec) || ec) return candidate;
    }
    return folder / fmt::format("shot{:04}.png", kLastScreenshot);
}

}  // namespace

// The input state sees each event first, whoever gets it next. After that the event goes to the
// race or to the menus, not to both.
void GameApp::handleEvent(const SDL_Event& event) {
    input_.handleEvent(event);
    if (event.type == SDL_EVENT_JOYSTICK_ADDED) assignJoystickBindings();
    if (event.type == SDL_EVENT_WINDOW_FOCUS_GAINED || event.type == SDL_EVENT_WINDOW_FOCUS_LOST) {
        handleFocus(event, event.type == SDL_EVENT_WINDOW_FOCUS_GAINED);
    }
    // An in-game menu takes the events away from the race beneath it, as raceFrame takes away its
    // updates.
    if (race_ && menus_ && !menus_->inGameMenu) {
        race_->handleEvent(event);
    } else if (menus_) {
        menus_->handleEvent(event);
    }
}

void GameApp::handleFocus(const SDL_Event& event, bool gained) {
    hasFocus_ = gained;
    // applySettings has no event to read a window from, so the id is kept here for its mouse grab.
    focusWindowId_ = event.window.windowID;
    SDL_Window* window = SDL_GetWindowFromID(focusWindowId_);
    platform::setMouseGrab(window, gained && settings_->input.confineMouse);
    // pauseWanted reads hasFocus_, so the new focus state has to be stored before this call.
    setPaused(pauseWanted());
}

// A network game never pauses: the peer cannot wait for this game, and a
// host that stops answering loses its peer.
bool GameApp::pauseWanted() const {
    return !hasFocus_ && settings_->display.pauseOnFocusLoss && !net_ui::networkGameOpen();
}

void GameApp::setPaused(bool pause) {
    // frame() calls this on each unpaused pass, and this test keeps the audio device from being
    // told the same state again.
    if (pause == paused_) return;
    paused_ = pause;
    audioDevice_.setPaused(pause);
}

// The pause is tested again only while running, so this call can start a pause but not end one.
// Ending it is left to the focus event in handleFocus.
void GameApp::frame(double dt, std::int32_t width, std::int32_t height) {
    // A network game that ended while the window was in the background
    // leaves a game that pauses as the setting says.
    if (!paused_) setPaused(pauseWanted());
    if (paused_) return;
    positional_->update();
    // startPendingRace takes no size of its own and creates its race with the one stored here.
    width_ = width;
    height_ = height;
    if (race_) {
        raceFrame(dt, width, height);
    } else {
        menus_->frame(dt, width, height);
    }
    // Served after the race or the menus have run, so the capture shows this pass. The flag is
    // cleared first: a failed capture is logged once and not tried again on each frame.
    if (!screenshotRequested_) return;
    screenshotRequested_ = false;
    takeScreenshot();
}

// The options opened from the race's prompt run over the frozen race.
void GameApp::raceFrame(double dt, std::int32_t width, std::int32_t height) {
    // Handled before the inGameMenu test below, so a menu that opens here can already run in this
    // pass in place of the race's update.
    if (race_->optionsRequested) {
        race_->optionsRequested = false;
        menus_->openOptionsInGame();
    }
    if (menus_->inGameMenu) {
        menus_->frame(dt, width, height);
        return;
    }
    const bool goesOn = race_->update(dt, width, height);
    // The race's request moves to the flag that frame() tests right after this method, so both
    // kinds of request are served at the same point.
    if (race_->screenshotRequested) {
        race_->screenshotRequested = false;
        screenshotRequested_ = true;
    }
    if (goesOn) return;
    // The race knows which screen follows it, so this is read before reset destroys it.
    const std::int32_t next = race_->nextScreen();
    race_.reset();
    menus_->gotoScreen(next);
}

void GameApp::applySettings() {
    // Zero means no focus event has come yet, so there is no window to grab for.
    if (focusWindowId_ != 0) {
        platform::setMouseGrab(SDL_GetWindowFromID(focusWindowId_), hasFocus_ && settings_->input.confineMouse);
    }
    if (!race_) return;
    const core::Settings& s = *settings_;
    // The values are derived as in raceServices. Keep the two in step, or a running race and a
    // newly created one will differ under the same settings. Entry 8 works in reverse: value 0
    // gives true.
    race_->applySettings(settingsBlob_.entry(8).value == 0, s.renderer.fogDistance, s.display.hudLayout == "wide",
                         s.renderer.shadows == "sun", s.renderer.timeOfDay);
}

// The services hold plain pointers into the application and callbacks that capture it. A race must
// therefore end before the renderer, the sprites or the application go away.
race::RaceServices GameApp::raceServices() {
    race::RaceServices services;
    services.vfs = gameFiles_;
    services.renderer = menus_->sprites.renderer;
    services.audio = positional_.get();
    services.uiSounds = uiSounds_.get();
    services.input = &input_;
    services.career = career_.get();
    services.throttleStep = settingsBlob_.entry(3).value;
    services.levelEffect = settingsBlob_.entry(8).value == 0;
    services.fogScale = settings_->renderer.fogDistance;
    services.wideHud = settings_->display.hudLayout == "wide";
    services.sunShadows = settings_->renderer.shadows == "sun";
    services.timeOfDay = settings_->renderer.timeOfDay;
    services.sprites = &menus_->sprites;
    services.savesDir = paths_.saveDir;
    services.saveProfile = [this](std::string& error) {
        if (!profiles_ || profiles_->count() < 1) {
            error = "no profile";
            return false;
        }
        if (profiles_->saveCurrent(*career_)) return true;
        error = profiles_->lastError();
        return false;
    };
    // The name is read when a time is recorded, not when the services are built.
    services.recordTime = [this](double time) {
        save::insertBestTime(bestTimes_, game::stringFromCharField(career_->state.name), time);
    };
    return services;
}

void GameApp::tickInput() {
    if (paused_) return;
    // With a race on screen and no menu over it, nothing is sampled here. The race has input_
    // through its services and raises its own screenshot request.
    if (raceRunning() && !menus_->inGameMenu) return;
    const input::ActionFrame& now = input_.update();
    // Only the crossing counts: 0.2 then 0.8 asks for a screenshot, while a key held at 0.8 on
    // both ticks does not.
    if (now[input::Action::ScreenShot] >= kPressed && input_.previous[input::Action::ScreenShot] < kPressed) {
        requestScreenshot();
    }
    if (menus_) menus_->inputTick();
}

// False means either that no race was waiting or that it could not be created; only the second is
// logged. The old race is gone in both the success and the failure case, since it is released
// before the new one is built.
bool GameApp::startPendingRace() {
    std::optional<race::RaceSetup> setup = race::takePendingRaceSetup();
    if (!setup) return false;
    race_.reset();
    std::string error;
    race_ = race::RaceMode::create(raceServices(), *setup, width_, height_, error);
    if (!race_) core::logError("race: {}", error);
    return race_ != nullptr;
}

void GameApp::queueQuickRace() { race::setPendingRaceSetup(race::makeQuickRaceSetup(*career_, *gameFiles_)); }

void GameApp::endRace() { race_.reset(); }

void GameApp::takeScreenshot() {
    render::IRenderer* renderer = menus_ ? menus_->sprites.renderer : nullptr;
    core::Image image;
    // The size is tested after readback because readback fills it in. An empty image counts as a
    // failure and no file is written.
    if (renderer == nullptr || !renderer->readback(image.pixels, image.width, image.height) || image.width <= 0 ||
        image.height <= 0) {
        core::logError("screenshot: readback failed");
        return;
    }
    const fs::path folder = paths_.saveDir / "ScreenShots";
    std::error_code ignored;  // a folder that cannot be made fails the write below
    fs::create_directories(folder, ignored);
    const fs::path file = nextScreenshotPath(folder);
    std::string error;
    if (!core::writePng(file, image, error)) {
        core::logError("screenshot: {}", error);
        return;
    }
    core::logInfo("screenshot {}x{} -> {}", image.width, image.height, core::pathToUtf8(file));
}

}  // namespace tvx::app
