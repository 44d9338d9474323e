#pragma once
// Compiling and linking the GLSL programs of the back end. Failures append
// "GLSL compile error: <log>" or "GLSL link error: <log>" to the error text,
// after what it holds, without a separator. A context must be current.

#include <string>
#include <string_view>

#include <GL/glcorearb.h>

namespace tvx::render::gl {

// The shader of the stage, or 0.
GLuint compileGlShader(std::string& error, GLenum stage, std::string_view source);
// The linked program, or 0. Both stages are compiled even when the first fails.
GLuint buildGlProgram(std::string_view vertexSource, std::string_view fragmentSource, std::string& error);

}  // namespace tvx::render::gl
