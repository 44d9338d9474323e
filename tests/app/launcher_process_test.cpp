// torvex --launcher under an X server of its own on each back end, driven
// with real key presses through the X server (xdotool): a field changed,
// Escape, and the change in settings.json with no game started.

#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "core/settings.h"
#include "launcher_keys.h"
#include "sample_game.h"
#include "temp_dir.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using test::ChildFolders;
using test::ChildResult;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LauncherProcess : public ::testing::TestWithParam<std::string> {};

TEST_P(LauncherProcess, KeysChangeAFieldAndEscapeQuitsWithoutTheGame) {
    std::string error;
    test::TempDir dir;
    ChildFolders folders(dir.path());
    const fs::path game = dir / "game";
    ASSERT_TRUE(sampledata::writeSampleGame(sampledata::buildSampleGame(), game, error)) << error;
    // The renderer comes from settings.json: the launcher reads it on its own.
    core::Settings settings;
    settings.renderer.backend = GetParam();
    fs::create_directories(folders.settingsFile().parent_path());
    ASSERT_TRUE(core::saveSettingsJson(folders.settingsFile(), settings, error)) << error;

    // Keys through the X server: VSync turned off, then Escape.
    test::PrivateDisplay display;
    ASSERT_TRUE(display.start(error)) << error;
    const ChildResult result = test::runChild(
        "/bin/sh", {"-c", test::kLauncherVsyncOffScript, "sh", TVX_TORVEX_EXE, "--game-dir", game.string()}, folders,
        {{"DISPLAY", display.name()}}, 60);
    ASSERT_NE(result.exitCode, 99) << "xdotool found no launcher window\n" << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.err, "[info] launcher: quit")) << result.err;
    EXPECT_TRUE(contains(result.err, "renderer " + GetParam())) << result.err;
    EXPECT_FALSE(contains(result.err, "game dir ")) << "no game started:\n" << result.err;
    core::Settings stored;
    ASSERT_TRUE(core::loadSettingsJson(folders.settingsFile(), stored, error)) << error;
    EXPECT_FALSE(stored.renderer.vsync);
    EXPECT_EQ(stored.gameDir, "") << "a folder from the command line is not stored";
}

// The launcher's operations in torvex's own self-test run, on both back
// ends: a hidden launcher beside the game, the saves of the sample Wine
// prefix, field changes and a passing reload.
TEST(LauncherSelfTest, TheOperationsRunInTheSelfTestRun) {
    std::string error;
    test::TempDir dir;
    ChildFolders folders(dir.path());
    const fs::path game = dir / "game";
    ASSERT_TRUE(sampledata::writeSampleGame(sampledata::buildSampleGame(), game, error)) << error;
    const std::string scenario = R"({
  "name": "launcher in the self-test run",
  "renderer": "both",
  "compare_backends": {"max_rmse": 3.0},
  "steps": [
    {"op": "launcher_open", "game_dir": false, "hide_device": true},
    {"op": "launcher_set", "field": "renderer", "value": "OpenGL"},
    {"op": "launcher_cycle", "field": "music_volume", "times": 2},
    {"op": "launcher_import", "from": "game/wineprefix"},
    {"op": "launcher_expect_file", "pointer": "/renderer/backend", "equals": "opengl"},
    {"op": "launcher_reload"},
    {"op": "render_frames", "count": 2},
    {"op": "launcher_activate", "field": "quit"},
    {"op": "launcher_expect", "result": "quit"}
  ]
})";
    test::writeFile(dir / "launcher.json", scenario);
    const ChildResult result =
        test::runChild(TVX_TORVEX_EXE,
                       {"--game-dir", game.string(), "--self-test", (dir / "launcher.json").string(),
                        "--self-test-report", (dir / "report.json").string()},
                       folders, {}, 120);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "all launcher values persisted")) << result.out;
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, LauncherProcess, ::testing::Values("opengl", "vulkan"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tvx::app
