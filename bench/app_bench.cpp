// The start of the game on the sample game, mounted as torvex mounts it, per
// back end: GameApp::init (catalogue, profiles, records, sound bank and
// audio device on the dummy driver, input, menus), Session::open (window and
// renderer) and the first presented frame. Goal: under 1 s on
// OpenGL/llvmpipe. Counters: the milliseconds of each of the three steps.
// The preparation of a self-test run, per back end: the private folder and
// GameApp::init (SelfTestWorld), the run's session from the self-test
// factory, the run's hooks and the first frame drawn and read back. Goal:
// under 1 s.
// And the load of a quick race from the main menu, per back end: from the
// race request (the quick-race hook and the race start, which loads the
// level, both cars, the display and the engine sounds behind the loading
// screen) to the first race frame presented. Goal: under 1 s. Counters:
// the milliseconds of the load and of the first frame.
// And a quick race's start as a player meets it (BM_FirstRaceFrame): the
// torvex program on the sample game, in an 800x600 window on an X server
// of its own, with an input script that skips the title video and clicks
// QUICK RACE; the time is the race's own, from its start to its first
// presented frame, as the program logs it ("race: first frame"), with the
// loading part of it. Cases per back end: cold (new per-user folders and an
// empty driver shader cache, MESA_SHADER_CACHE_DIR), warm (the same folders
// and cache again) and, on Vulkan, second (the program's pipeline cache kept
// from a first run, the driver's cache emptied). Goals: warm at most 0.5 s
// on both back ends, cold at most 2 s on OpenGL, second at most 1 s on
// Vulkan. Counters: the medians of the runs (first_frame_ms, load_ms) and
// the bytes of the pipeline cache file after the runs.
// And the processor share of a game in the background (BM_BackgroundCpu):
// the game run's own loop (GameRun, the player's settings: no frame-rate
// limit) on a menu screen, first shown, then minimised, each for 3 s, per
// back end. Counters: the processor time of the whole process per second of
// each phase (1 is one core; the driver's threads count too) and the loop's
// passes per second. Goal: a minimised game spends a small part of what a
// shown one does, and far from a whole core. Minimising needs a window
// manager; one is started on the display when none runs.
// Needs a display:
//   SDL_AUDIO_DRIVER=dummy xvfb-run -a -s '-screen 0 1280x1024x24'
//     build/bench/tvx_bench_app --benchmark_counters_tabular=true

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/game_run.h"
#include "app/self_test.h"
#include "app/session.h"
#include "child_process.h"
#include "devtools/frame_capture.h"
#include "core/game_mount.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/vfs.h"
#include "bench_window.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/window.h"
#include "race/race_mode.h"
#include "render/backend.h"
#include "render/renderer.h"
#include "sample_game.h"
#include "temp_dir.h"
#include "ui/menu_system.h"
#include "ui/screen_ids.h"
#include "window_manager.h"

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


// A quick race from the started menus: request to the first race frame.
void BM_RaceLoad(benchmark::State& state, const char* backend) {
    core::setLogLevel(core::LogLevel::Off);
    core::Settings settings;
    settings.renderer.backend = backend;
    settings.renderer.vsync = false;
    test::TempDir home;
    const app::AppPaths paths{sample().dir / "game", home / "settings.json", home / "saves", home / "input.json",
                              "dummy"};
    app::GameApp game(sample().vfs, settings, paths);
    std::string error;
    auto session = std::make_unique<app::Session>();
    if (!game.init(error) || !session->open(settings, error) ||
        render::backendName(session->swappable().backend()) != backend) {
        state.SkipWithError(("no " + std::string(backend) + " game: " + error).c_str());
        return;
    }
    ui::MenuSystem& menus = *game.menus();
    menus.sprites.renderer = session->renderer();
    menus.titleVideoActive = false;
    std::int32_t width = 0, height = 0;
    session->window()->sizeInPixels(width, height);
    game.frame(1.0 / 60, width, height);
    double load = 0, frame = 0;
    std::vector<std::uint8_t> pixels;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        menus.services.quickRace();
        if (!game.startPendingRace()) {
            state.SkipWithError("the race did not start");
            break;
        }
        const double loaded = millisecondsSince(start);
        game.frame(1.0 / 60, width, height);
        if (!game.raceRunning() || !session->renderer()->readback(pixels, width, height)) {
            state.SkipWithError("no race frame was presented");
            break;
        }
        const double total = millisecondsSince(start);
        state.SetIterationTime(total / 1000.0);
        load += loaded;
        frame += total - loaded;
        game.endRace();
    }
    const double n = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["load_ms"] = load / n;
    state.counters["first_frame_ms"] = frame / n;
    menus.sprites.releaseAll();
    session.reset();
}

