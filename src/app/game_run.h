#pragma once
// The interactive game run: the game application over the mounted game
// files, the window and renderer session, and the fixed-step main loop with
// its three hooks (events and the input script, the screenshot key, one
// application frame with the settings changes, lost devices and
// --screenshot-after), torn down in a fixed order.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/cli.h"
#include "app/game_app.h"
#include "app/input_script.h"
#include "app/session.h"
#include "platform/event_pump.h"
#include "platform/frame_loop.h"

namespace tvx::core {
class Vfs;
struct Settings;
}  // namespace tvx::core

namespace tvx::app {

// While no frame can be drawn a pass of the game lasts about a frame of 60 a
// second, unless an event (the window shown again) ends the wait.
inline constexpr std::uint64_t kIdlePassNs = 16'666'667;

// One game run (a start screen other than -1 opens the menus on the controls
// screen); returns the exit code: 0 for a normal end, 1 when the menus
// or the renderer could not start, the input script is unreadable, a
// --screenshot-after capture failed or the run lost its renderer for good.
// An empty `settingsFile` keeps settings.json from being written.
int runGame(const Cli& cli, core::Settings& settings, const std::filesystem::path& settingsFile,
            const std::filesystem::path& gameDir, core::Vfs& vfs, std::int32_t startScreen);

class GameRun {
public:
    // `pipelineCache`: where the Vulkan back end keeps its pipeline cache
    // between runs; empty: nowhere.
    GameRun(const Cli& cli, core::Settings& settings, core::Vfs& vfs, AppPaths paths, std::int32_t startScreen,
            BackendStarter backends = realBackends(), std::filesystem::path pipelineCache = {});
    // A session still open goes first, its menu textures before it.
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    // Everything up to and including the end of the session; the
    // application goes with the run.
    int run();

    GameApp& app() { return app_; }
    Session* session() { return session_.get(); }
    const platform::FrameLoop& loop() const { return loop_; }
    // Where the run reads the time and how it sleeps and waits; before run.
    // Tests give a clock of their own.
    void setClock(platform::FrameClock clock) { clock_ = std::move(clock); }

private:
    bool openSession();
    void prepareLoop();
    bool pollFrameEvents();
    void tickInput();
    void renderAppFrame();
    void screenshotAfterFrame();
    void onWindowPixelSizeChanged(const SDL_Event& event);
    double nowSeconds() const;
    // The menu textures go before the renderer they live in.
    void closeSession();

    const Cli& cli_;
    core::Settings& settings_;
    GameApp app_;
    BackendStarter backends_;
    std::filesystem::path pipelineCache_;
    std::int32_t startScreen_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<platform::EventPump> pump_;
    platform::FrameLoop loop_{};
    platform::FrameClock clock_;
    bool settingsChanged_ = false;
    bool drewNothing_ = false;  // the last pass could draw no frame
    bool stop_ = false;
    int exitCode_ = 0;
    double lastFrameTime_ = 0;
    std::optional<InputScript> script_;
    std::size_t scriptNext_ = 0;
    double scriptStart_ = 0;
};

}  // namespace tvx::app
