#pragma once
// The program entry: the start-up order shared by every run mode, the batch
// modes, the shutdown sequence and the exit codes.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/cli.h"
#include "core/game_dir.h"
#include "core/log.h"
#include "core/settings.h"

namespace tvx::core {
class Vfs;
}

namespace tvx::app {

// Exit codes of the process.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBadCommandLine = 2;

// Everything `main` does; returns the exit code.
int programMain(int argc, char** argv);

// Opens the log file (the per-user logs folder, five files kept, echoed to
// standard error), installs the crash handlers and logs the start line.
void startLogging(core::LogLevel level);

// The settings of the run: the defaults, then the settings file (an unreadable
// or malformed file is ignored with a warning), then the command line's
// overrides. False when the file exists but could not be read.
bool loadStartupSettings(core::Settings& settings, const std::filesystem::path& settingsFile, std::string& error,
                         const Cli& cli);

// The import mode's progress: prints "  <text>" on standard output each time
// the phase text changes (the fraction is not shown).
class ImportProgressPrinter {
public:
    void operator()(std::string_view text, float fraction);

private:
    std::string last_;
};

// Logs the outcome of the game-folder search; for a folder found, checks it
// (the archive's full CRC-32 only with `fullCrc`) and mounts the mod folders,
// the archive and the folder. None when no usable game data was found.
std::unique_ptr<core::Vfs> prepareGameData(const core::GameDirChoice& choice, const core::Settings& settings,
                                           bool fullCrc);

}  // namespace tvx::app
