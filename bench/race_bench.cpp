// The race's benchmarks.
// - A quarter-mile race of two cars on the dragstrip (length 157.087), driven
//   by a fixed driver: the brake and first gear in the countdown, full
//   throttle held, an up-shift whenever the needle reads 85. Each iteration
//   starts the session and ticks it at 60 Hz until the result is decided.
//   Goal: at least 1000 times real time (the counter sim_seconds is
//   simulated race time per second of wall time), and no heap allocation in
//   a tick after the start (allocs_per_tick).
// - A race frame: one race tick (session, head-up display, view) and one
//   frame of the race view and the head-up display, mid-race on the sample
//   strip with both cars and the tyre smoke, with no skid mark or all 2048
//   laid; on a renderer that discards everything (what the race itself costs
//   the processor), and on each real back end at 800 x 600 and 1280 x 720,
//   presented without vertical sync (frames per second). The real back ends
//   need an X display:
//     SDL_VIDEO_DRIVER=x11 xvfb-run -a -s '-screen 0 1280x1024x24'
//       build/bench/tvx_bench_race --benchmark_counters_tabular=true
// - A race's start on each back end: the load and the first 120 frames of a
//   race on a renderer that has drawn nothing yet (BM_RaceStart).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "alloc_counter.h"
#include "bench_window.h"
#include "discarding_renderer.h"
#include "platform/display.h"
#include "platform/window.h"
#include "race/race_hud.h"
#include "race/race_session.h"
#include "race/race_view.h"
#include "race_fixtures.h"
#include "race_world.h"
#include "render/backend.h"
#include "scene/asset_cache.h"

namespace {

using namespace tvx;

race::RaceSetup quarterMileSetup() {
    race::RaceSetup setup;
    setup.kind = race::RaceKind::Quick;
    setup.location = 5;
    setup.carStats = test::sampleCarStats();
    const auto tuned = [](float rating, float level) {
        race::RaceCar car;
        car.rating = rating;
        car.tuning = {level, level, level, level, level, level, level};
        car.nitro = 1;
        return car;
    };
    setup.player = tuned(13.5f, 0.5f);
    setup.opponent = tuned(13.2f, 0.52f);
    setup.opponentEt = 13.5f;
    return setup;
}

void BM_QuarterMileRace(benchmark::State& state) {
    const race::RaceSetup setup = quarterMileSetup();
    const race::TrackInfo track = race::defaultTrackInfo(5);
    race::RaceSession session;
    std::uint64_t ticks = 0, races = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        session.start(setup, track);
        const std::size_t before = test::heapAllocations();
        while (!session.over && session.tickCount < 60 * 60) {
            session.tick(test::fixedDriverInput(session), 1.0 / 60);
        }
        allocations += test::heapAllocations() - before;
        ticks += session.tickCount;
        ++races;
    }
    if (!session.over) state.SkipWithError("the race was not decided within a minute");
    state.counters["sim_seconds"] = benchmark::Counter(static_cast<double>(ticks) / 60, benchmark::Counter::kIsRate);
    state.counters["ticks_per_race"] = static_cast<double>(ticks) / static_cast<double>(races);
    state.counters["allocs_per_tick"] = static_cast<double>(allocations) / static_cast<double>(ticks);
    state.counters["player_et"] = session.playerEt;
    state.counters["opponent_et"] = session.opponentEt;
}
BENCHMARK(BM_QuarterMileRace)->Unit(benchmark::kMicrosecond);

// ---- race frames -----------------------------------------------------------

// A race on the sample strip, loaded over a renderer and run to 2.5 s after
// the green (the player's nitrous burning, its smoke in the air).
struct RaceScene {
    scene::AssetCache cache;
    race::RaceSetup setup = test::stripRaceSetup();
    std::unique_ptr<race::RaceView> view;
    std::unique_ptr<race::RaceHud> hud;
    race::RaceSession session;
    std::string error;
    std::uint64_t greenTick = 0;
    bool skids = false;  // every skid mark kept laid

