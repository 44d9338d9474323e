#pragma once
// Model scenes: the nodes, meshes, materials and textures of a container
// file, with the zrHierController root at node 0, and the queries the scene
// and the race run on a node list. Matrices are column-major Mat4 values
// composed with the column-vector convention.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/qvt_file.h"
#include "assets/qvt_mesh.h"
#include "scene/mat4.h"

namespace tvx::assets {

using scene::Mat4;

struct QvtTexture {
    std::uint32_t id = 0;
    std::string name;  // the texture file name as the model stores it
};

struct QvtLight {
    Float3 ambient{0, 0, 0};
    Float3 diffuse{1, 1, 1};
    Float3 specular{0, 0, 0};
    Float3 attenuation{0, 0, 0};
    Float3 spotDirection{0, 0, 1};
    float intensity = 1.0f;
    float spotAngle = 0, spotExponent = 0, safeRange = 0;
    double nearAttenuationStart = 0, nearAttenuationEnd = 0;
    double farAttenuationStart = 0, farAttenuationEnd = 0;
    std::uint32_t attenuationModel = 0;
    bool spotEnabled = false;
    bool directionalEnabled = false;
};

struct QvtMatrixKey {
    double time = 0;
    Mat4 matrix;
};

struct QvtNode {
    std::uint32_t id = 0;
    std::uint32_t classId = 0;
    std::string name;
    std::int32_t parent = -1;
    Mat4 localMatrix;
    std::int32_t mesh = -1;
    Mat4 instanceMatrix;
    bool aligned = false;
    Float3 alignAxis{0, 0, 1};
    double alignAngle = 0;
    std::uint32_t exclusionMask = 0;
    std::optional<QvtLight> light;
    double animationValue = 0;
    std::vector<QvtMatrixKey> track;
};

struct QvtScene {
    std::vector<QvtNode> nodes;  // node 0 is the root
    std::vector<QvtMesh> meshes;
    std::vector<QvtMaterial> materials;
    std::vector<QvtTexture> textures;
    Float3 fogColor{0, 0, 0};
    Float3 backgroundColor{0, 0, 0};
    std::vector<std::string> warnings;
};

// Builds the scene of a parsed file. On failure returns nothing with the
// reason in `error`; on success `error` is left as it was.
std::optional<QvtScene> buildQvtNodes(const QvtFile& file, std::string& error);

// The first node of exactly this name (case matters), or none.
const QvtNode* findNode(std::span<const QvtNode> nodes, std::string_view name);

// The node's local matrix composed with its ancestors' (at most 256 of them);
// identity for an index outside the list.
Mat4 nodeWorldMatrix(std::span<const QvtNode> nodes, std::int32_t index);

// The node's local matrix at `time` from its keys, blended linearly between
// neighbours and held at both ends.
Mat4 sampleMatrixTrack(const QvtNode& node, double time);

// `base` with the columns that the block's transform fields (member ids 4097
// to 4100) set replaced.
Mat4 matrixFromFields(const ParamBlock& block, const Mat4& base);

}  // namespace tvx::assets
