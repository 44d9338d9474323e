/*
 * Converts a parsed scene into meshes the renderer can draw, and caches the result by key. Loading
 * looks the key up first; on a miss the file is read, parsed and turned into nodes, and the scene
 * then moves into a new model. Textures are resolved before the meshes, because each submesh
 * copies its texture handle from the model. Every mesh is then split by group key into submeshes,
 * joined into one index list, measured and uploaded. Only animated meshes keep their vertex data
 * afterwards, for the instances to deform.
 */
#include "scene/model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "assets/qvt_file.h"
#include "assets/vertex_groups.h"
#include "core/archive.h"
#include "core/log.h"
#include "core/vfs.h"
#include "render/renderer.h"
#include "scene/asset_cache.h"

namespace tvx::scene {

namespace {

using assets::GroupKey;
using assets::QvtMesh;
using render::Vertex;

// Fields of the retail shader word.
constexpr std::uint32_t kDepthAlways = 7;
constexpr std::uint32_t kBlendZero = 0, kBlendOne = 1, kDestSrcColor = 2;

// The match is case-sensitive and may fall anywhere in the name. An index outside the texture
// list, such as -1 for none, gives Plain.
SurfaceKind surfaceKind(const assets::QvtScene& scene, std::int32_t texture) {
    if (texture < 0 || static_cast<std::size_t>(texture) >= scene.textures.size()) return SurfaceKind::Plain;
    const std::string& name = scene.textures[static_cast<std::size_t>(texture)].name;
    if (name.find("CANDYCOAT_") != std::string::npos) return SurfaceKind::CandyCoat;
    if (name.find("CHROMEEFFECT_") != std::string::npos) return SurfaceKind::ChromeEffect;
    return SurfaceKind::Plain;
}

// Reads the destination factor from bits 5 to 7, the source factor from bits 13 and 14 and the
// alpha test from bit 23. The word 0x2020 has both factors at 1 and no alpha test, so it gives 3;
// with bit 23 set as well it gives 1. Pairs not listed fall through to 2. The numbers are those of
// Submesh::blend, which the instances cast to a blend mode.
std::uint8_t blendOf(std::uint32_t word) {
    const std::uint32_t dest = word >> 5 & 7, source = word >> 13 & 3;
    const bool alphaTest = (word >> 23 & 1) != 0;
    if (source == kBlendOne && dest == kBlendZero) return alphaTest ? 1 : 0;
    if (dest == kBlendOne) return alphaTest ? 1 : 3;
    if (source == kBlendZero && dest == kDestSrcColor) return 4;
    return 2;
}

// A mesh with neither face flag set is treated like one with front faces only.
std::uint8_t cullOf(const QvtMesh& mesh) {
    if (mesh.useFrontAsTwoSided || (mesh.frontFacesEnabled && mesh.backFacesEnabled)) return 0;
    if (mesh.backFacesEnabled) return 2;
    return 1;
}

// Reads model.scene and model.textures, so both must be filled before any mesh is built. The index
// range and the centre are left for joinSubmeshes.
Submesh newSubmesh(const Model& model, const QvtMesh& mesh, const GroupKey& key) {
    Submesh s;
    s.textureIndex = key.texture;
    s.materialIndex = key.material;
    if (key.texture >= 0 && static_cast<std::size_t>(key.texture) < model.textures.size()) {
        s.texture = model.textures[static_cast<std::size_t>(key.texture)];
    }
    s.kind = surfaceKind(model.scene, key.texture);
    const std::uint32_t w = key.shader;
    s.blend = blendOf(w);
    s.cull = cullOf(mesh);
    s.depthTest = (w & 7) != kDepthAlways;
    s.depthWrite = (w >> 3 & 1) != 0;
    s.fog = (w >> 8 & 3) != 0;
    s.gradient = (w >> 10 & 3) != 0;
    s.textured = (w >> 15 & 1) != 0;
    return s;
}

// One submesh while its polygons are added: its own corner map, so that
// submeshes never share vertices.
struct SubmeshBuild {
    Submesh submesh;
    std::vector<std::uint32_t> indices;
    // The values index the mesh's whole vertex list, not a list of this submesh.
    std::unordered_map<std::uint64_t, std::uint32_t> corners;  // (position << 32 | uv) to vertex
};

// Indexes the mesh's arrays without checks; buildRenderMesh has run the mesh checks by then. A
// negative u leaves the texture coordinates at their defaults.
Vertex makeVertex(const QvtMesh& mesh, const std::vector<assets::Float3>& normals, const Submesh& s,
                  std::uint32_t i, std::int32_t u) {
    Vertex v;
    const assets::Float3& p = mesh.vertexLoc[i];
    const assets::Float3& n = normals[i];
    v.position = {p[0], p[1], -p[2]};
    v.normal = {n[0], n[1], -n[2]};
    if (u >= 0) {
        v.uv0 = mesh.texCoords[static_cast<std::size_t>(u)];
        v.uv1 = v.uv0;
    }
    assets::Float4 c = assets::vertexColour(mesh, i);
    // White replaces the colour where the surface does not use it, but the alpha of the vertex is
    // kept.
    if (s.kind == SurfaceKind::CandyCoat || !s.gradient) c[0] = c[1] = c[2] = 1;
    v.color = {assets::colourByte(c[0]), assets::colourByte(c[1]), assets::colourByte(c[2]),
               assets::colourByte(c[3])};
    return v;
}

// Centre of the box of the positions of `count` vertices: those `first`
// names, or the first `count` of the list when it is null; 0 for none.
Float3 boxCenter(const std::vector<Vertex>& vertices, const std::uint32_t* first, std::size_t count) {
    // Without this, the starting extremes would be averaged as if they were real positions.
    if (count == 0) return {0, 0, 0};
    Float3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (std::size_t k = 0; k < count; ++k) {
        const Float3& p = vertices[first ? first[k] : k].position;
        for (std::size_t a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    return {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
}

// Submeshes come out in the order in which their keys first appear among the polygons. Two
// triangles of one key that share an edge, with the same texture coordinates there, give four
// vertices and six indices.
void addPolygons(const Model& model, const QvtMesh& mesh, RenderMesh& out, std::vector<SubmeshBuild>& builds) {
    const std::vector<assets::Float3> normals = assets::vertexNormals(mesh);
    std::map<GroupKey, std::size_t> byKey;
    GroupKey lastKey;
    std::size_t last = std::numeric_limits<std::size_t>::max();
    out.vertices.reserve(mesh.vertexLoc.size());
    for (std::size_t k = 0; k < mesh.polyVertex.size(); ++k) {
        const GroupKey key = assets::polygonGroupKey(mesh, k);
        // Neighbouring polygons often share a key, so the map is searched only when the key
        // changes. The maximum value marks that no polygon has been handled yet.
        if (last == std::numeric_limits<std::size_t>::max() || key != lastKey) {
            const auto [it, added] = byKey.try_emplace(key, builds.size());
            if (added) builds.push_back({newSubmesh(model, mesh, key), {}, {}});
            last = it->second;
            lastKey = key;
        }
        SubmeshBuild& b = builds[last];
        // Negating z mirrors the mesh and would turn its triangles inside out; swapping two
        // corners restores their facing.
        for (const std::size_t corner : {0, 2, 1}) {
            const std::uint32_t i = mesh.polyVertex[k][corner];
            const auto u = static_cast<std::int32_t>(mesh.polyUVIndex.empty() ? 0xFFFFFFFFu : mesh.polyUVIndex[k][corner]);
            const auto next = static_cast<std::uint32_t>(out.vertices.size());
            const auto [slot, isNew] =
                b.corners.try_emplace(std::uint64_t{i} << 32 | static_cast<std::uint32_t>(u), next);
            if (isNew) {
                out.vertices.push_back(makeVertex(mesh, normals, b.submesh, i, u));
                // Must grow in step with the vertices, because the instances look up sources by
                // vertex number.
                if (out.animated) out.sources.push_back({i, u});
            }
            b.indices.push_back(slot->second);
        }
    }
}

// Indices already count from the start of the mesh's vertex list, so they are copied unchanged.
// Builds of 6 and 3 indices get the ranges starting at 0 and 6.
void joinSubmeshes(RenderMesh& out, std::vector<SubmeshBuild>& builds) {
    std::size_t total = 0;
    for (const SubmeshBuild& b : builds) total += b.indices.size();
    out.indices.reserve(total);
    for (SubmeshBuild& b : builds) {
        Submesh& s = b.submesh;
        s.firstIndex = static_cast<std::uint32_t>(out.indices.size());
        s.indexCount = static_cast<std::uint32_t>(b.indices.size());
        s.center = boxCenter(out.vertices, b.indices.data(), b.indices.size());
        out.indices.insert(out.indices.end(), b.indices.begin(), b.indices.end());
        out.submeshes.push_back(s);
    }
}

// The sphere is centred on the box and reaches the farthest vertex. It holds every vertex but need
// not be the smallest such sphere.
void computeBounds(RenderMesh& out) {
    if (out.vertices.empty()) return;
    out.center = boxCenter(out.vertices, nullptr, out.vertices.size());
    float largest = 0;
    for (const Vertex& v : out.vertices) {
        const float dx = v.position[0] - out.center[0], dy = v.position[1] - out.center[1],
                    dz = v.position[2] - out.center[2];
        largest = std::max(largest, dx * dx + dy * dy + dz * dz);
    }
    out.radius = std::sqrt(largest);
}

RenderMesh buildRenderMesh(const Model& model, const QvtMesh& mesh) {
    RenderMesh out;
    out.hasVertexColors = !mesh.vertexDIG.empty() || !mesh.vertexDCG.empty();
    // Set before addPolygons, which records vertex sources only for animated meshes.
    out.animated = !mesh.keys.empty();
    // Scenes from the readers always pass the mesh checks; one that does not
    // (built in memory) is drawn as nothing rather than read out of bounds.
    if (mesh.polyVertex.empty() || !assets::meshCheckFailure(mesh).empty()) return out;
    std::vector<SubmeshBuild> builds;
    addPolygons(model, mesh, out, builds);
    joinSubmeshes(out, builds);
    computeBounds(out);
    // Without a renderer the handle stays 0, while submeshes and bounds are still filled.
    if (model.renderer && !out.vertices.empty()) {
        render::MeshDesc desc;
        desc.vertices = out.vertices;
        desc.indices = out.indices;
        desc.topology = render::Topology::Triangles;
        desc.dynamic = false;
        desc.name = model.name + ":" + mesh.name;
        out.handle = model.renderer->createMesh(desc);
    }
    // Has to follow the upload, which takes its data from these lists.
    if (!out.animated) {
        out.vertices = {};
        out.indices = {};
        out.sources = {};
    }
    return out;
}

// The longest value among the nodes, materials and meshes that really have keys; a value without
// keys is ignored. A node track of 30 and mesh keys of 45 give 45, and a scene without animation
// gives 0.
double animationLengthOf(const assets::QvtScene& scene) {
    double length = 0;
    for (const assets::QvtNode& n : scene.nodes) {
        if (!n.track.empty()) length = std::max(length, n.animationValue);
    }
    for (const assets::QvtMaterial& m : scene.materials) {
        if (!m.keys.empty()) length = std::max(length, m.animationValue);
    }
    for (const assets::QvtMesh& m : scene.meshes) {
        if (!m.keys.empty()) length = std::max(length, m.animationValue);
    }
    return length;
}

// emplace keeps an existing entry, so callers look the key up before they build.
std::shared_ptr<Model> makeModel(AssetCache& cache, const std::string& key, assets::QvtScene&& scene) {
    auto model = std::make_shared<Model>();
    buildModelMeshes(*model, cache, std::move(scene), key);
    cache.models.emplace(key, model);
    return model;
}

}  // namespace

// The pointer to the renderer is not owned, so the renderer has to outlive the model.
Model::~Model() {
    if (!renderer) return;
    for (const RenderMesh& mesh : meshes) {
        if (mesh.handle != 0) renderer->destroyMesh(mesh.handle);
    }
}

// The order matters: the scene is moved in first, the textures are looked up from it, and the
// meshes read both.
void buildModelMeshes(Model& model, AssetCache& cache, assets::QvtScene&& scene, std::string name) {
    model.renderer = cache.renderer;
    model.name = std::move(name);
    model.scene = std::move(scene);
    model.textures.clear();
    model.textures.reserve(model.scene.textures.size());
    for (const assets::QvtTexture& t : model.scene.textures) model.textures.push_back(cache.texture("images/" + t.name));
    model.animationLength = animationLengthOf(model.scene);
    model.meshes.clear();
    model.meshes.reserve(model.scene.meshes.size());
    for (const assets::QvtMesh& mesh : model.scene.meshes) model.meshes.push_back(buildRenderMesh(model, mesh));
}

// Different spellings of a path meet in one normalised key. A cache hit returns before any reading
// and leaves `error` untouched.
std::shared_ptr<Model> loadModel(AssetCache& cache, std::string_view path, std::string* error) {
    const std::string key = core::normalizeArchivePath(path);
    if (const auto found = cache.models.find(key); found != cache.models.end()) return found->second;
    const auto fail = [&](const std::string& reason) -> std::shared_ptr<Model> {
        core::logWarn("model {}: {}", key, reason);
        if (error) *error = key + ": " + reason;
        return nullptr;
    };
    // A cache without a file system ends in the same "not found" as a missing file.
    const auto bytes = cache.vfs ? cache.vfs->read(key) : std::nullopt;
    if (!bytes) return fail("not found");
    std::string reason;
    const auto file = assets::parseQvtFile(*bytes, reason);
    if (!file) return fail(reason);
    auto scene = assets::buildQvtNodes(*file, reason);
    if (!scene) return fail(reason);
    return makeModel(cache, key, std::move(*scene));
}

// The key is used exactly as given, while loadModel searches by normalised paths, so the two share
// an entry only if this key is already in that form.
std::shared_ptr<Model> buildLevelModel(AssetCache& cache, std::string_view key, assets::QvtScene scene) {
    const std::string name(key);
    if (const auto found = cache.models.find(name); found != cache.models.end()) return found->second;
    return makeModel(cache, name, std::move(scene));
}

}  // namespace tvx::scene
