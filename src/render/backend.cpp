/*
 * Each function branches on Vulkan alone, so one backend value gives a matching name, window flag,
 * preparation and renderer, with OpenGL as the fallback throughout.
 */
#include "render/backend.h"

#include <SDL3/SDL.h>

#include "render/gl/gl_renderer.h"
#include "render/vk/vk_renderer.h"

namespace tvx::render {

std::string_view backendName(Backend backend) { return backend == Backend::Vulkan ? "vulkan" : "opengl"; }

std::uint64_t backendWindowFlags(Backend backend) {
    return backend == Backend::Vulkan ? SDL_WINDOW_VULKAN : SDL_WINDOW_OPENGL;
}

void prepareBackendWindow(Backend backend, const InitOptions& options) {
    // SDL applies GL attributes while creating the window, so they must be set before it exists.
    if (backend != Backend::Vulkan) setGlWindowAttributes(options);
}

std::unique_ptr<IRenderer> createBackendRenderer(Backend backend, SDL_Window* window, const InitOptions& options,
                                                 std::string& error) {
    if (backend == Backend::Vulkan) return createVkRenderer(window, options, error);
    return createGlRenderer(window, options, error);
}

}  // namespace tvx::render
