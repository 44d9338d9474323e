#pragma once
// The window the frame-rate benchmarks draw into: 800 x 600 with the back
// end, vertical sync off.

#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/window.h"
#include "render/backend.h"
#include "render/renderer.h"

namespace tvx {

struct BenchWindow {
    std::unique_ptr<platform::Window> window;
    std::unique_ptr<render::IRenderer> renderer;

    BenchWindow(render::Backend backend, std::string& error, const char* title = "torvex benchmark") {
        if (!platform::init(error)) return;
        render::InitOptions options;
        options.vsync = false;
        render::prepareBackendWindow(backend, options);
        platform::WindowOptions windowOptions;
        windowOptions.title = title;
        windowOptions.width = 800;
        windowOptions.height = 600;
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
