// Folders whose names hold letters outside ASCII (a user named Zoë, folders
// named in Cyrillic and Japanese): paths made from the program's UTF-8 text
// reach the system whole, and come back as the same text.

#include "core/path_text.h"

#include <gtest/gtest.h>

#include "core/archive.h"
#include "core/file_io.h"
#include "core/game_dir.h"
#include "core/image.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/user_dirs.h"
#include "core/zip_archive.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "zip_writer.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The bytes are written as escapes so that they are UTF-8 whatever encoding the compiler assumes
// for the source. The names cover two-byte and three-byte sequences.
const std::string kNames[] = {"Zo\xC3\xAB", "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0",
                              "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"};  // Zoë, Папка, ゲーム

// <temporary>/<name>/<name>: a folder whose whole path needs the letters.
fs::path folderNamed(const TempDir& dir, const std::string& name) {
    // The inner folder has " 2" added, so the two levels can be told apart when the parent is
    // listed. Each name gets its own branch, which lets one TempDir serve a whole loop.
    const fs::path folder = dir.path() / pathFromUtf8(name) / pathFromUtf8(name + " 2");
    fs::create_directories(folder);
    return folder;
}

TEST(UnicodePathsTest, TextAndPathsRoundTripThroughTheFileSystem) {
    TempDir dir;
    for (const std::string& name : kNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pathToUtf8(pathFromUtf8(name)), name);
        // The generic form keeps forward slashes on any platform, so the text can be compared
        // without regard to the system's separator.
        EXPECT_EQ(genericPathToUtf8(pathFromUtf8("a/" + name + "/b")), "a/" + name + "/b");
        const fs::path folder = folderNamed(dir, name);
        ASSERT_TRUE(fs::is_directory(folder));
        // The parent was just made by folderNamed() and holds one entry, so the first one listed
        // is the inner folder. The path is copied because the iterator is a temporary.
        const fs::path listed = fs::directory_iterator(folder.parent_path())->path();
        EXPECT_EQ(pathToUtf8(listed.filename()), name + " 2") << "the system's name is the same text";
        EXPECT_TRUE(narrowSystemPath(folder)) << "a C library can open it";
    }
}

// Each name is used both in the paths of the files and in their content, so a conversion that
// fails in either place is noticed.
TEST(UnicodePathsTest, SettingsLogsAndSafeWrites) {
    TempDir dir;
    for (const std::string& name : kNames) {
        SCOPED_TRACE(name);
        const fs::path folder = folderNamed(dir, name);
        Settings settings;
        // This folder is not created: the setting is only text that has to survive saving and
        // loading.
        settings.gameDir = pathToUtf8(folder / pathFromUtf8(name));
        settings.modDirs = {name};
        std::string error;
        // The "torvex" folder does not exist yet, so saving has to create it.
        ASSERT_TRUE(saveSettingsJson(folder / "torvex" / "settings.json", settings, error)) << error;
        ASSERT_TRUE(writeFileAtomic(folder / pathFromUtf8(name + ".json"), "{}", error)) << error;
        Settings read;
        ASSERT_TRUE(loadSettingsJson(folder / "torvex" / "settings.json", read, error)) << error;
        EXPECT_EQ(read.gameDir, settings.gameDir);
        EXPECT_EQ(read.modDirs, settings.modDirs);
        EXPECT_EQ(test::readFile(folder / pathFromUtf8(name + ".json")), "{}");

        openLogFile({LogLevel::Info, folder / "logs", 5, false});
        logWarn("unicode: {}", name);
        // The log is closed before its content is read below. The log path and the crash folder
        // must still be known after the close.
        closeLogFile();
        EXPECT_EQ(logFilePath(), folder / "logs" / "torvex.log");
        EXPECT_EQ(std::string(crashFolder()), pathToUtf8(folder / "logs"));
        EXPECT_NE(test::readFile(logFilePath()).find("unicode: " + name), std::string::npos);
    }
    // The log settings outlast the loop, so they are replaced here by ones that no longer name a
    // folder inside this test's TempDir.
    openLogFile({LogLevel::Info, {}, 1, true});
}

