#pragma once
// The per-user folders: a data folder (saves, mods, logs, the imported game)
// and a config folder (settings.json, input.json). Pure path arithmetic from
// the environment: nothing is read from disk and nothing is created.
//
// user_dirs_win.cpp reads the environment wide: data %LOCALAPPDATA%, else
// %USERPROFILE%\AppData/Local; config %APPDATA%, else
// %USERPROFILE%\AppData/Roaming; home %USERPROFILE%, else the temporary
// folder; the system drive %SystemDrive%, else "C:".
//
// user_dirs_posix.cpp: the Windows variables still win when set; otherwise
// the XDG folders are used: data $LOCALAPPDATA, else $XDG_DATA_HOME, else
// ~/.local/share; config $APPDATA, else $XDG_CONFIG_HOME, else ~/.config;
// home $USERPROFILE, else $HOME, else the temporary folder; the system
// drive is a Wine prefix's drive_c ($WINEPREFIX, else ~/.wine).

#include <filesystem>
#include <string_view>

namespace tvx::core {

// The variable's value as a path when it is set and not empty, else
// `fallback`. `name` is ASCII.
std::filesystem::path envPath(const char* name, const std::filesystem::path& fallback);
// Whether the variable is set at all (an empty value counts as set).
bool envIsSet(const char* name);

std::filesystem::path homeDir();
std::filesystem::path dataDir();    // <local data folder>/torvex
std::filesystem::path configDir();  // <roaming config folder>/torvex
std::filesystem::path saveDir();    // dataDir()/saves
std::filesystem::path modDir();     // dataDir()/mods
std::filesystem::path logDir();     // dataDir()/logs

// The root of the system drive, below which the install places lie.
std::filesystem::path systemDriveRoot();

// The default data and config folders as the usage text names them for the
// player, in the platform's own words (on Windows %LOCALAPPDATA%\torvex and
// %APPDATA%\torvex).
std::string_view shownDataDir();
std::string_view shownConfigDir();

}  // namespace tvx::core
