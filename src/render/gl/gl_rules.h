#pragma once
// The decisions of the OpenGL back end that need no context: how the value
// types map to OpenGL state, how much of a mesh a draw item covers, what a
// draw counts, and the start-up checks. Kept apart from the GL calls so that
// they can be checked without a display.

#include <cstdint>
#include <string>

#include <GL/glcorearb.h>

#include "render/types.h"

namespace tvx::render::gl {

GLenum glWrapMode(TextureWrap wrap);            // any other value repeats
GLenum glPrimitive(Topology topology);          // any other value is a triangle list
// Key of the shared plain sampler of a pair of wrap modes.
std::uint32_t samplerKey(TextureWrap wrapU, TextureWrap wrapV);

struct TextureFilters {
    GLenum min = GL_LINEAR;
    GLenum mag = GL_LINEAR;
    bool trilinear = false;
};
TextureFilters textureFilters(TextureFilter filter, std::uint32_t levels);
// The anisotropy a texture gets, or 0 for none (only trilinear textures, and
// only when both the device and the option go above 1).
float textureAnisotropy(bool trilinear, float deviceMax, float option);
// What a driver may build a shader variant for in a texture's sampling: its
// filters, wrap modes, level count, anisotropy and whether each side is a
// power of two. Textures of one key sample alike.
std::uint64_t samplingKey(const TextureFilters& filters, TextureWrap wrapU, TextureWrap wrapV, std::uint32_t levels,
                          bool anisotropic, std::uint32_t width, std::uint32_t height);

struct BlendState {
    bool enabled = false;
    GLenum source = GL_ONE;
    GLenum destination = GL_ZERO;
};
// Values above Modulate draw without blending.
BlendState blendState(BlendMode mode);

// Bytes between the draw blocks of one flush: the smallest multiple of the
// uniform-buffer offset alignment that holds a DrawUBO.
std::uint32_t drawBlockStride(std::int32_t alignment);

// The part of a mesh one draw item covers; count 0 draws nothing.
struct MeshRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};
MeshRange meshRange(std::uint32_t meshIndexCount, std::uint32_t meshVertexCount, std::uint32_t firstIndex,
                    std::uint32_t indexCount);
std::uint32_t trianglesOf(GLenum primitive, std::uint32_t count);

// Why a context of this version with this first missing entry point (null
// for none) cannot run the back end; empty when it can. The version is
// reported before a missing entry point.
std::string startupFailure(GLint major, GLint minor, const char* missing);
bool hasAnisotropyByVersion(GLint major, GLint minor);

}  // namespace tvx::render::gl