    explicit RaceScene(render::IRenderer& renderer) : cache(&renderer, &test::raceWorld().vfs) {
        view = race::RaceView::load(cache, setup, error);
        if (view) hud = race::RaceHud::load(cache, error);
        if (!hud) return;
        view->applyLighting(true, "day");
        view->prepareDraws(renderer);
        hud->prepareDraws(renderer);
        rewind();
    }
    // A new start, run to 2.5 s after its green; needed before the finish,
    // and before the laid skid marks fade.
    bool needsRewind() const {
        return session.playerCar.distance > 120 || (skids && !(view->skidMarks[0].age >= 0 && view->skidMarks[0].age < 10));
    }
    void rewind() {
        session.start(setup, view->trackInfo());
        greenTick = 0;
        while (!session.lights.green || session.lights.time - session.lights.greenTime < 2.5) tick();
        if (skids) layAllSkidMarks();
    }
    void layAllSkidMarks() {
        skids = true;
        for (std::size_t i = 0; i < view->skidMarks.size(); ++i) {
            race::SkidMark& m = view->skidMarks[i];
            m.age = static_cast<float>(i % 100) * 0.01f;
            m.position = {1.6775f + static_cast<float>(i % 2) * 0.6f, 0.025f, -4.0f - static_cast<float>(i / 2) * 0.1f};
        }
    }
    void tick() {
        race::CarInput in = test::fixedDriverInput(session);
        if (session.lights.green && greenTick == 0) greenTick = session.tickCount;
        in.boost = greenTick != 0 && session.tickCount == greenTick + 90;
        session.tick(in, 1.0 / 60);
        hud->update(session, 1.0 / 60);
        view->update(session, 1.0 / 60, 0);
    }
    bool frame(render::IRenderer& renderer, std::int32_t width, std::int32_t height, bool withView = true,
               bool withHud = true) {
        if (!renderer.beginFrame(view->level().clearColor())) return false;
        if (withView) view->draw(renderer, {0, 0, width, height}, session, 0.5);
        // The 4:3 display in the middle, the wide layout beside it.
        const std::int32_t w = std::min(width, height * 4 / 3);
        if (withHud) hud->draw(renderer, {(width - w) / 2, 0, w, height}, session, 0.5, width);
        renderer.endFrame();
        return true;
    }
};

