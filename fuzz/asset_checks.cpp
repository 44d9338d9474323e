/*
 * Stops the fuzzer, through require, when data that an asset reader accepted breaks what later
 * code counts on. The level check starts with the scene check and goes on to entities, surfaces,
 * clip trees and markers. Some calls drop their result: they are there to run the code on the
 * data. No state is kept between calls.
 */
#include "asset_checks.h"

#include "assets/level_markers.h"
#include "assets/vertex_groups.h"
#include "fuzz_support.h"

namespace tvx::fuzz {
namespace {

using namespace assets;

// -1 stands for "none" and passes even for an empty list. With a size of 3, the values -1, 0 and 2
// pass, while 3 and -2 fail.
template <class T>
bool indexOk(T index, std::size_t size) {
    return index == -1 || (index >= 0 && static_cast<std::size_t>(index) < size);
}

void requireDrawable(const QvtMesh& m, const QvtScene& s) {
    // Comes first because the grouping and the normals below work on the same mesh.
    require(meshCheckFailure(m).empty(), "a mesh of a built scene fails its check: " + meshCheckFailure(m));
    require(indexOk(m.texture, s.textures.size()) && indexOk(m.material, s.materials.size()),
            "a mesh's texture or material out of range");
    for (const std::int32_t t : m.polyTexture) require(indexOk(t, s.textures.size()), "a polygon texture out of range");
    for (const std::int32_t x : m.vertexMaterial) require(indexOk(x, s.materials.size()), "a vertex material out of range");
    for (const std::int32_t l : m.lodMeshes) require(indexOk(l, s.meshes.size()), "a detail level out of range");
    std::size_t indices = 0;
    for (const VertexGroup& g : buildVertexGroups(m)) {
        require(!g.indices.empty() && g.indices.size() % 3 == 0, "a vertex group without whole triangles");
        for (const std::uint32_t i : g.indices) require(i < g.vertices.size(), "a vertex index out of its group");
        indices += g.indices.size();
    }
    // Each polygon must come back as three indices, whatever group it lands in: 10 polygons split
    // into groups of 12 and 18 indices give 30.
    require(indices == 3 * m.polyVertex.size(), "vertex groups that lose or add triangles");
    require(vertexNormals(m).size() == m.vertexLoc.size(), "a normal count unlike the vertex count");
}

}  // namespace

void requireUsable(const QvtScene& s) {
    require(!s.nodes.empty() && s.nodes[0].classId == kClassHierController, "a scene without its root");
    for (std::size_t i = 0; i < s.nodes.size(); ++i) {
        const QvtNode& n = s.nodes[i];
        require(indexOk(n.parent, s.nodes.size()) && indexOk(n.mesh, s.meshes.size()), "a node index out of range");
        (void)nodeWorldMatrix(s.nodes, static_cast<std::int32_t>(i));
        (void)sampleMatrixTrack(n, 7.5);
    }
    for (const QvtMesh& m : s.meshes) requireDrawable(m, s);
}

void requireUsable(const CompactSurface& s) {
    require(s.points.size() <= kMaxCompactPoints, "a surface above the point limit");
    // A triangle takes 16 bytes, so a surface of 160 bytes can hold at most 10.
    require(s.triangles.size() * 16 <= s.byteSize, "a surface with more triangles than its bytes hold");
    for (const SurfaceTriangle& t : s.triangles) {
        require(t.material <= 127, "a surface material out of range");
        for (const std::uint16_t i : t.point) require(i < s.points.size(), "a surface point out of range");
    }
}

void requireWalkable(const ClipBsp& tree) {
    // The last point is huge, to try the walk with extreme plane distances.
    for (const Float3& p : {Float3{0, 0, 0}, Float3{2, 0, 100}, Float3{-100, 5, 700}, Float3{1e30f, -1e30f, 0}}) {
        const std::int32_t r = tree.classify(p);
        // A negative result passes as it is; any other must index a node.
        require(r < 0 || static_cast<std::size_t>(r) < tree.nodes.size(), "a clip walk that leaves the tree");
    }
}

void requireUsable(const LevelData& level) {
    requireUsable(level.scene);
    for (const LevelEntity& e : level.entities) {
        require(indexOk(e.nodeIndex, level.scene.nodes.size()) && indexOk(e.physicsIndex, level.physicsObjects.size()) &&
                    indexOk(e.clipIndex, level.clipTrees.size()),
                "an entity index out of range");
    }
    for (const PhysicsObject& o : level.physicsObjects) {
        // An object may have no surface, which is not a finding.
        if (!o.surface) continue;
        requireUsable(*o.surface);
        // Triangles do not share world points: 4 triangles give 12.
        require(entityWorldPoints(o).size() == 3 * o.surface->triangles.size(), "world points unlike the triangles");
    }
    for (const ClipBsp& tree : level.clipTrees) requireWalkable(tree);
    // The marker name is fixed, whatever level the input describes.
    const LevelMarkers m = readLevelMarkers(level, "TRACK_DRAG_01");
    for (const std::int32_t i : m.countdownEntities) require(indexOk(i, level.entities.size()), "a countdown light out of range");
    require(indexOk(m.skyboxNode, level.scene.nodes.size()), "a sky box out of range");
    // Both sides must agree, so an index of 0 or more that yields no tree is a finding, and so is
    // a tree without an index.
    require((m.clipBsp(level) != nullptr) == (m.clipBspIndex >= 0), "a clip tree index that names none");
}

}  // namespace tvx::fuzz
