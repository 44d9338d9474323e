/*
 * Writes and mounts the sample game in a temporary folder and names the application's paths; a
 * failure throws.
 */
#include "app_fixtures.h"

#include <stdexcept>
#include <string>

#include "core/game_mount.h"
#include "sample_game.h"

namespace tvx::app::test {

// game is built from dir, so dir must stay declared first.
SampleGameFolder::SampleGameFolder() : game(dir / "game") {
    std::string error;
    if (!sampledata::writeSampleGame(sampledata::buildSampleGame(), game, error) ||
        !core::mountGameData(vfs, game, {}, error)) {
        throw std::runtime_error(error);
    }
}

AppPaths SampleGameFolder::paths(const std::filesystem::path& home) const {
    return {game, home / "settings.json", home / "saves", home / "input.json", "dummy"};
}

}  // namespace tvx::app::test
