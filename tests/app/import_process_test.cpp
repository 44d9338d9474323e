// torvex --import-game on the sample CD, run as a child process with its own
// per-user folders: the lines it prints, the settings it keeps, and the game
// folder it leaves.

#include <gtest/gtest.h>

#include "import_process_fixture.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using test::ChildResult;
using test::ImportProcess;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The expected phase lines differ by source. The disc folder skips the line about reading an
// image, and the ZIP adds an unpacking line before the image's own three. Each target folder is
// named after its source's file name, so the sources need distinct names to stay apart.
TEST_F(ImportProcess, ImportsTheSampleCdFromEachKindOfSource) {
    // A mastering tool's image is imported in import_process_posix_test.cpp.
    expectEachImports({
        {cd.image, kReading},
        {cd.zip, std::string("  Unpacking torvex-cd.iso\n") + kReading},
        {cd.disc, "  Extracting game files\n  Done\n"},
    });
}

TEST_F(ImportProcess, GoesToTheDefaultFolderWithoutGameDir) {
    const ChildResult result = run({"--import-game", cd.image.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // With no --game-dir the target is derived from the child's own local data folder, so the
    // import lands inside the temporary directory.
    const fs::path target = folders.local / "torvex" / "game";
    EXPECT_TRUE(contains(result.out, "Importing " + cd.image.string() + " into " + target.string() + " ...\n"));
    EXPECT_TRUE(core::hasGameArchive(target));
}

TEST_F(ImportProcess, ADamagedSourceFailsAndChangesNothing) {
    std::string image = test::readFile(cd.image);
    // Half of the image keeps its beginning intact and loses the rest, so the import has to notice
    // the missing length.
    image.resize(image.size() / 2);
    test::writeFile(dir / "cut.iso", image);
    const std::string message = "Import failed: cut.iso is truncated (";
    const fs::path fresh = dir / "fresh";
    ChildResult result = run({"--import-game", (dir / "cut.iso").string(), "--game-dir", fresh.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(contains(result.err, message)) << result.err;
    EXPECT_TRUE(contains(test::readTextFile(folders.logFile()), "[error] import failed: cut.iso is truncated ("));
    EXPECT_FALSE(fs::exists(fresh));
    // This test saves no settings beforehand, so a settings file here could only come from the
    // failed import.
    EXPECT_FALSE(fs::exists(folders.settingsFile()));

    const fs::path existing = dir / "existing";
    test::writeFile(existing / "saves" / "profile.cfg", std::string("mine"));
    // The snapshot is taken before the run, so a file added, changed or removed by the failed
    // import would show in the comparison.
    const auto before = test::snapshot(existing);
    result = run({"--import-game", (dir / "cut.iso").string(), "--game-dir", existing.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(test::snapshot(existing), before);
}

TEST_F(ImportProcess, AFolderThatCannotBeRememberedKeepsTheFilesAndFails) {
    // The comma before the closing brace makes this invalid JSON. The import itself can succeed,
    // but the folder cannot be saved into these settings, so the exit code is 1 although the files
    // are in place.
    const std::string typo = R"({"display": {"width": 1600,}})";
    test::writeFile(folders.settingsFile(), typo);
    const fs::path target = dir / "imported";
    const ChildResult result = run({"--import-game", cd.zip.string(), "--game-dir", target.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(contains(result.err, "Game folder " + target.string() + " not remembered: ")) << result.err;
    // The trailing space and the capital matter: the first progress line starts with "Importing "
    // and the target folder is called "imported", and neither matches.
    EXPECT_FALSE(contains(result.out, "Imported ")) << "nothing claims the folder was saved";
    EXPECT_EQ(test::readFile(folders.settingsFile()), typo);
    EXPECT_TRUE(core::hasGameArchive(target)) << "the imported files stay";
}

}  // namespace
}  // namespace tvx::app
