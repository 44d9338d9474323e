#pragma once
// The three shader programs (sprite, shadow, scene), each a vertex and a
// fragment stage: the GLSL 4.50 texts, which the OpenGL back end compiles as
// they are, and their SPIR-V 1.6 builds for Vulkan 1.3 (compiled with VULKAN
// defined). Both are made from src/render/shaders at build time.

#include <cstdint>
#include <span>
#include <string_view>

namespace tvx::render {

extern const std::string_view spriteVertexShader;
extern const std::string_view spriteFragmentShader;
extern const std::string_view shadowVertexShader;
extern const std::string_view shadowFragmentShader;
extern const std::string_view sceneVertexShader;
extern const std::string_view sceneFragmentShader;

extern const std::span<const std::uint32_t> spriteVertexSpirv;
extern const std::span<const std::uint32_t> spriteFragmentSpirv;
extern const std::span<const std::uint32_t> shadowVertexSpirv;
extern const std::span<const std::uint32_t> shadowFragmentSpirv;
extern const std::span<const std::uint32_t> sceneVertexSpirv;
extern const std::span<const std::uint32_t> sceneFragmentSpirv;

struct ShaderSource {
    const char* file;                     // "sprite.vert", ...
    std::string_view glsl;
    std::span<const std::uint32_t> spirv;
};

// The six stages in the order sprite, shadow, scene (vertex before fragment).
std::span<const ShaderSource> allShaders();

}  // namespace tvx::render
