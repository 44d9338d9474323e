/*
 * Splits a mesh into groups of triangles that share texture, material and shader, each with its
 * own vertex and index list for rendering. The mesh must pass its checks first, because the
 * helpers index its lists directly. Normals are computed once for the whole mesh, then every
 * triangle corner goes to its polygon's group, where equal corners share one vertex.
 */
#include "assets/vertex_groups.h"

#include <cmath>
#include <map>
#include <unordered_map>

namespace tvx::assets {

namespace {

// Negative once cast to int32, which is how renderVertex knows to leave the texture coordinates at
// their defaults. The mesh checks refuse negative indices, so a real one cannot equal it.
constexpr std::uint32_t kNoTexCoord = 0xFFFFFFFF;

// The cross product is left unnormalised: its length is twice the triangle's area, so larger faces
// weigh more in the sums of vertexNormals.
Float3 faceNormal(const Float3& p0, const Float3& p1, const Float3& p2) {
    const float ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
    const float bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
    return {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
}

render::Vertex renderVertex(const QvtMesh& m, const std::vector<Float3>& normals, std::uint32_t vi,
                            std::uint32_t ti) {
    render::Vertex v;
    v.position = m.vertexLoc[vi];
    v.normal = normals[vi];
    if (static_cast<std::int32_t>(ti) >= 0) {
        v.uv0 = m.texCoords[ti];
        v.uv1 = m.texCoords[ti];
    }
    const Float4 c = vertexColour(m, vi);
    v.color = {colourByte(c[0]), colourByte(c[1]), colourByte(c[2]), colourByte(c[3])};
    return v;
}

// Sharing is tracked per group, because the stored positions count into that group's own vertex
// list.
struct GroupBuilder {
    VertexGroup group;
    std::unordered_map<std::uint64_t, std::uint32_t> shared;  // (vertex, tex coord) to position
};

}  // namespace

std::vector<Float3> vertexNormals(const QvtMesh& m) {
    const bool shaded = !m.vertexShadeIndex.empty();
    // Vertices with the same shade index add into one sum and end up with the same normal, even at
    // different positions. Without shade indices each vertex has its own sum.
    const auto keyOf = [&](std::uint32_t v) { return shaded ? m.vertexShadeIndex[v] : v; };
    std::unordered_map<std::uint32_t, Float3> sums;
    sums.reserve(m.vertexLoc.size());
    for (const UInt3& t : m.polyVertex) {
        const Float3 n = faceNormal(m.vertexLoc[t[0]], m.vertexLoc[t[1]], m.vertexLoc[t[2]]);
        for (const std::uint32_t corner : t) {
            Float3& s = sums.try_emplace(keyOf(corner), Float3{0, 0, 0}).first->second;
            s[0] += n[0];
            s[1] += n[1];
            s[2] += n[2];
        }
    }
    std::vector<Float3> normals(m.vertexLoc.size());
    for (std::uint32_t i = 0; i < normals.size(); ++i) {
        const auto it = sums.find(keyOf(i));
        const Float3 s = it == sums.end() ? Float3{0, 0, 0} : it->second;
        const float len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        // A vertex used by no triangle, or whose face normals cancel out, gets (0, 1, 0) instead
        // of a division by zero.
        normals[i] = len > 1e-20f ? Float3{s[0] / len, s[1] / len, s[2] / len} : Float3{0, 1, 0};
    }
    return normals;
}

// Per-polygon lists win over the mesh-wide values when present. Materials are given per vertex, so
// the polygon's first corner decides for the whole triangle.
GroupKey polygonGroupKey(const QvtMesh& m, std::size_t polygon) {
    return {m.polyTexture.empty() ? m.texture : m.polyTexture[polygon],
            m.vertexMaterial.empty() ? m.material : m.vertexMaterial[m.polyVertex[polygon][0]],
            m.polyShader.empty() ? m.shader : m.polyShader[polygon]};
}

Float4 vertexColour(const QvtMesh& m, std::uint32_t vertex) {
    if (!m.vertexDCG.empty()) return m.vertexDCG[vertex];
    if (!m.vertexDIG.empty()) return {m.vertexDIG[vertex][0], m.vertexDIG[vertex][1], m.vertexDIG[vertex][2], 1};
    return {1, 1, 1, 1};
}

std::uint8_t colourByte(float c) {
    return static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(c, 0.0f), 1.0f) * 255.0f));
}

std::vector<VertexGroup> buildVertexGroups(const QvtMesh& m) {
    if (m.polyVertex.empty() || !meshCheckFailure(m).empty()) return {};
    const std::vector<Float3> normals = vertexNormals(m);
    std::vector<GroupBuilder> builders;
    std::map<GroupKey, std::size_t> byState;
    for (std::size_t t = 0; t < m.polyVertex.size(); ++t) {
        const UInt3& corners = m.polyVertex[t];
        const GroupKey key = polygonGroupKey(m, t);
        // The map holds positions in `builders`, not pointers, since adding a group can move the
        // earlier ones.
        const auto [it, added] = byState.try_emplace(key, builders.size());
        if (added) builders.push_back({{key.texture, key.material, key.shader, {}, {}}, {}});
        GroupBuilder& b = builders[it->second];
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t vi = corners[k];
            const std::uint32_t ti = m.polyUVIndex.empty() ? kNoTexCoord : m.polyUVIndex[t][k];
            const auto next = static_cast<std::uint32_t>(b.group.vertices.size());
            // The vertex index fills the upper 32 bits and the coordinate index the lower: vertex
            // 2 with coordinate 5 gives 0x200000005. A vertex used with two different coordinates
            // is therefore stored twice.
            const auto [slot, isNew] = b.shared.try_emplace(std::uint64_t{vi} << 32 | ti, next);
            if (isNew) b.group.vertices.push_back(renderVertex(m, normals, vi, ti));
            b.group.indices.push_back(slot->second);
        }
    }
    std::vector<VertexGroup> out;
    out.reserve(builders.size());
    for (GroupBuilder& b : builders) out.push_back(std::move(b.group));
    return out;
}

}  // namespace tvx::assets
