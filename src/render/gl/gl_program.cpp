/*
 * Turns GLSL text into shader and program objects. compileGlShader handles one stage, and
 * buildGlProgram links two of them and gives up its shader names, so its caller is left owning
 * just the program.
 */
#include "render/gl/gl_program.h"

#include <vector>

#include "render/gl/gl_functions.h"

namespace tvx::render::gl {
namespace {

constexpr GLsizei kLogSize = 4096;

}  // namespace

GLuint compileGlShader(std::string& error, GLenum stage, std::string_view source) {
    // glShaderSource is given no lengths and so reads up to a terminating zero, which a
    // string_view need not have; hence the copy.
    const std::string text(source);
    const GLchar* texts[] = {text.c_str()};
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, texts, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    std::vector<GLchar> log(kLogSize, 0);
    glGetShaderInfoLog(shader, kLogSize, nullptr, log.data());
    error += "GLSL compile error: ";
    error += log.data();
    glDeleteShader(shader);
    return 0;
}

GLuint buildGlProgram(std::string_view vertexSource, std::string_view fragmentSource, std::string& error) {
    const GLuint vertex = compileGlShader(error, GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = compileGlShader(error, GL_FRAGMENT_SHADER, fragmentSource);
    if (vertex == 0 || fragment == 0) {
        // GL ignores a shader name of 0, so the stage that did compile is freed without asking
        // which one failed.
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // An attached shader is only marked for deletion here and goes together with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return program;
    std::vector<GLchar> log(kLogSize, 0);
    glGetProgramInfoLog(program, kLogSize, nullptr, log.data());
    error += "GLSL link error: ";
    error += log.data();
    glDeleteProgram(program);
    return 0;
}

}  // namespace tvx::render::gl
