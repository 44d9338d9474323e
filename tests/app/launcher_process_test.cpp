// torvex --launcher under Xvfb on each back end, driven with real key
// presses through the X server (xdotool): a field changed, Escape, and the
// change in settings.json with no game started.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

#include "child_process.h"
#include "core/settings.h"
#include "sample_game.h"
#include "temp_dir.h"
#include "window_manager.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using test::ChildFolders;
using test::ChildResult;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs a shell command line made only of our own fixed words and numbers.
int shell(const std::string& command) { return std::system(command.c_str()); }

class LauncherProcess : public ::testing::TestWithParam<std::string> {};

TEST_P(LauncherProcess, KeysChangeAFieldAndEscapeQuitsWithoutTheGame) {
    std::string error;
    ASSERT_TRUE(test::ensureWindowManager(error)) << error;
    test::TempDir dir;
    ChildFolders folders(dir.path());
    const fs::path game = dir / "game";
    ASSERT_TRUE(sampledata::writeSampleGame(sampledata::buildSampleGame(), game, error)) << error;
    // The renderer comes from settings.json: the launcher reads it on its own.
    core::Settings settings;
    settings.renderer.backend = GetParam();
    fs::create_directories(folders.settingsFile().parent_path());
    ASSERT_TRUE(core::saveSettingsJson(folders.settingsFile(), settings, error)) << error;

    std::future<ChildResult> child = std::async(std::launch::async, [&] {
        return test::runChild(TVX_TORVEX_EXE, {"--launcher", "--game-dir", game.string()}, folders, {}, 60);
    });
    // Seven Tabs reach VSync (the game folder, Import, Browse, then the
    // graphics rows), Right turns it off, Escape quits.
    const std::string window = "$(timeout 30 xdotool search --sync --classname '^torvex$' | head -1)";
    const int keys = shell("w=" + window + " && [ -n \"$w\" ] && xdotool windowactivate --sync $w 2>/dev/null; "
                           "xdotool windowfocus --sync $w && sleep 0.5 && "
                           "xdotool key --delay 60 Tab Tab Tab Tab Tab Tab Tab Right && sleep 0.3 && "
                           "xdotool key Escape");
    const ChildResult result = child.get();
    ASSERT_EQ(keys, 0) << "xdotool could not reach the launcher window\n" << result.err;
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