BENCHMARK_CAPTURE(BM_GameStart, opengl, "opengl")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_GameStart, vulkan, "vulkan")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_RaceLoad, opengl, "opengl")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_RaceLoad, vulkan, "vulkan")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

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

// ---- a quick race's start in the program ----

enum class Caches { Cold, Warm, Second };

// The first race frame's line of a run: its two times, or none.
struct RaceStart {
    double firstFrameMs = 0;
    double loadMs = 0;
};

std::optional<RaceStart> raceStartOf(const std::string& log) {
    const std::string marker = "race: first frame ";
    const std::size_t at = log.find(marker);
    RaceStart times;
    if (at == std::string::npos ||
        std::sscanf(log.c_str() + at + marker.size(), "%lf ms after the start (%lf ms loading)", &times.firstFrameMs,
                    &times.loadMs) != 2) {
        return std::nullopt;
    }
    return times;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One player's machine: per-user folders and a driver shader cache.
struct Player {
    test::TempDir dir;
    std::unique_ptr<test::ChildFolders> folders;
    int cacheGeneration = 0;
    std::filesystem::path shaderCache;

    Player() { fresh(); }
    void fresh() {
        std::filesystem::remove_all(dir / "user");
        folders = std::make_unique<test::ChildFolders>(dir / "user");
        emptyShaderCache();
    }
    void emptyShaderCache() {
        shaderCache = dir / ("mesa-" + std::to_string(cacheGeneration++));
        std::filesystem::create_directories(shaderCache);
    }
    std::filesystem::path pipelineCache() const { return folders->local / "torvex" / "vulkan_pipeline_cache.bin"; }
};

// A quick race from the main menu: Space skips the title video, then QUICK
// RACE (at (170, 240) of the 800x600 canvas, which the window shows 1:1).
constexpr const char* kQuickRaceClick = "1 key Space tap\n1.6 mouse 170 240\n2 click\n";

std::optional<RaceStart> playQuickRace(const test::PrivateDisplay& display, const Player& player,
                                       const std::string& backend, std::string& error) {
    const std::filesystem::path script = player.dir / "quick_race.txt";
    test::writeFile(script, std::string(kQuickRaceClick));
    const std::vector<std::string> args = {"--game-dir", (sample().dir / "game").string(), "--renderer", backend,
                                           "--windowed", "--width", "800", "--height", "600", "--vsync", "off",
                                           "--input-script", script.string()};
    const test::ChildResult run = test::runChildUntil(
        TVX_TORVEX_EXE, args, *player.folders,
        {{"DISPLAY", display.name()}, {"SDL_AUDIO_DRIVER", "dummy"},
         {"MESA_SHADER_CACHE_DIR", player.shaderCache.string()}, {"MESA_SHADER_CACHE_DISABLE", std::nullopt}},
        "race: first frame", 180);
    const std::optional<RaceStart> times = raceStartOf(run.err);
    if (!times || run.err.find("[info] renderer " + backend + ":") == std::string::npos) {
        error = "no race frame on " + backend + ":\n" + run.err;
        return std::nullopt;
    }
    return times;
}

void BM_FirstRaceFrame(benchmark::State& state, const char* backend, Caches caches) {
    test::PrivateDisplay display;
    std::string error;
    if (!display.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Player player;
    if (caches != Caches::Cold && !playQuickRace(display, player, backend, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<double> firstFrame, load;
    for (auto _ : state) {
        if (caches == Caches::Cold) player.fresh();
        if (caches == Caches::Second) player.emptyShaderCache();
        const std::optional<RaceStart> times = playQuickRace(display, player, backend, error);
        if (!times) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(times->firstFrameMs / 1000.0);
        firstFrame.push_back(times->firstFrameMs);
        load.push_back(times->loadMs);
    }
    state.counters["first_frame_ms"] = median(firstFrame);
    state.counters["load_ms"] = median(load);
    std::error_code ec;
    const std::uintmax_t cacheBytes = std::filesystem::file_size(player.pipelineCache(), ec);
    state.counters["cache_bytes"] = ec ? 0.0 : static_cast<double>(cacheBytes);
}

BENCHMARK_CAPTURE(BM_FirstRaceFrame, opengl_cold, "opengl", Caches::Cold)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FirstRaceFrame, opengl_warm, "opengl", Caches::Warm)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FirstRaceFrame, vulkan_cold, "vulkan", Caches::Cold)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FirstRaceFrame, vulkan_warm, "vulkan", Caches::Warm)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FirstRaceFrame, vulkan_second, "vulkan", Caches::Second)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Where the game's loop is in BM_BackgroundCpu: it reads the clock at the
// start of every pass, so the phases change there.
class BackgroundPhases {
public:
    static constexpr std::int64_t kSettleNs = 1'000'000'000, kPhaseNs = 3'000'000'000;

