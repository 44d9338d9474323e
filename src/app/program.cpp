/*
 * Takes the program from its command line to an exit code. programMain checks the arguments,
 * starts the log, reads the settings and then picks one kind of run: import, data check, new
 * profile, self test or the game. All but the import first need a game folder, which may come from
 * the folder picker or be changed in the launcher, and prepareGameData turns it into a mounted
 * file system or null. Command-line values are laid over the settings file on each read. Runs that
 * get past the data check to the self test or the game end through shutdownSequence.
 */
#include "app/program.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <vector>

#include "app/console.h"
#include "app/game_run.h"
#include "app/self_test.h"
#include "core/crash.h"
#include "core/game_check.h"
#include "core/game_dir.h"
#include "core/game_mount.h"
#include "core/path_text.h"
#include "core/process_memory.h"
#include "core/user_dirs.h"
#include "core/vfs.h"
#include "game/game_data.h"
#include "launcher/first_launch.h"
#include "launcher/game_import.h"
#include "launcher/launcher.h"
#include "launcher/launcher_entry.h"
#include "platform/display.h"
#include "save/new_profile.h"
#include "ui/screen_ids.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;

// The length is passed along, so the text need not end in a zero byte.
void printUsage() { std::printf("%.*s\n", static_cast<int>(usageText().size()), usageText().data()); }

// An empty entry means that no folder is set, which is not the same as an empty path.
std::optional<fs::path> settingsGameDir(const core::Settings& settings) {
    if (settings.gameDir.empty()) return std::nullopt;
    return core::pathFromUtf8(settings.gameDir);
}

// The absolute form without "." and ".." parts; the path as given when the
// current folder is unknown.
fs::path normalisedAbsolute(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // Works on the text alone and does not follow links: "/games/./a/../b" becomes "/games/b".
    return (ec ? path : absolute).lexically_normal();
}

bool isInstalledGame(const fs::path& path) {
    std::error_code ec;
    // The error code form keeps an unreadable path from throwing; it simply counts as no installed
    // game.
    return fs::is_directory(path, ec) && core::hasGameArchive(path);
}

// Import mode: remembers an installed game folder, or imports the game
// files from a CD image, a ZIP holding one or a mounted disc and remembers
// the folder they went to. A folder that cannot be remembered ends the run
// with 1 (the files stay).
int runImport(const Cli& cli, const fs::path& settingsFile, std::string& error) {
    // Called only when an import was asked for, so the value is present.
    const fs::path& source = *cli.importGame;
    const bool installed = isInstalledGame(source);
    // An installed game stays where it is. Otherwise the files go to the folder of the command
    // line, or to the default one. The path is made absolute because it is saved and must still
    // hold when a later run starts from another folder.
    const fs::path folder =
        normalisedAbsolute(installed ? source : cli.gameDir ? *cli.gameDir : launcher::defaultImportDir());
    std::size_t files = 0;
    if (!installed) {
        std::printf("Importing %s into %s ...\n", core::pathToUtf8(source).c_str(), core::pathToUtf8(folder).c_str());
        const launcher::ImportResult result = launcher::importGame(source, folder, ImportProgressPrinter());
        if (!result.ok) {
            core::logError("import failed: {}", result.message);
            // Standard output is flushed first, so its progress lines come before the error when
            // both go to one terminal.
            std::fflush(stdout);
            std::fprintf(stderr, "Import failed: %s\n", result.message.c_str());
            // This run does not pass through shutdownSequence, so each of its ends closes the log
            // itself.
            core::closeLogFile();
            return kExitFailed;
        }
        files = result.files;
    }
    if (!core::rememberGameDir(settingsFile, folder, error)) {
        core::logWarn("game folder not remembered: {}", error);
        std::fflush(stdout);
        std::fprintf(stderr, "Game folder %s not remembered: %s\n", core::pathToUtf8(folder).c_str(), error.c_str());
        core::closeLogFile();
        return kExitFailed;
    }
    if (installed) {
        std::printf("Game folder: %s (saved in %s)\n", core::pathToUtf8(folder).c_str(),
                    core::pathToUtf8(settingsFile).c_str());
    } else {
        std::printf("Imported %zu files. Game folder: %s (saved in %s)\n", files, core::pathToUtf8(folder).c_str(),
                    core::pathToUtf8(settingsFile).c_str());
    }
    core::closeLogFile();
    return kExitOk;
}

// Errors come last, next to whatever the caller logs about the failure.
void logCheck(const core::GameFolderCheck& check) {
    for (const std::string& line : check.warnings) core::logWarn("{}", line);
    for (const std::string& line : check.info) core::logInfo("{}", line);
    for (const std::string& line : check.errors) core::logError("{}", line);
}

