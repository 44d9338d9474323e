/*
 * Covers the way from a vague idea of where the game is to its folder and archive: the options
 * text, the archive name taken from its datafile row, the depth-limited search below a folder, and
 * the ordered search through the candidates. The tables hold closures that build a folder tree,
 * which the loop runs before it asks the code under test. ResolveTest points the search places
 * into one temporary folder, so a game installed on the machine does not affect the outcome.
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

// Makes a missing result comparable with a path: "-" stands for none.
std::string found(const std::optional<fs::path>& p) { return p ? p->string() : "-"; }

TEST(GameDirTest, ReadGameOptionsPrefersTheDisk) {
    TempDir dir;
    Vfs vfs;
    // The dereferenced unique_ptr supplies a modifiable string for the second argument. It lives
    // until the end of the statement, and its content is not looked at.
    vfs.mount(openDirArchive(test::writeSampleFolder(dir / "other"), *std::make_unique<std::string>()));
    // The folder "game" does not exist yet. Without a Vfs there is nothing to read; with one, the
    // mounted copy answers.
    EXPECT_FALSE(readGameOptions(dir / "game", nullptr));
    EXPECT_EQ(readGameOptions(dir / "game", &vfs), test::readFile(dir / "other/cfg/GameOptions.ini"));
    // Now both copies exist, and the one on disk must win although its name differs in letter
    // case.
    writeFile(dir / "game/CFG/gameOptions.ini", std::string("disk\r\n"));
    EXPECT_EQ(readGameOptions(dir / "game", &vfs), "disk\r\n");
}

TEST(GameDirTest, ArchiveNameFromTheOptions) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> arrange;  // the game folder
        const char* archive;                           // relative to the game folder, "-" for none
        // A refused name must log exactly one warning. The lookup then goes on with resource.qrx,
        // so a refusal can still end in a found archive.
        bool refused = false;
    };
    const auto options = [](const std::string& text) {
        return [text](const fs::path& g) { writeFile(g / "cfg/GameOptions.ini", text); };
    };
    // Runs a, then b; nesting it gives three steps. The closures are copied because the result
    // outlives this call.
    const auto both = [](std::function<void(const fs::path&)> a, std::function<void(const fs::path&)> b) {
        return [a, b](const fs::path& g) { a(g); b(g); };
    };
    // The closure keeps the pointer and not the text, which suits the string literals passed
    // below.
    const auto file = [](const char* name) { return [name](const fs::path& g) { writeFile(g / name, std::string("z")); }; };
    // A datafile row beats resource.qrx if its file exists, and letter case does not matter:
    // Other.QRX finds other.qrx. A first row without a value still counts as the row, so a later
    // one is ignored. The hidden parent case begins inside the folder: sub, back to game, then out
    // of it.
    const Case cases[] = {
        {"default", file("resource.qrx"), "resource.qrx"},
        {"capitals on disk", file("RESOURCE.QRX"), "RESOURCE.QRX"},
        {"exact name wins", both(file("Resource.qrx"), file("resource.qrx")), "resource.qrx"},
        {"datafile row", both(options("DATAFILE\tOther.QRX\r\n"), both(file("other.qrx"), file("resource.qrx"))),
         "other.qrx"},
        {"datafile in a sub-folder", both(options("datafile data/Pack.qrx\n"), file("Data/PACK.qrx")), "Data/PACK.qrx"},
        {"datafile absent on disk", both(options("datafile other.qrx\n"), file("resource.qrx")), "resource.qrx"},
        {"datafile without a value", both(options("datafile\n"), file("resource.qrx")), "resource.qrx"},
        {"only the first datafile row", both(options("datafile\ndatafile other.qrx\n"), both(file("other.qrx"), file("resource.qrx"))),
         "resource.qrx"},
        {"archive name is a folder", [](const fs::path& g) { fs::create_directories(g / "resource.qrx"); }, "-"},
        {"no archive", options("datafile resource.qrx\n"), "-"},
        // Names that would leave the game folder are refused.
        {"parent folder", both(options("datafile ../outside.qrx\n"), file("resource.qrx")), "resource.qrx", true},
        {"hidden parent", both(options("datafile sub\\..\\..\\outside.qrx\n"), file("resource.qrx")), "resource.qrx", true},
        {"root", both(options("datafile /outside.qrx\n"), file("resource.qrx")), "resource.qrx", true},
        {"drive", both(options("datafile c:\\outside.qrx\n"), file("resource.qrx")), "resource.qrx", true},
        {"refused without fallback", options("datafile ../outside.qrx\n"), "-", true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir / "outside.qrx", std::string("z"));
        fs::create_directories(dir / "game/sub");
        c.arrange(dir / "game");
        // The counter runs on from case to case, so the difference around the call is what
        // matters.
        const std::uint64_t warnings = logMessageCount(LogLevel::Warn);
        const auto archive = findGameArchive(dir / "game");
        EXPECT_EQ(logMessageCount(LogLevel::Warn) - warnings, c.refused ? 1u : 0u) << c.what;
        if (std::string(c.archive) == "-") {
            EXPECT_FALSE(archive) << c.what;
        } else {
            // The file on disk; a file system that ignores letter case gives the name as asked.
            ASSERT_TRUE(archive) << c.what;
            EXPECT_TRUE(fs::equivalent(*archive, dir / "game" / c.archive)) << found(archive) << ": " << c.what;
        }
        // Called after the warnings were compared, so whatever it logs does not count towards this
        // case.
        EXPECT_EQ(hasGameArchive(dir / "game"), archive.has_value()) << c.what;
    }
}

TEST(GameDirTest, SearchBelowAFolderIsBreadthFirstAndBounded) {
    TempDir dir;
    test::writeSampleFolder(dir / "top/a/b/game");
    EXPECT_EQ(found(findGameDirBelow(dir / "top/a/b/game", 1)), (dir / "top/a/b/game").string()) << "the start itself";
    // From top the game lies three levels down (a, b, game): a limit of 3 reaches it, a limit of 2
    // stops at b.
    EXPECT_EQ(found(findGameDirBelow(dir / "top", 3)), (dir / "top/a/b/game").string());
    EXPECT_EQ(found(findGameDirBelow(dir / "top", 2)), "-") << "one level too deep";
    EXPECT_EQ(found(findGameDirBelow(dir / "top/a/b/game/resource.qrx", 3)), "-") << "a file is no start";
    // Made after the searches above, since the link lies one level below top and would satisfy the
    // one limited to 2. With a limit of 1 the link is the sole match, and the result is its own
    // path, not that of its target.
    fs::create_directory_symlink(dir / "top/a/b/game", dir / "top/link");
    EXPECT_EQ(found(findGameDirBelow(dir / "top", 1)), (dir / "top/link").string()) << "links to folders are followed";
    EXPECT_EQ(found(findGameDirBelow(dir / "missing", 3)), "-");
}

// The places of the search inside one temporary folder.
class ResolveTest : public testing::Test {
protected:
    ResolveTest() {
        places_.dataDir = dir_ / "data";
        places_.driveRoot = dir_ / "drive_c";
        places_.home = dir_ / "home";
        places_.currentDir = dir_ / "cwd";
        // The drive root is the one place that exists from the start; data, home and cwd are mere
        // paths until a case creates them. envGameDir stays unset.
        fs::create_directories(places_.driveRoot);
    }
    std::string at(const std::string& relative) const { return (dir_ / relative).string(); }
    // Writes a complete sample game. Its counterpart, folder, makes an empty folder, which stands
    // for a candidate without an archive.
    void game(const std::string& relative) { test::writeSampleFolder(dir_ / relative); }
    void folder(const std::string& relative) { fs::create_directories(dir_ / relative); }

    TempDir dir_;
    GameDirPlaces places_;
};

TEST_F(ResolveTest, TwelveCandidates) {
    // The two install roots and the path below them where candidates 5 and 6 expect the game
    // directly, without a search.
    const std::string pf86 = "drive_c/Program Files (x86)", pf = "drive_c/Program Files";
    const std::string install = "/Pellimar/Orrinworks/Torvex Velmorine";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // An unset value means that the candidate is not given at all, which differs from a folder
        // that lacks the archive.
        std::optional<std::string> option, env, settings;  // relative to the temporary folder
        std::string folder, source;
        // The places reported, in order. An absent data/game or an absent folder on the drive
        // leaves no entry, whereas home/Games and cwd are listed even if they do not exist, as the
        // case "nothing found" shows.
        std::vector<std::string> tried;
    };
    // Some cases also pin the depth limits. Below Program Files (x86) a game three levels down (A,
    // B, Torvex) is found, while below Games one at four levels is passed over. Below ~/Games two
    // levels are found and three are not, which is why "nothing found" has a game on disk.
    const std::vector<Case> cases = {
        {"1 --game-dir", [&] { game("g"); }, "g", "g", {}, "g", "--game-dir", {"--game-dir = " + at("g")}},
        {"1 --game-dir without the archive ends the search", [&] { folder("e"); game("g"); }, "e", "g", "g", "", "",
         {"--game-dir = " + at("e")}},
        {"2 $TVX_GAME_DIR", [&] { game("g"); }, {}, "g", "g", "g", "$TVX_GAME_DIR", {"$TVX_GAME_DIR = " + at("g")}},
        {"2 $TVX_GAME_DIR without the archive ends the search", [&] { folder("e"); game("g"); }, {}, "e", "g", "", "",
         {"$TVX_GAME_DIR = " + at("e")}},
        {"3 settings", [&] { game("g"); }, {}, {}, "g", "g", "settings.json gameDir",
         {"settings.json gameDir = " + at("g")}},
        {"3 settings without the archive goes on", [&] { folder("e"); game("data/game"); }, {}, {}, "e", "data/game",
         "imported CD", {"settings.json gameDir = " + at("e"), at("data/game")}},
        {"4 imported CD", [&] { game("data/game"); }, {}, {}, {}, "data/game", "imported CD", {at("data/game")}},
        {"5 Program Files (x86) install", [&] { game(pf86 + install); game(pf + install); }, {}, {}, {},
         pf86 + install, "Windows", {at(pf86 + install)}},
        {"6 Program Files install", [&] { folder(pf86 + "/Pellimar"); game(pf + install); }, {}, {}, {}, pf + install,
         "Windows", {at(pf + install)}},
        {"7 below Program Files", [&] { game(pf + "/Other/Torvex"); game(pf86 + "/A/B/Torvex"); }, {}, {}, {},
         pf + "/Other/Torvex", "Windows", {at(pf)}},
        {"8 below Program Files (x86)", [&] { folder(pf); game(pf86 + "/A/B/Torvex"); }, {}, {}, {},
         pf86 + "/A/B/Torvex", "Windows", {at(pf), at(pf86)}},
        {"9 below Games", [&] { game("drive_c/Games/Torvex"); }, {}, {}, {}, "drive_c/Games/Torvex", "Windows",
         {at("drive_c/Games")}},
        {"10 below GOG Games", [&] { folder("drive_c/Games/a/b/c"); game("drive_c/Games/a/b/c/Torvex"); game("drive_c/GOG Games/T"); },
         {}, {}, {}, "drive_c/GOG Games/T", "Windows", {at("drive_c/Games"), at("drive_c/GOG Games")}},
        {"11 ~/Games", [&] { game("home/Games/x/Torvex"); }, {}, {}, {}, "home/Games/x/Torvex", "~/Games",
         {at("home/Games")}},
        {"12 current directory", [&] { game("cwd/Torvex"); }, {}, {}, {}, "cwd/Torvex", "current directory",
         {at("home/Games"), at("cwd")}},
        {"nothing found", [&] { game("home/Games/a/b/Torvex"); }, {}, {}, {}, "", "", {at("home/Games"), at("cwd")}},
        {"no drive root: 5 and 6 are still looked at",
         [&] { fs::remove_all(dir_ / "drive_c"); game("cwd/T"); }, {}, {}, {}, "cwd/T", "current directory",
         {at("home/Games"), at("cwd")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the fixture's folder, so the trees of the previous one have to go first.
        // The drive root is restored before arrange, because the last case removes it again.
        for (const char* sub : {"g", "e", "data", "drive_c", "home", "cwd"}) fs::remove_all(dir_ / sub);
        fs::create_directories(places_.driveRoot);
        c.arrange();
        // A copy, so that an environment folder set for one case does not carry over into the
        // next.
        GameDirPlaces places = places_;
        if (c.env) places.envGameDir = dir_ / *c.env;
        const auto rel = [&](const std::optional<std::string>& r) {
            return r ? std::optional<fs::path>(dir_ / *r) : std::nullopt;
        };
        const GameDirChoice choice = resolveGameDir(rel(c.option), rel(c.settings), places);
        EXPECT_EQ(found(choice.folder), c.folder.empty() ? "-" : at(c.folder));
        EXPECT_EQ(choice.source, c.source);
        EXPECT_EQ(choice.tried, c.tried);
    }
}

TEST_F(ResolveTest, EmptyOptionIsStillTheOnlyCandidate) {
    // A game that the search would find: the first call must fail because of its empty option, and
    // the second must move on to this folder.
    game("data/game");
    const GameDirChoice choice = resolveGameDir(fs::path(), std::nullopt, places_);
    EXPECT_FALSE(choice.folder);
    EXPECT_EQ(choice.tried, std::vector<std::string>{"--game-dir = "});
    const GameDirChoice noSettings = resolveGameDir(std::nullopt, fs::path(), places_);
    EXPECT_EQ(noSettings.source, "imported CD") << "an empty settings folder is not a candidate";
}

}  // namespace
}  // namespace tvx::core
