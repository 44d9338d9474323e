#pragma once
// The launcher before the game: its own settings read, window and renderer,
// the launcher until the player chooses, and everything torn down again.
// What the player changed reaches the game only through the files the
// launcher saved.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "app/session.h"

namespace tvx::launcher {

// 1 launch (also when no window or renderer could be opened), 2 configure
// controls, 3 quit.
std::int32_t runLauncherEntry(const std::filesystem::path& settingsFile,
                              const std::optional<std::filesystem::path>& gameDir,
                              app::BackendStarter backends = app::realBackends());

}  // namespace tvx::launcher