std::vector<fs::path> modFolders(const core::Settings& settings) {
    std::vector<fs::path> folders;
    for (const std::string& folder : settings.modDirs) folders.push_back(core::pathFromUtf8(folder));
    // The standard mod folder follows those of the settings, which keep their order.
    folders.push_back(core::modDir());
    return folders;
}

// The end of the runs that started past the data check.
int shutdownSequence(int rc, std::unique_ptr<core::Vfs>& vfs) {
    platform::shutdown();
    core::logInfo("shutdown rc={}", rc);
    core::closeLogFile();
    vfs.reset();
    return rc;
}

// Profile creation: a new career in a new slot of the save folder, on the
// game data's catalogue.
int runNewProfile(const Cli& cli, const fs::path& gameDir, const core::Vfs& vfs) {
    game::GameData data;
    std::string error;
    if (!game::GameData::load(data, vfs, error, core::readGameOptions(gameDir, &vfs))) {
        core::logError("game data: {}", error);
        return kExitFailed;
    }
    const save::NewProfileResult result = save::createNewProfile(
        data, static_cast<std::uint32_t>(std::time(nullptr)), core::saveDir(), cli.newProfile);
    if (!result.ok) {
        // The reason is added only when it says something new. A message "cannot write x: disk
        // full" with the reason "disk full" is logged as it stands.
        if (result.reason.empty() || result.message.find(result.reason) != std::string::npos) {
            core::logError("{}", result.message);
        } else {
            core::logError("{}: {}", result.message, result.reason);
        }
        return kExitFailed;
    }
    std::fputs(result.message.c_str(), stdout);
    return kExitOk;
}

// Asks the player only when no folder was found and none was named by option or environment. A
// wrong folder that was named is reported as an error instead. The self test and the data check
// run without questions.
bool pickerWouldRun(const Cli& cli, const core::GameDirChoice& choice) {
    return !choice.folder && !cli.gameDir && !core::envIsSet("TVX_GAME_DIR") && !cli.selfTest &&
           !cli.checkData;
}

// After the folder picker the launcher opens even without its option. launcherWouldRun recognises
// that case by the source text programMain sets, so the two strings must match.
bool launcherWouldRun(const Cli& cli, const core::GameDirChoice& choice) {
    return (cli.launcher || choice.source == "folder picker") && !cli.selfTest && !cli.checkData;
}

}  // namespace

void startLogging(core::LogLevel level) {
    core::LogConfig config;
    config.level = level;
    config.folder = core::logDir();
    config.keepFiles = 5;
    config.console = true;
    core::openLogFile(config);
    core::installCrashHandlers();
    core::logInfo("torvex {} starting; log {}", kProgramVersion, core::pathToUtf8(core::logFilePath()));
}

// Returns whether the file was read, which later decides if the game may write it. The command
// line is applied even when the file failed.
bool loadStartupSettings(core::Settings& settings, const fs::path& settingsFile, std::string& error,
                         const Cli& cli) {
    // The settings are filled a second time after the launcher, so values of the first read must
    // not remain.
    settings = core::Settings{};
    const bool read = core::loadSettingsJson(settingsFile, settings, error);
    if (!read) {
        core::logWarn("settings ignored: {}", error);
        // A failed read may have set some fields already; this drops them.
        settings = core::Settings{};
    }
    if (!cli.renderer.empty()) settings.renderer.backend = cli.renderer;
    // Options that were not given leave the file's values alone.
    if (cli.width) settings.display.width = *cli.width;
    if (cli.height) settings.display.height = *cli.height;
    if (cli.windowMode) settings.display.mode = *cli.windowMode;
    if (cli.vsync) settings.renderer.vsync = *cli.vsync;
    if (cli.fpsLimit) settings.display.fpsLimit = *cli.fpsLimit;
    // The option can only switch validation on; without it the file decides.
    if (cli.validation) settings.renderer.validation = true;
    return read;
}

void ImportProgressPrinter::operator()(std::string_view text, float) {
    // Progress may report the same text many times while only the fraction moves; each run of
    // equal texts is printed once.
    if (text == last_) return;
    last_ = text;
    std::printf("  %.*s\n", static_cast<int>(text.size()), text.data());
}

