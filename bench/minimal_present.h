#pragma once
// The least work that puts a frame on the window through the same window
// system path as the back ends: for Vulkan the same instance extensions,
// surface, swapchain choices (format, present mode, image count) and two
// frames in flight; for OpenGL the same context attributes and swap
// interval. What a frame costs here is the driver's and the window
// system's own share, the floor under the renderer's empty frame.

#include <SDL3/SDL.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tvx::bench {

// How a Vulkan frame reaches the swapchain image.
enum class PresentPath : std::uint8_t {
    ClearSwapchain = 0,  // clear the acquired image itself
    BlitFromRgba = 1,    // clear an R8G8B8A8 image, blit it into the acquired one
    CopyFromBgra = 2,    // clear a B8G8R8A8 image, copy it into the acquired one
};

class MinimalPresenter {
public:
    virtual ~MinimalPresenter() = default;
    // One frame: clear (and copy or blit) and present; false when the
    // frame could not be made.
    virtual bool frame() = 0;
};

// `window` was made with the back end's window flags and lives longer than
// the presenter; null with the reason in `error` on failure.
std::unique_ptr<MinimalPresenter> createMinimalVulkan(SDL_Window* window, PresentPath path, std::string& error);
std::unique_ptr<MinimalPresenter> createMinimalGl(SDL_Window* window, std::string& error);

}  // namespace tvx::bench