// The processor's part of a race frame (tick and frame), without a GPU.
void BM_RaceFrameCpu(benchmark::State& state) {
    test::DiscardingRenderer renderer;
    RaceScene race(renderer);
    if (!race.hud) {
        state.SkipWithError(race.error.c_str());
        return;
    }
    if (state.range(0) != 0) race.layAllSkidMarks();
    const std::uint64_t drawsBefore = renderer.draws;
    std::size_t allocations = 0;
    for (auto _ : state) {
        if (race.needsRewind()) {
            state.PauseTiming();
            race.rewind();
            state.ResumeTiming();
        }
        const std::size_t before = test::heapAllocations();
        race.tick();
        race.frame(renderer, 800, 600);
        allocations += test::heapAllocations() - before;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["skid_marks"] = static_cast<double>(state.range(0));
    state.counters["items_per_frame"] = static_cast<double>(renderer.draws - drawsBefore) / frames;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
}
BENCHMARK(BM_RaceFrameCpu)->ArgName("skids")->Arg(0)->Arg(2048)->Unit(benchmark::kMicrosecond);

// What a frame is made of, for BM_RaceFrame's fifth argument.
enum FramePart : int { kWholeFrame = 0, kNoSunShadows = 1, kViewOnly = 2, kHudOnly = 3 };

// Race frames drawn and presented by a real back end (Vulkan without
// validation): arguments back end, width, height, skid marks and, for
// finding what costs the time, the part drawn (FramePart).
void BM_RaceFrame(benchmark::State& state) {
    const auto backend = static_cast<render::Backend>(state.range(0));
    const auto width = static_cast<std::int32_t>(state.range(1)), height = static_cast<std::int32_t>(state.range(2));
    const auto part = static_cast<FramePart>(state.range(4));
    std::string error;
    if (!platform::init(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    render::InitOptions options;
    options.vsync = false;
    render::prepareBackendWindow(backend, options);
    platform::WindowOptions windowOptions;
    windowOptions.title = "torvex race benchmark";
    windowOptions.width = width;
    windowOptions.height = height;
    windowOptions.extraFlags = render::backendWindowFlags(backend);
    auto window = platform::Window::create(windowOptions, error);
    auto renderer = window ? render::createBackendRenderer(backend, window->handle(), options, error) : nullptr;
    if (!renderer) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        RaceScene race(*renderer);
        if (!race.hud) {
            state.SkipWithError(race.error.c_str());
            return;
        }
        if (state.range(3) != 0) race.layAllSkidMarks();
        if (part == kNoSunShadows) race.view->applyLighting(false, "day");
        const bool withView = part != kHudOnly, withHud = part != kViewOnly;
        state.SetLabel(std::string(render::backendName(backend)) + " " + renderer->info().device);
        race.frame(*renderer, width, height, withView, withHud);
        for (auto _ : state) {
            if (race.needsRewind()) {
                state.PauseTiming();
                race.rewind();
                state.ResumeTiming();
            }
            race.tick();
            if (!race.frame(*renderer, width, height, withView, withHud)) {
                state.SkipWithError("beginFrame refused a frame");
                break;
            }
        }
        state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["draw_calls"] = renderer->frameStats().drawCalls;
        state.counters["skid_marks"] = static_cast<double>(state.range(3));
    }
    renderer.reset();
    window.reset();
}
// A race's start on a new renderer (nothing made on the GPU yet): the load
// of the view and the head-up display, then the first 120 frames, each timed
// on its own (its tick, its frame and the wait for a free frame slot that
// the driver's work on earlier frames may cause). Counters: load_ms,
// first_frame_ms, first_10_ms and first_120_ms (sums), slowest_ms, and
// steady_ms (the median of frames 61 to 120). One iteration per run: a
// second would find the first's pipelines made. The drivers keep a shader
// cache on disk; MESA_SHADER_CACHE_DISABLE=true measures a first start.
void BM_RaceStart(benchmark::State& state) {
    const auto backend = static_cast<render::Backend>(state.range(0));
    std::string error;
    BenchWindow bench(backend, error, "torvex race start benchmark");
    if (!bench.renderer) {
        state.SkipWithError(error.c_str());
        return;
    }
    render::IRenderer& renderer = *bench.renderer;
    state.SetLabel(std::string(render::backendName(backend)) + " " + renderer.info().device);
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (auto _ : state) {
        const auto start = Clock::now();
        RaceScene race(renderer);
        if (!race.hud) {
            state.SkipWithError(race.error.c_str());
            return;
        }
        state.counters["load_ms"] = ms(Clock::now() - start);
        std::vector<double> frames;
        for (int i = 0; i < 120; ++i) {
            const auto before = Clock::now();
            race.tick();
            if (!race.frame(renderer, 800, 600)) {
                state.SkipWithError("beginFrame refused a frame");
                return;
            }
            frames.push_back(ms(Clock::now() - before));
        }
        const auto sum = [&](std::size_t n) { return std::accumulate(frames.begin(), frames.begin() + n, 0.0); };
        state.counters["first_frame_ms"] = frames[0];
        state.counters["first_10_ms"] = sum(10);
        state.counters["first_120_ms"] = sum(120);
        state.counters["slowest_ms"] = *std::max_element(frames.begin(), frames.end());
        std::vector<double> late(frames.begin() + 60, frames.end());
        std::nth_element(late.begin(), late.begin() + 30, late.end());
        state.counters["steady_ms"] = late[30];
    }
}
BENCHMARK(BM_RaceStart)
    ->ArgName("backend")
    ->Arg(static_cast<int>(render::Backend::OpenGL))
    ->Arg(static_cast<int>(render::Backend::Vulkan))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr int kGl = static_cast<int>(render::Backend::OpenGL), kVk = static_cast<int>(render::Backend::Vulkan);
BENCHMARK(BM_RaceFrame)
    ->ArgNames({"backend", "w", "h", "skids", "part"})
    ->ArgsProduct({{kGl, kVk}, {800}, {600}, {0, 2048}, {kWholeFrame}})
    ->ArgsProduct({{kGl, kVk}, {1280}, {720}, {0, 2048}, {kWholeFrame}})
    ->ArgsProduct({{kGl, kVk}, {800}, {600}, {0}, {kNoSunShadows, kViewOnly, kHudOnly}})
    // The roster sweep's window, and the small one its tests use.
    ->ArgsProduct({{kGl, kVk}, {640}, {480}, {0}, {kWholeFrame}})
    ->ArgsProduct({{kGl, kVk}, {160}, {120}, {0}, {kWholeFrame, kNoSunShadows}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

}  // namespace
