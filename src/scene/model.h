#pragma once
// Render models: the read-only, render-ready form of a retail model scene.
// A model keeps the scene whole, one renderer mesh per scene mesh (split into
// index ranges by texture, material and shader word, with the render state
// of the shader word), the renderer textures of the scene and the length of
// its animation. Models are shared by the asset cache and the instances that
// draw them. Positions and normals are in the renderer's right-handed frame
// (retail z negated); retail triangles are emitted with their corners in the
// order 0, 2, 1.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/qvt_scene.h"
#include "render/types.h"
#include "scene/camera.h"

namespace tvx::render {
class IRenderer;
}

namespace tvx::scene {

class AssetCache;

enum class SurfaceKind : std::uint8_t { Plain = 0, CandyCoat = 1, ChromeEffect = 2 };

struct Submesh {
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;  // a multiple of 3
    std::int32_t textureIndex = -1;
    std::int32_t materialIndex = -1;
    std::uint32_t texture = 0;     // renderer texture of textureIndex, 0 for none
    SurfaceKind kind = SurfaceKind::Plain;
    std::uint8_t blend = 0;        // 0 opaque, 1 alpha-tested, 2 alpha-blended, 3 additive, 4 modulate
    std::uint8_t cull = 1;         // 0 none, 1 back faces, 2 front faces
    bool depthTest = true;
    bool depthWrite = true;
    bool fog = false;
    bool textured = false;
    bool gradient = false;         // the vertex colour is used
    Float3 center{0, 0, 0};        // middle of the box of the vertices it uses
};

// Where an animated mesh's vertex came from.
struct VertexSource {
    std::uint32_t position = 0;  // VertexLoc entry
    std::int32_t uv = -1;        // VertexTexCoordsPass1Stage1 entry, -1 for none
};

struct RenderMesh {
    std::uint32_t handle = 0;     // 0: no polygons, or the renderer refused it
    std::vector<Submesh> submeshes;
    Float3 center{0, 0, 0};       // bounding sphere, model space
    float radius = 0;
    bool hasVertexColors = false; // pre-lit geometry
    bool animated = false;        // has vertex animation keys
    // Kept only for animated meshes, for the instances' own copies.
    std::vector<render::Vertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<VertexSource> sources;
};

struct Model {
    Model() = default;
    // Destroys the renderer meshes; the textures belong to the cache.
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    render::IRenderer* renderer = nullptr;
    std::string name;            // the cache key
    assets::QvtScene scene;
    std::vector<RenderMesh> meshes;     // one per scene mesh
    std::vector<std::uint32_t> textures;  // one per scene texture, 0 where it failed
    double animationLength = 0;  // in key-time units (frames)
};

// The model of a container file, loaded once per normalised path. Null on
// failure, logged at warn level as "model {key}: {reason}" and written to
// `error` (when given) as "{key}: {reason}"; a failure is not remembered.
std::shared_ptr<Model> loadModel(AssetCache& cache, std::string_view path, std::string* error = nullptr);

// The model of a scene already read (a level's), cached under `key`; when the
// key is cached already, that model is returned and the scene dropped.
std::shared_ptr<Model> buildLevelModel(AssetCache& cache, std::string_view key, assets::QvtScene scene);

// Fills a new model: renderer, name and scene, textures, render meshes and
// the animation length.
void buildModelMeshes(Model& model, AssetCache& cache, assets::QvtScene&& scene, std::string name);

}  // namespace tvx::scene
