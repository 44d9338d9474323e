// The game run in this process, on the sample game, with back ends the
// tests control (recording renderers in real SDL windows under Xvfb).

#include "app/game_run.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>
#include <memory>

#include "app_fixtures.h"
#include "core/settings.h"
#include "log_capture.h"
#include "platform/display.h"
#include "recording_renderer.h"
#include "window_manager.h"
#include "ui/menu_system.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using tvx::test::LogCapture;
using tvx::test::RecordingRenderer;
using tvx::test::TempDir;

// A recording back end that runs a test's function after each presented frame.
class HookedRenderer : public RecordingRenderer {
public:
    using RecordingRenderer::RecordingRenderer;
    // The recording comes first, so the hook sees the finished frame. It gets this renderer itself
    // and can set fields such as `lost` or `refuseFrames` to steer what the loop meets next. An
    // empty hook is skipped.
    void endFrame() override {
        RecordingRenderer::endFrame();
        if (afterFrame) afterFrame(*this);
    }
    std::function<void(HookedRenderer&)> afterFrame;
};

// Starts `working` back ends, then refuses every further start.
struct LimitedBackends {
    // With the default of 1 the first start succeeds and any reopening fails.
    int working = 1;
    // Counts successful starts only and is shared by all starters made from this object, so a test
    // that runs twice has to set it back to 0.
    int started = 0;
    std::function<void(HookedRenderer&)> afterFrame;

    // The returned functions hold `this`, so this object must outlive the run that uses them. The
    // first one does nothing.
    BackendStarter starter() {
        return {[](render::Backend, const render::InitOptions&) {},
                [this](render::Backend backend, SDL_Window*, const render::InitOptions&,
                       std::string& error) -> std::unique_ptr<render::IRenderer> {
                    // With `working` at 1, the first call compares 0 >= 1 and starts a renderer;
                    // the second compares 1 >= 1 and returns null with the error text.
                    if (started >= working) {
                        error = "the device is gone";
                        return nullptr;
                    }
                    ++started;
                    auto renderer = std::make_unique<HookedRenderer>("hooked", nullptr, backend);
                    // The hook is copied at the start, so it must be set before the run opens its
                    // renderer; a later change does not reach a renderer already made.
                    renderer->afterFrame = afterFrame;
                    return renderer;
                }};
    }
};

class GameRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(platform::init(error)) << error;
        game = std::make_unique<test::SampleGameFolder>();
    }
    // Takes down in reverse order of the set-up. Without the reset the static pointer would keep
    // the game folder until the program exits.
    static void TearDownTestSuite() {
        game.reset();
        platform::shutdown();
    }
    GameRunTest() {
        settings.renderer.backend = "opengl";
        settings.display.width = 320;
        settings.display.height = 240;
    }

    // Call it after the test has filled in `cli`, `settings` and `backends`. Each run writes below
    // `home`, which is new for each test, while the game data is shared.
    std::unique_ptr<GameRun> makeRun() {
        return std::make_unique<GameRun>(cli, settings, game->vfs, game->paths(home.path()), -1,
                                         backends.starter());
    }

    static std::unique_ptr<test::SampleGameFolder> game;
    TempDir home;
    Cli cli;
    core::Settings settings;
    LimitedBackends backends;
};

std::unique_ptr<test::SampleGameFolder> GameRunTest::game;

TEST_F(GameRunTest, AnUnreadableScriptEndsTheRunWithTheMenuTexturesReleased) {
    tvx::test::writeFile(home / "walk.txt", std::string("# walk\n1 key Escape tap\n2 key Return press\n"));
    cli.inputScript = home / "walk.txt";
    std::unique_ptr<GameRun> run = makeRun();
    LogCapture log;
    EXPECT_EQ(run->run(), 1);
    EXPECT_EQ(log.count("[error] input script: " + (home / "walk.txt").string() + ":3: bad key line"), 1)
        << log.text();
    EXPECT_EQ(log.count("exit after"), 0);
    EXPECT_EQ(run->session(), nullptr);
    ASSERT_NE(run->app().menus(), nullptr);
    // The menus belong to the app, which lives on after the session has gone, so a pointer left
    // here would dangle.
    EXPECT_EQ(run->app().menus()->sprites.renderer, nullptr) << "no pointer into the renderer that is gone";
    EXPECT_FALSE(fs::exists(home / "saves" / "ProfileMaster.cfg")) << "no shutdown save";
}

