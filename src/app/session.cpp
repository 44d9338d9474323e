/*
 * Opens a window with a renderer on it from the settings, and later changes both with as little
 * rebuilding as the change allows. Opening tries the configured back end and then the other one;
 * the settings that were opened or applied are kept in `applied_`, and later changes are measured
 * against that copy. Changes go from a call on the live window or renderer, through a new back end
 * on the same window, up to a full reopen, which is also where a failed back-end restart ends.
 */
#include "app/session.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <utility>

#include "core/log.h"
#include "render/backend.h"

namespace tvx::app {
namespace {

constexpr const char* kWindowTitle = "Torvex: Velmorine";

// Only the exact text "opengl" selects OpenGL; other text, even "OpenGL" or an empty string,
// selects Vulkan.
render::Backend backendFromText(const std::string& text) {
    return text == "opengl" ? render::Backend::OpenGL : render::Backend::Vulkan;
}

render::Backend otherBackend(render::Backend backend) {
    return backend == render::Backend::OpenGL ? render::Backend::Vulkan : render::Backend::OpenGL;
}

platform::WindowMode modeFromText(const std::string& text) {
    // Starts as Windowed so the result is defined even if the parser writes nothing; its return
    // value is not looked at.
    platform::WindowMode mode = platform::WindowMode::Windowed;
    platform::parseWindowMode(text, mode);
    return mode;
}

// A NaN on either side counts as a change.
bool floatChanged(float a, float b) { return !(a == b); }

// Lists the options that reach a back end only through its InitOptions. Vsync is left out because
// `applySettings` switches it on the live renderer.
bool needsBackendRestart(const core::RendererSettings& now, const core::RendererSettings& before) {
    return now.msaa != before.msaa || floatChanged(now.anisotropy, before.anisotropy) ||
           now.uiFilter != before.uiFilter || now.validation != before.validation;
}

}  // namespace

BackendStarter realBackends() {
    return {render::prepareBackendWindow, render::createBackendRenderer};
}

render::InitOptions makeSessionConfig(const Session& session, const core::Settings& settings) {
    render::InitOptions options{};
    options.vsync = settings.renderer.vsync && !session.noVsync;
    options.validation = settings.renderer.validation;
    options.msaa = settings.renderer.msaa;
    options.anisotropy = settings.renderer.anisotropy;
    options.sharpUi = settings.renderer.uiFilter == "sharp";
    options.pipelineCache = session.pipelineCache;
    return options;
}

platform::WindowOptions makeSessionWindowOptions(const Session& session, const core::Settings& settings) {
    platform::WindowOptions options;
    options.title = kWindowTitle;
    options.width = settings.display.width;
    options.height = settings.display.height;
    options.mode = modeFromText(settings.display.mode);
    options.display = settings.display.display;
    options.hidden = session.hidden;
    options.resizable = true;
    options.extraFlags = 0;
    return options;
}

Session::Session() : Session(realBackends()) {}

Session::Session(BackendStarter backends) : backends_(std::move(backends)) {}

Session::~Session() { close(); }

// The address stays the same across back-end restarts, so clients can keep the pointer; it is null
// while no back end is installed.
render::IRenderer* Session::renderer() { return hasBackend_ ? &swappable_ : nullptr; }

void Session::install(std::unique_ptr<render::IRenderer> backend) {
    // Must be read before the move, which leaves `backend` null.
    hasBackend_ = backend != nullptr;
    swappable_.setRenderer(std::move(backend));
}

void Session::close() {
    // The back end was created on this window's handle, so it has to go while the window still
    // exists.
    install(nullptr);
    window_.reset();
}

bool Session::createRenderer(render::Backend backend, const platform::WindowOptions& options,
                             const render::InitOptions& init, std::string& error) {
    close();
    platform::WindowOptions windowOptions = options;
    // The flags depend on the back end, so each attempt, including the fallback, sets them on its
    // own copy of the options.
    windowOptions.extraFlags = render::backendWindowFlags(backend);
    // Runs before the window is created, so that whatever the back end sets up can affect that
    // creation.
    backends_.prepareWindow(backend, init);
    window_ = platform::Window::create(windowOptions, error);
    if (!window_) return false;
    auto created = backends_.create(backend, window_->handle(), init, error);
    if (!created) {
        close();
        return false;
    }
    const render::RendererInfo& info = created->info();
    core::logInfo("renderer {}: {} ({})", render::backendName(backend), info.device, info.version);
    install(std::move(created));
    return true;
}

bool Session::open(const core::Settings& settings, std::string& error) {
    const platform::WindowOptions windowOptions = makeSessionWindowOptions(*this, settings);
    const render::InitOptions init = makeSessionConfig(*this, settings);
    const render::Backend first = backendFromText(settings.renderer.backend);
    const render::Backend fallback = otherBackend(first);
    if (!createRenderer(first, windowOptions, init, error)) {
        core::logWarn("renderer {}: unavailable ({}), falling back to {}", settings.renderer.backend, error,
                      render::backendName(fallback));
        std::string second;
        if (!createRenderer(fallback, windowOptions, init, second)) {
            // When both fail, the caller gets both reasons: "A" and then "B" become "A; <fallback
            // name>: B".
            error += fmt::format("; {}: {}", render::backendName(fallback), second);
            return false;
        }
        error.clear();
    }
    // Stores the requested settings even after a fallback, so `applied_.renderer.backend` may
    // differ from the back end that is running.
    applied_ = settings;
    SDL_HideCursor();
    platform::setMouseGrab(window_->handle(), settings.input.confineMouse);
    return true;
}

bool Session::applyDisplay(core::Settings& settings, std::string& error) {
    close();
    if (open(settings, error)) return true;
    core::logError("display settings failed ({}); reverting to OpenGL windowed 1024x768", error);
    // Changes the caller's own settings, which therefore describe the fallback configuration
    // afterwards, whether or not the second opening succeeds.
    settings.renderer.backend = "opengl";
    settings.display.mode = "windowed";
    settings.display.width = 1024;
    settings.display.height = 768;
    std::string second;
    if (open(settings, second)) return true;
    error += "; " + second;
    return false;
}

bool Session::restartBackend(const core::Settings& settings, std::string& error) {
    // Read before `install(nullptr)` takes the back end away. The running one is recreated, which
    // after a fallback is not the one named in the settings.
    const render::Backend running = swappable_.backend();
    const render::InitOptions init = makeSessionConfig(*this, settings);
    install(nullptr);
    backends_.prepareWindow(running, init);
    auto created = backends_.create(running, window_->handle(), init, error);
    if (!created) {
        core::logError("renderer {}: {}; reopening", render::backendName(running), error);
        // The window is still open here but has no back end; `applySettings` responds with a full
        // reopen.
        return false;
    }
    install(std::move(created));
    core::logInfo("renderer {} recreated (msaa {}, anisotropy {}, menu scaling {})", render::backendName(running),
                  settings.renderer.msaa, settings.renderer.anisotropy, settings.renderer.uiFilter);
    return true;
}

bool Session::applySettings(core::Settings& settings, std::string& error) {
    if (!window_ || !hasBackend_) return applyDisplay(settings, error);
    // Both tests are needed. If "vulkan" fell back to OpenGL, unchanged settings do not retry
    // Vulkan on each call, and a later switch to "opengl" needs no reopen because OpenGL is
    // already running.
    if (settings.renderer.backend != applied_.renderer.backend &&
        swappable_.backend() != backendFromText(settings.renderer.backend)) {
        return applyDisplay(settings, error);
    }
    if (settings.display.display != applied_.display.display) return applyDisplay(settings, error);
    if (needsBackendRestart(settings.renderer, applied_.renderer) && !restartBackend(settings, error)) {
        return applyDisplay(settings, error);
    }
    const platform::WindowMode mode = modeFromText(settings.display.mode);
    // The mode is compared with the live window but the size with the last applied settings. A
    // 1024x768 window dragged to 1200x900 thus keeps its size when an unrelated setting changes.
    if (mode != window_->mode() || settings.display.width != applied_.display.width ||
        settings.display.height != applied_.display.height) {
        if (!window_->setMode(mode, settings.display.width, settings.display.height, error)) return false;
        std::int32_t width = 0, height = 0;
        // The renderer is given the window's real pixel size, which can differ from the configured
        // one, for instance in fullscreen or on a scaled display.
        window_->sizeInPixels(width, height);
        if (hasBackend_) swappable_.resize(width, height);
    }
    if (settings.renderer.vsync != applied_.renderer.vsync) {
        swappable_.setVsync(settings.renderer.vsync && !noVsync);
    }
    if (settings.input.confineMouse != applied_.input.confineMouse) {
        platform::setMouseGrab(window_->handle(), settings.input.confineMouse);
    }
    // Reached only when every step succeeded; after an early failure the old copy stays, so the
    // next call still sees the differences.
    applied_ = settings;
    return true;
}

}  // namespace tvx::app
