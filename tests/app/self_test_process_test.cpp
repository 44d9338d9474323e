// torvex --self-test under Xvfb on the sample game: the exit codes, the
// application's operations on both back ends with validation on, a changed
// reference, and the run's private folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/image.h"
#include "sample_game_suite.h"
#include "scoped_env.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using test::ChildFolders;
using test::ChildResult;
using test::contains;
using test::writeFile;

const fs::path kScenarios = fs::path(TVX_APP_TEST_DATA) / "scenarios";
const fs::path kReferences = fs::path(TVX_SOURCE_DIR) / "scenarios" / "ref";

// Runs the real executable as a child process, with its temporary folder moved into the test's own
// so that leftovers can be counted.
class SelfTestProcess : public test::SampleGameSuite {
protected:
    // dir belongs to the base class and is already built when folders is initialised. The
    // temporary folder must exist before a child is pointed at it.
    SelfTestProcess() : folders(dir.path()) { fs::create_directories(tmp()); }

    fs::path tmp() const { return dir / "tmp"; }
    // The run folders left in the temporary folder (the validation layer
    // keeps a cache file of its own there).
    int runFolders() const {
        int count = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(tmp())) {
            count += e.path().filename().string().rfind("torvex-selftest-", 0) == 0 ? 1 : 0;
        }
        return count;
    }
    ChildResult selfTest(const fs::path& scenario, std::vector<std::string> extra = {},
                         std::map<std::string, std::optional<std::string>> env = {}) {
        std::vector<std::string> args = {"--self-test", scenario.string(), "--self-test-report",
                                         (dir / "report.json").string()};
        // Looks at whether the variable is present, not at its value. An empty TVX_GAME_DIR thus
        // drops the --game-dir option too, which is how a test starts a run with no game data.
        if (!env.count("TVX_GAME_DIR")) args.insert(args.begin(), {"--game-dir", gameDir().string()});
        args.insert(args.end(), extra.begin(), extra.end());
        // Assigned last, so a caller's env cannot move the temporary folder away from where
        // runFolders looks.
        env[test::tempFolderVariable()] = tmp().string();
        return test::runChild(TVX_TORVEX_EXE, args, folders, env, 120);
    }

    ChildFolders folders;
};

TEST_F(SelfTestProcess, AppOperationsOnBothBackEndsWithValidation) {
    const ChildResult r = selfTest(kScenarios / "app_ops.json", {"--validation", "--fps-limit", "30"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* backend : {"opengl", "vulkan"}) {
        SCOPED_TRACE(backend);
        // For "opengl" this gives "app ops/opengl", and the first check looks for "[PASS] app
        // ops/opengl #3 ui_expect_screen".
        const std::string run = std::string("app ops/") + backend;
        EXPECT_TRUE(contains(r.out, "[PASS] " + run + " #3 ui_expect_screen")) << r.out;
        // The match stops at the bracket because the elapsed time after it differs from run to
        // run.
        EXPECT_TRUE(contains(r.out, run + " #5 app_focus_event (")) << r.out;
        EXPECT_TRUE(contains(r.out, "ms) unfocused\n")) << r.out;
        EXPECT_TRUE(contains(r.out, "ms) focused\n")) << r.out;
        EXPECT_TRUE(contains(r.out, std::string("| ") + backend + " windowed 800x600 msaa")) << r.out;
        // The 30 comes from the --fps-limit option above. The measured rate varies, so it is left
        // out of the match.
        EXPECT_TRUE(contains(r.out, "ms) fps limit 30 -> measured ")) << r.out;
        EXPECT_TRUE(contains(r.out, "[PASS] " + run + " #10 expect_validation_clean")) << r.out;
    }
    EXPECT_TRUE(contains(r.out, "validation on, messages 0")) << r.out;
    EXPECT_TRUE(contains(r.out, "SELFTEST PASSED app ops\n")) << r.out;
    EXPECT_TRUE(fs::is_regular_file(dir / "report.json"));
    EXPECT_EQ(runFolders(), 0) << "the run's folder goes with the run";
}

TEST_F(SelfTestProcess, AChangedReferenceFailsWithItsRmse) {
    std::string error;
    std::optional<core::Image> reference = core::loadImageFile(kReferences / "main_opengl.png", error);
    ASSERT_TRUE(reference) << error;
    // Whitens the first half of the pixel data and keeps the image size, so the comparison has to
    // fail on content and not on dimensions.
    for (std::size_t i = 0; i < reference->pixels.size() / 2; ++i) reference->pixels[i] = 255;
    // The scenario's "ref/main_{backend}.png" becomes ref/main_opengl.png beside the scenario
    // file, so the altered copy has to sit there under that name.
    fs::create_directories(dir / "ref");
    ASSERT_TRUE(core::writePng(dir / "ref" / "main_opengl.png", *reference, error)) << error;
    writeFile(dir / "changed.json", std::string(R"({"name": "changed", "renderer": "opengl",
        "window": {"width": 800, "height": 600}, "steps": [
        {"op": "ui_goto", "screen": "main", "frames": 1}, {"op": "ui_move", "x": 170, "y": 305, "frames": 3},
        {"op": "ui_compare_reference", "reference": "ref/main_{backend}.png"}]})"));
    const ChildResult r = selfTest(dir / "changed.json");
    // A step that fails gives 1, distinct from the 77 without game data and the 2 for a scenario
    // that does not parse.
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    // Steps are numbered from 1, so the comparison, third in the list, is #3.
    EXPECT_TRUE(contains(r.out, "[FAIL] changed/opengl #3 ui_compare_reference (")) << r.out;
    EXPECT_TRUE(contains(r.out, "dB vs main_opengl.png\n")) << r.out;
    // An error of zero would mean the altered picture was not the one compared.
    EXPECT_FALSE(contains(r.out, "rmse 0.00")) << r.out;
}

TEST_F(SelfTestProcess, ExitCodesWithoutGameDataAndForAMalformedScenario) {
    const ChildResult skipped = selfTest(kScenarios / "app_ops.json", {}, {{"TVX_GAME_DIR", ""}});
    EXPECT_EQ(skipped.exitCode, 77) << skipped.out << skipped.err;
    // The JSON breaks off inside the steps array, so parsing fails before any step can run.
    writeFile(dir / "bad.json", std::string("{\"steps\": ["));
    const ChildResult bad = selfTest(dir / "bad.json");
    EXPECT_EQ(bad.exitCode, 2) << bad.out << bad.err;
    // Covers both runs above: ending early must not leave a run folder behind either.
    EXPECT_EQ(runFolders(), 0);
}

}  // namespace
}  // namespace tvx::app
