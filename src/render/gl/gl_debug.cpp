/*
 * The callback sends driver messages to SDL's log and raises a shared counter for the kinds that
 * count as validation failures; validationMessageCount reads it.
 */
#include "render/gl/gl_debug.h"

#include <SDL3/SDL.h>

#include <atomic>

namespace tvx::render::gl {
namespace {

// Atomic because a driver may run the callback on another thread when debug output is not
// synchronous.
std::atomic<std::int32_t> counted{0};

}  // namespace

std::int32_t validationMessageCount() { return counted.load(); }

void APIENTRY glDebugCallback(GLenum /*source*/, GLenum type, GLuint /*id*/, GLenum severity, GLsizei /*length*/,
                              const GLchar* message, const void* /*user*/) {
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION) return;
    SDL_LogPriority priority = SDL_LOG_PRIORITY_WARN;
    if (type == GL_DEBUG_TYPE_ERROR) {
        priority = SDL_LOG_PRIORITY_ERROR;
        ++counted;
    } else if (type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR || type == GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR) {
        ++counted;
    }
    SDL_LogMessage(SDL_LOG_CATEGORY_RENDER, priority, "GL: %s", message ? message : "");
}

}  // namespace tvx::render::gl