// One folder with a non-ASCII path plays the game folder, and archives, loose files and images are
// all reached through it.
TEST(UnicodePathsTest, GameFolderArchivesAndImages) {
    TempDir dir;
    for (const std::string& name : kNames) {
        SCOPED_TRACE(name);
        const fs::path game = folderNamed(dir, name);
        sampledata::ZipMember member;
        // Stored with a backslash and in lower case, then read below as "CFG/GameOptions.ini": a
        // lookup must ignore both the kind of slash and the case.
        member.name = "cfg\\gameoptions.ini";
        member.data = {'x'};
        test::writeFile(game / "Resource.QRX", sampledata::writeZip({member}));
        test::writeFile(game / pathFromUtf8(name + ".txt"), std::string("text"));

        const GameDirChoice choice = resolveGameDir(game, std::nullopt);
        ASSERT_TRUE(choice.folder);
        EXPECT_EQ(*choice.folder, game);
        // A single entry shows that the folder given first was accepted and no other place was
        // tried. Its text must carry the letters unchanged too.
        EXPECT_EQ(choice.tried, (std::vector<std::string>{"--game-dir = " + pathToUtf8(game)}));

        std::string error;
        const auto archive = openZipArchive(game / "Resource.QRX", error);
        ASSERT_TRUE(archive) << error;
        EXPECT_EQ(archive->read("CFG/GameOptions.ini"), std::vector<std::uint8_t>{'x'});
        const auto folder = openDirArchive(game, error);
        ASSERT_TRUE(folder) << error;
        EXPECT_EQ(folder->label(), pathToUtf8(game));
        EXPECT_TRUE(folder->contains(name + ".txt"));
        // The file on disk ends in ".txt", so this read succeeds only if folder archives also
        // ignore case, even on a file system that does not.
        EXPECT_EQ(folder->read(name + ".TXT"), (std::vector<std::uint8_t>{'t', 'e', 'x', 't'}));

        Image image;
        image.width = 2;
        image.height = 1;
        // Two opaque pixels, red then blue, four bytes each, matching the 2 x 1 size set above.
        image.pixels = {255, 0, 0, 255, 0, 0, 255, 255};
        // Nothing has made the "ScreenShots" folder before this call, so writing the picture has
        // to create it.
        ASSERT_TRUE(writePng(game / "ScreenShots" / pathFromUtf8(name + ".png"), image, error)) << error;
        ASSERT_TRUE(writeJpg(game / pathFromUtf8("COVER " + name + ".JPG"), image, 90, error)) << error;
        const auto png = loadImageFile(game / "ScreenShots" / pathFromUtf8(name + ".png"), error);
        ASSERT_TRUE(png) << error;
        // PNG is lossless, so the pixels must be identical. JPEG is not, so the file below is only
        // required to load.
        EXPECT_EQ(png->pixels, image.pixels);
        EXPECT_TRUE(loadImageFile(game / pathFromUtf8("COVER " + name + ".JPG"), error)) << error;
    }
}

TEST(UnicodePathsTest, UserFoldersFromTheEnvironment) {
    TempDir dir;
    const fs::path home = dir.path() / pathFromUtf8(kNames[0]);
    const fs::path local = home / pathFromUtf8(kNames[1]);
    const fs::path roaming = home / pathFromUtf8(kNames[2]);
    // Each variable holds its value as long as its ScopedEnv object lives, so these need names
    // that last to the end of the test. The three folders use different names and are never
    // created; only paths are compared.
    test::ScopedEnv profile("USERPROFILE", pathToUtf8(home));
    test::ScopedEnv localData("LOCALAPPDATA", pathToUtf8(local));
    test::ScopedEnv roamingData("APPDATA", pathToUtf8(roaming));
    EXPECT_EQ(homeDir(), home);
    EXPECT_EQ(dataDir(), local / "torvex");
    EXPECT_EQ(configDir(), roaming / "torvex");
    // The second argument is the fallback, which must not be used while the variable is set.
    EXPECT_EQ(envPath("LOCALAPPDATA", {}), local);
}

TEST(FileIoTest, AReplaceOverAnExistingFileLeavesTheNewContentAndNoTemporaryFile) {
    TempDir dir;
    const fs::path file = dir / "settings.json";
    std::string error;
    ASSERT_TRUE(writeFileAtomic(file, "old", error)) << error;
    // The second text is longer than the first and must replace it whole, not be added to it.
    ASSERT_TRUE(writeFileAtomic(file, "new content", error)) << error;
    EXPECT_EQ(test::readFile(file), "new content");
    EXPECT_EQ(test::temporaryFilesIn(dir.path()), std::vector<std::string>{});
}

TEST(FileIoTest, FreeDiskSpaceOfAFolderAndOfOneThatIsMissing) {
    TempDir dir;
    std::string error;
    const std::optional<std::uint64_t> free = freeDiskBytes(dir.path(), error);
    ASSERT_TRUE(free) << error;
    EXPECT_GT(*free, 0u);
    // Free space can't exceed the volume's capacity, which guards against a result in the wrong
    // unit or one that has wrapped around.
    EXPECT_LE(*free, fs::space(dir.path()).capacity);
    // Neither this folder nor its parent exists, so the query has to fail. The message must begin
    // with the path as UTF-8 text.
    const fs::path missing = dir.path() / pathFromUtf8(kNames[0]) / "missing";
    EXPECT_FALSE(freeDiskBytes(missing, error));
    EXPECT_EQ(error.rfind(pathToUtf8(missing) + ": ", 0), 0u) << error;
}

TEST(FileIoTest, PrivateTemporaryFoldersAreNewEachTime) {
    std::string error;
    const auto first = makePrivateTempFolder("tvx-io-test-", error);
    // The same prefix is used twice while the first folder still exists, so the second call has to
    // find another name.
    const auto second = makePrivateTempFolder("tvx-io-test-", error);
    ASSERT_TRUE(first && second) << error;
    EXPECT_NE(*first, *second);
    for (const fs::path& folder : {*first, *second}) {
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_TRUE(fs::is_empty(folder));
        // Both sides are resolved first, because the system's temporary folder may itself be
        // reached through a symbolic link.
        EXPECT_EQ(fs::canonical(folder.parent_path()), fs::canonical(fs::temp_directory_path()));
        EXPECT_EQ(pathToUtf8(folder.filename()).rfind("tvx-io-test-", 0), 0u);
        // The name is the prefix followed by exactly six more characters.
        EXPECT_EQ(pathToUtf8(folder.filename()).size(), std::string("tvx-io-test-").size() + 6);
        // These folders belong to the caller and no TempDir covers them, so the test removes them
        // itself.
        fs::remove_all(folder);
    }
}

}  // namespace
}  // namespace tvx::core
