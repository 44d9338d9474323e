#include "render/backend.h"

#include <SDL3/SDL.h>

#include "render/gl/gl_renderer.h"

namespace tvx::render {
namespace {

// The Vulkan back end's factory takes this place once it is part of the build.
std::unique_ptr<IRenderer> createVulkanBackend(SDL_Window* /*window*/, const InitOptions& /*options*/,
                                               std::string& error) {
    error = "the Vulkan back end is not part of this build";
    return nullptr;
}

}  // namespace

std::string_view backendName(Backend backend) { return backend == Backend::Vulkan ? "vulkan" : "opengl"; }

std::uint64_t backendWindowFlags(Backend backend) {
    return backend == Backend::Vulkan ? SDL_WINDOW_VULKAN : SDL_WINDOW_OPENGL;
}

void prepareBackendWindow(Backend backend, const InitOptions& options) {
    if (backend != Backend::Vulkan) setGlWindowAttributes(options);
}

std::unique_ptr<IRenderer> createBackendRenderer(Backend backend, SDL_Window* window, const InitOptions& options,
                                                 std::string& error) {
    if (backend == Backend::Vulkan) return createVulkanBackend(window, options, error);
    return createGlRenderer(window, options, error);
}

}  // namespace tvx::render
