/*
 * Carries one game run from start-up to its exit code. run() registers the screens, initialises
 * the application, opens the session with its window and renderer, and then hands three hooks to
 * the frame loop: events, input ticks and one application frame. Menu callbacks and failures
 * mostly set flags, which a later hook or the end of the loop acts on. The running race and the
 * menu textures live in the session's renderer, so each way out releases them before the session.
 */
#include "app/game_run.h"

#include <SDL3/SDL.h>

#include "career_ui/career_screens.h"
#include "core/image.h"
#include "core/log.h"
#include "core/path_text.h"
#include "core/settings.h"
#include "core/user_dirs.h"
#include "launcher/game_screens.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "race/race_screens.h"
#include "render/renderer.h"
#include "ui/menu_system.h"
#include "ui/screen_ids.h"

namespace tvx::app {
namespace {

// At 60 ticks a second, eight ticks cover about 133 ms of game time.
constexpr std::int32_t kMaxTicksPerPass = 8;
// 20 ms, so a paused game still polls its events about 50 times a second.
constexpr std::uint64_t kPauseSleepNs = 20'000'000;

// Beside the logs in the per-user data folder.
constexpr const char* kPipelineCacheFile = "vulkan_pipeline_cache.bin";

// Zero or a negative rate falls back to 60 ticks a second; 120 gives about 0.0083 s.
double tickSeconds(const core::Settings& settings) {
    const std::int32_t hz = settings.display.simHz;
    return hz > 0 ? 1.0 / hz : 1.0 / 60.0;
}

// Zero stands for no limit. The fraction is cut off: a limit of 60 gives 16666666 ns.
std::uint64_t framePeriodNs(const core::Settings& settings) {
    const std::int32_t limit = settings.display.fpsLimit;
    return limit > 0 ? static_cast<std::uint64_t>(1'000'000'000.0 / limit) : 0;
}

}  // namespace

int runGame(const Cli& cli, core::Settings& settings, const std::filesystem::path& settingsFile,
            const std::filesystem::path& gameDir, core::Vfs& vfs, std::int32_t startScreen) {
    GameRun run(cli, settings, vfs, makeAppPaths(settings, settingsFile, gameDir), startScreen, realBackends(),
                core::dataDir() / kPipelineCacheFile);
    return run.run();
}

GameRun::GameRun(const Cli& cli, core::Settings& settings, core::Vfs& vfs, AppPaths paths,
                 std::int32_t startScreen, BackendStarter backends, std::filesystem::path pipelineCache)
    : cli_(cli),
      settings_(settings),
      app_(vfs, settings, std::move(paths)),
      backends_(std::move(backends)),
      pipelineCache_(std::move(pipelineCache)),
      startScreen_(startScreen) {}

GameRun::~GameRun() {
    script_.reset();
    pump_.reset();
    closeSession();
}

int GameRun::run() {
    std::string error;
    race::registerScreens();
    launcher::registerGameScreens();
    career_ui::registerHubScreens();
    career_ui::registerGarageScreens();
    if (!app_.init(error)) {
        core::logError("cannot start the menus: {}", error);
        return 1;
    }
    // openSession has already logged the reason and closed what it opened, so nothing is left to
    // undo here.
    if (!openSession()) return 1;
    prepareLoop();
    // The script's time base was set in prepareLoop, so the time spent reading the file counts as
    // elapsed. A script that fails to load has to close the session, which is open by now.
    if (cli_.inputScript) {
        script_ = loadInputScript(*cli_.inputScript, error);
        if (!script_) {
            core::logError("input script: {}", error);
            pump_.reset();
            closeSession();
            return 1;
        }
    }
    // The loop's own time argument is ignored, as renderAppFrame measures the time between frames
    // itself. The last hook tells the loop whether the pass had nothing to draw.
    loop_.run({[this] { return pollFrameEvents(); }, [this](double) { tickInput(); },
               [this](double) { renderAppFrame(); }, [this] { return drewNothing_; }},
              clock_);

    app_.saveHiScores();
    app_.endRace();
    app_.menus()->sprites.releaseAll();
    // 600 frames in 10 s give 60. The test avoids a division by zero when no time was counted.
    const double fps =
        loop_.runTimeNs > 0 ? static_cast<double>(loop_.frames) * 1e9 / static_cast<double>(loop_.runTimeNs) : 0.0;
    core::logInfo("exit after {} frames ({:.2f} fps)", loop_.frames, fps);
    script_.reset();
    pump_.reset();
    closeSession();
    return exitCode_;
}

bool GameRun::openSession() {
    session_ = std::make_unique<Session>(backends_);
    // Set before open, which starts the renderer.
    session_->pipelineCache = pipelineCache_;
    std::string error;
    if (!session_->open(settings_, error)) {
        core::logError("cannot initialise renderer: {}", error);
        closeSession();
        return false;
    }
    ui::MenuSystem& menus = *app_.menus();
    menus.sprites.renderer = session_->renderer();
    if (startScreen_ != -1) {
        menus.titleVideoActive = false;
        menus.gotoScreen(ui::kControlsScreen);
    }
    return true;
}

void GameRun::prepareLoop() {
    pump_ = std::make_unique<platform::EventPump>();
    pump_->addListener([this](const SDL_Event& event) { onWindowPixelSizeChanged(event); });
    ui::MenuServices& services = app_.menus()->services;
    // The callback reaches pump_ when it is called, so it may run only while the pump exists: from
    // here until run() resets it.
    services.quit = [this] { pump_->quit = true; };
    // Only noted here and carried out at the start of the next frame, because the request comes
    // from a menu that may be in the middle of a frame with the present renderer. It reports
    // success at once; a later failure goes to the log.
    services.applyDisplay = [this](std::string&) {
        settingsChanged_ = true;
        return true;
    };
    loop_ = platform::FrameLoop{};
    loop_.step = tickSeconds(settings_);
    loop_.frameInterval = framePeriodNs(settings_);
    loop_.maxSteps = kMaxTicksPerPass;
    loop_.idleInterval = kIdlePassNs;
    // Taken last, so the setup above does not count towards the first frame's time.
    lastFrameTime_ = nowSeconds();
    scriptStart_ = lastFrameTime_;
}

// A running race's textures and meshes live in the renderer too.
void GameRun::closeSession() {
    app_.endRace();
    if (app_.menus() != nullptr) app_.menus()->sprites.releaseAll();
    session_.reset();
}

bool GameRun::pollFrameEvents() {
    if (script_) {
        const platform::Window* window = session_->window();
        bool quit = false;
        // Pushed before the poll below, so due script events are handled in this same pass.
        pushDueScriptEvents(*script_, scriptNext_, nowSeconds() - scriptStart_,
                            window != nullptr ? window->id() : 0, quit);
        if (quit) pump_->quit = true;
    }
    if (!pump_->poll()) return false;
    if (stop_) return false;
    // Without a renderer there is nothing left to run for, so the loop ends.
    return session_->renderer() != nullptr;
}

// Gets each event from the pump, not only size changes. The renderer is resized before the
// application sees the event.
void GameRun::onWindowPixelSizeChanged(const SDL_Event& event) {
    if (event.type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED) {
        if (render::IRenderer* renderer = session_->renderer()) renderer->resize(event.window.data1, event.window.data2);
    }
    app_.handleEvent(event);
}

void GameRun::tickInput() { app_.tickInput(); }

double GameRun::nowSeconds() const {
    // A clock given through setClock counts nanoseconds; without one the platform's time is used.
    return clock_.now ? static_cast<double>(clock_.now()) / 1e9 : platform::nowSeconds();
}

void GameRun::renderAppFrame() {
    const double now = nowSeconds();
    // Read again on each pass, so a limit changed in the menus takes effect without a new loop.
    loop_.frameInterval = framePeriodNs(settings_);
    drewNothing_ = false;
    if (app_.paused()) {
        // Moves on during the pause. After 30 s in the background, the first frame then gets a
        // short step instead of 30 s at once.
        lastFrameTime_ = now;
        if (clock_.sleep) {
            clock_.sleep(kPauseSleepNs);
        } else {
            platform::preciseSleep(kPauseSleepNs);
        }
        return;
    }
    if (settingsChanged_) {
        settingsChanged_ = false;
        std::string error;
        if (!session_->applySettings(settings_, error)) {
            core::logError("video settings: {}", error);
            // A refused setting is only logged while a renderer remains; the run ends only when
            // none is left.
            if (session_->renderer() == nullptr) {
                pump_->quit = true;
                exitCode_ = 1;  // the run ends without a window: a failure
            }
        }
        app_.applySettings();
    }
    // Fetched after the settings were applied, since they may have replaced the renderer.
    render::IRenderer* renderer = session_->renderer();
    if (renderer == nullptr) return;
    std::int32_t width = 0, height = 0;
    if (!session_->window()->sizeInPixels(width, height)) width = height = 0;
    // The game goes on without a frame to draw: the menus' network step, the
    // race and its link, the sound. Only the loop waits instead of spinning.
    drewNothing_ = !session_->window()->canDraw();
    app_.frame(now - lastFrameTime_, width, height);
    lastFrameTime_ = now;
    // Returning here also keeps the screenshot from reading a renderer that has just been
    // restarted.
    if (renderer->deviceLost()) {
        core::logError("renderer device lost; restarting the renderer");
        std::string error;
        if (!session_->applyDisplay(settings_, error)) {
            core::logError("cannot reopen a window: {}", error);
            pump_->quit = true;
            exitCode_ = 1;
        }
        return;
    }
    screenshotAfterFrame();
}

void GameRun::screenshotAfterFrame() {
    // loop_.frames does not count the current frame yet, hence the one added: a value of 1
    // captures the first frame, when the counter is still 0.
    if (cli_.screenshotAfter <= 0 || loop_.frames + 1 < static_cast<std::uint64_t>(cli_.screenshotAfter)) return;
    core::Image image;
    std::string error;
    bool written = false;
    if (!session_->renderer()->readback(image.pixels, image.width, image.height)) {
        core::logError("screenshot: readback failed");
    } else if (!core::writePng(cli_.screenshotFile, image, error)) {
        core::logError("screenshot: {}", error);
    } else {
        core::logInfo("screenshot {}x{} -> {}", image.width, image.height, core::pathToUtf8(cli_.screenshotFile));
        written = true;
    }
    if (!written) exitCode_ = 1;
    // The run ends after one attempt, whether or not the file was written.
    stop_ = true;
}

}  // namespace tvx::app
