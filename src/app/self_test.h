#pragma once
// The self-test run of --self-test: a throw-away world for the game
// application (settings, saves and bindings in a private temporary folder,
// the "dummy" audio driver), every module's operations, and one scenario
// handed to the scenario runner with the hooks that open the application's
// window and renderer and draw its frames.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/cli.h"
#include "app/game_app.h"
#include "devtools/context.h"
#include "devtools/scenario_runner.h"
#include "platform/event_pump.h"
#include "render/types.h"

namespace tvx::core {
class Vfs;
struct Settings;
}  // namespace tvx::core

namespace tvx::app {

class Session;

// The run mode: the scenario runner's exit code (0 passed, 1 failed, 2
// invalid scenario, 77 skipped for want of game data). `vfs` is none and
// `gameDir` empty without game data.
int runSelfTest(const Cli& cli, core::Settings& settings, const std::filesystem::path& gameDir, core::Vfs* vfs);

// Every module's operations, in a fixed order: the framework's own, then
// sound, scenes, input, menus, profiles and career, races, the launcher and
// multiplayer. The application's operations
// come later, from registerAppOps, once the application exists.
void registerModuleSelfTestOps();

// The runner's back-end factory: a hidden-or-shown resizable window of the
// configured size with exactly that back end, vsync off, validation as the
// settings say; none with the reason in `error`.
std::unique_ptr<devtools::BackendSession> makeSelfTestSession(const core::Settings& settings,
                                                              render::Backend backend,
                                                              const devtools::WindowConfig& config,
                                                              std::string& error);

// The world of one self-test process: the private temporary folder, the
// application over it (with game data and a successful start) and the event
// pump. It outlives every run of the scenario; each run's session is lent to
// the application at the run's start and taken back at its end.
class SelfTestWorld {
public:
    // Makes the folder and starts the application; without game data, or
    // when the folder cannot be made or the application cannot start, the
    // world has no application (the reason is logged).
    SelfTestWorld(core::Settings& settings, const std::filesystem::path& gameDir, core::Vfs* vfs);
    // The application, then the folder with everything in it.
    ~SelfTestWorld();
    SelfTestWorld(const SelfTestWorld&) = delete;
    SelfTestWorld& operator=(const SelfTestWorld&) = delete;

    GameApp* app() { return app_.get(); }
    // Empty when it could not be made.
    const std::filesystem::path& folder() const { return folder_; }

    // The template every run copies: game data, settings, 1/60 s a frame,
    // outputs below the current folder.
    devtools::Context contextTemplate() const;
    // The factory and the two run hooks below.
    devtools::RunnerOptions runnerOptions();

    // Before a run's first step: the event pump, and with an application
    // session and an application the menus' renderer, the lent menu and
    // input systems, the frame callback and the settings hook.
    void prepareRun(devtools::Context& context);
    // After a run's last step: the run's named state goes, and the menu
    // textures with the renderer they live in.
    void finishRun(devtools::Context& context);
    // One application frame: pending settings changes, the screenshot key,
    // then GameApp::frame with the simulated frame time.
    void drawFrame(Session& session, devtools::Context& context);

private:
    core::Settings& settings_;
    core::Vfs* vfs_;
    std::filesystem::path folder_;
    std::unique_ptr<GameApp> app_;
    platform::EventPump pump_;
    bool settingsChanged_ = false;
};

}  // namespace tvx::app
