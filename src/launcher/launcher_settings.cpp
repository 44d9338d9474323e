// The launcher model's files: its construction from them, the save of all
// three after a change, and the import of an old installation's saves.

#include <array>
#include <system_error>

#include <fmt/format.h>

#include "core/log.h"
#include "core/path_text.h"
#include "input/input_config.h"
#include "launcher/launcher_model.h"
#include "save/profile_import.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;

// Relative to a Program Files folder. importOriginalSaves joins it to the candidate roots it
// tries.
constexpr const char* kInstallFolder = "Pellimar/Orrinworks/Torvex Velmorine";

// The error_code overload does not throw, so a missing or unreadable path counts as no directory
// and the search goes on.
bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Loads the whole input.json first and changes the controller alone, so the bindings read from it
// are written back with it. On both failure paths inputDirty stays set, which makes the next save
// try again.
bool saveInput(Model& model, std::string& error) {
    input::InputConfig config;
    config.controller = -1;
    std::string readError;
    if (!input::loadInputConfig(model.inputFile, config, readError)) {
        // A file that cannot be read may hold the player's own bindings:
        // it stays, and the controller waits for the next save.
        error = fmt::format("input.json left as it is: {}", readError);
        core::logWarn("launcher: input.json: {}", readError);
        return false;
    }
    // The controller choice lives in the retail settings record, so input.json receives a copy of
    // entry 2.
    config.controller = model.blob->entry(kControllerEntry).value;
    if (!input::writeFileAtomically(model.inputFile, config, error)) return false;
    model.inputDirty = false;
    return true;
}

}  // namespace

std::unique_ptr<Model> loadLauncherModel(core::Settings* settings, ModelPaths paths,
                                         const std::optional<fs::path>& foundGameDir) {
    // The constructor is private and open to this function as a friend; std::make_unique could not
    // call it.
    std::unique_ptr<Model> model(new Model(settings, std::move(paths)));
    std::error_code ec;
    fs::create_directories(model->savesDir, ec);
    if (const save::LoadResult read = model->blob->load(model->savesDir / save::kSettingsFileName); !read) {
        save::defaultSettings(*model->blob);
        core::logWarn("launcher: SETTINGS.CFG unreadable; defaults ({})", read.error);
    }
    // This has to follow the load of SETTINGS.CFG: setGameDir saves everything for a usable
    // folder, and saving earlier would put a record not yet read over the player's file.
    if (!settings->gameDir.empty()) {
        model->setGameDir(core::pathFromUtf8(settings->gameDir));
    } else if (foundGameDir) {
        model->gameDir = *foundGameDir;
        model->folderCheck = core::checkGameFolder(*foundGameDir, false);
    } else {
        model->folderCheck.errors.push_back("No game folder found: Browse to your install, or Import ISO/ZIP");
    }
    model->displayModeList({});
    return model;
}

// An unreadable settings.json does not stop the other two files from being saved; the result is
// still false at the end, so the player learns that part was left out. An empty settingsFile skips
// that file without an error.
bool saveLauncherSettings(Model& model, std::string& error) {
    bool settingsSkipped = false;
    if (!model.settingsReadError.empty()) {
        settingsSkipped = true;
    } else if (!model.settingsFile.empty() &&
               !core::saveSettingsJson(model.settingsFile, *model.settings, error)) {
        return false;
    }
    const fs::path blobFile = model.savesDir / save::kSettingsFileName;
    if (!model.blob->save(blobFile, error)) return false;  // "cannot write <file>.<letters>.tmp: <reason>"
    if (model.inputDirty && !saveInput(model, error)) return false;
    if (settingsSkipped) {
        error = fmt::format("{} left as it is (it could not be read: {})", core::pathToUtf8(model.settingsFile),
                            model.settingsReadError);
        return false;
    }
    return true;
}

std::string importOriginalSaves(Model& model, const fs::path& folder) {
    fs::path found = folder;
    // The last match wins, since the loop does not stop at a hit: the folder itself beats its
    // drive_c, and "Program Files" beats the x86 folder. With no match the given folder is
    // searched directly.
    for (const fs::path& root : {folder / "drive_c", folder}) {
        for (const char* programFiles : {"Program Files (x86)", "Program Files"}) {
            const fs::path candidate = root / programFiles / kInstallFolder;
            if (isDirectory(candidate)) found = candidate;
        }
    }
    std::string error;
    std::vector<std::string> failed;
    const std::vector<std::string> copied = save::importProfileFiles(found, model.savesDir, false, error, &failed);
    if (!error.empty()) core::logWarn("launcher: save import: {}", error);
    std::string imported;
    // SETTINGS.CFG may be among the copied files, so the record in memory is read again; otherwise
    // the next save would write the old values over the imported ones.
    if (!copied.empty()) {
        (void)model.blob->load(model.savesDir / save::kSettingsFileName);
        std::string names;
        for (const std::string& name : copied) names += (names.empty() ? "" : ", ") + name;
        imported = fmt::format("Imported {} file{}: {}", copied.size(), copied.size() > 1 ? "s" : "", names);
    }
    if (!failed.empty()) {
        // What did not come over and why comes first, so that a status line
        // cut to its width still shows it; then what did.
        std::string reasons;
        for (const std::string& reason : failed) reasons += (reasons.empty() ? "" : "; ") + reason;
        core::logError("launcher: save import: {}", reasons);
        // With one failure and one copy this reads "Cannot import every save: <reason>. Imported 1
        // file: <name>"; with no copy it ends after the reasons.
        return fmt::format("Cannot import every save: {}{}{}", reasons, imported.empty() ? "" : ". ", imported);
    }
    if (copied.empty()) return "No new original saves found in " + core::pathToUtf8(found);
    return imported;
}

}  // namespace tvx::launcher
