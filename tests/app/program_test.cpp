/*
 * Checks how start-up settings are put together from a JSON file and the command line, how the
 * chosen game folder is written back to that file, and what a crash leaves in the log folder. The
 * settings cases write a file into a temporary folder, run the code on its path, and compare the
 * struct or file text that results. Each case makes its own folder, so they can run in any order.
 * The last one aborts a child process and then examines the files it wrote.
 */
#include "app/program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "core/log.h"
#include "core/settings.h"
#include "process_end.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

// audio.master is not set here, so a file saved from this holds its default. The override test
// relies on that.
core::Settings playerSettings() {
    core::Settings settings;
    settings.renderer.backend = "opengl";
    settings.renderer.msaa = 4;
    settings.display.width = 1600;
    settings.display.height = 900;
    settings.audio.music = 0.25f;
    settings.modDirs = {"/mods/one"};
    return settings;
}

// ASSERT_TRUE returns from this helper only, so after a failed save the calling test still carries
// on.
void save(const fs::path& file, const core::Settings& settings) {
    std::string error;
    ASSERT_TRUE(core::saveSettingsJson(file, settings, error)) << error;
}

// The ASSERT macros need a function returning void, hence EXPECT_TRUE in this one.
core::Settings load(const fs::path& file) {
    core::Settings settings;
    std::string error;
    EXPECT_TRUE(core::loadSettingsJson(file, settings, error)) << error;
    return settings;
}

TEST(StartupSettings, CommandLineOverridesTheFileEachTimeItIsRead) {
    TempDir dir;
    const fs::path file = dir / "settings.json";
    save(file, playerSettings());
    Cli cli;
    cli.renderer = "vulkan";
    cli.width = 800;
    cli.windowMode = "borderless";
    // false and 0 are real overrides. Code that took them for "option not given" would fail the
    // vsync and fpsLimit checks below.
    cli.vsync = false;
    cli.fpsLimit = 0;
    cli.validation = true;

    core::Settings settings;
    settings.audio.master = 0.1f;  // stale values go
    std::string error;
    loadStartupSettings(settings, file, error, cli);
    EXPECT_EQ(settings.renderer.backend, "vulkan");
    EXPECT_EQ(settings.display.width, 800);
    EXPECT_EQ(settings.display.height, 900) << "no --height: the file's value";
    EXPECT_EQ(settings.display.mode, "borderless");
    EXPECT_FALSE(settings.renderer.vsync);
    EXPECT_EQ(settings.display.fpsLimit, 0);
    EXPECT_TRUE(settings.renderer.validation);
    EXPECT_EQ(settings.renderer.msaa, 4);
    // The file holds the default 1.0, so the 0.1 set before the call must have been replaced, not
    // merged.
    EXPECT_EQ(settings.audio.master, 1.0f);

    // The file is rewritten (as the launcher does) and read again: the
    // command line wins again.
    core::Settings rewritten = playerSettings();
    rewritten.display.width = 1280;
    rewritten.renderer.validation = true;
    save(file, rewritten);
    // This command line sets the width alone. 640 beats the file's 1280, while the back end
    // returns to the file's "opengl" although the struct still held "vulkan" from the first call.
    Cli plain;
    plain.width = 640;
    loadStartupSettings(settings, file, error, plain);
    EXPECT_EQ(settings.display.width, 640);
    EXPECT_EQ(settings.renderer.backend, "opengl");
    EXPECT_TRUE(settings.renderer.validation) << "--validation absent never switches it off";
}

TEST(StartupSettings, AMalformedFileGivesTheDefaultsWithTheOverrides) {
    TempDir dir;
    const fs::path file = dir / "settings.json";
    // The width is valid and comes before the bad height, so a loader that filled the caller's
    // struct as it parsed would leave 1600 behind.
    writeFile(file, std::string(R"({"display": {"width": 1600, "height": "tall"}})"));
    Cli cli;
    cli.height = 700;
    core::Settings settings;
    std::string error;
    // Earlier tests in the same process may have logged warnings, so the check is on the
    // difference.
    const auto warnings = core::logMessageCount(core::LogLevel::Warn);
    loadStartupSettings(settings, file, error, cli);
    EXPECT_EQ(core::logMessageCount(core::LogLevel::Warn), warnings + 1);
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    core::Settings expected;
    expected.display.height = 700;
    EXPECT_EQ(settings, expected) << "no half-read width from the bad file";
}

