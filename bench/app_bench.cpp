// The start of the game on the sample game, mounted as torvex mounts it, per
// back end: GameApp::init (catalogue, profiles, records, sound bank and
// audio device on the dummy driver, input, menus), Session::open (window and
// renderer) and the first presented frame. Goal: under 1 s on
// OpenGL/llvmpipe. Counters: the milliseconds of each of the three steps.
// The preparation of a self-test run, per back end: the private folder and
// GameApp::init (SelfTestWorld), the run's session from the self-test
// factory, the run's hooks and the first frame drawn and read back. Goal:
// under 1 s.
// Needs a display:
//   SDL_AUDIO_DRIVER=dummy xvfb-run -a -s '-screen 0 1280x1024x24'
//     build/bench/tvx_bench_app --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/self_test.h"
#include "app/session.h"
#include "devtools/frame_capture.h"
#include "core/game_mount.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/vfs.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/backend.h"
#include "render/renderer.h"
#include "sample_game.h"
#include "temp_dir.h"
#include "ui/menu_system.h"

namespace {

using namespace tvx;
using Clock = std::chrono::steady_clock;

struct SampleMount {
    test::TempDir dir;
    core::Vfs vfs;

    SampleMount() {
        std::string error;
        if (!platform::init(error)) throw std::runtime_error(error);
        if (!sampledata::writeSampleGame(sampledata::buildSampleGame(), dir / "game", error) ||
            !core::mountGameData(vfs, dir / "game", {}, error)) {
            throw std::runtime_error(error);
        }
    }
};

SampleMount& sample() {
    static SampleMount mount;
    return mount;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_GameStart(benchmark::State& state, const char* backend) {
    core::setLogLevel(core::LogLevel::Off);  // the placeholder screens log
    core::Settings settings;
    settings.renderer.backend = backend;
    double init = 0, open = 0, frame = 0;
    for (auto _ : state) {
        test::TempDir home;
        const app::AppPaths paths{sample().dir / "game", home / "settings.json", home / "saves",
                                  home / "input.json", "dummy"};
        const Clock::time_point start = Clock::now();
        app::GameApp game(sample().vfs, settings, paths);
        std::string error;
        if (!game.init(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        const double afterInit = millisecondsSince(start);
        auto session = std::make_unique<app::Session>();
        if (!session->open(settings, error) || render::backendName(session->swappable().backend()) != backend) {
            state.SkipWithError(("no " + std::string(backend) + " renderer: " + error).c_str());
            break;
        }
        const double afterOpen = millisecondsSince(start);
        game.menus()->sprites.renderer = session->renderer();
        std::int32_t width = 0, height = 0;
        session->window()->sizeInPixels(width, height);
        game.frame(1.0 / 60, width, height);
        std::vector<std::uint8_t> pixels;
        if (!session->renderer()->readback(pixels, width, height)) {
            state.SkipWithError("no frame was presented");
            break;
        }
        const double total = millisecondsSince(start);
        state.SetIterationTime(total / 1000.0);
        init += afterInit;
        open += afterOpen - afterInit;
        frame += total - afterOpen;
        game.menus()->sprites.releaseAll();
        session.reset();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["init_ms"] = init / n;
    state.counters["open_ms"] = open / n;
    state.counters["frame_ms"] = frame / n;
}

BENCHMARK_CAPTURE(BM_GameStart, opengl, "opengl")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_GameStart, vulkan, "vulkan")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SelfTestPrepare(benchmark::State& state, render::Backend backend) {
    core::setLogLevel(core::LogLevel::Off);
    core::Settings settings;
    double world = 0, open = 0, frame = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        app::SelfTestWorld selfTest(settings, sample().dir / "game", &sample().vfs);
        if (!selfTest.app()) {
            state.SkipWithError("no application");
            break;
        }
        const double afterWorld = millisecondsSince(start);
        std::string error;
        std::unique_ptr<devtools::BackendSession> session =
            app::makeSelfTestSession(settings, backend, devtools::WindowConfig{}, error);
        if (!session) {
            state.SkipWithError(error.c_str());
            break;
        }
        const double afterOpen = millisecondsSince(start);
        devtools::Context context = selfTest.contextTemplate();
        context.session = session.get();
        context.renderer = session->renderer();
        selfTest.prepareRun(context);
        const devtools::StepResult drawn = devtools::renderFrames(context, 1);
        if (!drawn.ok) {
            state.SkipWithError(drawn.message.c_str());
            break;
        }
        const double total = millisecondsSince(start);
        state.SetIterationTime(total / 1000.0);
        world += afterWorld;
        open += afterOpen - afterWorld;
        frame += total - afterOpen;
        selfTest.finishRun(context);
        session.reset();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["world_ms"] = world / n;
    state.counters["open_ms"] = open / n;
    state.counters["frame_ms"] = frame / n;
}

BENCHMARK_CAPTURE(BM_SelfTestPrepare, opengl, render::Backend::OpenGL)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_SelfTestPrepare, vulkan, render::Backend::Vulkan)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
