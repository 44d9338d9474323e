// The game run of the torvex executable under Xvfb, on both back ends, with
// the sample game and per-user folders of its own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "core/image.h"
#include "sample_game.h"
#include "temp_dir.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using test::ChildFolders;
using test::ChildResult;
using test::readFile;
using test::TempDir;
using test::writeFile;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class GameProcess : public ::testing::TestWithParam<std::string> {
protected:
    GameProcess() : folders(dir.path()), game(dir / "game") {
        std::string error;
        EXPECT_TRUE(sampledata::writeSampleGame(sampledata::buildSampleGame(), game, error)) << error;
    }

    // torvex on the sample game in a 640x480 window of the back end under test.
    ChildResult play(std::vector<std::string> args) {
        std::vector<std::string> all = {"--game-dir", game.string(), "--renderer", GetParam(),
                                        "--width",    "640",         "--height",   "480"};
        all.insert(all.end(), args.begin(), args.end());
        ChildResult result = test::runChild(TVX_TORVEX_EXE, all, folders, {}, 60);
        EXPECT_TRUE(contains(result.err, "[info] renderer " + GetParam() + ":"))
            << "no fallback to the other back end:\n" << result.err;
        return result;
    }
    fs::path saves() const { return folders.local / "torvex" / "saves"; }

    TempDir dir;
    ChildFolders folders;
    fs::path game;
};

TEST_P(GameProcess, ScreenshotAfterWritesAWindowSizedPictureAndEnds) {
    const fs::path shot = dir / "a.png";
    const ChildResult result = play({"--screenshot-after", "3", shot.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.err, "[info] screenshot 640x480 -> " + shot.string() + "\n")) << result.err;
    EXPECT_TRUE(contains(result.err, "[info] exit after 3 frames (")) << result.err;
    EXPECT_TRUE(contains(result.err, "[info] shutdown rc=0\n")) << result.err;
    std::string error;
    const std::optional<core::Image> image = core::loadImageFile(shot, error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 640);
    EXPECT_EQ(image->height, 480);

    // The shutdown save: the three record files and settings.json.
    for (const fs::path& file : {saves() / "ProfileMaster.cfg", saves() / "SETTINGS.CFG", saves() / "HiScores.cfg",
                                 folders.settingsFile()}) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
}

TEST_P(GameProcess, FailuresEndTheRunWithOne) {
    writeFile(dir / "walk.txt", std::string("# skip the video\n0.5 key Escape tap\n1 key Escape hold\n"));
    const ChildResult script = play({"--input-script", (dir / "walk.txt").string()});
    EXPECT_EQ(script.exitCode, 1);
    EXPECT_TRUE(contains(script.err, "[error] input script: " + (dir / "walk.txt").string() + ":3: bad key line\n"))
        << script.err;
    EXPECT_FALSE(contains(script.err, "exit after")) << script.err;

    const fs::path unwritable = dir / "walk.txt" / "a.png";  // below a file
    const ChildResult shot = play({"--screenshot-after", "1", unwritable.string()});
    EXPECT_EQ(shot.exitCode, 1);
    EXPECT_TRUE(contains(shot.err, "[error] screenshot: cannot write " + unwritable.string())) << shot.err;
    EXPECT_TRUE(contains(shot.err, "[info] exit after 1 frames (")) << shot.err;
}

TEST_P(GameProcess, SettingsAndBindingsThatCannotBeReadStayAsTheyAre) {
    const std::string settingsText = "{\"display\": {\"width\": 1600,}}";
    const std::string inputText = "{\"bindings\": [";
    writeFile(folders.settingsFile(), settingsText);
    const fs::path inputFile = folders.roaming / "torvex" / "input.json";
    writeFile(inputFile, inputText);
    const ChildResult result = play({"--screenshot-after", "1", (dir / "a.png").string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(folders.settingsFile()), settingsText);
    EXPECT_EQ(readFile(inputFile), inputText);
    EXPECT_TRUE(contains(result.err, "[warn] changes to " + folders.settingsFile().string() + " are not saved\n"))
        << result.err;
    EXPECT_TRUE(contains(result.err, "[warn] changes to " + inputFile.string() + " are not saved\n")) << result.err;
    EXPECT_TRUE(fs::is_regular_file(saves() / "HiScores.cfg")) << "the other files are saved";
}

TEST_P(GameProcess, TheNextRunLoadsANewProfile) {
    const ChildResult made = test::runChild(TVX_TORVEX_EXE, {"--game-dir", game.string(), "--new-profile", "Ann"},
                                            folders, {}, 60);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out.rfind("profile 1 \"Ann\": ", 0), 0u) << made.out;
    const ChildResult result = play({"--screenshot-after", "1", (dir / "a.png").string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.err, "[info] profile 1 \"Ann\" loaded\n")) << result.err;
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, GameProcess, ::testing::Values("opengl", "vulkan"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tvx::app