    explicit BackgroundPhases(app::GameRun& run) : run_(run) {}

    std::int64_t now() {
        const std::int64_t t = platform::nowNs();
        if (start_ < 0) start_ = t;
        if (phase_ == 0 && t - start_ >= kSettleNs) begin(t, 1);
        if (phase_ == 1 && t - mark_ >= kPhaseNs) {
            shown = finish(t);
            SDL_Window* window = run_.session()->window()->handle();
            SDL_MinimizeWindow(window);
            SDL_SyncWindow(window);
            minimised = (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
            begin(platform::nowNs(), 2);
        }
        if (phase_ == 2 && t - mark_ >= kSettleNs) begin(t, 3);
        if (phase_ == 3 && t - mark_ >= kPhaseNs) {
            away = finish(t);
            phase_ = 4;
            SDL_Event quit{};
            quit.type = SDL_EVENT_QUIT;
            SDL_PushEvent(&quit);
        }
        return t;
    }

    struct Share {
        double cpu = 0;     // processor seconds per second
        double passes = 0;  // per second
    };
    Share shown, away;
    bool minimised = false;

private:
    void begin(std::int64_t t, int phase) {
        phase_ = phase;
        mark_ = t;
        cpuMark_ = processCpuMs();
        framesMark_ = run_.loop().frames;
    }
    Share finish(std::int64_t t) const {
        const double seconds = static_cast<double>(t - mark_) / 1e9;
        return {(processCpuMs() - cpuMark_) / 1e3 / seconds,
                static_cast<double>(run_.loop().frames - framesMark_) / seconds};
    }

    app::GameRun& run_;
    int phase_ = 0;
    std::int64_t start_ = -1, mark_ = 0;
    double cpuMark_ = 0;
    std::uint64_t framesMark_ = 0;
};

void BM_BackgroundCpu(benchmark::State& state, const char* backend) {
    core::setLogLevel(core::LogLevel::Off);
    std::string error;
    if (!test::ensureWindowManager(error)) {
        state.SkipWithError(("no window manager: " + error).c_str());
        return;
    }
    core::Settings settings;
    settings.renderer.backend = backend;
    settings.display.width = 800;
    settings.display.height = 600;
    const app::Cli cli;
    for (auto _ : state) {
        test::TempDir home;
        const app::AppPaths paths{sample().dir / "game", home / "settings.json", home / "saves",
                                  home / "input.json", "dummy"};
        app::GameRun run(cli, settings, sample().vfs, paths, ui::kControlsScreen);
        BackgroundPhases phases(run);
        platform::FrameClock clock;
        clock.now = [&phases] { return phases.now(); };
        run.setClock(clock);
        if (run.run() != 0 || !phases.minimised) {
            state.SkipWithError(("the game did not run or was not minimised on " + std::string(backend)).c_str());
            return;
        }
        state.SetIterationTime(2.0 * BackgroundPhases::kPhaseNs / 1e9);
        state.counters["shown_cpu"] = phases.shown.cpu;
        state.counters["minimised_cpu"] = phases.away.cpu;
        state.counters["shown_passes_s"] = phases.shown.passes;
        state.counters["minimised_passes_s"] = phases.away.passes;
    }
}

BENCHMARK_CAPTURE(BM_BackgroundCpu, opengl, "opengl")->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_BackgroundCpu, vulkan, "vulkan")->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
