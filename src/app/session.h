#pragma once
// The window-and-renderer session: owns the program window and the swappable
// renderer that every drawing client holds, opens both from the settings with
// a fallback to the other back end, and applies later changes of the display
// and renderer settings at the least cost.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/settings.h"
#include "devtools/backend_session.h"
#include "platform/window.h"
#include "render/swappable_renderer.h"
#include "render/types.h"

struct SDL_Window;

namespace tvx::app {

// How a session prepares the window for a back end and starts the back end
// on it. The program uses the real back ends; tests count or refuse calls.
struct BackendStarter {
    std::function<void(render::Backend, const render::InitOptions&)> prepareWindow;
    std::function<std::unique_ptr<render::IRenderer>(render::Backend, SDL_Window*, const render::InitOptions&,
                                                     std::string&)>
        create;
};

// The OpenGL and Vulkan back ends of the renderer.
BackendStarter realBackends();

class Session : public devtools::BackendSession {
public:
    Session();
    explicit Session(BackendStarter backends);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The swappable renderer while it holds a back end, else none.
    render::IRenderer* renderer() override;

    // A new window and back end for exactly this back end, no fallback.
    bool createRenderer(render::Backend backend, const platform::WindowOptions& options,
                        const render::InitOptions& init, std::string& error);
    // The first opening: the back end the settings choose, then the other.
    bool open(const core::Settings& settings, std::string& error);
    // Full reopen; when that fails, rewrites `settings` to OpenGL in a
    // windowed 1024x768 window and opens again.
    bool applyDisplay(core::Settings& settings, std::string& error);
    // Applies what changed since the settings last applied, re-creating only
    // what the change needs.
    bool applySettings(core::Settings& settings, std::string& error);

    platform::Window* window() const { return window_.get(); }
    render::SwappableRenderer& swappable() { return swappable_; }
    const render::SwappableRenderer& swappable() const { return swappable_; }
    const core::Settings& applied() const { return applied_; }

    // Set by the self-test factory before the first opening.
    bool hidden = false;   // windows are created hidden
    bool noVsync = false;  // vsync stays off whatever the settings say
    // Where the Vulkan back end keeps its pipeline cache; empty: nowhere.
    std::filesystem::path pipelineCache;

private:
    void install(std::unique_ptr<render::IRenderer> backend);  // none removes the back end
    void close();                                              // back end first, then the window
    bool restartBackend(const core::Settings& settings, std::string& error);

    std::unique_ptr<platform::Window> window_;
    render::SwappableRenderer swappable_;
    bool hasBackend_ = false;
    core::Settings applied_;
    BackendStarter backends_;
};

// The back end's start options from the settings.
render::InitOptions makeSessionConfig(const Session& session, const core::Settings& settings);
// The window options of a first opening.
platform::WindowOptions makeSessionWindowOptions(const Session& session, const core::Settings& settings);

}  // namespace tvx::app
