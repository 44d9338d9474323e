/*
 * Checks name lookups that ignore letter case on a file system that tells cases apart, and how
 * environment variables turn into the places searched for the game. The lookups share one
 * temporary folder holding two files whose names differ in case alone; the environment test asks
 * systemGameDirPlaces twice, with and without the overriding variables.
 */
#include "core/game_dir.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/log.h"
#include "core/vfs.h"
#include "sample_folder.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

// Gives a lookup result as text, "-" for none, so that one table column can hold both outcomes.
std::string found(const std::optional<fs::path>& p) { return p ? p->string() : "-"; }

TEST(GameDirTest, CaseInsensitiveLookups) {
    TempDir dir;
    writeFile(dir / "Cfg/GameOptions.INI", std::string("x"));
    writeFile(dir / "exact.txt", std::string("lower"));
    writeFile(dir / "EXACT.TXT", std::string("upper"));
    writeFile(dir / "\xC3\x84rger.txt", std::string("a"));
    const std::string d = dir.path().string();
    struct Case {
        const char* relative;
        std::string want;
    };
    // Results carry the spelling on disk, not the one asked for, and an exact spelling wins over
    // its twin in other case. Both slashes separate names, and surplus ones are skipped, so "/\\/"
    // means the folder itself just as "" does.
    const Case cases[] = {
        {"cfg/gameoptions.ini", d + "/Cfg/GameOptions.INI"},
        {"CFG\\GAMEOPTIONS.ini", d + "/Cfg/GameOptions.INI"},
        {"//cfg\\\\gameoptions.ini/", d + "/Cfg/GameOptions.INI"},
        {"exact.txt", d + "/exact.txt"},
        {"EXACT.TXT", d + "/EXACT.TXT"},
        {"cfg", d + "/Cfg"},
        {"", d},
        {"/\\/", d},
        {"\xC3\x84RGER.TXT", d + "/\xC3\x84rger.txt"},
        {"\xC3\xA4rger.txt", "-"},  // other letters than A to Z must match byte for byte
        {"cfg/missing.ini", "-"},
        {"exact.txt/below", "-"},
    };
    for (const Case& c : cases) EXPECT_EQ(found(findFileNoCase(dir.path(), c.relative)), c.want) << c.relative;
    EXPECT_EQ(found(findChildNoCase(dir.path(), "cFg")), d + "/Cfg");
    EXPECT_EQ(found(findChildNoCase(dir / "missing", "x")), "-");
}

TEST(GameDirPlacesTest, EnvironmentMapping) {
    using test::ScopedEnv;
    ScopedEnv home("USERPROFILE", "/users/p");
    ScopedEnv local("LOCALAPPDATA", "/users/p/local");
    {
        ScopedEnv wine("WINEPREFIX", "/wine/prefix");
        ScopedEnv game("TVX_GAME_DIR", "/games/torvex");
        const GameDirPlaces places = systemGameDirPlaces();
        EXPECT_EQ(places.driveRoot, fs::path("/wine/prefix/drive_c"));
        EXPECT_EQ(places.envGameDir, fs::path("/games/torvex"));
        EXPECT_EQ(places.dataDir, fs::path("/users/p/local/torvex"));
        EXPECT_EQ(places.home, fs::path("/users/p"));
        EXPECT_EQ(places.currentDir, fs::current_path());
    }
    // An empty WINEPREFIX makes the drive root fall back to .wine/drive_c below the home folder,
    // here /users/p.
    ScopedEnv wine("WINEPREFIX", "");
    ScopedEnv game("TVX_GAME_DIR", "");
    const GameDirPlaces places = systemGameDirPlaces();
    EXPECT_EQ(places.driveRoot, fs::path("/users/p/.wine/drive_c"));
    EXPECT_FALSE(places.envGameDir) << "empty counts as unset";
}

}  // namespace
}  // namespace tvx::core
