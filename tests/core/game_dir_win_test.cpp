// The game-folder lookups on Windows, whose file systems ignore letter case:
// a name found as written keeps the caller's letter case; the install
// places lie on the system drive.

#include "core/game_dir.h"

#include <gtest/gtest.h>

#include "core/path_text.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;

TEST(GameDirWinTest, NamesInAnyLetterCaseAreFoundAsWritten) {
    test::TempDir dir;
    test::writeFile(dir / "Cfg/GameOptions.INI", std::string("x"));
    const struct {
        const char* relative;
        std::optional<fs::path> want;
    } cases[] = {
        {"cfg/gameoptions.ini", dir.path() / "cfg" / "gameoptions.ini"},
        {"CFG\\GAMEOPTIONS.ini", dir.path() / "CFG" / "GAMEOPTIONS.ini"},
        {"", dir.path()},
        {"cfg/missing.ini", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(findFileNoCase(dir.path(), c.relative), c.want) << c.relative;
}

TEST(GameDirWinTest, TheInstallPlacesLieOnTheSystemDrive) {
    test::ScopedEnv drive("SystemDrive", "D:");
    test::ScopedEnv game("TVX_GAME_DIR", "D:\\Games\\Torvex");
    const GameDirPlaces places = systemGameDirPlaces();
    EXPECT_EQ(places.driveRoot, fs::path("D:\\"));
    EXPECT_EQ(places.envGameDir, fs::path("D:\\Games\\Torvex"));
}

}  // namespace
}  // namespace tvx::core
