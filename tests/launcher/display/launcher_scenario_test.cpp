// A self-test scenario on both back ends that runs every launcher operation
// on the sample game: the hidden launcher without a game folder, field
// changes, clicks and keys, the CD import from the sample image, the saves
// of the sample Wine prefix, the file checks and a passing reload, with
// screenshots before and after the import compared between the back ends.
// The screenshots go to "scenario/" in the test's binary folder.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/session.h"
#include "devtools/builtin_ops.h"
#include "devtools/scenario_runner.h"
#include "launcher/self_test_ops.h"
#include "launcher_fixtures.h"
#include "platform/display.h"
#include "sample_cd.h"
#include "sample_game.h"
#include "temp_dir.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Opens one back end for the scenario runner, which calls this through RunnerOptions::openBackend.
// On failure it returns null with the reason in `error`, and the half-built session is destroyed
// with its unique_ptr. The hidden flag goes to both the session and the window, and vsync is
// turned off in both the session and the renderer options.
std::unique_ptr<devtools::BackendSession> openSession(render::Backend backend, const devtools::WindowConfig& config,
                                                      std::string& error) {
    auto session = std::make_unique<app::Session>();
    session->hidden = config.hidden;
    session->noVsync = true;
    platform::WindowOptions window;
    window.title = "Torvex: Velmorine";
    window.width = config.width;
    window.height = config.height;
    window.hidden = config.hidden;
    render::InitOptions init;
    init.vsync = false;
    if (!session->createRenderer(backend, window, init, error)) return nullptr;
    return session;
}

TEST(LauncherScenario, EveryOperationOnBothBackEnds) {
    std::string error;
    ASSERT_TRUE(platform::init(error)) << error;
    // The steps below name their operations as strings, so both sets have to be registered before
    // runScenario.
    devtools::registerBuiltinOps();
    registerSelfTestOps();
    tvx::test::TempDir in;
    ASSERT_TRUE(sampledata::writeSampleCd(sampledata::buildSampleCd(sampledata::buildSampleGame()), in.path(), error))
        << error;
    // The import step reads "game/wineprefix" relative to the input folder, so the sample game
    // must appear there as "game". Where a symlink cannot be made, a full copy takes its place.
    if (!tvx::test::createSymlink(test::sampleGameDir(), in / "game")) {
        fs::copy(test::sampleGameDir(), in / "game", fs::copy_options::recursive);
    }
    const fs::path out = fs::current_path() / "scenario";
    // Emptied first, so the screenshot checks at the end cannot be met by pictures of an earlier
    // run.
    fs::remove_all(out);
    fs::create_directories(out);

    // The order matters, as later expectations read what earlier steps left. Launching without a
    // game folder must give the result "none", so the run can go on. Three volume steps down must
    // show 70 in the field and 0.7 in the JSON file. The changes are made before the import and
    // checked after it, so they also have to survive it.
    const json steps = json::array({
        {{"op", "launcher_open"}, {"game_dir", false}, {"hide_device", true}},
        {{"op", "render_frames"}, {"count", 2}},
        {{"op", "screenshot"}, {"path", "launcher-fallback-{backend}.png"}},
        {{"op", "launcher_set"}, {"field", "renderer"}, {"value", "vulkan"}},
        {{"op", "launcher_cycle"}, {"field", "master_volume"}, {"dir", -1}, {"times", 3}},
        {{"op", "launcher_click"}, {"field", "vsync"}},
        {{"op", "launcher_key"}, {"key", "Down"}, {"times", 2}},
        {{"op", "launcher_key"}, {"key", "Right"}},
        {{"op", "launcher_activate"}, {"field", "launch"}},
        {{"op", "launcher_expect"}, {"result", "none"}},
        {{"op", "launcher_import_cd"}, {"from", sampledata::kCdImageName}, {"dest", "imported"}},
        {{"op", "launcher_import"}, {"from", "game/wineprefix"}},
        {{"op", "launcher_expect"}, {"field", "master_volume"}, {"value", 70}},
        {{"op", "launcher_expect"}, {"field", "vsync"}, {"value", "off"}},
        {{"op", "launcher_expect"}, {"field", "anisotropy"}, {"value", "2"}},
        {{"op", "launcher_expect_file"}, {"pointer", "/renderer/backend"}, {"equals", "vulkan"}},
        {{"op", "launcher_expect_file"}, {"pointer", "/audio/master"}, {"equals", 0.7}},
        {{"op", "launcher_expect_file"}, {"file", "SETTINGS.CFG"}, {"option", 8}, {"equals", 0}},
        {{"op", "launcher_reload"}},
        {{"op", "render_frames"}, {"count", 2}},
        {{"op", "screenshot"}, {"path", "launcher-imported-{backend}.png"}},
        {{"op", "launcher_activate"}, {"field", "quit"}},
        {{"op", "launcher_expect"}, {"result", "quit"}},
    });
    // The runner plays the steps once for each back end. The {backend} part of the screenshot
    // paths keeps the two sets apart, for example launcher-imported-opengl.png and
    // launcher-imported-vulkan.png, and compare_backends limits how far a pair may differ.
    const json scenario = {{"name", "launcher"},
                           {"requires_game", false},
                           {"renderer", "both"},
                           {"compare_backends", {{"max_rmse", 3.0}}},
                           {"steps", steps}};
    tvx::test::writeFile(in / "launcher.json", scenario.dump(2));

    devtools::Context base;
    // Screenshots land in the output folder, which outlives the test. Relative sources in the
    // steps, such as the CD image, are looked up in the temporary input folder.
    base.outputDir = out;
    base.inputDir = in.path();
    base.frameSeconds = 1.0 / 60.0;
    devtools::RunnerOptions options;
    options.openBackend = &openSession;
    // Empties the shared state after each run, so nothing stored there by one back end's run is
    // carried into the next.
    options.onRunEnd = [](devtools::Context& context) { context.state.clear(); };
    // Holds back the runner's output so that it appears only as the failure message of the exit
    // code check. The capture must be ended before that check uses the text.
    testing::internal::CaptureStdout();
    const int code = devtools::runScenario(in / "launcher.json", out / "launcher.report.json", base, options);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, devtools::kScenarioPassed) << printed;
    for (const char* backend : {"opengl", "vulkan"}) {
        EXPECT_TRUE(fs::exists(out / (std::string("launcher-imported-") + backend + ".png"))) << backend;
    }
    platform::shutdown();
}

}  // namespace
}  // namespace tvx::launcher
