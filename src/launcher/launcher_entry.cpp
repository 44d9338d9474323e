/*
 * Runs the launcher as a session of its own: the settings are read from disk, a window and
 * renderer are opened with fixed modest settings, and the result of the run loop goes back to the
 * caller. If the platform or the session cannot be opened, the launch result is returned, so the
 * player still gets to the game.
 */
#include "launcher/launcher_entry.h"

#include <string>

#include "core/log.h"
#include "core/settings.h"
#include "core/user_dirs.h"
#include "input/input_config.h"
#include "launcher/launcher.h"
#include "launcher/launcher_model.h"
#include "platform/display.h"

namespace tvx::launcher {
namespace {

// Changes a copy, so the player's own display choices stay untouched in the settings that the
// model edits and saves.
core::Settings windowSettings(const core::Settings& settings) {
    core::Settings copy = settings;
    copy.display.mode = "windowed";
    copy.display.width = 960;
    copy.display.height = 720;
    copy.renderer.msaa = 1;
    copy.renderer.vsync = true;
    return copy;
}

const char* resultWord(std::int32_t result) {
    if (result == kResultQuit) return "quit";
    if (result == kResultLaunch) return "launch";
    return "configure controls";
}

}  // namespace

std::int32_t runLauncherEntry(const std::filesystem::path& settingsFile,
                              const std::optional<std::filesystem::path>& gameDir, app::BackendStarter backends) {
    core::Settings settings;
    std::string error;
    std::string readError;
    if (!core::loadSettingsJson(settingsFile, settings, error)) {
        core::logWarn("launcher: settings.json ignored: {}", error);
        readError = error;
    }
    if (!platform::init(error)) {
        core::logError("launcher: {}", error);
        return kResultLaunch;
    }
    app::Session session(std::move(backends));
    if (!session.open(windowSettings(settings), error)) {
        core::logError("launcher: no renderer ({}); starting the game", error);
        return kResultLaunch;
    }
    const std::unique_ptr<Model> model = loadLauncherModel(
        &settings, {settingsFile, core::saveDir(), input::inputConfigPath(settings)}, gameDir);
    // The read failed before the model existed, so its reason is handed over here.
    model->settingsReadError = readError;
    const std::int32_t result = run(*model, *session.window(), session.swappable());
    core::logInfo("launcher: {}", resultWord(result));
    return result;
}

}  // namespace tvx::launcher
