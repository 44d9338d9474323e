#pragma once
// The window the frame-rate benchmarks draw into: 800 x 600 unless asked
// otherwise, with the back end, vertical sync off; and the processor time of the whole process (the
// driver's rasteriser threads included), to set beside a benchmark's own
// CPU column, which counts only the thread that draws.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/window.h"
#include "render/backend.h"
#include "render/renderer.h"

namespace tvx {

inline double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct BenchWindow {
    std::unique_ptr<platform::Window> window;
    std::unique_ptr<render::IRenderer> renderer;

    BenchWindow(render::Backend backend, std::string& error, const char* title = "torvex benchmark",
                std::int32_t width = 800, std::int32_t height = 600) {
        if (!platform::init(error)) return;
        render::InitOptions options;
        options.vsync = false;
        render::prepareBackendWindow(backend, options);
        platform::WindowOptions windowOptions;
        windowOptions.title = title;
        windowOptions.width = width;
        windowOptions.height = height;
        windowOptions.extraFlags = render::backendWindowFlags(backend);
        window = platform::Window::create(windowOptions, error);
        if (window) renderer = render::createBackendRenderer(backend, window->handle(), options, error);
    }
    ~BenchWindow() {
        renderer.reset();
        window.reset();
    }
};

}  // namespace tvx
