/*
 * Writes the sample game into a temporary folder on the first call and hands out the same path
 * afterwards; the folder's static owner lives until the process exits.
 */
#include "launcher_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sample_game.h"
#include "temp_dir.h"

namespace tvx::launcher::test {

const std::filesystem::path& sampleGameDir() {
    static const std::unique_ptr<tvx::test::TempDir> dir = [] {
        auto made = std::make_unique<tvx::test::TempDir>();
        std::string error;
        EXPECT_TRUE(sampledata::writeSampleGame(sampledata::buildSampleGame(), made->path() / "game", error)) << error;
        return made;
    }();
    static const std::filesystem::path game = dir->path() / "game";
    return game;
}

}  // namespace tvx::launcher::test
