// Frames per second of the renderer tests' fixed scene (lit cube with its sun
// shadow, point and spot light, fogged wall, 2D overlay), and of an empty
// frame, drawn and presented through each back end (OpenGL, Vulkan without
// validation), without vertical sync. A trend figure for the machine it
// runs on, not a test. It needs an X display:
//   SDL_VIDEO_DRIVER=x11 xvfb-run -a -s '-screen 0 1280x1024x24'
//     build/bench/tvx_bench_render --benchmark_counters_tabular=true
// (one command line). Beside the scene stand the floor under it: the
// renderer's empty frame (clear and present), and the least work that puts
// a frame on the same window through the same window system path without
// the renderer (OpenGL: clear and swap; Vulkan: acquire, clear, present,
// with the clear made straight into the swapchain image, into an R8G8B8A8
// image blitted over, or into a B8G8R8A8 image copied over). What that
// floor costs is the driver's and the window system's own. The scene is also
// drawn into a hidden window ("shown:0"): the same frames, rendered but not
// shown (Vulkan acquires, copies and presents nothing; OpenGL still swaps,
// into a window the X server does not draw), which tells the renderer's work
// from the way to the screen. "cpu_ms" is the processor time of the whole
// process (the driver's rasteriser threads included) per frame: on a machine
// that others load as well it varies less than the frame time.

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench_window.h"
#include "minimal_present.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/backend.h"
#include "test_scene.h"

namespace {

using namespace tvx;

constexpr int kGl = static_cast<int>(render::Backend::OpenGL);
constexpr int kVk = static_cast<int>(render::Backend::Vulkan);

void setRates(benchmark::State& state, double cpuStart) {
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    const auto frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["cpu_ms"] = (processCpuMs() - cpuStart) / frames;
}

// Arguments width, height, back end and, for Vulkan, the path to the
// swapchain image (bench::PresentPath).
void BM_MinimalPresent(benchmark::State& state) {
    const auto backend = static_cast<render::Backend>(state.range(2));
    const auto path = static_cast<bench::PresentPath>(state.range(3));
    std::string error;
    BenchWindow bench(backend, error, "torvex minimal present", static_cast<std::int32_t>(state.range(0)),
                      static_cast<std::int32_t>(state.range(1)), false);
    std::unique_ptr<bench::MinimalPresenter> presenter;
    if (bench.window && backend == render::Backend::Vulkan) {
        presenter = bench::createMinimalVulkan(bench.window->handle(), path, error);
    } else if (bench.window) {
        presenter = bench::createMinimalGl(bench.window->handle(), error);
    }
    if (!presenter || !presenter->frame()) {
        state.SkipWithError(error.empty() ? "the first frame failed" : error.c_str());
        return;
    }
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        if (!presenter->frame()) {
            state.SkipWithError("a frame failed");
            break;
        }
    }
    setRates(state, cpuStart);
}
BENCHMARK(BM_MinimalPresent)
    ->ArgNames({"width", "height", "backend", "path"})
    ->Args({800, 600, kGl, 0})
    ->Args({800, 600, kVk, static_cast<int>(bench::PresentPath::ClearSwapchain)})
    ->Args({800, 600, kVk, static_cast<int>(bench::PresentPath::BlitFromRgba)})
    ->Args({800, 600, kVk, static_cast<int>(bench::PresentPath::CopyFromBgra)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

// The renderer's frame without draws: cleared and presented.
void BM_EmptyFrame(benchmark::State& state) {
    const auto backend = static_cast<render::Backend>(state.range(2));
    std::string error;
    BenchWindow bench(backend, error, "torvex empty frame", static_cast<std::int32_t>(state.range(0)),
                      static_cast<std::int32_t>(state.range(1)));
    if (!bench.renderer || !bench.renderer->beginFrame({0, 0, 0, 1})) {
        state.SkipWithError(error.empty() ? "beginFrame refused a frame" : error.c_str());
        return;
    }
    bench.renderer->endFrame();
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        if (!bench.renderer->beginFrame({0, 0, 0, 1})) {
            state.SkipWithError("beginFrame refused a frame");
            break;
        }
        bench.renderer->endFrame();
    }
    setRates(state, cpuStart);
}
BENCHMARK(BM_EmptyFrame)
    ->ArgNames({"width", "height", "backend"})
    ->Args({800, 600, kGl})
    ->Args({800, 600, kVk})
    ->Args({640, 480, kGl})  // the roster sweep's window
    ->Args({640, 480, kVk})
    ->Args({160, 120, kGl})  // the tests' small race window
    ->Args({160, 120, kVk})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

void BM_FixedScene(benchmark::State& state) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto height = static_cast<std::int32_t>(state.range(1));
    const auto backend = static_cast<render::Backend>(state.range(2));
    std::string error;
    if (!platform::init(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    render::InitOptions options;
    options.vsync = false;
    render::prepareBackendWindow(backend, options);
    platform::WindowOptions windowOptions;
    windowOptions.title = "torvex renderer benchmark";
    windowOptions.width = width;
    windowOptions.height = height;
    windowOptions.extraFlags = render::backendWindowFlags(backend);
    windowOptions.hidden = state.range(3) == 0;
    auto window = platform::Window::create(windowOptions, error);
    auto renderer = window ? render::createBackendRenderer(backend, window->handle(), options, error) : nullptr;
    test::TestScene scene;
    if (!renderer || !scene.create(*renderer)) {
        state.SkipWithError(error.empty() ? "the scene's resources were refused" : error.c_str());
        return;
    }
    state.SetLabel(std::string(render::backendName(backend)) + " " + renderer->info().device);
    scene.drawFrame(*renderer, width, height);  // the first frame makes the target
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        if (!scene.drawFrame(*renderer, width, height)) {
            state.SkipWithError("beginFrame refused a frame");
            break;
        }
    }
    setRates(state, cpuStart);
    state.counters["gpu_ms"] = renderer->frameStats().gpuMs;
    scene.destroy(*renderer);
    renderer.reset();
    window.reset();
}

BENCHMARK(BM_FixedScene)
    ->ArgNames({"width", "height", "backend", "shown"})
    ->Args({800, 600, kGl, 1})
    ->Args({1280, 720, kGl, 1})
    ->Args({800, 600, kVk, 1})
    ->Args({1280, 720, kVk, 1})
    ->Args({800, 600, kGl, 0})
    ->Args({800, 600, kVk, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

}  // namespace
