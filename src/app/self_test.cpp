#include "app/self_test.h"

#include <SDL3/SDL.h>

#include <system_error>

#include "app/app_ops.h"
#include "app/game_run.h"
#include "app/session.h"
#include "audio/self_test_ops.h"
#include "career_ui/career_screens.h"
#include "career_ui/self_test_ops.h"
#include "core/file_io.h"
#include "core/log.h"
#include "core/path_text.h"
#include "core/settings.h"
#include "core/vfs.h"
#include "devtools/builtin_ops.h"
#include "devtools/session_ops.h"
#include "input/input_system.h"
#include "input/self_test_ops.h"
#include "launcher/game_screens.h"
#include "launcher/self_test_ops.h"
#include "net_ui/self_test_ops.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "race/race_screens.h"
#include "race/self_test_ops.h"
#include "save/self_test_ops.h"
#include "scene/self_test_ops.h"
#include "ui/menu_system.h"
#include "ui/self_test_ops.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;

constexpr char kFolderPrefix[] = "torvex-selftest-";

// The registrars of the modules' operations, in the order they run: the
// framework's own (with those of long runs), sound, scene, input, menus, profiles and career, race,
// career hub, garage, launcher, multiplayer. A module that brings
// operations adds its registrar here, in its place.
using Registrar = void (*)();
constexpr Registrar kModuleRegistrars[] = {
    devtools::registerBuiltinOps,  // the framework's own
    devtools::registerSessionOps,  // repeats and memory checks
    audio::registerSelfTestOps,    // sound
    scene::registerSelfTestOps,    // scenes
    input::registerSelfTestOps,    // input
    ui::registerSelfTestOps,       // menus
    save::registerSelfTestOps,     // profiles, and through them the career
    race::registerSelfTestOps,     // races
    career_ui::registerHubSelfTestOps,     // career hub
    career_ui::registerGarageSelfTestOps,  // garage
    launcher::registerSelfTestOps, // launcher
    net_ui::registerSelfTestOps,   // multiplayer
};

fs::path currentFolder() {
    std::error_code ec;
    fs::path folder = fs::current_path(ec);
    return ec ? fs::path() : folder;
}

}  // namespace

void registerModuleSelfTestOps() {
    for (const Registrar registrar : kModuleRegistrars) registrar();
}

std::unique_ptr<devtools::BackendSession> makeSelfTestSession(const core::Settings& settings,
                                                              render::Backend backend,
                                                              const devtools::WindowConfig& config,
                                                              std::string& error) {
    platform::WindowOptions window;
    window.title = "Torvex: Velmorine";
    window.width = config.width;
    window.height = config.height;
    window.mode = platform::WindowMode::Windowed;
    window.display = 0;
    window.hidden = config.hidden;
    window.resizable = true;
    render::InitOptions init;
    init.vsync = false;
    init.validation = settings.renderer.validation;
    init.msaa = 1;
    init.anisotropy = 1.0f;
    init.sharpUi = false;
    auto session = std::make_unique<Session>();
    session->hidden = config.hidden;
    session->noVsync = true;
    if (!session->createRenderer(backend, window, init, error)) return nullptr;
    return session;
}

SelfTestWorld::SelfTestWorld(core::Settings& settings, const fs::path& gameDir, core::Vfs* vfs)
    : settings_(settings), vfs_(vfs) {
    std::string error;
    // A private folder of our own: a fixed name in the shared temporary
    // folder could be planted, or be a link to somewhere else.
    if (std::optional<fs::path> made = core::makePrivateTempFolder(kFolderPrefix, error)) {
        folder_ = std::move(*made);
    } else {
        core::logError("self-test: {}; the run goes on without the game", error);
    }
    if (!vfs_ || folder_.empty()) return;

    AppPaths paths = makeAppPaths(settings_, folder_ / "settings.json", gameDir);
    paths.saveDir = folder_ / "saves";
    paths.inputFile = folder_ / "input.json";
    paths.audioDriver = "dummy";
    app_ = std::make_unique<GameApp>(*vfs_, settings_, std::move(paths));
    if (!app_->init(error)) {
        core::logError("self-test: menus unavailable: {}", error);
        app_.reset();
        return;
    }
    app_->menus()->titleVideoActive = false;
    pump_.addListener([this](const SDL_Event& event) { app_->handleEvent(event); });
}