// The hook marks the device lost after the first frame. The restart then asks for a second start,
// which `LimitedBackends` refuses, so the run ends after 1 frame.
TEST_F(GameRunTest, ALostDeviceThatCannotReopenEndsTheRunWithOne) {
    settings.display.simHz = 0;
    backends.afterFrame = [](HookedRenderer& renderer) { renderer.lost = true; };
    std::unique_ptr<GameRun> run = makeRun();
    LogCapture log;
    EXPECT_EQ(run->run(), 1);
    const std::string text = log.text();
    EXPECT_EQ(log.count("[error] renderer device lost; restarting the renderer"), 1) << text;
    EXPECT_EQ(log.count("[error] cannot reopen a window: "), 1) << text;
    EXPECT_EQ(log.count("exit after 1 frames"), 1) << text;
    EXPECT_DOUBLE_EQ(run->loop().step, 1.0 / 60) << "simHz 0 ticks at 60 Hz";
    EXPECT_TRUE(fs::is_regular_file(home / "saves" / "ProfileMaster.cfg")) << "the records are still saved";
    EXPECT_EQ(run->session(), nullptr);
}

TEST_F(GameRunTest, ASettingsChangeThatLeavesNoRendererEndsTheRunWithOne) {
    settings.display.simHz = 120;
    GameRun* running = nullptr;
    // `running` is captured by reference because the hook is written before the run exists; it is
    // filled in before `run()` presents a frame.
    backends.afterFrame = [this, &running](HookedRenderer&) {
        settings.display.display = 1;  // a new display: the window and renderer are made again
        std::string ignored;
        running->app().menus()->services.applyDisplay(ignored);
    };
    std::unique_ptr<GameRun> run = makeRun();
    running = run.get();
    LogCapture log;
    EXPECT_EQ(run->run(), 1);
    EXPECT_EQ(log.count("[error] video settings: "), 1) << log.text();
    EXPECT_EQ(log.count("exit after 2 frames"), 1) << "applied in the frame after the change:\n" << log.text();
    EXPECT_DOUBLE_EQ(run->loop().step, 1.0 / 120);
}

TEST_F(GameRunTest, ScreenshotAfterCapturesThatFrameAndEnds) {
    backends.working = 1;
    cli.screenshotAfter = 2;
    cli.screenshotFile = home / "shots" / "b.png";
    std::unique_ptr<GameRun> run = makeRun();
    LogCapture log;
    EXPECT_EQ(run->run(), 0);
    EXPECT_EQ(log.count("screenshot 320x240 -> " + cli.screenshotFile.string()), 1)
        << "the window's size reached the renderer:\n" << log.text();
    EXPECT_EQ(log.count("exit after 2 frames"), 1) << log.text();
    EXPECT_TRUE(fs::is_regular_file(cli.screenshotFile));

    cli.screenshotFile = home / "walk.txt" / "c.png";  // below a file: cannot be written
    tvx::test::writeFile(home / "walk.txt", std::string());
    // Gives the second run its one start again. Without this the renderer would be refused, and
    // the result of 1 would say nothing about the unwritable picture.
    backends.started = 0;
    run = makeRun();
    EXPECT_EQ(run->run(), 1);
}

