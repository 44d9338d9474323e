#pragma once
// Choosing a back end: its name, the SDL window flag the window needs, what
// must happen before the window exists, and starting it on the window. The
// application calls prepareBackendWindow, creates the window with
// backendWindowFlags, then createBackendRenderer.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "render/renderer.h"

struct SDL_Window;

namespace tvx::render {

// "vulkan" for Vulkan, "opengl" for every other value.
std::string_view backendName(Backend backend);
// SDL's Vulkan window flag for Vulkan, its OpenGL window flag otherwise.
std::uint64_t backendWindowFlags(Backend backend);
// OpenGL: the context attributes of the window; Vulkan: nothing.
void prepareBackendWindow(Backend backend, const InitOptions& options);
// The back end started on the window, or null with the reason in error.
// Values other than Vulkan start OpenGL.
std::unique_ptr<IRenderer> createBackendRenderer(Backend backend, SDL_Window* window, const InitOptions& options,
                                                 std::string& error);

}  // namespace tvx::render
