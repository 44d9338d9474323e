// The "scene_view" operation: through the scenario runner on a recording
// renderer (the empty view, the strip with a car, the failures and their
// messages), and on a context of its own (what frames show after a failed
// step, the argument types).

#include "scene/self_test_ops.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include "devtools/builtin_ops.h"
#include "devtools/frame_capture.h"
#include "devtools/scenario_runner.h"
#include "recording_renderer.h"
#include "sample_world.h"
#include "temp_dir.h"

namespace tvx::scene {
namespace {

using devtools::Context;
using nlohmann::json;
using tvx::test::RecordingRenderer;

constexpr render::Color kEmpty{0.35f, 0.38f, 0.42f, 1};

class RecordingSession : public devtools::BackendSession {
public:
    render::IRenderer* renderer() override { return &recorder; }
    RecordingRenderer recorder{"recorder"};
};

struct Runner {
    tvx::test::SampleWorld world;
    tvx::test::TempDir dir;
    RecordingSession* session = nullptr;  // of the last run
    std::vector<render::Color> clears;    // of the last run's frames
    std::size_t drawn = 0;                // draw items of the last run's last frame

    Runner() {
        devtools::registerBuiltinOps();
        registerSelfTestOps();
    }

    // Runs the steps on one back end; the exit code, the output in `out`.
    int run(const json& steps, std::string& out, bool withGame = true, const std::string& renderer = "opengl") {
        const json scenario = {{"name", "scene"}, {"renderer", renderer}, {"requires_game", false}, {"steps", steps}};
        tvx::test::writeFile(dir / "scene.json", scenario.dump());
        devtools::RunnerOptions options;
        options.openBackend = [this](render::Backend, const devtools::WindowConfig&, std::string&) {
            auto s = std::make_unique<RecordingSession>();
            session = s.get();
            return s;
        };
        options.onRunEnd = [this](Context& context) {
            context.state.clear();
            if (!session) return;  // a run without a back end
            for (const auto& frame : session->recorder.frames()) clears.push_back(frame.clear);
            if (!session->recorder.frames().empty()) drawn = session->recorder.frames().back().draws.size();
        };
        Context base;
        base.vfs = withGame ? &world.vfs : nullptr;
        base.outputDir = dir.path();
        clears.clear();
        session = nullptr;
        testing::internal::CaptureStdout();
        const int code = devtools::runScenario(dir / "scene.json", std::nullopt, base, options);
        out = testing::internal::GetCapturedStdout();
        return code;
    }
};

TEST(SceneViewOp, ScenesThroughTheRunner) {
    Runner r;
    std::string out;
    const json steps = json::array({
        {{"op", "scene_view"}},
        {{"op", "render_frames"}, {"n", 2}},
        {{"op", "scene_view"}, {"level", "TRACK_DRAG_01.LVL"}, {"car", "CARA_01"}, {"camera", "chase"}},
        {{"op", "render_frames"}},
    });
    ASSERT_EQ(r.run(steps, out), 0) << out;
    EXPECT_NE(out.find("#1 scene_view (") , std::string::npos) << out;
    EXPECT_NE(out.find(" ms) level '' car '' model ''\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" ms) level 'TRACK_DRAG_01.LVL' car 'CARA_01' model ''\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" ms) 2 frames, 640x480\n"), std::string::npos) << out;
    // The empty view: a cleared frame first (nothing presented yet), then
    // its own frames at the presented size.
    ASSERT_GE(r.clears.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(r.clears[i], kEmpty) << i;
    EXPECT_NE(r.clears.back(), kEmpty) << "the strip's sky";
    EXPECT_GT(r.drawn, 0u);
}

TEST(SceneViewOp, FailuresThroughTheRunner) {
    Runner r;
    struct Case {
        json step;
        std::string message;
        bool withGame = true;
        std::string renderer = "opengl";
    };
    const std::vector<Case> cases = {
        {{{"op", "scene_view"}, {"level", "TRACK_NOPE.LVL"}}, "TRACK_NOPE.LVL: not found"},
        {{{"op", "scene_view"}, {"car", "CARA_01"}, {"rims", "NOPE"}}, "rims NOPE not found"},
        {{{"op", "scene_view"}, {"level", 7}},
         "exception: [json.exception.type_error.302] type must be string, but is number"},
        {{{"op", "scene_view"}, {"level", 7}}, "no game data mounted", false},
        {{{"op", "scene_view"}}, "scene_view needs a renderer", true, "none"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(r.run(json::array({c.step}), out, c.withGame, c.renderer), 1) << out;
        EXPECT_NE(out.find(" ms) " + c.message + "\n"), std::string::npos) << out;
    }
}

struct Direct {
    tvx::test::SampleWorld world;
    RecordingRenderer renderer;
    Context context;

    Direct() {
        context.vfs = &world.vfs;
        context.renderer = &renderer;
    }
    devtools::StepResult step(const json& args) { return opSceneView(context, args); }
    // Draws a frame and returns its clear colour and draw count.
    std::pair<render::Color, std::size_t> frame() {
        EXPECT_TRUE(devtools::renderFrames(context, 1).ok);
        const auto& f = renderer.frames().back();
        return {f.clear, f.draws.size()};
    }
};

TEST(SceneViewOp, AFailedStepLeavesNoSceneBehind) {
    Direct d;
    int pumped = 0;
    d.context.pumpEvents = [&pumped] { ++pumped; };
    ASSERT_TRUE(d.step({{"level", "TRACK_DRAG_01.LVL"}, {"car", "CARA_01"}}).ok);
    EXPECT_TRUE(d.context.state.contains("scene_view"));
    const auto [strip, items] = d.frame();
    EXPECT_NE(strip, kEmpty);
    EXPECT_GT(items, 0u);
    EXPECT_GE(pumped, 2) << "the runner's pump and the hook's copy";

    // Argument errors and missing game data leave the scene as it was.
    EXPECT_THROW(d.step({{"gloss", "shiny"}}), json::type_error);
    EXPECT_THROW(d.step({{"brake", 1}}), json::type_error);
    EXPECT_TRUE(d.context.state.contains("scene_view"));
    EXPECT_EQ(d.frame().first, strip);

    const devtools::StepResult failed = d.step({{"level", "TRACK_DRAG_01.LVL"}, {"model", "NOPE.QVT"}});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, "nope.qvt: not found");
    EXPECT_FALSE(d.context.state.contains("scene_view"));
    const auto [cleared, none] = d.frame();
    EXPECT_EQ(cleared, kEmpty);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(d.renderer.liveTextures(), 0u) << "the failed step's cache is gone";
}

TEST(SceneViewOp, ArgumentsReachTheView) {
    Direct d;
    // Whether a draw item of the last frame has this colour (the paint of the
    // candy-coat surfaces), and whether its textures sample from mip level 1.
    const auto painted = [&](float r, float g, float b) {
        const auto& draws = d.renderer.frames().back().draws;
        return std::any_of(draws.begin(), draws.end(), [&](const render::DrawItem& item) {
            return std::abs(item.color.r - r) < 0.01f && std::abs(item.color.g - g) < 0.01f &&
                   std::abs(item.color.b - b) < 0.01f;
        });
    };
    const auto lowDetail = [&] {
        const auto& draws = d.renderer.frames().back().draws;
        return std::any_of(draws.begin(), draws.end(),
                           [](const render::DrawItem& item) { return item.minMipLevel == 1; });
    };
    struct Case {
        json args;
        std::array<float, 3> paint;
        bool low;
    };
    const std::vector<Case> cases = {
        {{{"car", "CARA_01"}, {"color", {0, 0, 1}}, {"texture_detail", "low"}}, {0, 0, 1}, true},
        {{{"car", "CARA_01"}, {"color", {1, 0}}, {"texture_detail", "LOW"}}, {0.75f, 0.1f, 0.1f}, false},
        {{{"car", "CARA_01"}, {"color", "red"}, {"gloss", 0.9}, {"lod", 1.5}, {"time", 1}}, {0.75f, 0.1f, 0.1f}, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(d.step(c.args).ok) << c.args.dump();
        d.frame();
        EXPECT_TRUE(painted(c.paint[0], c.paint[1], c.paint[2])) << c.args.dump();
        EXPECT_EQ(lowDetail(), c.low) << c.args.dump();
    }
    EXPECT_THROW(d.step({{"color", {1, "a", 0}}}), json::type_error);
}

}  // namespace
}  // namespace tvx::scene
