// Scenarios of the built-in, audio and input operations on the real back ends
// through the application's session, drawing the renderer tests' fixed scene
// in a window under the X server.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <regex>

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
    if (!session->createRenderer(backend, window, init, error)) return nullptr;
    return session;
}

class ScenarioDisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(platform::init(error)) << error;
        for (const char* name : {"SDL_AUDIO_DRIVER", "SDL_AUDIO_DISK_OUTPUT_FILE", "SDL_AUDIO_DISK_TIMESCALE"}) {
            SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name);
        }
    }
    static void TearDownTestSuite() { platform::shutdown(); }

    void SetUp() override {
        registerBuiltinOps();
        audio::registerSelfTestOps();
        input::registerSelfTestOps();
        vfs_ = test::mountSampleGame(dir_ / "game");
        base_.vfs = vfs_.get();
        base_.outputDir = dir_.path();
        base_.frameSeconds = 1.0 / 60.0;

        options_.openBackend = &openSession;
        options_.onRunStart = [this](Context& context) {
            context.pumpEvents = [this] { pump_.poll(); };
            auto* session = dynamic_cast<app::Session*>(context.session);
            ASSERT_NE(session, nullptr);
            ASSERT_TRUE(scene_.create(*context.renderer));
            context.drawFrame = [this, session](render::IRenderer& renderer) {
                std::int32_t w = 0, h = 0;
                session->window()->sizeInPixels(w, h);
                if (changed_) {
                    if (renderer.beginFrame({0.5f, 0.5f, 0.5f, 1.0f})) renderer.endFrame();
                } else {
                    scene_.drawFrame(renderer, w, h);
                }
            };
        };
        options_.onRunEnd = [this](Context& context) {
            context.state.clear();
            if (context.renderer) scene_.destroy(*context.renderer);
        };
    }

    int run(const std::string& name, const json& scenario, std::string& out) {
        tvx::test::writeFile(dir_ / (name + ".json"), scenario.dump(2));
        testing::internal::CaptureStdout();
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

TEST_F(ScenarioDisplayTest, BuiltinAudioAndInputOpsOnBothBackEnds) {
    json steps = test::sampleGameDataSteps();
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
        EXPECT_NE(out.find("[PASS] builtin/" + b + " #13 render_frames ("), std::string::npos) << out;
        EXPECT_NE(out.find(" ms) 3 frames, 320x240\n"), std::string::npos) << out;
        EXPECT_NE(out.find(" ms) reference created: " + (dir_ / ("refs/" + b + ".png")).string() + "\n"),
                  std::string::npos)
            << out;
        std::string error;
        const auto shot = core::loadImageFile(dir_ / ("shots/" + b + "/scene.png"), error);
        ASSERT_TRUE(shot) << error;
        EXPECT_EQ(shot->width, 320);
        EXPECT_EQ(shot->height, 240);
    }
    EXPECT_NE(out.find(" ms) rmse 0.000 psnr inf dB max 0\n"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\[PASS\] builtin compare opengl vs vulkan:  rmse )")))
        << out;
    EXPECT_NE(out.find("SELFTEST PASSED builtin\n"), std::string::npos) << out;
    const json report = json::parse(readFile(dir_ / "builtin.report.json"));
    EXPECT_TRUE(report.at("ok").get<bool>());
    EXPECT_EQ(report.at("runs").size(), 2u);
    EXPECT_EQ(report.at("runs")[1].at("steps").size(), steps.size());

    // Against those references a changed picture fails with its difference.
    changed_ = true;
    const json again = {{"name", "changed"},
                        {"renderer", "both"},
                        {"window", {{"width", 320}, {"height", 240}}},
                        {"steps", json::array({{{"op", "render_frames"}},
                                               {{"op", "compare_screenshot"},
                                                {"reference", "refs/{backend}.png"},
                                                {"update", true}}})}};
    ASSERT_EQ(run("changed", again, out), 1) << out;
    const std::regex failed(
        R"(\[FAIL\] changed/(opengl|vulkan) #2 compare_screenshot \([0-9]+\.[0-9] ms\) rmse [0-9]+\.[0-9]{3} psnr [0-9]+\.[0-9]{2} dB max [0-9]+\n)");
    EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), failed), std::sregex_iterator()), 2) << out;
}

}  // namespace
}  // namespace tvx::devtools
