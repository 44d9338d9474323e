/*
 * Writes the sample game to a temporary folder, mounts it with its mod folders and loads the
 * catalogue from that mount. A failure at any step is thrown with its error text.
 */
#include "sample_catalogue.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "core/game_dir.h"
#include "core/game_mount.h"
#include "core/vfs.h"
#include "sample_game.h"
#include "temp_dir.h"

namespace tvx::test {

namespace {

game::GameData loadFromSampleFolder() {
    const sampledata::SampleGame game = sampledata::buildSampleGame();
    const TempDir dir;
    std::string error;
    if (!sampledata::writeSampleGame(game, dir.path(), error)) throw std::runtime_error(error);
    std::vector<std::filesystem::path> mods;
    for (const std::string& m : game.modFolders) mods.push_back(dir.path() / m);
    core::Vfs vfs;
    if (!core::mountGameData(vfs, dir.path(), mods, error)) throw std::runtime_error(error);
    game::GameData data;
    if (!game::GameData::load(data, vfs, error, core::readGameOptions(dir.path(), &vfs))) {
        throw std::runtime_error("sample catalogue: " + error);
    }
    return data;
}

}  // namespace

const game::GameData& sampleCatalogue() {
    // Built on the first call, even when several threads arrive together; if loading throws, the
    // next call tries again.
    static const game::GameData data = loadFromSampleFolder();
    return data;
}

}  // namespace tvx::test
