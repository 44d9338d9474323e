// torvex --launcher under an X server of its own on each back end, driven
// with real key presses through the X server (xdotool, through /bin/sh): a
// field changed, Escape, and the change in settings.json with no game
// started. A Windows process can start neither; under Wine the package test
// (tools/win64_package_test.sh) drives the Windows launcher by keys.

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

INSTANTIATE_TEST_SUITE_P(BothBackEnds, LauncherProcess, ::testing::Values("opengl", "vulkan"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tvx::app