// A minimised window draws no frame: the loop then waits between passes
// (about a frame of 60 a second, on a fake clock here) instead of spinning,
// the game's ticks and menu frames go on in that time, and once the window
// is back the frames come again without a wait.
TEST_F(GameRunTest, WhileNoFrameCanBeDrawnTheLoopWaitsAndTheGameGoesOn) {
    std::string error;
    // Minimising an X11 window is a request to the window manager, and a bare Xvfb has none to
    // answer it.
    ASSERT_TRUE(tvx::test::ensureWindowManager(error)) << error;
    constexpr std::size_t kMinimisedPasses = 120;
    // Fake time in nanoseconds; it moves only in `sleep` and `waitForEvents` below.
    std::int64_t now = 0;
    std::vector<std::uint64_t> waits;
    std::uint64_t ticksAtMinimise = 0, ticksAtRestore = 0;
    double menuTimeAtMinimise = 0, menuTimeAtRestore = 0;
    int framesAfterRestore = 0;
    // The frame hook moves Shown to Minimised, and the 120th wait moves Minimised to Restored.
    enum class Phase { Shown, Minimised, Restored } phase = Phase::Shown;
    GameRun* running = nullptr;
    HookedRenderer* drawing = nullptr;
    const auto window = [&running] { return running->session()->window()->handle(); };

    backends.afterFrame = [&](HookedRenderer& renderer) {
        drawing = &renderer;
        if (phase == Phase::Shown) {
            SDL_MinimizeWindow(window());
            SDL_SyncWindow(window());
            renderer.refuseFrames = true;  // as the real back ends do
            ticksAtMinimise = running->app().input().tickCount;
            menuTimeAtMinimise = running->app().menus()->time;
            phase = Phase::Minimised;
        } else if (phase == Phase::Restored && ++framesAfterRestore == 3) {
            SDL_Event quit{};
            quit.type = SDL_EVENT_QUIT;
            SDL_PushEvent(&quit);
        }
    };
    std::unique_ptr<GameRun> run = makeRun();
    running = run.get();
    platform::FrameClock clock;
    // Counts clock reads. A loop that never waits would see the same time for ever, so the count
    // is what ends it; the `==` pushes the quit event only once.
    std::uint64_t reads = 0;
    clock.now = [&now, &reads] {
        // A loop that spins instead of waiting ends here, and fails below.
        if (++reads == 1'000'000) {
            SDL_Event quit{};
            quit.type = SDL_EVENT_QUIT;
            SDL_PushEvent(&quit);
        }
        return now;
    };
    clock.sleep = [&now](std::uint64_t ns) { return now += static_cast<std::int64_t>(ns); };
    int drawableWaits = 0;
    clock.waitForEvents = [&](std::uint64_t ns) {
        if (running->session()->window()->canDraw()) ++drawableWaits;
        waits.push_back(ns);
        now += static_cast<std::int64_t>(ns);
        // Acts on the 120th wait alone; later waits, while the window is still coming back, are
        // recorded but restore nothing again.
        if (waits.size() != kMinimisedPasses) return;
        SDL_RestoreWindow(window());
        SDL_SyncWindow(window());
        if (drawing != nullptr) drawing->refuseFrames = false;
        // Read inside the wait, before the loop can tick for the time just added, which is one
        // reason the comparison below allows a difference of 2.
        ticksAtRestore = running->app().input().tickCount;
        menuTimeAtRestore = running->app().menus()->time;
        phase = Phase::Restored;
    };
    run->setClock(clock);
    EXPECT_EQ(run->run(), 0);

    ASSERT_EQ(phase, Phase::Restored) << "the window was minimised and restored";
    // The window manager takes some passes to show the window again.
    EXPECT_GE(waits.size(), kMinimisedPasses);
    EXPECT_EQ(drawableWaits, 0) << "a pass that can draw does not wait";
    // 1,000,000,000 / 60 is 16,666,666.67, rounded up. The match can be exact because the fake
    // clock adds no time for the work between waits.
    EXPECT_TRUE(std::all_of(waits.begin(), waits.end(), [](std::uint64_t ns) { return ns == 16'666'667; }))
        << "each minimised pass waits the rest of a 60th of a second";
    EXPECT_EQ(framesAfterRestore, 3);
    // One tick per pass of a 60th: the game went on in real time.
    EXPECT_NEAR(static_cast<double>(ticksAtRestore - ticksAtMinimise), static_cast<double>(kMinimisedPasses), 2.0);
    // 120 passes make 2.0 s of menu time; the 0.05 s allowed is three frames.
    EXPECT_NEAR(menuTimeAtRestore - menuTimeAtMinimise, kMinimisedPasses / 60.0, 0.05) << "the menu frames ran";
}

}  // namespace
}  // namespace tvx::app
