#pragma once
// The program window over SDL3 and its three modes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct SDL_Window;

namespace tvx::platform {

enum class WindowMode : std::uint8_t { Windowed = 0, Fullscreen = 1, Borderless = 2 };

// Exactly "windowed", "fullscreen" or "borderless"; the out value is untouched
// on failure.
bool parseWindowMode(std::string_view text, WindowMode& mode);
// "fullscreen" for 1, "borderless" for 2, "windowed" for everything else.
std::string_view windowModeName(WindowMode mode);

struct WindowOptions {
    std::string title;
    std::int32_t width = 1024;   // windowed size (logical units) and the wished fullscreen resolution
    std::int32_t height = 768;
    WindowMode mode = WindowMode::Windowed;
    std::int32_t display = 0;    // index into SDL's list of connected displays
    bool hidden = false;
    bool resizable = false;
    std::uint64_t extraFlags = 0;  // SDL window flags added as they are
};

class Window {
public:
    static std::unique_ptr<Window> create(const WindowOptions& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // True when the window is now in that mode; the remembered mode changes
    // only then.
    bool setMode(WindowMode mode, std::int32_t width, std::int32_t height, std::string& error);
    WindowMode mode() const { return mode_; }
    std::int32_t display() const { return display_; }

    std::uint32_t id() const;
    // The drawable size in pixels; false with 0x0 when SDL cannot tell.
    bool sizeInPixels(std::int32_t& width, std::int32_t& height) const;
    // False while no frame can be drawn into it: minimised, or without pixels.
    bool canDraw() const;
    void setTitle(const std::string& title);
    void show();
    SDL_Window* handle() const { return window_; }

private:
    Window(SDL_Window* window, std::int32_t display) : window_(window), display_(display) {}
    bool applyMode(WindowMode mode, std::int32_t width, std::int32_t height, std::string& error);

    SDL_Window* window_ = nullptr;
    WindowMode mode_ = WindowMode::Windowed;
    std::int32_t display_ = 0;
};

// Records the request as the window property "tvx.mouse_grab_requested" and
// grabs or releases the mouse; nothing for no window.
void setMouseGrab(SDL_Window* window, bool grab);
bool mouseGrabRequested(SDL_Window* window);

}  // namespace tvx::platform
