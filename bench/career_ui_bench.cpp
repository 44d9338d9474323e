// The career screens' figures:
// - BM_CarStageDraw: CarStage::draw of the sample car on the discarding
//   renderer after warm-up; counters: draw items and heap allocations per
//   draw (the goal is none).
// - BM_GarageFps: the garage with its turning car (and, for comparison,
//   without a car), frame after frame, in an 800 x 600 window on each back
//   end with vertical sync off (under an X display: xvfb-run
//   build/bench/tvx_bench_career_ui --benchmark_filter=Fps).
// - BM_CareerUiExpect: "career_ui_expect" on a year-old career with every
//   catalogue car (48 weeks passed), against a snapshot of the whole state
//   (form 0) and on one value changed since a snapshot (form 1); the goal
//   is 5 ms a check.
// - BM_PaintShopFps: the paint shop (the turning car on its stage and the
//   live paint preview) the same way; the goal is 60 frames a second on
//   llvmpipe. Counters: previews, the preview paints applied per frame while
//   the choice does not change (the goal is none); cpu_ms, the processor
//   time of the whole process per frame (the CPU column counts only the
//   drawing thread; the rest is the driver's rasteriser threads).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "alloc_counter.h"
#include "bench_window.h"
#include "career_game_files.h"
#include "career_ui/car_stage.h"
#include "career_ui/career_screens.h"
#include "career_ui/self_test_ops.h"
#include "devtools/context.h"
#include "devtools/registry.h"
#include "career_ui/screen_parts.h"
#include "core/log.h"
#include "discarding_renderer.h"
#include "game/career.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/backend.h"
#include "sample_catalogue.h"
#include "save/settings_blob.h"
#include "ui/builtin_screens.h"
#include "ui/menu_system.h"

namespace tvx {
namespace {

// A career with one stock car and menus over the sample game's career data.
struct GarageWorld {
    core::Vfs vfs;
    save::SettingsBlob record;
    game::CareerRng rng;
    game::Career career{test::sampleCatalogue(), rng};
    std::unique_ptr<ui::MenuSystem> menus;

