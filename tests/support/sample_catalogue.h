#pragma once
// The sample game's catalogue, read as the game reads it: the sample folder
// written into a private temporary folder, mounted with its mod folders, and
// loaded through the file system.

#include "game/game_data.h"

namespace tvx::test {

// Loaded once per process; throws when the sample game cannot be written or
// loaded.
const game::GameData& sampleCatalogue();

}  // namespace tvx::test
