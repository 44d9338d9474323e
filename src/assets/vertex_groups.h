#pragma once
// Drawable geometry of one mesh: render vertices with smoothed normals and
// triangle indices, split into one group per (texture, material, shader word).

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

}  // namespace tvx::assets
