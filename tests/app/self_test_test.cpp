// The self-test world and the application's operations without a display:
// the private run folder, the application over it, and the operations'
// refusals outside a window.

#include "app/self_test.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/app_ops.h"
#include "app_fixtures.h"
#include "core/settings.h"
#include "devtools/registry.h"
#include "log_capture.h"
#include "platform/display.h"
#include "recording_renderer.h"
#include "scoped_env.h"
#include "ui/menu_system.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The suite builds one sample game and shares it, while every test gets its own temporary folder
// and points the system's temporary-folder variable into it, so the run folders a SelfTestWorld
// makes land where the test can look for them.
class SelfTestWorldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // SDL picks its video driver while the video subsystem starts, so the variable has to be
        // set before platform::init; the dummy driver needs no display.
        tvx::test::setEnv("SDL_VIDEO_DRIVER", "dummy");
        std::string error;
        ASSERT_TRUE(platform::init(error)) << error;
        game = std::make_unique<test::SampleGameFolder>();
    }
    static void TearDownTestSuite() {
        // A static member would otherwise live until the process exits, after the platform has
        // been shut down.
        game.reset();
        platform::shutdown();
    }
    // Members are initialised in declaration order: dir exists before tmp is derived from it, and
    // tmp before the variable takes its path. Reordering the fields would break this chain.
    SelfTestWorldTest() : tmp(dir / "tmp"), tmpdir(tvx::test::tempFolderVariable(), tmp.string()) {
        fs::create_directories(tmp);
    }

    static std::unique_ptr<test::SampleGameFolder> game;
    tvx::test::TempDir dir;
    fs::path tmp;
    tvx::test::ScopedEnv tmpdir;
    core::Settings settings;
};

std::unique_ptr<test::SampleGameFolder> SelfTestWorldTest::game;

TEST_F(SelfTestWorldTest, APrivateFolderHoldsTheApplicationsFilesAndGoesAfterwards) {
    // What an earlier run or someone else left under the old fixed name.
    const fs::path planted = tmp / ("torvex-selftest-" + std::to_string(::getpid()));
    tvx::test::writeFile(planted / "keep.txt", std::string("mine"));
    const fs::path target = dir / "elsewhere";
    tvx::test::writeFile(target / "keep.txt", std::string("mine too"));
    // (where the system makes links)
    tvx::test::createSymlink(target, tmp / ("torvex-selftest-" + std::to_string(::getpid() + 1)));

    fs::path folder;
    {
        // The inner scope ends the world's life before the checks that follow it, since its
        // destruction is what removes the folder; the path is copied out so it can still be tested
        // afterwards.
        SelfTestWorld world(settings, game->game, &game->vfs);
        folder = world.folder();
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.parent_path(), tmp);
        // With a start position of 0, rfind can match just at the beginning, so this is a prefix
        // test that leaves the rest of the name open.
        EXPECT_EQ(folder.filename().string().rfind("torvex-selftest-", 0), 0u);
        EXPECT_TRUE(tvx::test::isPrivateFolder(folder));
        ASSERT_NE(world.app(), nullptr);
        EXPECT_EQ(world.app()->paths().saveDir, folder / "saves");
        EXPECT_EQ(world.app()->paths().settingsFile, folder / "settings.json");
        EXPECT_EQ(world.app()->paths().inputFile, folder / "input.json");
        EXPECT_EQ(world.app()->paths().audioDriver, "dummy");
        EXPECT_FALSE(world.app()->menus()->titleVideoActive);

        const devtools::Context context = world.contextTemplate();
        EXPECT_EQ(context.vfs, &game->vfs);
        EXPECT_EQ(context.settings, &settings);
        EXPECT_DOUBLE_EQ(context.frameSeconds, 1.0 / 60.0);
        EXPECT_EQ(context.outputDir, fs::current_path());
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(tvx::test::readFile(planted / "keep.txt"), "mine");
    EXPECT_EQ(tvx::test::readFile(target / "keep.txt"), "mine too");
}

