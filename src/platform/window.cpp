/*
 * Wraps an SDL window and switches it between windowed, fullscreen and borderless. create makes a
 * plain window first and then goes through setMode for the other modes, so both paths share
 * applyMode and its error texts. The remembered mode follows only a switch that SDL confirmed. The
 * mouse grab functions work on a bare SDL handle and keep the request in the window's properties.
 */
#include "platform/window.h"

#include <SDL3/SDL.h>

#include "core/log.h"
#include "platform/display.h"

namespace tvx::platform {
namespace {

constexpr const char* kMouseGrabProperty = "tvx.mouse_grab_requested";

bool switchFailed(std::string& error) {
    const char* reason = SDL_GetError();
    // A window system that never applies the change (for example one without a
    // window manager) leaves SDL's error text empty.
    error = std::string("cannot switch window mode: ") +
            (reason && *reason ? reason : "the window system did not apply the change");
    return false;
}

}  // namespace

bool parseWindowMode(std::string_view text, WindowMode& mode) {
    if (text == "windowed") {
        mode = WindowMode::Windowed;
    } else if (text == "fullscreen") {
        mode = WindowMode::Fullscreen;
    } else if (text == "borderless") {
        mode = WindowMode::Borderless;
    } else {
        return false;
    }
    return true;
}

std::string_view windowModeName(WindowMode mode) {
    switch (mode) {
        case WindowMode::Fullscreen: return "fullscreen";
        case WindowMode::Borderless: return "borderless";
        default: return "windowed";
    }
}

std::unique_ptr<Window> Window::create(const WindowOptions& options, std::string& error) {
    SDL_WindowFlags flags = options.extraFlags | SDL_WINDOW_HIGH_PIXEL_DENSITY;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    SDL_Window* handle = SDL_CreateWindow(options.title.c_str(), options.width, options.height, flags);
    if (!handle) {
        error = std::string("SDL_CreateWindow failed: ") + SDL_GetError();
        return nullptr;
    }
    // From here the object owns the handle, so the failing return below destroys the SDL window as
    // well.
    std::unique_ptr<Window> window(new Window(handle, options.display));
    // Windowed needs no switch: the window was created in that size, and mode_ starts as Windowed.
    if (options.mode != WindowMode::Windowed &&
        !window->setMode(options.mode, options.width, options.height, error)) {
        return nullptr;
    }
    return window;
}

Window::~Window() {
    if (window_) SDL_DestroyWindow(window_);
}

bool Window::setMode(WindowMode mode, std::int32_t width, std::int32_t height, std::string& error) {
    if (!applyMode(mode, width, height, error)) return false;
    mode_ = mode;
    return true;
}

bool Window::applyMode(WindowMode mode, std::int32_t width, std::int32_t height, std::string& error) {
    // Drops text left by earlier SDL calls; otherwise switchFailed could report an old, unrelated
    // error as the reason.
    SDL_ClearError();
    if (mode == WindowMode::Fullscreen) {
        SDL_DisplayMode closest;
        // The rate 0 leaves the refresh rate to SDL, and true admits high-density modes. The
        // wished size need not exist exactly; the log line below shows what was taken.
        if (!SDL_GetClosestFullscreenDisplayMode(displayIdFromIndex(display_), width, height, 0.0f, true,
                                                 &closest)) {
            error = fmt::format("no fullscreen mode close to {}x{}: {}", width, height, SDL_GetError());
            return false;
        }
        if (!SDL_SetWindowFullscreenMode(window_, &closest) || !SDL_SetWindowFullscreen(window_, true)) {
            return switchFailed(error);
        }
        core::logInfo("fullscreen mode {}x{}@{:.1f}", closest.w, closest.h, closest.refresh_rate);
    } else if (mode == WindowMode::Borderless) {
        // A null mode makes SDL's fullscreen cover the desktop at its current mode, so width and
        // height play no part here.
        if (!SDL_SetWindowFullscreenMode(window_, nullptr) || !SDL_SetWindowFullscreen(window_, true)) {
            return switchFailed(error);
        }
    } else {
        if (!SDL_SetWindowFullscreen(window_, false) || !SDL_SetWindowSize(window_, width, height)) {
            return switchFailed(error);
        }
    }
    // Window systems may apply the requests above later. Waiting for them here lets setMode return
    // true only once the change has taken effect.
    if (!SDL_SyncWindow(window_)) return switchFailed(error);
    return true;
}

std::uint32_t Window::id() const { return SDL_GetWindowID(window_); }

bool Window::sizeInPixels(std::int32_t& width, std::int32_t& height) const {
    int w = 0, h = 0;
    if (!SDL_GetWindowSizeInPixels(window_, &w, &h)) {
        // Both outputs are written on failure too, so a caller that ignores the result sees 0x0.
        width = height = 0;
        return false;
    }
    width = w;
    height = h;
    return true;
}

bool Window::canDraw() const {
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) return false;
    std::int32_t width = 0, height = 0;
    return sizeInPixels(width, height) && width > 0 && height > 0;
}

void Window::setTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void Window::show() { SDL_ShowWindow(window_); }

void setMouseGrab(SDL_Window* window, bool grab) {
    if (!window) return;
    // The wish is stored apart from SDL's own grab state, so mouseGrabRequested still reports it
    // when the grab itself does not succeed.
    SDL_SetBooleanProperty(SDL_GetWindowProperties(window), kMouseGrabProperty, grab);
    SDL_SetWindowMouseGrab(window, grab);
}

bool mouseGrabRequested(SDL_Window* window) {
    if (!window) return false;
    // The default false answers for windows on which setMouseGrab has not run.
    return SDL_GetBooleanProperty(SDL_GetWindowProperties(window), kMouseGrabProperty, false);
}

}  // namespace tvx::platform