    GarageWorld() {
        career_ui::test::mountCareerGame(vfs, nullptr);
        save::defaultSettings(record);
        career.newCareer("Bench");
        game::addSpecialCar(career, "Bench Car", "Car01.ini");
        ui::MenuDeps deps;
        deps.vfs = &vfs;
        deps.retailSettings = &record;
        deps.career = &career;
        menus = std::make_unique<ui::MenuSystem>(std::move(deps));
    }
};

void registerScreensOnce() {
    static const bool done = [] {
        ui::registerBuiltinScreens();
        career_ui::registerHubScreens();
        career_ui::registerGarageScreens();
        return true;
    }();
    (void)done;
}

void BM_CarStageDraw(benchmark::State& state) {
    GarageWorld world;
    test::DiscardingRenderer renderer;
    world.menus->sprites.renderer = &renderer;
    career_ui::CarStage stage(*world.menus);
    if (!stage.loadCar(world.career, world.career.state.cars.at(0))) {
        state.SkipWithError("the car did not load");
        return;
    }
    const auto frame = [&] {
        renderer.beginFrame({0, 0, 0, 1});
        stage.draw(472.65625f, 327.34375f, 283.59375f, 212.5f);
        renderer.endFrame();
    };
    for (int i = 0; i < 3; ++i) frame();
    std::size_t allocations = 0, frames = 0;
    const std::uint64_t drawsBefore = renderer.draws;
    for (auto _ : state) {
        const std::size_t before = test::heapAllocations();
        renderer.beginFrame({0, 0, 0, 1});
        stage.draw(472.65625f, 327.34375f, 283.59375f, 212.5f);
        allocations += test::heapAllocations() - before;
        renderer.endFrame();
        ++frames;
    }
    state.counters["draws"] = static_cast<double>(renderer.draws - drawsBefore) / static_cast<double>(frames);
    state.counters["allocs_per_draw"] = static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK(BM_CarStageDraw)->Unit(benchmark::kMicrosecond);


void BM_GarageFps(benchmark::State& state) {
    const auto backend = static_cast<render::Backend>(state.range(0));
    const bool withCar = state.range(1) != 0;
    std::string error;
    BenchWindow bench(backend, error, "torvex garage benchmark");
    if (!bench.renderer) {
        state.SkipWithError(error.c_str());
        return;
    }
    registerScreensOnce();
    {
        GarageWorld world;
        if (!withCar) world.career.state.cars.clear();
        if (!world.menus->start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        world.menus->titleVideoActive = false;
        world.menus->sprites.renderer = bench.renderer.get();
        world.menus->gotoScreen(12);
        for (int i = 0; i < 5; ++i) world.menus->frame(1.0 / 60.0, 800, 600);
        state.SetLabel(std::string(render::backendName(backend)) + (withCar ? " with the car " : " no car ") +
                       bench.renderer->info().device);
        for (auto _ : state) world.menus->frame(1.0 / 60.0, 800, 600);
        state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        world.menus->sprites.releaseAll();
    }
}
BENCHMARK(BM_GarageFps)
    ->ArgNames({"backend", "car"})
    ->ArgsProduct({{static_cast<int>(render::Backend::OpenGL), static_cast<int>(render::Backend::Vulkan)}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

void BM_CareerUiExpect(benchmark::State& state) {
    GarageWorld world;
    world.career.newCareer("PALKERT");
    for (int week = 0; week < 48; ++week) world.career.advanceHours(36);
    career_ui::registerHubSelfTestOps();
    devtools::Context context;
    context.services[std::type_index(typeid(ui::MenuSystem))] = world.menus.get();
    const devtools::OpFunction& snapshot = *devtools::findOp("career_ui_snapshot");
    const devtools::OpFunction& expect = *devtools::findOp("career_ui_expect");
    snapshot(context, {{"op", "career_ui_snapshot"}, {"name", "year"}});
    const nlohmann::json step = state.range(0) == 0
                                    ? nlohmann::json{{"op", "career_ui_expect"}, {"snapshot", "year"}}
                                    : nlohmann::json{{"op", "career_ui_expect"},
                                                     {"path", "cars[3].gloss"},
                                                     {"delta_from", "year"},
                                                     {"value", 0}};
    if (!expect(context, step).ok) {
        state.SkipWithError("the check failed");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(expect(context, step));
    state.counters["cars"] = static_cast<double>(world.career.state.cars.size());
    state.counters["events"] = static_cast<double>(world.career.state.events.size());
}
BENCHMARK(BM_CareerUiExpect)->ArgName("form")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
void BM_PaintShopFps(benchmark::State& state) {
    const auto backend = static_cast<render::Backend>(state.range(0));
    std::string error;
    BenchWindow bench(backend, error, "torvex paint shop benchmark");
    if (!bench.renderer) {
        state.SkipWithError(error.c_str());
        return;
    }
    registerScreensOnce();
    {
        GarageWorld world;
        if (!world.menus->start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        world.menus->titleVideoActive = false;
        world.menus->sprites.renderer = bench.renderer.get();
        world.menus->gotoScreen(16);
        for (int i = 0; i < 5; ++i) world.menus->frame(1.0 / 60.0, 800, 600);
        state.SetLabel(std::string(render::backendName(backend)) + " " + bench.renderer->info().device);
        const std::int64_t before = career_ui::previewPaintsApplied(*world.menus->current);
        const double cpuStart = processCpuMs();
        for (auto _ : state) world.menus->frame(1.0 / 60.0, 800, 600);
        const double cpuMs = processCpuMs() - cpuStart;
        const std::int64_t after = career_ui::previewPaintsApplied(*world.menus->current);
        state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["cpu_ms"] = cpuMs / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
        state.counters["previews"] =
            static_cast<double>(after - before) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
        world.menus->sprites.releaseAll();
    }
}
BENCHMARK(BM_PaintShopFps)
    ->ArgNames({"backend"})
    ->Arg(static_cast<int>(render::Backend::OpenGL))
    ->Arg(static_cast<int>(render::Backend::Vulkan))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

}  // namespace
}  // namespace tvx
