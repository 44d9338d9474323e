// The fixture of the tests of torvex --import-game run as a child process
// with its own per-user folders.

#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "core/game_dir.h"
#include "core/settings.h"
#include "import_fixtures.h"
#include "launcher/game_import.h"
#include "temp_dir.h"

namespace tvx::test {

class ImportProcess : public ::testing::Test {
protected:
    ImportProcess() : folders(dir.path()), cd(writeSampleCd(dir / "cd")) {}

    ChildResult run(const std::vector<std::string>& args) { return runChild(TVX_TORVEX_EXE, args, folders); }

    // Settings of the player's own, which an import must keep.
    core::Settings mySettings() {
        core::Settings mine;
        mine.display.width = 1600;
        std::string error;
        EXPECT_TRUE(core::saveSettingsJson(folders.settingsFile(), mine, error)) << error;
        return mine;
    }

    // Imports each source into a folder of its own: the lines printed (the
    // phases between the first and the last), the settings kept, the files.
    void expectEachImports(const std::vector<std::pair<std::filesystem::path, std::string>>& cases) {
        namespace fs = std::filesystem;
        const auto expected = expectedGameFiles();
        for (const auto& [source, phases] : cases) {
            SCOPED_TRACE(source.filename().string());
            core::Settings mine = mySettings();
            const fs::path target = dir / ("imported-" + source.filename().string());
            const ChildResult result = run({"--import-game", source.string(), "--game-dir", target.string()});
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(result.out, "Importing " + source.string() + " into " + target.string() + " ...\n" + phases +
                                      "Imported " + std::to_string(expected.size()) + " files. Game folder: " +
                                      target.string() + " (saved in " + folders.settingsFile().string() + ")\n");
            EXPECT_NE(readTextFile(folders.logFile()).find("[warn] import: file group web missing"), std::string::npos);
            core::Settings stored;
            std::string error;
            ASSERT_TRUE(core::loadSettingsJson(folders.settingsFile(), stored, error)) << error;
            mine.gameDir = target.string();
            EXPECT_EQ(stored, mine) << "the other settings are kept";
            EXPECT_EQ(filesNoCase(target), expected);
            EXPECT_FALSE(fs::exists(target / launcher::kImportTempFolder));
            EXPECT_EQ(run({"--check-data", "--game-dir", target.string()}).exitCode, 0);
        }
    }

    static constexpr const char* kReading = "  Reading the CD image\n  Extracting game files\n  Done\n";

    TempDir dir;
    ChildFolders folders;
    CdPaths cd;
};

}  // namespace tvx::test
