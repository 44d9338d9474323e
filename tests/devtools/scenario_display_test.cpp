// Scenarios of the built-in, audio and input operations and of the
// application's display operations on the real back ends through the
// application's session, drawing the renderer tests' fixed scene in a window
// under the X server (with a window manager, for the window modes).

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <regex>

#include "app/display_ops.h"
#include "app/session.h"
#include "audio/self_test_ops.h"
#include "core/image.h"
#include "core/vfs.h"
#include "devtools/builtin_ops.h"
#include "devtools/scenario_runner.h"
#include "input/self_test_ops.h"
#include "platform/display.h"
#include "platform/event_pump.h"
#include "platform/window.h"
#include "temp_dir.h"
#include "test_ops.h"
#include "test_scene.h"
#include "window_manager.h"

namespace tvx::devtools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tvx::test::readFile;
using tvx::test::TempDir;

// The application's window-and-renderer session, opened as the self-test run
// opens it: exactly the back end asked for, no vsync, hidden when asked.
std::unique_ptr<BackendSession> openSession(render::Backend backend, const WindowConfig& config, std::string& error) {
    auto session = std::make_unique<app::Session>();
    session->hidden = config.hidden;
    session->noVsync = true;
    platform::WindowOptions window;
    window.title = "Torvex: Velmorine";
    window.width = config.width;
    window.height = config.height;
    window.hidden = config.hidden;
    window.resizable = true;
    render::InitOptions init;
    init.vsync = false;
    // On failure the error text is left to createRenderer, and the half-built session is destroyed
    // as the pointer goes out of scope.
    if (!session->createRenderer(backend, window, init, error)) return nullptr;
    return session;
}

// Runs scenarios in real windows. The window manager and the platform are brought up once for the
// suite, while ops, sample game, base context and hooks are set up anew for each test. runScenario
// opens a back end through openSession, then onRunStart builds the scene on that renderer and
// installs the callbacks the steps use. onRunEnd takes the scene down again before the next back
// end gets its own.
class ScenarioDisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        // A failed ASSERT leaves this function at once, so the platform is not started without a
        // window manager.
        ASSERT_TRUE(tvx::test::ensureWindowManager(error)) << error;
        ASSERT_TRUE(platform::init(error)) << error;
        // SDL looks these up in its own copy of the environment, so they are removed there. A
        // driver chosen in the calling shell would otherwise decide where the audio steps play.
        for (const char* name : {"SDL_AUDIO_DRIVER", "SDL_AUDIO_DISK_OUTPUT_FILE", "SDL_AUDIO_DISK_TIMESCALE"}) {
            SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name);
        }
    }
    static void TearDownTestSuite() { platform::shutdown(); }

    void SetUp() override {
        registerBuiltinOps();
        audio::registerSelfTestOps();
        input::registerSelfTestOps();
        app::registerDisplayOps();
        vfs_ = test::mountSampleGame(dir_ / "game");
        // The context holds a plain pointer; vfs_ owns the file system and has to live as long as
        // base_ is used.
        base_.vfs = vfs_.get();
        // The scenario files are written to this same folder, so paths relative to the scenario
        // and paths relative to the output end up in one place.
        base_.outputDir = dir_.path();
        base_.frameSeconds = 1.0 / 60.0;

        options_.openBackend = &openSession;
        // Needs the renderer to be open already. The scene's resources belong to that one
        // renderer, so a scenario for both back ends creates them twice.
        options_.onRunStart = [this](Context& context) {
            context.pumpEvents = [this] { pump_.poll(); };
            // The context knows just the general session type; the window is reached through the
            // application's own.
            auto* session = dynamic_cast<app::Session*>(context.session);
            // Inside this lambda a failed ASSERT returns from the lambda alone. The run goes on
            // without a drawFrame callback and its drawing steps then fail.
            ASSERT_NE(session, nullptr);
            ASSERT_TRUE(scene_.create(*context.renderer));
            context.drawFrame = [this, session](render::IRenderer& renderer) {
                std::int32_t w = 0, h = 0;
                // The size is asked for at each frame because the display steps resize the window
                // while a scenario runs.
                session->window()->sizeInPixels(w, h);
                // With changed_ set, a plain mid-grey frame replaces the scene, so screenshots
                // differ from the stored references. endFrame is called only if beginFrame
                // accepted the frame.
                if (changed_) {
                    if (renderer.beginFrame({0.5f, 0.5f, 0.5f, 1.0f})) renderer.endFrame();
                } else {
                    scene_.drawFrame(renderer, w, h);
                }
            };
        };
        options_.onRunEnd = [this](Context& context) {
            // State left by the steps is dropped first, then the scene is released while its
            // renderer still exists. The renderer can be null if a step lost it.
            context.state.clear();
            if (context.renderer) scene_.destroy(*context.renderer);
        };
    }

    // Writes the scenario to <name>.json, runs it and returns the exit code, with the console text
    // in out. References written by one call stay in dir_, so a later call in the same test can
    // compare against them.
    int run(const std::string& name, const json& scenario, std::string& out) {
        tvx::test::writeFile(dir_ / (name + ".json"), scenario.dump(2));
        testing::internal::CaptureStdout();
        // runScenario stores the scenario's folder in the context it is given, so it gets a copy
        // and base_ stays as SetUp left it.
        Context base = base_;
        const int code = runScenario(dir_ / (name + ".json"), dir_ / (name + ".report.json"), base, options_);
        out = testing::internal::GetCapturedStdout();
        return code;
    }

    TempDir dir_;
    std::unique_ptr<core::Vfs> vfs_;
    Context base_;
    RunnerOptions options_;
    platform::EventPump pump_;
    tvx::test::TestScene scene_;
    bool changed_ = false;
};