SelfTestWorld::~SelfTestWorld() {
    app_.reset();
    if (folder_.empty()) return;
    std::error_code ec;
    fs::remove_all(folder_, ec);
    if (ec) core::logWarn("self-test: cannot remove {}: {}", core::pathToUtf8(folder_), ec.message());
}

devtools::Context SelfTestWorld::contextTemplate() const {
    devtools::Context context;
    context.vfs = vfs_;
    context.settings = &settings_;
    context.frameSeconds = 1.0 / 60.0;
    context.outputDir = currentFolder();
    return context;
}

devtools::RunnerOptions SelfTestWorld::runnerOptions() {
    devtools::RunnerOptions options;
    options.openBackend = [this](render::Backend backend, const devtools::WindowConfig& config,
                                 std::string& error) { return makeSelfTestSession(settings_, backend, config, error); };
    options.onRunStart = [this](devtools::Context& context) { prepareRun(context); };
    options.onRunEnd = [this](devtools::Context& context) { finishRun(context); };
    return options;
}

void SelfTestWorld::prepareRun(devtools::Context& context) {
    context.pumpEvents = [this] { pump_.poll(); };
    auto* session = dynamic_cast<Session*>(context.session);
    if (!session || !app_) return;
    ui::MenuSystem& menus = *app_->menus();
    menus.sprites.renderer = session->renderer();
    context.services[std::type_index(typeid(ui::MenuSystem))] = &menus;
    context.services[std::type_index(typeid(input::InputSystem))] = &app_->input();
    context.drawFrame = [this, session, &context](render::IRenderer&) { drawFrame(*session, context); };
    // A quit chosen in the menus stays without effect: the scenario decides
    // when the run ends.
    menus.services.quit = nullptr;
    menus.services.applyDisplay = [this](std::string&) {
        settingsChanged_ = true;
        return true;
    };
}

void SelfTestWorld::finishRun(devtools::Context& context) {
    context.state.clear();
    if (!app_) return;
    // The next run starts as the first did: the title sequence not yet
    // played, and no texture left in the renderer that is about to go (a
    // race still running holds its level, cars and sounds there).
    app_->endRace();
    ui::MenuSystem& menus = *app_->menus();
    menus.resetTitleVideo();
    menus.sprites.releaseAll();
}

void SelfTestWorld::drawFrame(Session& session, devtools::Context& context) {
    if (settingsChanged_) {
        settingsChanged_ = false;
        std::string error;
        if (!session.applySettings(settings_, error)) core::logError("video settings: {}", error);
        context.renderer = session.renderer();
        app_->menus()->sprites.renderer = session.renderer();
        app_->applySettings();
    }
    std::int32_t width = 0, height = 0;
    const platform::Window* window = session.window();
    if (!window || !window->sizeInPixels(width, height)) width = height = 0;
    // A frame that can draw nothing (a minimised window) lasts what it does
    // in the game's loop: a race then runs in step with its peer's clock, as
    // a player's would, not thousands of steps a second.
    const bool drawable = window != nullptr && window->canDraw();
    const std::int64_t start = platform::nowNs();
    app_->tickInput();
    app_->frame(context.frameSeconds, width, height);
    if (drawable) return;
    const std::int64_t until = start + static_cast<std::int64_t>(kIdlePassNs);
    if (const std::int64_t now = platform::nowNs(); now < until) {
        platform::preciseSleep(static_cast<std::uint64_t>(until - now));
    }
}

int runSelfTest(const Cli& cli, core::Settings& settings, const fs::path& gameDir, core::Vfs* vfs) {
    registerModuleSelfTestOps();
    race::registerScreens();          // the race pages, before the menus start
    launcher::registerGameScreens();  // the display pages, before the menus start
    // The modules' screens, as the game run registers them, before the
    // world's menus are built.
    career_ui::registerHubScreens();
    career_ui::registerGarageScreens();
    SelfTestWorld world(settings, gameDir, vfs);
    registerAppOps(world.app());
    devtools::Context base = world.contextTemplate();
    const int rc = devtools::runScenario(*cli.selfTest, cli.selfTestReport, base, world.runnerOptions());
    registerAppOps(nullptr);
    return rc;
}

}  // namespace tvx::app
