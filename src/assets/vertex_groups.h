#pragma once
// Drawable geometry of one mesh: render vertices with smoothed normals and
// triangle indices, split into one group per (texture, material, shader word).
// The scene's model builder shares the normals, the grouping key and the
// colour rule with it.

#include <compare>
#include <cstdint>
#include <vector>

#include "assets/qvt_mesh.h"
#include "render/types.h"

namespace tvx::assets {

struct VertexGroup {
    std::int32_t texture = -1;
    std::int32_t material = -1;
    std::uint32_t shader = 0;
    std::vector<render::Vertex> vertices;  // in order of first use
    std::vector<std::uint32_t> indices;    // three per triangle, into vertices
};

// Groups in the order of their first triangle. The mesh must have passed the
// reader's checks (every mesh of a built scene has); a mesh that fails them
// gives no groups.
std::vector<VertexGroup> buildVertexGroups(const QvtMesh& mesh);

// One normal per vertex, in the mesh's own frame: the normalised sum of the
// face vectors (p1 - p0) x (p2 - p0), not normalised so that larger faces
// weigh more, of every corner with the vertex's smoothing key (its
// VertexShadeIndex entry, else its own index); (0, 1, 0) where the sum has no
// length. The mesh must have passed the reader's checks.
std::vector<Float3> vertexNormals(const QvtMesh& mesh);

// What a polygon is grouped by: its texture (the per-polygon entry, else the
// mesh's), the material of its first corner (the per-vertex entry, else the
// mesh's) and its shader word (the per-polygon entry, else the mesh's).
// Compared field by field in that order.
struct GroupKey {
    std::int32_t texture = -1;
    std::int32_t material = -1;
    std::uint32_t shader = 0;
    friend auto operator<=>(const GroupKey&, const GroupKey&) = default;
};
GroupKey polygonGroupKey(const QvtMesh& mesh, std::size_t polygon);

// A vertex's colour before it becomes bytes: white; red, green and blue from
// VertexDIGPass1 when the mesh has it; all four from VertexDCGPass1 when the
// mesh has it (it wins over the first).
Float4 vertexColour(const QvtMesh& mesh, std::uint32_t vertex);

// 0 to 1 as a byte, halves away from zero; below 0 is 0, above 1 is 255, and
// a channel that is no number is 0.
std::uint8_t colourByte(float c);

}  // namespace tvx::assets