// Runs the non-display ops in one scenario on both back ends, then runs a second one with a
// different picture against the references the first has made.
TEST_F(ScenarioDisplayTest, BuiltinAudioAndInputOpsOnBothBackEnds) {
    json steps = test::sampleGameDataSteps();
    // The order matters: render_frames supplies the picture that screenshot and compare_screenshot
    // use. The first comparison finds no reference and creates it because of update; the second
    // measures the same picture against it.
    for (const json& step : json::array({
             {{"op", "audio_play"}, {"path", "sounds/ButtonClick.WAV"}, {"ms", 100}},
             {{"op", "input_inject"}, {"action", "Accelerate"}, {"value", 0.5}, {"ticks", 2}},
             {{"op", "input_tick"}},
             {{"op", "input_expect"}, {"action", "Accelerate"}, {"value", 0.5}},
             {{"op", "sleep_frames"}, {"n", 2}},
             {{"op", "render_frames"}, {"n", 3}},
             {{"op", "screenshot"}, {"path", "shots/{backend}/scene.png"}},
             {{"op", "compare_screenshot"}, {"reference", "refs/{backend}.png"}, {"update", true}},
             {{"op", "compare_screenshot"}, {"reference", "refs/{backend}.png"}},
         })) {
        steps.push_back(step);
    }
    const json scenario = {{"name", "builtin"},
                           {"renderer", "both"},
                           {"window", {{"width", 320}, {"height", 240}}},
                           {"compare_backends", {{"max_rmse", 3.0}}},
                           {"steps", steps}};
    std::string out;
    ASSERT_EQ(run("builtin", scenario, out), 0) << out;
    for (const char* backend : {"opengl", "vulkan"}) {
        const std::string b = backend;
        // Steps are numbered from 1 and render_frames is the sixth one added here. Number 13
        // therefore means seven sample game steps come first, and a change to those shifts it.
        EXPECT_NE(out.find("[PASS] builtin/" + b + " #13 render_frames ("), std::string::npos) << out;
        EXPECT_NE(out.find(" ms) 3 frames, 320x240\n"), std::string::npos) << out;
        EXPECT_NE(out.find(" ms) reference created: " + (dir_ / ("refs/" + b + ".png")).string() + "\n"),
                  std::string::npos)
            << out;
        std::string error;
        // Loading the file from the back end's own folder shows that {backend} was filled in, and
        // its size must match the 320x240 window.
        const auto shot = core::loadImageFile(dir_ / ("shots/" + b + "/scene.png"), error);
        ASSERT_TRUE(shot) << error;
        EXPECT_EQ(shot->width, 320);
        EXPECT_EQ(shot->height, 240);
    }
    // The second comparison measures an unchanged picture, hence no difference and an infinite
    // psnr.
    EXPECT_NE(out.find(" ms) rmse 0.000 psnr inf dB max 0\n"), std::string::npos) << out;
    // The two back ends may differ slightly, up to the max_rmse of 3.0, so the pattern stops
    // before the number.
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\[PASS\] builtin compare opengl vs vulkan:  rmse )")))
        << out;
    EXPECT_NE(out.find("SELFTEST PASSED builtin\n"), std::string::npos) << out;
    const json report = json::parse(readFile(dir_ / "builtin.report.json"));
    EXPECT_TRUE(report.at("ok").get<bool>());
    EXPECT_EQ(report.at("runs").size(), 2u);
    EXPECT_EQ(report.at("runs")[1].at("steps").size(), steps.size());

    // Against those references a changed picture fails with its difference.
    changed_ = true;
    // The references now exist, so update does not overwrite them: the step compares and fails.
    // Were they replaced, this run would pass.
    const json again = {{"name", "changed"},
                        {"renderer", "both"},
                        {"window", {{"width", 320}, {"height", 240}}},
                        {"steps", json::array({{{"op", "render_frames"}},
                                               {{"op", "compare_screenshot"},
                                                {"reference", "refs/{backend}.png"},
                                                {"update", true}}})}};
    ASSERT_EQ(run("changed", again, out), 1) << out;
    // The psnr must be a number here, so a line with "inf" would not match. Two matches are
    // required, one for each back end.
    const std::regex failed(
        R"(\[FAIL\] changed/(opengl|vulkan) #2 compare_screenshot \([0-9]+\.[0-9] ms\) rmse [0-9]+\.[0-9]{3} psnr [0-9]+\.[0-9]{2} dB max [0-9]+\n)");
    EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), failed), std::sregex_iterator()), 2) << out;
}

