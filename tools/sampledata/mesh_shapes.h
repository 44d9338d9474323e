#pragma once
// Mesh shapes shared by the sample models and levels: boxes with flat faces
// and level ground quads, in the fields of the first rendering pass.

#include <array>
#include <cstddef>
#include <cstdint>

#include "qvt_writer.h"

namespace tvx::sampledata {

// Shader words: depth LEQUAL with write, colour, fog, vertex-colour modulate,
// texture; opaque (ONE/ZERO) and alpha-blended (SRC_ALPHA/INV_SRC_ALPHA, no
// depth write); and the opaque word without the texture.
inline constexpr std::uint32_t kOpaqueShader = 0x0000A51B;
inline constexpr std::uint32_t kGlassShader = 0x0000C5B3;
inline constexpr std::uint32_t kUntexturedShader = kOpaqueShader & ~0x8000u;
// Additive (ONE/ONE) and modulating (ZERO/SRC_COLOR) textured words, both
// without depth writes: glows and flames, and the car's ground shadow.
inline constexpr std::uint32_t kAdditiveShader = 0x0000A533;
inline constexpr std::uint32_t kModulateShader = 0x00008553;
// The additive word without the texture: pre-lit glowing lamps of the
// levels, which the time of day does not dim.
inline constexpr std::uint32_t kUntexturedGlowShader = kAdditiveShader & ~0x8000u;

inline std::uint32_t vertexCount(const qvt::MeshData& m) { return static_cast<std::uint32_t>(m.positions.size()); }

// Shader words of the car models: the opaque word with the alpha-test bit
// (only texels of alpha 0 are dropped) and the vertex-colour word without a
// texture (pre-lit lamps).
inline constexpr std::uint32_t kAlphaTestShader = kOpaqueShader | 0x800000u;

// The part of a texture a face shows: left, top, right, bottom in 0 to 1.
struct UvRect {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

struct FaceLook {
    std::uint32_t material = 0;
    std::uint32_t shader = kOpaqueShader;
    std::uint32_t texture = 0;  // per-triangle texture (addTexturedBox only)
    UvRect uv;
    // The picture turned a quarter, so that its width runs along the face's
    // other axis (see addBox).
    bool turned = false;
};

std::array<FaceLook, 6> allFaces(std::uint32_t material, std::uint32_t shader = kOpaqueShader);

// A box of six faces with their own corners (flat normals), each face mapped
// onto its look's part of the texture and given a material and a shader word;
// faces in the order +x, -x, +y, -y, +z, -z. The picture's width runs along
// z on the -x face, x on the +z face, z on the +y face and x on the -y face,
// its height along the face's other axis (the picture's top towards +y on
// the side faces, +x on the top face); the +x and -z faces need `turned` for
// that (their width then runs along z and x, their top towards +y).
void addBox(qvt::MeshData& m, const qvt::Float3& lo, const qvt::Float3& hi, const std::array<FaceLook, 6>& looks);
// The same with each face's texture as a per-triangle texture; every box of
// the mesh must then be added this way.
void addTexturedBox(qvt::MeshData& m, const qvt::Float3& lo, const qvt::Float3& hi,
                    const std::array<FaceLook, 6>& looks);

// A box mesh of one material, without per-triangle shaders or texture coordinates.
qvt::MeshData plainBox(const qvt::Float3& lo, const qvt::Float3& hi, std::uint32_t material);

// A box mesh of one material and one texture, each face showing the whole
// texture, with the opaque shader word.
qvt::MeshData texturedBox(const qvt::Float3& lo, const qvt::Float3& hi, std::uint32_t material, std::uint32_t texture);

// A quad of the four corners (triangles 0-1-2 and 0-2-3) showing the whole
// texture (corner 0 at its bottom left, then top left, top right, bottom
// right), with one vertex colour for all four and the shader word.
qvt::MeshData texturedQuad(const std::array<qvt::Float3, 4>& corners, std::uint32_t texture, std::uint32_t material,
                           std::uint32_t shader, const qvt::Float4& colour);

// A flat rectangle at height y facing up (+y), from (x0, z0) to (x1, z1),
// with its corners' material and the untextured shader word.
void addGroundQuad(qvt::MeshData& m, float x0, float z0, float x1, float z1, float y, std::uint32_t material);

// Gives the vertices added since `from` the vertex colour c.
void colourSince(qvt::MeshData& m, std::size_t from, const qvt::Float4& c);
// Adds a box of one vertex colour and shader word, without texture
// coordinates, to a mesh of untextured pre-lit shapes.
void addColouredBox(qvt::MeshData& m, const qvt::Float3& lo, const qvt::Float3& hi, std::uint32_t material,
                    const qvt::Float4& c, std::uint32_t shader = kUntexturedShader);
// Such a mesh with the untextured word as its own; the per-triangle words
// are dropped when all of them are that word.
qvt::MeshData withUntexturedShader(qvt::MeshData m);

}  // namespace tvx::sampledata
