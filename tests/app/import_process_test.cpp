// torvex --import-game on the sample CD, run as a child process with its own
// per-user folders: the lines it prints, the settings it keeps, and the game
// folder it leaves.

#include <gtest/gtest.h>

#include "child_process.h"
#include "core/game_dir.h"
#include "core/settings.h"
#include "import_fixtures.h"
#include "launcher/game_import.h"
#include "temp_dir.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using test::ChildResult;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ImportProcess : public ::testing::Test {
protected:
    ImportProcess() : folders(dir.path()), cd(test::writeSampleCd(dir / "cd")) {}

    ChildResult run(const std::vector<std::string>& args) { return test::runChild(TVX_TORVEX_EXE, args, folders); }

    // Settings of the player's own, which an import must keep.
    core::Settings mySettings() {
        core::Settings mine;
        mine.display.width = 1600;
        std::string error;
        EXPECT_TRUE(core::saveSettingsJson(folders.settingsFile(), mine, error)) << error;
        return mine;
    }

    test::TempDir dir;
    test::ChildFolders folders;
    test::CdPaths cd;
};

TEST_F(ImportProcess, ImportsTheSampleCdFromEachKindOfSource) {
    // A mastering tool's image of the disc folder, with Rock Ridge and
    // Joliet names beside the ISO9660 ones that the import reads.
    const fs::path mastered = dir / "mastered.iso";
    const ChildResult xorriso = test::runChild("/usr/bin/xorriso",
                                               {"-as", "mkisofs", "-quiet", "-R", "-J", "-V", "TORVEX", "-o",
                                                mastered.string(), cd.disc.string()},
                                               folders);
    ASSERT_EQ(xorriso.exitCode, 0) << xorriso.err;
    const std::string reading = "  Reading the CD image\n  Extracting game files\n  Done\n";
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {cd.image, reading},
        {cd.zip, "  Unpacking torvex-cd.iso\n" + reading},
        {cd.disc, "  Extracting game files\n  Done\n"},
        {mastered, reading},
    };
    const auto expected = test::expectedGameFiles();
    for (const auto& [source, phases] : cases) {
        SCOPED_TRACE(source.filename().string());
        core::Settings mine = mySettings();
        const fs::path target = dir / ("imported-" + source.filename().string());
        const ChildResult result = run({"--import-game", source.string(), "--game-dir", target.string()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "Importing " + source.string() + " into " + target.string() + " ...\n" + phases +
                                  "Imported " + std::to_string(expected.size()) + " files. Game folder: " +
                                  target.string() + " (saved in " + folders.settingsFile().string() + ")\n");
        EXPECT_TRUE(contains(test::readTextFile(folders.logFile()), "[warn] import: file group web missing"));
        core::Settings stored;
        std::string error;
        ASSERT_TRUE(core::loadSettingsJson(folders.settingsFile(), stored, error)) << error;
        mine.gameDir = target.string();
        EXPECT_EQ(stored, mine) << "the other settings are kept";
        EXPECT_EQ(test::filesNoCase(target), expected);
        EXPECT_FALSE(fs::exists(target / launcher::kImportTempFolder));
        EXPECT_EQ(run({"--check-data", "--game-dir", target.string()}).exitCode, 0);
    }
}

TEST_F(ImportProcess, GoesToTheDefaultFolderWithoutGameDir) {
    const ChildResult result = run({"--import-game", cd.image.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const fs::path target = folders.local / "torvex" / "game";
    EXPECT_TRUE(contains(result.out, "Importing " + cd.image.string() + " into " + target.string() + " ...\n"));
    EXPECT_TRUE(core::hasGameArchive(target));
}

TEST_F(ImportProcess, ADamagedSourceFailsAndChangesNothing) {
    std::string image = test::readFile(cd.image);
    image.resize(image.size() / 2);
    test::writeFile(dir / "cut.iso", image);
    const std::string message = "Import failed: cut.iso is truncated (";
    const fs::path fresh = dir / "fresh";
    ChildResult result = run({"--import-game", (dir / "cut.iso").string(), "--game-dir", fresh.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(contains(result.err, message)) << result.err;
    EXPECT_TRUE(contains(test::readTextFile(folders.logFile()), "[error] import failed: cut.iso is truncated ("));
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_FALSE(fs::exists(folders.settingsFile()));

    const fs::path existing = dir / "existing";
    test::writeFile(existing / "saves" / "profile.cfg", std::string("mine"));
    const auto before = test::snapshot(existing);
    result = run({"--import-game", (dir / "cut.iso").string(), "--game-dir", existing.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(test::snapshot(existing), before);
}

TEST_F(ImportProcess, AFolderThatCannotBeRememberedKeepsTheFilesAndFails) {
    const std::string typo = R"({"display": {"width": 1600,}})";
    test::writeFile(folders.settingsFile(), typo);
    const fs::path target = dir / "imported";
    const ChildResult result = run({"--import-game", cd.zip.string(), "--game-dir", target.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(contains(result.err, "Game folder " + target.string() + " not remembered: ")) << result.err;
    EXPECT_FALSE(contains(result.out, "Imported ")) << "nothing claims the folder was saved";
    EXPECT_EQ(test::readFile(folders.settingsFile()), typo);
    EXPECT_TRUE(core::hasGameArchive(target)) << "the imported files stay";
}

}  // namespace
}  // namespace tvx::app