TEST_F(ScenarioDisplayTest, DisplayOpsChangeTheWindowOnBothBackEnds) {
    // Steps build on each other. The 800x600 picture is kept under a name that includes the back
    // end, and the window must be 1024x768 before its centre is compared with it. Minimizing comes
    // after that, so restoring must return to 1024x768.
    const json steps = json::array({
        {{"op", "display_expect"}, {"mode", "windowed"}},
        {{"op", "display_resize"}, {"width", 800}, {"height", 600}},
        {{"op", "display_keep"}, {"name", "{backend} 800"}},
        {{"op", "display_mode"}, {"mode", "borderless"}},
        {{"op", "display_expect"}, {"mode", "borderless"}},
        {{"op", "display_mode"}, {"mode", "windowed"}, {"width", 1024}, {"height", 768}, {"expect_width", 1024}},
        {{"op", "display_compare_center"}, {"name", "{backend} 800"}, {"expect_different", true}},
        {{"op", "display_minimize"}},
        {{"op", "display_minimize"}, {"minimize", false}},
        {{"op", "display_mode"}, {"mode", "fullscreen"}, {"width", 1280}, {"height", 1024}},
        {{"op", "display_mode"}, {"mode", "windowed"}},
    });
    std::string out;
    // No window size is given, so the first step starts from the runner's default window.
    ASSERT_EQ(run("display", {{"name", "display"}, {"renderer", "both"}, {"steps", steps}}, out), 0) << out;
    for (const char* backend : {"opengl", "vulkan"}) {
        const std::string b = std::string("display/") + backend;
        // These are regular expressions. (.*) covers the step time and cannot run past the line
        // end. The centre offset follows from the sizes: (1024 - 800) / 2 = 112 and (768 - 600) /
        // 2 = 84. Steps 5 and 11 have no pattern and are covered by exit code 0.
        for (const std::string& line : {
                 b + " #1 display_expect (.*) " + backend + " windowed\n",
                 b + " #2 display_resize (.*) resize: 800x600 px density 1\n",
                 b + " #3 display_keep (.*) 800x600\n",
                 b + " #4 display_mode (.*) borderless: [0-9]+x[0-9]+ px\n",
                 b + " #6 display_mode (.*) windowed: 1024x768 px\n",
                 b + " #7 display_compare_center (.*) centre 800x600 at \\+112\\+84: rmse .*\n",
                 b + " #8 display_minimize (.*) frames skipped while minimized\n",
                 b + " #9 display_minimize (.*) restored: 1024x768 px\n",
                 b + " #10 display_mode (.*) fullscreen: [0-9]+x[0-9]+ px\n",
             }) {
            EXPECT_TRUE(std::regex_search(out, std::regex(line))) << line << "\n" << out;
        }
    }

    // One step that must fail, with the complete message it has to report.
    struct Failure {
        json step;
        std::string message;
    };
    // The first message states what was found, not what was asked for. Mode names are
    // case-sensitive, so "Fullscreen" is refused although "fullscreen" works above. The last three
    // ops are registered, but this fixture's context offers neither game nor menus.
    for (const Failure& f : std::vector<Failure>{
             {{{"op", "display_expect"}, {"backend", "vulkan"}, {"mode", "windowed"}}, "opengl windowed"},
             {{{"op", "display_mode"}, {"mode", "Fullscreen"}}, "bad mode"},
             {{{"op", "display_apply"}}, "display_apply needs the game and a session"},
             {{{"op", "display_renderer_cycle"}}, "needs the game and a session"},
             {{{"op", "display_mouse"}, {"x", 0}, {"y", 0}}, "needs the menus and a session"},
         }) {
        // One scenario per step, so a failure cannot hide the ones after it.
        ASSERT_EQ(run("refused", {{"name", "refused"}, {"renderer", "opengl"}, {"steps", json::array({f.step})}}, out), 1);
        // Anchoring at the time before and the line break after makes this a match of the whole
        // message.
        EXPECT_NE(out.find(" ms) " + f.message + "\n"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace tvx::devtools