TEST(RememberGameDir, StoresTheFolderAndKeepsEveryOtherSetting) {
    TempDir dir;
    // Nothing here creates the config folder, so saving has to.
    const fs::path file = dir / "config" / "settings.json";
    save(file, playerSettings());
    std::string error;
    ASSERT_TRUE(core::rememberGameDir(file, dir / "game", error)) << error;
    core::Settings expected = playerSettings();
    expected.gameDir = (dir / "game").string();
    EXPECT_EQ(load(file), expected);

    fs::remove(file);
    ASSERT_TRUE(core::rememberGameDir(file, dir / "other", error)) << error;
    core::Settings fresh;
    fresh.gameDir = (dir / "other").string();
    EXPECT_EQ(load(file), fresh) << "a missing file starts from the defaults";
}

TEST(RememberGameDir, LeavesAFileItCannotReadAlone) {
    TempDir dir;
    // One typo in the player's file...
    const fs::path typo = dir / "typo.json";
    // The comma after the 4 makes the JSON invalid, though the values around it are good ones that
    // a rewrite would lose.
    const std::string text = R"({"renderer": {"backend": "opengl", "msaa": 4,}, "display": {"width": 1600}})";
    writeFile(typo, text);
    std::string error;
    EXPECT_FALSE(core::rememberGameDir(typo, dir / "game", error));
    EXPECT_EQ(readFile(typo), text) << "the player's settings are not reset to the defaults";
    EXPECT_NE(error.find(typo.string()), std::string::npos) << error;
    EXPECT_EQ(test::temporaryFilesIn(dir.path()), std::vector<std::string>{});

    // ...and a path that is no readable file.
    const fs::path folder = dir / "settings-folder";
    // The inner folder shows afterwards that the directory was neither replaced nor emptied.
    fs::create_directories(folder / "inside");
    // The first refusal left its text in error, which would satisfy the last check without the
    // second call reporting anything.
    error.clear();
    EXPECT_FALSE(core::rememberGameDir(folder, dir / "game", error));
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_FALSE(error.empty());
}

TEST(StartLogging, InstallsTheCrashHandlersOnceTheLogIsOpen) {
    TempDir dir;
    // The death test's child writes below this test's folder: on Linux it is
    // forked from this process (the "fast" style); on Windows it runs the test
    // again from the start, and takes the folder from the variable it inherits.
    const std::string local = test::getEnv("TVX_TEST_LOCAL").value_or((dir / "local").string());
    ScopedEnv shared("TVX_TEST_LOCAL", local);
    // Set before the child starts, so parent and child agree on the log folder.
    ScopedEnv localData("LOCALAPPDATA", local);
    const fs::path logs = fs::path(local) / "torvex" / "logs";
    GTEST_FLAG_SET(death_test_style, "fast");
    // The block runs in the child, so the abort and the installed handlers do not touch this
    // process. The matcher is applied to the child's stderr.
    EXPECT_EXIT(
        {
            startLogging(core::LogLevel::Info);
            std::abort();
        },
        test::endedByAbort,
        testing::AllOf(testing::HasSubstr("torvex " TVX_VERSION " starting; log "), testing::HasSubstr("torvex.log"),
                       testing::HasSubstr("*** FATAL signal SIGABRT")));
    // The log's own lines may still sit in its buffer when the process dies;
    // the report goes to the open log file directly.
    EXPECT_NE(test::readTextFile(logs / "torvex.log").find("*** FATAL signal SIGABRT"), std::string::npos);
    bool crashFile = false;
    for (const auto& entry : fs::directory_iterator(logs)) {
        // rfind with position 0 tests for a prefix: a name starting with "crash-" gives 0,
        // "torvex.log" gives npos.
        crashFile = crashFile || entry.path().filename().string().rfind("crash-", 0) == 0;
    }
    EXPECT_TRUE(crashFile);
}

}  // namespace
}  // namespace tvx::app
