// The race scenarios of tests/race/scenarios through torvex --self-test on
// the sample game under Xvfb: a quick race driven to its end with shots and
// the golden re-run, a race stopped and continued, the jump and lane fouls,
// a timed test run and the showroom, the frame-rate sweep, the focus-loss
// check, and the failing steps with their texts on both back ends. The race
// frames run on OpenGL: on Vulkan a race frame grows the process by about
// 200 MB (a fault of the Vulkan back end under the race, measured in this
// change's notes), so a whole race there would exhaust the machine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "core/image.h"
#include "sample_game_suite.h"

namespace tvx::race {
namespace {

namespace fs = std::filesystem;
using test::ChildFolders;
using test::ChildResult;
using test::contains;

const fs::path kScenarios = fs::path(TVX_SOURCE_DIR) / "tests" / "race" / "scenarios";

class RaceScenarios : public test::WindowedGameSuite {
protected:
    // The scenario run in `folders` (whose working folder takes the
    // screenshots); a run that takes longer than `timeoutSeconds` has hung.
    static ChildResult run(const ChildFolders& folders, const fs::path& scenario, double timeoutSeconds = 900) {
        return test::runChild(TVX_TORVEX_EXE,
                              {"--game-dir", gameDir().string(), "--self-test", scenario.string()}, folders,
                              {{"SDL_AUDIO_DRIVER", "dummy"}}, timeoutSeconds);
    }
};

TEST_F(RaceScenarios, AQuickRaceIsDrivenToItsEndWithShotsAndTheGoldenRun) {
    // The shots stay in the build's test output for looking at.
    const fs::path out = fs::current_path() / "race-drive";
    fs::remove_all(out);
    const ChildFolders folders(out);
    const ChildResult r = run(folders, kScenarios / "race_drive.json");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "[PASS] race drive/opengl #1 race_start (")) << r.out;
    EXPECT_TRUE(contains(r.out, " ms/frame, state 1 ET ")) << r.out;
    EXPECT_TRUE(contains(r.out, ", screen 0x06; golden state 1 ET ")) << r.out;
    EXPECT_TRUE(contains(r.out, "SELFTEST PASSED race drive\n")) << r.out;
    for (const char* shot : {"countdown", "et3", "over"}) {
        SCOPED_TRACE(shot);
        std::string error;
        const auto image = core::loadImageFile(folders.cwd / "race-shots" / (std::string(shot) + "_opengl.png"), error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->width, 320);
        EXPECT_EQ(image->height, 240);
    }
}

TEST_F(RaceScenarios, StopsAndContinuesFoulsATimedTestRunAndTheShowroom) {
    const ChildFolders folders(dir / "run");
    const ChildResult r = run(folders, kScenarios / "race_policies.json");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const std::string& line : std::vector<std::string>{
             "#2 race_drive (", " ms) stopped at ET 2.0", "#3 race_drive (", ", screen 0x06; golden state 1 ",
             "#5 race_drive (", " state 4 ET 0.000 ", "#7 race_drive (", "#8 race_start (",
             " ms) location 0 player ", " opponent -\n", "#9 race_drive (", ", screen 0x0c; golden state 1 ET ",
             "#11 race_drive (", ", screen 0x12\n", "SELFTEST PASSED race policies\n"}) {
        EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;
    }
}

TEST_F(RaceScenarios, TheSweepIsIdenticalAtEveryRateAndSmoothAboveSixty) {
    const ChildFolders folders(dir / "run");
    // Five races and about 37,000 frames: some minutes here, a quarter of an
    // hour on a busy machine.
    const ChildResult r = run(folders, kScenarios / "race_fps_sweep.json", 3600);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* rate : {"; 30 fps: state ", "; 60 fps: state ", "; 144 fps: state ", "; uncapped: state "}) {
        EXPECT_TRUE(contains(r.out, rate)) << rate << "\n" << r.out;
    }
    EXPECT_FALSE(contains(r.out, "DIFFERENT")) << r.out;
    EXPECT_FALSE(contains(r.out, "NOT SMOOTH")) << r.out;
    EXPECT_TRUE(contains(r.out, "SELFTEST PASSED race fps sweep\n")) << r.out;
}

TEST_F(RaceScenarios, FocusLossPausesTheRaceAndTheMixerAndResumesThem) {
    const ChildFolders folders(dir / "run");
    const ChildResult r = run(folders, kScenarios / "race_focus.json");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, " ms) pause true confine true: focused ticks +20 mixed +")) << r.out;
    EXPECT_TRUE(contains(r.out, "; unfocused ticks +0 ET +0.0000 mixed +0; resumed ticks +20 ET +0.3333 mixed +"))
        << r.out;
    EXPECT_TRUE(contains(r.out, " ms) pause false confine false: focused ticks +20 mixed +")) << r.out;
    EXPECT_TRUE(contains(r.out, "; unfocused ticks +40 ET +0.6667 mixed +")) << r.out;
    EXPECT_TRUE(contains(r.out, "SELFTEST PASSED race focus\n")) << r.out;
}

TEST_F(RaceScenarios, FailingStepsSayWhyOnBothBackEnds) {
    const struct {
        const char* file;
        const char* step;
        std::string text;
    } cases[] = {
        {"drive_before_start.json", "#1 race_drive", " ms) no running race (race_start first)\n"},
        {"unknown_showroom_action.json", "#2 race_drive", " ms) unknown showroom_action\n"},
        {"shot_path_climbs_out.json", "#2 race_drive", " ms) exception: refused output path '../escape_"},
        {"focus_without_race.json", "#1 app_focus", " ms) needs a session and a running race\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ChildFolders folders(dir / "run");
        const ChildResult r = run(folders, kScenarios / "fail" / c.file);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        for (const char* backend : {"opengl", "vulkan"}) {
            const std::string line = std::string("/") + backend + " " + c.step + " (";
            const std::size_t at = r.out.find(line);
            ASSERT_NE(at, std::string::npos) << line << "\n" << r.out;
            const std::size_t start = r.out.rfind('\n', at);
            EXPECT_EQ(r.out.compare(start == std::string::npos ? 0 : start + 1, 6, "[FAIL]"), 0) << r.out;
            EXPECT_NE(r.out.find(c.text, at), std::string::npos) << c.text << "\n" << r.out;
        }
        EXPECT_FALSE(fs::exists(folders.cwd.parent_path() / "escape_opengl.png"));
    }
}

}  // namespace
}  // namespace tvx::race