// Null means the reason is already in the log. A result also guarantees that choice.folder is set,
// which programMain relies on before it dereferences it.
std::unique_ptr<core::Vfs> prepareGameData(const core::GameDirChoice& choice, const core::Settings& settings,
                                           bool fullCrc) {
    if (!choice.folder) {
        core::logError(
            "Torvex game data not found. Install the original game (e.g. with Wine) and pass --game-dir <folder "
            "containing resource.qrx>, or set TVX_GAME_DIR. Searched:");
        for (const std::string& candidate : choice.tried) core::logError("  {}", candidate);
        return nullptr;
    }
    const fs::path& folder = *choice.folder;
    core::logInfo("game dir {} (from {})", core::pathToUtf8(folder), choice.source);
    const core::GameFolderCheck check = core::checkGameFolder(folder, fullCrc);
    logCheck(check);
    // Warnings alone do not stop the start; the check's own verdict does.
    if (!check.ok) return nullptr;
    auto vfs = std::make_unique<core::Vfs>();
    std::string error;
    if (!core::mountGameData(*vfs, folder, modFolders(settings), error)) {
        core::logError("cannot mount game data: {}", error);
        return nullptr;
    }
    return vfs;
}

int programMain(int argc, char** argv) {
    startConsole();
    // Before any thread starts: renderer swaps give the drivers' memory back.
    core::returnLargeBlocksToSystem();

    // The whole command line is checked before any of it is acted on.
    Cli cli;
    if (!parseCommandLine(argc, argv, cli)) {
        printUsage();
        return kExitBadCommandLine;
    }
    if (cli.help) {
        printUsage();
        return kExitOk;
    }
    if (cli.version) {
        std::fputs(versionLine().c_str(), stdout);
        return kExitOk;
    }
    // Stays at Info unless the option names another level.
    core::LogLevel level = core::LogLevel::Info;
    (void)core::parseLogLevel(cli.logLevel, level);  // a name the parser accepted
    startLogging(level);

    core::Settings settings;
    const fs::path settingsFile = cli.settings ? *cli.settings : core::defaultSettingsPath();
    std::string error;
    bool settingsRead = loadStartupSettings(settings, settingsFile, error, cli);

    // Comes before the search for a game folder, so an import works when there is no game yet.
    if (cli.importGame) return runImport(cli, settingsFile, error);

    std::unique_ptr<core::Vfs> vfs;
    core::GameDirChoice choice = core::resolveGameDir(cli.gameDir, settingsGameDir(settings));
    if (pickerWouldRun(cli, choice)) {
        if (std::optional<fs::path> picked = launcher::runFirstLaunch(settings, settingsFile)) {
            // A cancelled picker leaves the choice empty, and prepareGameData then reports what
            // was searched.
            choice.folder = std::move(picked);
            choice.source = "folder picker";
        }
    }
    std::int32_t startScreen = -1;
    if (launcherWouldRun(cli, choice)) {
        const std::int32_t result = launcher::runLauncherEntry(settingsFile, choice.folder);
        if (result == launcher::kResultQuit) {
            // Nothing is mounted yet, so only the platform and the log need closing.
            platform::shutdown();
            core::closeLogFile();
            return kExitOk;
        }
        startScreen = result == launcher::kResultControls ? ui::kControlsScreen : -1;
        // The launcher saved what the player changed: read it again.
        settingsRead = loadStartupSettings(settings, settingsFile, error, cli);
        // The launcher may have changed the folder. This also replaces the picker's choice, so a
        // picked folder lasts only if it was saved in the settings.
        choice = core::resolveGameDir(cli.gameDir, settingsGameDir(settings));
    }

    // The full checksum pass runs only for the data check; other runs leave it out.
    vfs = prepareGameData(choice, settings, cli.checkData);
    if (cli.checkData) return vfs ? kExitOk : kExitFailed;

    if (!cli.newProfile.empty()) return vfs ? runNewProfile(cli, *choice.folder, *vfs) : kExitFailed;
    // The self test also runs without game data, with an empty path and a null file system, and a
    // platform that fails to start is only a warning to it.
    if (cli.selfTest) {
        if (!platform::init(error)) core::logWarn("{}", error);
        const int rc = runSelfTest(cli, settings, vfs ? *choice.folder : fs::path(), vfs.get());
        return shutdownSequence(rc, vfs);
    }
    if (!vfs) return shutdownSequence(kExitFailed, vfs);
    if (!platform::init(error)) {
        core::logError("{}", error);
        return shutdownSequence(kExitFailed, vfs);
    }
    // The player's settings.json is written back at the end only when it was
    // read: the defaults never replace a file that holds a typo.
    if (!settingsRead) core::logWarn("changes to {} are not saved", core::pathToUtf8(settingsFile));
    // The game borrows the file system, which shutdownSequence releases only after the run has
    // returned. An empty settings path keeps the file from being written.
    const int rc = runGame(cli, settings, settingsRead ? settingsFile : fs::path(), *choice.folder, *vfs, startScreen);
    return shutdownSequence(rc, vfs);
}

}  // namespace tvx::app
