/*
 * Builds a scene from a parsed container file in two passes and answers matrix queries on the
 * resulting nodes. The first pass gives chunks their places in the node, mesh, material and
 * texture lists and records them by chunk id. The second reads the parameter blocks and turns
 * references into those places, which is why it can follow a reference to a chunk that comes later
 * in the file. The root is moved to node 0 during placing, so indices are final only once the
 * first pass has ended. The queries change nothing and work on any node list.
 */
#include "assets/qvt_scene.h"

#include <algorithm>

#include <fmt/format.h>

namespace tvx::assets {

namespace {

constexpr std::uint32_t kLocationId = 4097;
constexpr std::uint32_t kRotationColumnIds[3] = {4098, 4099, 4100};
// Bounds the walk up the parents, so it ends even when parent links form a loop.
constexpr int kMaxChainLength = 256;

// Elements are stored column by column: column 3 occupies elements 12 to 15. Rotation columns are
// written with w 0 and the location with w 1, which keeps the matrix affine.
void setColumn(Mat4& m, int column, const Float3& v, float w) {
    m[4 * column + 0] = v[0];
    m[4 * column + 1] = v[1];
    m[4 * column + 2] = v[2];
    m[4 * column + 3] = w;
}

// Three floats from the first 12 value bytes; zeros with fewer.
Float3 vec3Of(const ParamField& f) { return f.asVec3(); }

Float3 vec3Field(const ParamBlock& p, std::string_view name, Float3 missing) {
    const ParamField* f = p.findField(name);
    return f ? vec3Of(*f) : missing;
}

float floatField(const ParamBlock& p, std::string_view name, float missing) {
    const ParamField* f = p.findField(name);
    return f ? f->asFloat() : missing;
}

double doubleField(const ParamBlock& p, std::string_view name, double missing) {
    const ParamField* f = p.findField(name);
    return f ? f->asDouble() : missing;
}

std::int32_t intField(const ParamBlock& p, std::string_view name, std::int32_t missing) {
    const ParamField* f = p.findField(name);
    return f ? f->asInt() : missing;
}

// The root class is left out on purpose, since placeChunks has to insert it at the front instead
// of appending it.
bool isNodeClass(std::uint32_t classId) {
    return classId == kClassLight || classId == kClassModelInstance || classId == kClassNode ||
           classId == kClassCamera || classId == kClassDetailEntity;
}

// Starts from a default QvtLight and hands each default in as the fallback, so a missing field
// keeps the value declared in the struct.
QvtLight readLight(const ParamBlock& p) {
    QvtLight l;
    l.ambient = vec3Field(p, "Ambient", l.ambient);
    l.diffuse = vec3Field(p, "Diffuse", l.diffuse);
    l.specular = vec3Field(p, "Specular", l.specular);
    l.attenuation = vec3Field(p, "Attenuation", l.attenuation);
    l.spotDirection = vec3Field(p, "SpotDirection", l.spotDirection);
    l.intensity = floatField(p, "Intensity", l.intensity);
    l.spotAngle = floatField(p, "SpotAngle", l.spotAngle);
    l.spotExponent = floatField(p, "SpotExponent", l.spotExponent);
    l.safeRange = floatField(p, "SafeRange", l.safeRange);
    l.nearAttenuationStart = doubleField(p, "NearAttenuationStart", l.nearAttenuationStart);
    l.nearAttenuationEnd = doubleField(p, "NearAttenuationEnd", l.nearAttenuationEnd);
    l.farAttenuationStart = doubleField(p, "FarAttenuationStart", l.farAttenuationStart);
    l.farAttenuationEnd = doubleField(p, "FarAttenuationEnd", l.farAttenuationEnd);
    l.attenuationModel = static_cast<std::uint32_t>(intField(p, "AttenuationModel", 0));
    l.spotEnabled = intField(p, "SpotEnabled", 0) != 0;
    l.directionalEnabled = intField(p, "DirectionalEnabled", 0) != 0;
    return l;
}

// Columns 0-2 from the rotation fields, column 3 from the location.
Mat4 instanceMatrixOf(const ParamBlock& p) {
    static constexpr const char* kColumns[4] = {"LocalRotCol0", "LocalRotCol1", "LocalRotCol2", "LocalLocation"};
    Mat4 m;
    for (int c = 0; c < 4; ++c) {
        const ParamField* f = p.findField(kColumns[c]);
        if (!f) continue;  // the identity column stays
        // A field that is present but shorter than 12 bytes zeroes the column; only an absent
        // field keeps the identity one.
        setColumn(m, c, f->value.size() >= 12 ? vec3Of(*f) : Float3{0, 0, 0}, c == 3 ? 1.0f : 0.0f);
    }
    return m;
}

// The two aligned classes use different field names for the same three values, so the names come
// from the caller. A missing field keeps the node's default.
void readAlignment(const ParamBlock& p, QvtNode& n, std::string_view flag, std::string_view axis,
                   std::string_view angle) {
    if (const ParamField* f = p.findField(flag)) n.aligned = f->asInt() != 0;
    if (const ParamField* f = p.findField(axis)) n.alignAxis = vec3Of(*f);
    if (const ParamField* f = p.findField(angle)) n.alignAngle = f->asDouble();
}

// Needs a chunk with a parameter block and the id maps as the first pass left them. Only the root
// writes to `scene`; the other classes fill just their own node.
void readNodeChunk(const QvtChunk& chunk, const QvtIdMaps& maps, QvtNode& n, QvtScene& scene) {
    const ParamBlock& p = *chunk.params;
    n.id = chunk.id;
    n.classId = chunk.classId;
    n.name = chunk.name;
    n.localMatrix = matrixFromFields(p, Mat4{});
    // A zero reference or an id that is no placed node leaves the node without a parent, as -1.
    if (const ParamField* f = p.findField("Parent"); f && f->ref != 0) {
        const auto it = maps.nodes.find(f->ref);
        n.parent = it == maps.nodes.end() ? -1 : it->second;
    }
    switch (chunk.classId) {
    case kClassHierController:
        if (const ParamField* f = p.findField("FogColor")) scene.fogColor = vec3Of(*f);
        if (const ParamField* f = p.findField("BackgroundColor")) scene.backgroundColor = vec3Of(*f);
        break;
    case kClassModelInstance:
        n.mesh = p.refIndex("Model", maps.meshes);
        n.instanceMatrix = instanceMatrixOf(p);
        readAlignment(p, n, "Alignment", "AlignAxis", "AlignAngle");
        if (const ParamField* f = p.findField("ExclusionMask")) n.exclusionMask = static_cast<std::uint32_t>(f->asInt());
        break;
    case kClassDetailEntity:
        n.mesh = p.refIndex("MeshModel", maps.meshes);
        // Replaces whatever the Parent field gave above: a detail entity hangs from the node named
        // by its Node field.
        n.parent = p.refIndex("Node", maps.nodes);
        readAlignment(p, n, "DetailAligned", "AlignmentAxis", "AlignmentAngle");
        break;
    case kClassLight: n.light = readLight(p); break;
    default: break;
    }
    n.animationValue = chunk.animationValue;
    // Each key builds on the matrix of the key before it, the first on the local matrix. If key 1
    // sets only the location and key 2 only a rotation column, key 2 still has key 1's location.
    Mat4 running = n.localMatrix;
    n.track.reserve(chunk.keys.size());
    for (const QvtKey& key : chunk.keys) {
        running = matrixFromFields(key.params, running);
        n.track.push_back({key.time, running});
    }
}

// Pass 1: every chunk takes its place in its list. False only for a second root.
bool placeChunks(const QvtFile& file, QvtIdMaps& maps, QvtScene& scene, std::string& error) {
    // The list size is the index of the record about to be added, so it has to be taken before the
    // record is appended.
    const auto next = [](const auto& list) { return static_cast<std::int32_t>(list.size()); };
    for (const QvtChunk& chunk : file.chunks) {
        const std::uint32_t cls = chunk.classId;
        if (cls == kClassMaterial) {
            maps.materials[chunk.id] = next(scene.materials);
            scene.materials.emplace_back();
        } else if (cls == kClassTextureFile) {
            maps.textures[chunk.id] = next(scene.textures);
            scene.textures.push_back({chunk.id, chunk.name});
        } else if (cls == kClassMeshModel) {
            maps.meshes[chunk.id] = next(scene.meshes);
            scene.meshes.emplace_back();
        } else if (isNodeClass(cls)) {
            // A node without parameters gets no place, so references to it find nothing. Materials
            // and meshes without parameters do get one and keep their default values.
            if (!chunk.params) continue;
            maps.nodes[chunk.id] = next(scene.nodes);
            scene.nodes.emplace_back();
        } else if (cls == kClassHierController) {
            if (!chunk.params) continue;
            // The class id is set at insertion for the root alone; other nodes carry 0 until the
            // second pass. Looking at the front node is therefore enough to spot a second root.
            if (!scene.nodes.empty() && scene.nodes.front().classId == kClassHierController) {
                error = "more than one zrHierController";
                return false;
            }
            // Inserting at the front moves the nodes placed so far up by one, and their indices
            // must follow: nodes at 0, 1 and 2 become 1, 2 and 3. Nodes placed afterwards take the
            // list size and need no correction.
            for (auto& entry : maps.nodes) ++entry.second;
            maps.nodes[chunk.id] = 0;
            scene.nodes.emplace(scene.nodes.begin());
            scene.nodes.front().classId = kClassHierController;
        } else {
            scene.warnings.push_back(
                fmt::format("chunk 0x{:x} '{}' has unhandled class 0x{:x}", chunk.id, chunk.name, cls));
        }
    }
    return true;
}

// Pass 2: the chunks with data fill their records.
bool fillRecords(const QvtFile& file, const QvtIdMaps& maps, QvtScene& scene, std::string& error) {
    for (const QvtChunk& chunk : file.chunks) {
        if (!chunk.params) continue;
        // Textures have no branch here because the first pass already stored everything they hold.
        if (const auto it = maps.nodes.find(chunk.id); it != maps.nodes.end()) {
            readNodeChunk(chunk, maps, scene.nodes[static_cast<std::size_t>(it->second)], scene);
        } else if (const auto m = maps.materials.find(chunk.id); m != maps.materials.end()) {
            readMaterialChunk(chunk, scene.materials[static_cast<std::size_t>(m->second)]);
        } else if (const auto s = maps.meshes.find(chunk.id); s != maps.meshes.end()) {
            if (!readMeshChunk(chunk, maps, scene.meshes[static_cast<std::size_t>(s->second)], scene.warnings, error)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

std::optional<QvtScene> buildQvtNodes(const QvtFile& file, std::string& error) {
    QvtIdMaps maps;
    QvtScene scene;
    std::string reason;
    // The second pass runs only if the first succeeded. Both write to a local text, and the
    // caller's `error` is touched only on failure.
    if (!placeChunks(file, maps, scene, reason) || !fillRecords(file, maps, scene, reason)) {
        error = std::move(reason);
        return std::nullopt;
    }
    // Also catches a root chunk without parameters, which the first pass skipped.
    if (scene.nodes.empty() || scene.nodes.front().classId != kClassHierController) {
        error = "no zrHierController root chunk";
        return std::nullopt;
    }
    return scene;
}

// Searches in list order. The result points into the caller's list and is valid only as long as
// that list is left unchanged.
const QvtNode* findNode(std::span<const QvtNode> nodes, std::string_view name) {
    for (const QvtNode& n : nodes) {
        if (n.name == name) return &n;
    }
    return nullptr;
}

// Walks from the node to its root, putting each parent's matrix on the left, so a point goes
// through the node's own matrix first. The limit of 256 steps includes the node itself. Instance
// matrices and tracks play no part.
Mat4 nodeWorldMatrix(std::span<const QvtNode> nodes, std::int32_t index) {
    Mat4 r;
    for (int step = 0; step < kMaxChainLength && index >= 0 && static_cast<std::size_t>(index) < nodes.size();
         ++step) {
        const QvtNode& n = nodes[static_cast<std::size_t>(index)];
        r = scene::mat4Multiply(n.localMatrix, r);
        index = n.parent;
    }
    return r;
}

Mat4 sampleMatrixTrack(const QvtNode& node, double time) {
    const std::vector<QvtMatrixKey>& keys = node.track;
    if (keys.empty()) return node.localMatrix;
    if (time <= keys.front().time) return keys.front().matrix;
    if (time >= keys.back().time) return keys.back().matrix;
    // The first key later than `time`; the keys are taken in file order.
    std::size_t lo = 0, hi = keys.size();
    // With key times 0, 10 and 20 and time 15, the search ends at index 2, so keys 1 and 2 are
    // blended with f = (15 - 10) / (20 - 10) = 0.5.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (keys[mid].time > time) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    // Only a time that is no number can leave the search at an end.
    const std::size_t k1 = std::min(std::max<std::size_t>(lo, 1), keys.size() - 1);
    const QvtMatrixKey& a = keys[k1 - 1];
    const QvtMatrixKey& b = keys[k1];
    // Two keys with the same time would divide by zero; f = 0 takes the earlier one.
    const float f = b.time > a.time ? static_cast<float>((time - a.time) / (b.time - a.time)) : 0.0f;
    Mat4 out;
    // The 16 elements are blended independently, and the rotation columns are not normalised
    // afterwards.
    for (int i = 0; i < 16; ++i) out[i] = a.matrix[i] + (b.matrix[i] - a.matrix[i]) * f;
    return out;
}

// Columns the block does not set come from `base`, which lets readNodeChunk chain keys by passing
// in the previous matrix.
Mat4 matrixFromFields(const ParamBlock& block, const Mat4& base) {
    Mat4 m = base;
    if (block.fields.empty()) return m;
    for (int c = 0; c < 3; ++c) {
        if (const ParamField* f = block.fieldById(kRotationColumnIds[c])) setColumn(m, c, vec3Of(*f), 0.0f);
    }
    if (const ParamField* f = block.fieldById(kLocationId)) setColumn(m, 3, vec3Of(*f), 1.0f);
    return m;
}

}  // namespace tvx::assets
