// Frames per second of the renderer tests' fixed scene (lit cube with its sun
// shadow, point and spot light, fogged wall, 2D overlay), and of an empty
// frame, drawn and presented through each back end (OpenGL, Vulkan without
// validation), without vertical sync. A trend figure for the machine it
// runs on, not a test. It needs an X display:
//   SDL_VIDEO_DRIVER=x11 xvfb-run -a -s '-screen 0 1280x1024x24'
//     build/bench/tvx_bench_render --benchmark_counters_tabular=true
// (one command line). "cpu_ms" is the processor time of the whole process
// (the driver's rasteriser threads included) per frame: on a machine that
// others load as well it varies less than the frame time.

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench_window.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/backend.h"
#include "test_scene.h"

namespace {

using namespace tvx;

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
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    const auto frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["cpu_ms"] = (processCpuMs() - cpuStart) / frames;
    state.counters["gpu_ms"] = renderer->frameStats().gpuMs;
    scene.destroy(*renderer);
    renderer.reset();
    window.reset();
}

BENCHMARK(BM_FixedScene)
    ->ArgNames({"width", "height", "backend"})
    ->Args({800, 600, static_cast<int>(render::Backend::OpenGL)})
    ->Args({1280, 720, static_cast<int>(render::Backend::OpenGL)})
    ->Args({800, 600, static_cast<int>(render::Backend::Vulkan)})
    ->Args({1280, 720, static_cast<int>(render::Backend::Vulkan)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

// A frame with nothing in it: the clear and the present alone, the least
// that any drawn frame costs a back end (the roster sweep's window,
// 640 x 480, and the tests' 160 x 120).
void BM_EmptyFrame(benchmark::State& state) {
    const auto backend = static_cast<render::Backend>(state.range(0));
    const auto width = static_cast<std::int32_t>(state.range(1)), height = static_cast<std::int32_t>(state.range(2));
    std::string error;
    BenchWindow bench(backend, error, "torvex empty frame benchmark", width, height);
    if (!bench.renderer) {
        state.SkipWithError(error.c_str());
        return;
    }
    render::IRenderer& renderer = *bench.renderer;
    state.SetLabel(std::string(render::backendName(backend)) + " " + renderer.info().device);
    const auto frame = [&renderer] {
        if (!renderer.beginFrame({0.1f, 0.1f, 0.12f, 1.0f})) return false;
        renderer.endFrame();
        return true;
    };
    frame();  // the first frame makes the target
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        if (!frame()) {
            state.SkipWithError("beginFrame refused a frame");
            break;
        }
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    const auto frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["cpu_ms"] = (processCpuMs() - cpuStart) / frames;
}
constexpr int kGl = static_cast<int>(render::Backend::OpenGL), kVk = static_cast<int>(render::Backend::Vulkan);
BENCHMARK(BM_EmptyFrame)
    ->ArgNames({"backend", "w", "h"})
    ->ArgsProduct({{kGl, kVk}, {640}, {480}})
    ->ArgsProduct({{kGl, kVk}, {160}, {120}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

}  // namespace
