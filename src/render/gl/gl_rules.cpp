/*
 * Turns the renderer's value types into OpenGL enums and works out the numbers a draw or a
 * start-up check needs. Each function depends on its arguments alone and makes no OpenGL call, so
 * they can run in any order. The filters chosen by textureFilters are an input of samplingKey.
 */
#include "render/gl/gl_rules.h"

#include <algorithm>

#include <fmt/format.h>

#include "render/uniforms.h"

namespace tvx::render::gl {

GLenum glWrapMode(TextureWrap wrap) {
    switch (wrap) {
        case TextureWrap::Clamp: return GL_CLAMP_TO_EDGE;
        case TextureWrap::Mirror: return GL_MIRRORED_REPEAT;
        default: return GL_REPEAT;
    }
}

GLenum glPrimitive(Topology topology) {
    switch (topology) {
        case Topology::TriangleStrip: return GL_TRIANGLE_STRIP;
        case Topology::Lines: return GL_LINES;
        default: return GL_TRIANGLES;
    }
}

std::uint32_t samplerKey(TextureWrap wrapU, TextureWrap wrapV) {
    // GL_LINEAR fits in the low 16 bits, so wrapU starts at bit 16 and wrapV at bit 20; a wrapU of
    // 16 or more would run into wrapV.
    return static_cast<std::uint32_t>(wrapV) * (1u << 20) + static_cast<std::uint32_t>(wrapU) * (1u << 16) +
           GL_LINEAR;
}

std::uint64_t samplingKey(const TextureFilters& filters, TextureWrap wrapU, TextureWrap wrapV, std::uint32_t levels,
                          bool anisotropic, std::uint32_t width, std::uint32_t height) {
    const auto powerOfTwo = [](std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; };
    // Each field has its own bits, and widening to 64 bits comes before the shift. Levels are
    // capped at 63 to fit the six bits below the anisotropy flag.
    return std::uint64_t{filters.min} | std::uint64_t{filters.mag} << 16 |
           std::uint64_t{static_cast<std::uint8_t>(wrapU) & 0xFu} << 32 |
           std::uint64_t{static_cast<std::uint8_t>(wrapV) & 0xFu} << 36 | std::uint64_t{std::min(levels, 63u)} << 40 |
           std::uint64_t{anisotropic} << 46 | std::uint64_t{powerOfTwo(width)} << 47 |
           std::uint64_t{powerOfTwo(height)} << 48;
}

TextureFilters textureFilters(TextureFilter filter, std::uint32_t levels) {
    if (filter == TextureFilter::Trilinear && levels >= 2) return {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, true};
    if (filter == TextureFilter::Nearest) return {GL_NEAREST, GL_NEAREST, false};
    return {GL_LINEAR, GL_LINEAR, false};
}

float textureAnisotropy(bool trilinear, float deviceMax, float option) {
    // The negated comparisons also turn a NaN into 0.
    if (!trilinear || !(deviceMax > 1) || !(option > 1)) return 0;
    return std::min(deviceMax, option);
}

BlendState blendState(BlendMode mode) {
    switch (mode) {
        case BlendMode::AlphaBlend: return {true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
        case BlendMode::Additive: return {true, GL_SRC_ALPHA, GL_ONE};
        case BlendMode::Modulate: return {true, GL_DST_COLOR, GL_ZERO};
        default: return {};
    }
}

std::uint32_t drawBlockStride(std::int32_t alignment) {
    const auto block = static_cast<std::uint32_t>(sizeof(DrawUBO));
    // An alignment of 0 or less becomes 1, which keeps the division below defined.
    const auto align = static_cast<std::uint32_t>(std::max(alignment, 1));
    return (block + align - 1) / align * align;
}

MeshRange meshRange(std::uint32_t meshIndexCount, std::uint32_t meshVertexCount, std::uint32_t firstIndex,
                    std::uint32_t indexCount) {
    const std::uint32_t n = meshIndexCount != 0 ? meshIndexCount : meshVertexCount;
    // Returning here keeps the subtraction below from wrapping around.
    if (firstIndex >= n) return {firstIndex, 0};
    const std::uint32_t rest = n - firstIndex;
    // An indexCount of 0 means the rest of the mesh. With 36 indices, a first of 30 and a count of
    // 12, only 6 are drawn.
    return {firstIndex, indexCount != 0 && indexCount < rest ? indexCount : rest};
}

std::uint32_t trianglesOf(GLenum primitive, std::uint32_t count) {
    if (primitive == GL_TRIANGLES) return count / 3;
    if (primitive == GL_TRIANGLE_STRIP) return count > 2 ? count - 2 : 0;
    return 0;
}

std::string startupFailure(GLint major, GLint minor, const char* missing) {
    if (major * 10 + minor < 45) return fmt::format("OpenGL 4.5 core required, got {}.{}", major, minor);
    if (missing) return fmt::format("OpenGL: driver lacks {}", missing);
    return {};
}

// Anisotropic filtering is core from OpenGL 4.6, so 4.5 gives false.
bool hasAnisotropyByVersion(GLint major, GLint minor) { return major * 10 + minor > 45; }

}  // namespace tvx::render::gl
