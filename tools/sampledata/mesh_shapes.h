#pragma once
// Mesh shapes shared by the sample models and levels: boxes with flat faces
// and level ground quads, in the fields of the first rendering pass.

#include <array>
#include <cstdint>

#include "qvt_writer.h"

namespace tvx::sampledata {

// Shader words: depth LEQUAL with write, colour, fog, vertex-colour modulate,
// texture; opaque (ONE/ZERO) and alpha-blended (SRC_ALPHA/INV_SRC_ALPHA, no
// depth write); and the opaque word without the texture.
inline constexpr std::uint32_t kOpaqueShader = 0x0000A51B;
inline constexpr std::uint32_t kGlassShader = 0x0000C5B3;
inline constexpr std::uint32_t kUntexturedShader = kOpaqueShader & ~0x8000u;

inline std::uint32_t vertexCount(const qvt::MeshData& m) { return static_cast<std::uint32_t>(m.positions.size()); }

struct FaceLook {
    std::uint32_t material = 0;
    std::uint32_t shader = kOpaqueShader;
};

std::array<FaceLook, 6> allFaces(std::uint32_t material, std::uint32_t shader = kOpaqueShader);

// A box of six faces with their own corners (flat normals), each face mapped
// onto the whole texture and given a material and a shader word; faces in
// the order +x, -x, +y, -y, +z, -z.
void addBox(qvt::MeshData& m, const qvt::Float3& lo, const qvt::Float3& hi, const std::array<FaceLook, 6>& looks);

// A box mesh of one material, without per-triangle shaders or texture coordinates.
qvt::MeshData plainBox(const qvt::Float3& lo, const qvt::Float3& hi, std::uint32_t material);

// A flat rectangle at height y facing up (+y), from (x0, z0) to (x1, z1),
// with its corners' material and the untextured shader word.
void addGroundQuad(qvt::MeshData& m, float x0, float z0, float x1, float z1, float y, std::uint32_t material);

}  // namespace tvx::sampledata
