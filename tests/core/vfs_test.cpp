/*
 * Exercises the lookup, reading and listing of files across several mounted archives, first with
 * small in-memory mounts and then with a sample game on disk. Mount order is priority: an earlier
 * mount hides the same path in a later one, and the search folders are tried within a mount before
 * the next mount is asked. The tests on disk check that mounting a game puts the mod folders
 * first, then the archive, then the loose game folder, and what remains mounted when that fails.
 */
#include "core/vfs.h"

#include <gtest/gtest.h>

#include <map>

#include "core/game_mount.h"
#include "core/log.h"
#include "memory_archive.h"
#include "sample_folder.h"
#include "temp_dir.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Builds a Vfs in which "first" outranks "second", with the same search folders a real game gets.
// A std::nullopt as content stands for a file that is present but cannot be read.
Vfs twoMounts(std::map<std::string, std::optional<std::string>> first,
              std::map<std::string, std::optional<std::string>> second) {
    Vfs vfs;
    vfs.mount(std::make_unique<test::MemoryArchive>("first", first));
    vfs.mount(std::make_unique<test::MemoryArchive>("second", second));
    vfs.setSearchFolders(gameSearchFolders());
    return vfs;
}

// Folds the winning mount and the path inside it into one string such as
// "first:cfg/gameoptions.ini", so a table row can check both at once; "-" means nothing was found.
std::string whereFound(const Vfs& vfs, const char* path) {
    const auto location = vfs.lookup(path);
    return location ? std::string(location->archive->label()) + ":" + location->path : "-";
}

TEST(VfsTest, LookupOrder) {
    struct Case {
        std::map<std::string, std::optional<std::string>> first, second;
        const char* path;
        const char* found;
    };
    // The third row fixes the nesting of the search: "second" holds the exact path, yet "first"
    // wins through its cfg folder. The fourth shows that a folder given in the request is not
    // dropped to reach a file at the root. The x.wav rows put the exact path before the search
    // folders, and sounds before ogg. The paths that reduce to nothing, such as "a/..", find no
    // file.
    const Case cases[] = {
        {{{"cfg/gameoptions.ini", "a"}}, {}, "Cfg\\GameOptions.INI", "first:cfg/gameoptions.ini"},
        {{{"cfg/gameoptions.ini", "a"}}, {}, "gameoptions.ini", "first:cfg/gameoptions.ini"},
        {{{"cfg/gameoptions.ini", "a"}}, {{"gameoptions.ini", "b"}}, "gameoptions.ini", "first:cfg/gameoptions.ini"},
        {{{"gameoptions.ini", "a"}}, {{"cfg/gameoptions.ini", "b"}}, "cfg/gameoptions.ini",
         "second:cfg/gameoptions.ini"},
        {{{"x.wav", "a"}, {"sounds/x.wav", "b"}}, {}, "x.wav", "first:x.wav"},
        {{{"ogg/x.wav", "a"}, {"sounds/x.wav", "b"}}, {}, "x.wav", "first:sounds/x.wav"},
        {{{"a", "a"}}, {}, "", "-"},
        {{{"a", "a"}}, {}, "/", "-"},
        {{{"a", "a"}}, {}, ".", "-"},
        {{{"a", "a"}}, {}, "a/..", "-"},
        {{{"a", "a"}}, {}, "b", "-"},
    };
    for (const Case& c : cases) {
        const Vfs vfs = twoMounts(c.first, c.second);
        EXPECT_EQ(whereFound(vfs, c.path), c.found) << c.path;
        // exists() has to agree with lookup(), search folders included.
        EXPECT_EQ(vfs.exists(c.path), std::string(c.found) != "-") << c.path;
    }
}

TEST(VfsTest, ReadTakesTheFoundFileOnly) {
    const Vfs vfs = twoMounts({{"cfg/broken.ini", std::nullopt}, {"cfg/bom.ini", "\xEF\xBB\xBFrow\r\n"}},
                              {{"cfg/broken.ini", "good"}, {"cfg/empty.ini", ""}});
    // The second mount holds a readable copy, so a fall-through would show up as "good".
    EXPECT_FALSE(vfs.read("cfg/broken.ini")) << "a failed read does not fall through to a later mount";
    EXPECT_EQ(vfs.readText("BOM.ini"), "\xEF\xBB\xBFrow\r\n") << "bytes as they are";
    // An empty file gives an engaged optional with no bytes, which callers can tell apart from a
    // missing file.
    ASSERT_TRUE(vfs.read("cfg/empty.ini"));
    EXPECT_TRUE(vfs.read("cfg/empty.ini")->empty());
    EXPECT_FALSE(vfs.readText("cfg/none.ini"));
}

TEST(VfsTest, ListMergesMountsInPathOrder) {
    // "cfg/cars" is both a file and the parent of others here, and "cfg/carsx" shares its leading
    // letters; neither may appear when the folder cfg/cars is listed.
    const Vfs vfs = twoMounts({{"cfg/cars/b.ini", "1"}, {"cfg/cars/sub/c.ini", "1"}, {"cfg/cars", "1"}, {"top", "1"}},
                              {{"cfg/cars/a.ini", "22"}, {"cfg/cars/b.ini", "22"}, {"cfg/carsx/d.ini", "22"}});
    const auto paths = [](const std::vector<ArchiveEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.path + "@" + e.source);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(paths(vfs.list("CFG\\Cars\\", false)), (V{"cfg/cars/a.ini@second", "cfg/cars/b.ini@first"}));
    EXPECT_EQ(paths(vfs.list("cfg/cars", true)),
              (V{"cfg/cars/a.ini@second", "cfg/cars/b.ini@first", "cfg/cars/sub/c.ini@first"}));
    EXPECT_EQ(paths(vfs.list("", false)), (V{"top@first"}));
    EXPECT_EQ(paths(vfs.list("./", false)), (V{"top@first"}));
    // Four entries in the first mount and three in the second make seven; b.ini is in both and
    // counts once, which leaves six.
    EXPECT_EQ(vfs.list("", true).size(), 6u);
    EXPECT_TRUE(vfs.list("missing", true).empty());
}

