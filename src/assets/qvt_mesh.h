#pragma once
// Meshes and materials of a model scene, read from the zrMeshModel and
// zrMaterial chunks. Only the first rendering pass is modelled. A mesh that
// passed its checks is safe to index: every triangle corner is a vertex,
// every texture-coordinate index a coordinate, and every per-vertex,
// per-triangle and per-key list is empty or exactly as long as it must be.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/param_block.h"
#include "assets/qvt_file.h"

namespace tvx::assets {

struct QvtVertexKey {
    double time = 0;
    std::vector<Float3> positions;  // empty when the key sets none
    std::vector<Float2> texCoords;  // empty when the key sets none
};

struct QvtMesh {
    std::uint32_t id = 0;
    std::string name;
    std::vector<Float3> vertexLoc;
    std::vector<UInt3> polyVertex;
    std::vector<UInt3> polyUVIndex;
    std::vector<Float2> texCoords;
    std::vector<Float3> vertexDIG;
    std::vector<Float4> vertexDCG;
    std::vector<std::uint32_t> vertexShadeIndex;
    std::uint32_t passCount = 1;
    std::uint32_t shader = 0;
    std::vector<std::uint32_t> polyShader;
    std::int32_t texture = -1;
    std::vector<std::int32_t> polyTexture;
    std::int32_t material = -1;
    std::vector<std::int32_t> vertexMaterial;
    bool frontFacesEnabled = true;
    bool backFacesEnabled = false;
    bool useFrontAsTwoSided = false;
    bool sortEnabled = false;
    float sortBias = 0;
    std::array<std::int32_t, 4> lodMeshes{-1, -1, -1, -1};
    double clipFarOverride = -1.0;
    double animationValue = 0;
    std::vector<QvtVertexKey> keys;
};

struct QvtMaterialKey {
    double time = 0;
    Float4 diffuse{1, 1, 1, 1};
    double opacity = 1.0;
};

struct QvtMaterial {
    std::uint32_t id = 0;
    std::string name;
    Float4 ambient{0, 0, 0, 0};
    Float4 diffuse{1, 1, 1, 1};
    Float4 emissive{0, 0, 0, 0};
    Float4 specular{0, 0, 0, 0};
    double opacity = 1.0;
    double shininess = 0;
    double translucency = 0;
    bool environmentMapping = false;
    std::vector<QvtMaterialKey> keys;
    double animationValue = 0;
};

// The chunk-id maps of one scene build.
struct QvtIdMaps {
    IdIndexMap nodes, meshes, materials, textures;
};

// Fills `mesh` from a zrMeshModel chunk that has a parameter block. Appends
// the multi-pass notice to `warnings`; fails with "mesh 0x{id} '{name}': ..."
// when the mesh does not pass its checks.
bool readMeshChunk(const QvtChunk& chunk, const QvtIdMaps& maps, QvtMesh& mesh, std::vector<std::string>& warnings,
                   std::string& error);

// Fills `material` from a zrMaterial chunk that has a parameter block.
void readMaterialChunk(const QvtChunk& chunk, QvtMaterial& material);

// The reason a mesh fails its index and count checks (keys included), or an
// empty text for a sound mesh.
std::string meshCheckFailure(const QvtMesh& mesh);

// One line naming the render state packed into a shader word.
std::string describeMaterial(std::uint32_t shader);

}  // namespace tvx::assets