TEST_F(SelfTestWorldTest, WithoutAFolderOrGameDataThereIsNoApplication) {
    {
        SelfTestWorld world(settings, {}, nullptr);
        EXPECT_EQ(world.app(), nullptr);
        EXPECT_FALSE(world.folder().empty());
    }
    // The capture's own file goes to the temporary folder (on Windows): made
    // before that folder goes missing.
    tvx::test::LogCapture log;
    // Overrides the fixture's value until the test ends. The named folder is never created, so the
    // world has no place for its run folder even though it gets valid game data.
    const tvx::test::ScopedEnv missing(tvx::test::tempFolderVariable(), (dir / "missing").string());
    const fs::path cwd = fs::current_path();
    // Working inside the test's own folder makes a fallback to relative paths visible: it would
    // leave saves or settings.json directly under dir.
    fs::current_path(dir.path());
    {
        SelfTestWorld world(settings, game->game, &game->vfs);
        EXPECT_EQ(world.app(), nullptr);
        EXPECT_TRUE(world.folder().empty());
    }
    // The current folder belongs to the whole process, so it is restored for later tests and
    // before dir goes away.
    fs::current_path(cwd);
    EXPECT_EQ(log.count("the run goes on without the game"), 1) << log.text();
    // Nothing fell back to the current folder.
    EXPECT_FALSE(fs::exists(dir / "saves"));
    EXPECT_FALSE(fs::exists(dir / "settings.json"));
}

TEST_F(SelfTestWorldTest, RunsWithoutAWindowLendNothingToTheMenus) {
    SelfTestWorld world(settings, game->game, &game->vfs);
    devtools::Context context = world.contextTemplate();
    world.prepareRun(context);
    EXPECT_TRUE(context.pumpEvents);
    EXPECT_FALSE(context.drawFrame);
    EXPECT_EQ(context.get<ui::MenuSystem>(), nullptr);
    // Stands in for what an operation keeps between steps; finishRun has to drop it.
    context.state["x"] = std::make_shared<int>(1);
    world.finishRun(context);
    EXPECT_TRUE(context.state.empty());
}

TEST(AppOps, RefusalsOutsideAWindow) {
    registerAppOps(nullptr);
    core::Settings settings;
    tvx::test::RecordingRenderer renderer;
    devtools::Context context;
    // findOp's result is dereferenced unchecked, so the operations must already be registered. The
    // context is captured by reference, so changes made to it between runs reach the next
    // operation.
    const auto run = [&](const char* op, const json& step) { return (*devtools::findOp(op))(context, step); };
    struct Case {
        const char* op;
        json step;
        const char* message;
    } const cases[] = {
        {"app_focus_event", json::object(), "no session"},
        {"app_key", {{"key", "Escape"}}, "no session"},
        {"app_expect", json::object(), "needs the game and a session"},
        {"app_frame_rate", json::object(), "needs settings and a renderer"},
        {"renderdoc_capture", json::object(), "built without renderdoc_app.h"},
    };
    for (const Case& c : cases) {
        const devtools::StepResult r = run(c.op, c.step);
        EXPECT_FALSE(r.ok) << c.op;
        EXPECT_EQ(r.message, c.message) << c.op;
    }
    const devtools::StepResult clean = run("expect_validation_clean", json::object());
    EXPECT_TRUE(clean.ok);
    EXPECT_EQ(clean.message, "validation off, messages 0");

    // A settings change that leaves no renderer ends the measurement.
    context.settings = &settings;
    context.renderer = &renderer;
    int frames = 0;
    // The second frame takes the renderer away. Five seconds are asked for, but the loop has to
    // notice the null pointer before drawing again, which leaves the count at exactly 2.
    context.drawFrame = [&](render::IRenderer&) {
        if (++frames == 2) context.renderer = nullptr;
    };
    const devtools::StepResult lost = run("app_frame_rate", {{"seconds", 5.0}});
    EXPECT_FALSE(lost.ok);
    EXPECT_EQ(lost.message, "no renderer after 2 frames");
    EXPECT_EQ(frames, 2);

    // The previous callback cleared this pointer, so it is set again; otherwise the missing
    // renderer would end the run before `expect` matters.
    context.renderer = &renderer;
    context.drawFrame = [](render::IRenderer&) {};
    // `expect` holds a single number here, and the malformed step surfaces as json's exception
    // rather than as a failed StepResult.
    EXPECT_THROW(run("app_frame_rate", {{"seconds", 0.05}, {"expect", {25}}}), json::out_of_range);
}

}  // namespace
}  // namespace tvx::app
