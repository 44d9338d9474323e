#pragma once
// OpenGL debug messages (debug contexts only): they go to SDL's log in the
// render category as "GL: <message>", and errors, undefined and deprecated
// behaviour are counted process-wide so that a run can check it caused none.

#include <cstdint>

#include <GL/glcorearb.h>

namespace tvx::render::gl {

// Counted messages since the process started, over every renderer; never reset.
std::int32_t validationMessageCount();

// Installed with glDebugMessageCallback; notifications are dropped.
void APIENTRY glDebugCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                              const GLchar* message, const void* user);

}  // namespace tvx::render::gl
