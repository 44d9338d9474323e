// The launcher in torvex's own self-test run (the launcher driven by keys is
// in launcher_process_posix_test.cpp).

#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "sample_game.h"
#include "temp_dir.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using test::ChildFolders;
using test::ChildResult;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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

}  // namespace
}  // namespace tvx::app
