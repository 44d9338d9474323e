// The import of another folder's saves: canonical names from any letter
// case, the files that are skipped (other names, folders, links, files the
// saves folder has), overwriting on request, and a source that cannot be
// listed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "save/profile_import.h"
#include "save_fixtures.h"
#include "temp_dir.h"

namespace tvx::save {
namespace {

namespace fs = std::filesystem;
using fixtures::fileBytes;
using fixtures::saveFile;

// Takes a copy and sorts it, since a directory listing has no guaranteed order and the tests
// compare whole lists.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A profile name needs exactly two characters after the prefix, the first of them a digit. In 3x
// the number ends at the x and gives 03, while AB has no number and 123 is too long. A leading
// sign or space is refused, although common number parsers accept them. A null expectation means
// the name is not a save.
TEST(ProfileImport, CanonicalNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"PROFILEMASTER.CFG", "ProfileMaster.cfg"}, {"hiscores.cfg", "HiScores.cfg"},
        {"Settings.Cfg", "SETTINGS.CFG"},           {"playerprofile03.cfg", "PlayerProfile03.cfg"},
        {"PlayerProfile3x.cfg", "PlayerProfile03.cfg"}, {"PLAYERPROFILE99.CFG", "PlayerProfile99.cfg"},
        {"PlayerProfileAB.cfg", nullptr},           {"PlayerProfile123.cfg", nullptr},
        {"PlayerProfile-1.cfg", nullptr},           {"PlayerProfile 3.cfg", nullptr},
        {"PlayerProfile+3.cfg", nullptr},           {"PlayerProfile03.cfg.bak", nullptr},
        {"readme.txt", nullptr},
    };
    for (const auto& [name, canonical] : cases) {
        const std::optional<std::string> got = canonicalSaveName(name);
        if (canonical) {
            EXPECT_EQ(got, std::optional<std::string>(canonical)) << name;
        } else {
            EXPECT_FALSE(got) << name << " -> " << got.value_or("");
        }
    }
}

TEST(ProfileImport, CopiesTheSampleSetIntoAnEmptySavesFolder) {
    const test::TempDir source, saves;
    fixtures::writeSaveSet(source.path());
    std::string error;
    // Neither new nor new/saves exists yet, so the import has to create both levels.
    const std::vector<std::string> copied = importProfileFiles(source.path(), saves / "new/saves", false, error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(sorted(copied), (std::vector<std::string>{"HiScores.cfg", "PlayerProfile00.cfg", "PlayerProfile01.cfg",
                                                        "PlayerProfile02.cfg", "ProfileMaster.cfg", "SETTINGS.CFG"}));
    // Only the name changes to its canonical form; the contents must arrive byte for byte.
    EXPECT_EQ(fileBytes(saves / "new/saves/PlayerProfile01.cfg"), saveFile("PlayerProfile01.CFG"));
    EXPECT_EQ(fileBytes(saves / "new/saves/HiScores.cfg"), saveFile("HiScores.Cfg"));
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(saves / "new/saves")) files += e.is_regular_file();
    EXPECT_EQ(files, 6u) << "readme.txt and PlayerProfileAB.cfg stay behind, no .tmp is left";
}

TEST(ProfileImport, SkipsLinksFoldersAndWhatTheSavesFolderHas) {
    const test::TempDir source, saves, elsewhere;
    test::writeFile(source / "ProfileMaster.cfg", std::string("new master"));
    test::writeFile(source / "HISCORES.CFG", std::string("new scores"));
    test::writeFile(source / "SETTINGS.CFG", std::string("new settings"));
    test::writeFile(elsewhere / "secret", std::string("not a save"));
    // Some systems do not let an ordinary user create links, so the test is skipped there instead
    // of failing.
    if (!test::createSymlink(elsewhere / "secret", source / "PlayerProfile04.cfg")) GTEST_SKIP() << test::kNoSymlinks;
    // A folder with a valid save name, so the name alone must not be enough to be copied.
    fs::create_directory(source / "PlayerProfile05.cfg");
    test::writeFile(saves / "ProfileMaster.cfg", std::string("own master"));
    // An existence check that follows links reports false here, so the import must look at the
    // link itself. Copying through it would create the file gone in the other folder.
    test::createSymlink(elsewhere / "gone", saves / "HiScores.cfg");  // a dangling link still counts

    std::string error;
    // Of the five entries only the settings remain: the master and the scores are already taken,
    // profile 04 is a link and 05 a folder.
    EXPECT_EQ(importProfileFiles(source.path(), saves.path(), false, error),
              (std::vector<std::string>{"SETTINGS.CFG"}));
    EXPECT_EQ(test::readFile(saves / "ProfileMaster.cfg"), "own master");
    EXPECT_FALSE(fs::exists(saves / "PlayerProfile04.cfg"));
    EXPECT_FALSE(fs::exists(elsewhere / "gone"));

    // Overwriting replaces the file and the link itself, never what a link
    // points to.
    EXPECT_EQ(sorted(importProfileFiles(source.path(), saves.path(), true, error)),
              (std::vector<std::string>{"HiScores.cfg", "ProfileMaster.cfg", "SETTINGS.CFG"}));
    EXPECT_EQ(test::readFile(saves / "ProfileMaster.cfg"), "new master");
    // The link has become a regular file. The overwrite flag affects only the destination, so the
    // source's link and folder are still left out of the second list.
    EXPECT_FALSE(fs::is_symlink(saves / "HiScores.cfg"));
    EXPECT_FALSE(fs::exists(elsewhere / "gone"));
    EXPECT_EQ(test::readFile(elsewhere / "secret"), "not a save");
}

TEST(ProfileImport, ASourceThatCannotBeListedGivesNothingAndAReason) {
    const test::TempDir saves;
    std::string error;
    // A missing source is reported through the error text and an empty list, not by an exception.
    EXPECT_TRUE(importProfileFiles(saves / "no such folder", saves.path(), false, error).empty());
    EXPECT_NE(error.find("cannot list"), std::string::npos) << error;
    // The failed import leaves no partial or temporary file behind.
    EXPECT_TRUE(fs::is_empty(saves.path()));
}

}  // namespace
}  // namespace tvx::save