TEST(VfsTest, MountAndSearchFolders) {
    Vfs vfs;
    // A null archive is dropped, so code that walks mounts() needs no null check on its account.
    vfs.mount(nullptr);
    EXPECT_TRUE(vfs.mounts().empty());
    // Folder names are lowercased and lose their trailing slash. Those that reduce to the root are
    // left out, as the root is already covered by the exact path.
    vfs.setSearchFolders({"IMAGES\\", "./", ""});
    EXPECT_EQ(vfs.searchFolders(), std::vector<std::string>{"images"});
    // A second call replaces the earlier folders instead of adding to them.
    vfs.setSearchFolders({"Sounds"});
    EXPECT_EQ(vfs.searchFolders(), std::vector<std::string>{"sounds"});
}

class MountTest : public testing::Test {
protected:
    MountTest() : game_(test::writeSampleFolder(dir_ / "game")), sample_(sampledata::buildSampleGame()) {}
    std::vector<fs::path> sampleMods() const {
        std::vector<fs::path> mods;
        for (const std::string& m : sample_.modFolders) mods.push_back(game_ / m);
        return mods;
    }
    // Declared before game_, because the constructor builds game_ from it and members are
    // initialised in declaration order.
    TempDir dir_;
    fs::path game_;
    sampledata::SampleGame sample_;
};

TEST_F(MountTest, ModsThenArchiveThenFolder) {
    openLogFile({LogLevel::Info, dir_ / "logs", 1, false});
    Vfs vfs;
    std::string error;
    std::vector<fs::path> mods = sampleMods();
    // Placed between the two real mods, so that skipping it must not stop the ones behind it.
    mods.insert(mods.begin() + 1, dir_ / "no such mod");
    mods.push_back(game_ / "resource.qrx");  // a file, not a folder
    ASSERT_TRUE(mountGameData(vfs, game_, mods, error)) << error;
    // Closed before the log is read back below, so that its lines are in the file.
    closeLogFile();

    std::vector<std::string> labels;
    for (const auto& m : vfs.mounts()) labels.emplace_back(m->label());
    EXPECT_EQ(labels, (std::vector<std::string>{sampleMods()[0].string(), sampleMods()[1].string(), "resource.qrx",
                                                game_.string()}));
    EXPECT_EQ(vfs.searchFolders(), gameSearchFolders());
    const std::string log = test::readTextFile(dir_ / "logs/torvex.log");
    EXPECT_NE(log.find("[info] vfs: mod dir " + sampleMods()[0].string() + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("no such mod"), std::string::npos) << "skipped without a line";
    EXPECT_EQ(log.find("resource.qrx"), std::string::npos) << "skipped without a line";

    // The first mod wins over the second and over the archive, also through the search folders.
    const std::string modded = test::readFile(sampleMods()[0] / "cfg/Specularity.ini");
    EXPECT_EQ(vfs.readText("cfg/specularity.ini"), modded);
    EXPECT_EQ(vfs.readText("SPECULARITY.INI"), modded);
    EXPECT_EQ(vfs.readText("cfg\\carstats.ini"), test::readFile(sampleMods()[1] / "cfg/CarStats.ini"));
    // The archive wins over the loose copy in the game folder.
    const auto options = vfs.readText("gameoptions.ini");
    ASSERT_TRUE(options);
    EXPECT_NE(options->find("archive copy"), std::string::npos);
    EXPECT_NE(test::readFile(game_ / "cfg/GameOptions.ini"), *options);
    // Loose files the archive lacks come from the folder.
    EXPECT_EQ(vfs.lookup("cfg/cars/carb.ini")->archive, vfs.mounts()[3].get());
    EXPECT_EQ(vfs.list("cfg/cars", false).size(), 32u);  // 29 car files, ".ini", notes.txt and a mod folder's car
}

TEST_F(MountTest, Failures) {
    Vfs vfs;
    std::string error;
    fs::remove(game_ / "resource.qrx");
    EXPECT_FALSE(mountGameData(vfs, game_, sampleMods(), error));
    EXPECT_EQ(error, "resource.qrx not found in " + game_.string());
    // The mods are mounted before the archive is opened, and a failure does not undo them.
    EXPECT_EQ(vfs.mounts().size(), 2u) << "the mod folders stay mounted";

    test::writeFile(game_ / "resource.qrx", std::string("not a zip"));
    Vfs other;
    error.clear();
    EXPECT_FALSE(mountGameData(other, game_, {}, error));
    EXPECT_FALSE(error.empty());
    // No mods were given, so an empty list also shows that the game folder is not mounted once the
    // archive has failed.
    EXPECT_TRUE(other.mounts().empty());
}

}  // namespace
}  // namespace tvx::core
