/*
 * Reads a level or package file into a LevelData. readLevelEntities parses the container, builds
 * the scene and picks the root chunk; readChunks then collects physics objects, clip trees,
 * gravity and fog, and readEntityList turns the chunks named by the root into entities. The Maps
 * passed between these steps translate chunk ids into array indices, so they must be complete
 * before the first entity is read. A malformed surface or clip tree fails the whole read, while a
 * listed entity chunk that is missing leaves only a warning.
 */
#include "assets/level_entities.h"

#include <fmt/format.h>

namespace tvx::assets {

namespace {

// Member ids.
constexpr std::uint32_t kFogValue = 0x1401, kFogStart = 0x1402, kFogEnd = 0x1403;
constexpr std::uint32_t kGravity = 0x3001;
constexpr std::uint32_t kSurface = 0x3110, kMaterialRef = 0x3108;
constexpr std::uint32_t kEntityName = 0x5001, kEntityText = 0x500A, kEntityNode = 0x5015;
constexpr std::uint32_t kLevelValue = 0x5601, kLevelList = 0x5602;
constexpr std::uint32_t kPackageText = 0x5B01, kPackageList = 0x5B02;

// Entities copy their texts and payloads out of the chunks they name. A list
// that names one chunk over and over, or many sound entities that share one
// large sound chunk, copies the same bytes again and again; the entity list
// may hold at most this many bytes of memory per byte of the file.
constexpr std::uint64_t kEntityBytesPerFileByte = 16;

// Accepts null, so a chunkById result can be passed in unchecked. Callers dereference params right
// after, which the last test makes valid.
bool hasBlock(const QvtChunk* chunk, std::uint32_t classId) {
    return chunk && chunk->classId == classId && chunk->params;
}

// The mapped index of a referenced chunk; -1 for the reference 0 or a chunk
// outside the map.
std::int32_t mappedIndex(std::uint32_t ref, const IdIndexMap& map) {
    if (ref == 0) return -1;
    const auto it = map.find(ref);
    return it == map.end() ? -1 : it->second;
}

// Needs a chunk whose params are set. The fallbacks repeat the defaults in PhysicsObject, so
// change both together. The surface is left unset here and filled by readChunks, where a bad one
// can fail the read.
PhysicsObject physicsObjectOf(const QvtChunk& chunk, const QvtFile& file) {
    const ParamBlock& p = *chunk.params;
    PhysicsObject o;
    o.chunkId = chunk.id;
    o.name = chunk.name;
    o.matrix = matrixFromFields(p, Mat4{});
    o.text3101 = p.getText(0x3101);
    o.flag3102 = p.getBool(0x3102, false);
    o.flag3103 = p.getBool(0x3103, false);
    o.flag3105 = p.getBool(0x3105, true);
    o.flag3106 = p.getBool(0x3106, true);
    o.flag310F = p.getBool(0x310F, false);
    o.value3104 = p.getDouble(0x3104, 1.0);
    o.value3109 = p.getDouble(0x3109, 1.0);
    o.value310C = p.getDoubleOrZero(0x310C);
    o.value310E = p.getDoubleOrZero(0x310E);
    o.vector310B = p.getVec3(0x310B, {1, 1, 1});
    o.vector310D = p.getVec3(0x310D, {0, 0, 0});
    // A reference that leads to no material chunk is not an error; the material values keep their
    // defaults.
    if (const QvtChunk* m = file.chunkById(p.getRef(kMaterialRef)); hasBlock(m, kClassPhyMaterial)) {
        o.material3201 = m->params->getDouble(0x3201, 1.0);
        o.material3202 = m->params->getDoubleOrZero(0x3202);
    }
    return o;
}

// Tells a missing field (nullopt) from an empty one (empty span), a difference makeClipBsp relies
// on. The span borrows the field's bytes, so the chunk must outlive it.
std::optional<std::span<const std::uint8_t>> valueBytes(const ParamBlock& p, std::uint32_t memberId) {
    const ParamField* f = p.fieldById(memberId);
    if (!f) return std::nullopt;
    return std::span<const std::uint8_t>(f->value);
}

std::optional<ClipBsp> clipTreeOf(const QvtChunk& chunk, std::string& error) {
    const ParamBlock& p = *chunk.params;
    return makeClipBsp(chunk.id, p.getInt(0xF001), p.getVec3(0xF002, {0, 0, 0}), p.getVec3(0xF003, {0, 0, 0}),
                       p.getInt(0xF004), valueBytes(p, 0xF005), p.getInt(0xF006), valueBytes(p, 0xF007), error);
}

EntityCamera cameraOf(std::uint32_t chunkId, const ParamBlock& p) {
    EntityCamera c;
    c.cameraChunkId = chunkId;
    c.matrix = matrixFromFields(p, Mat4{});
    c.nearClip = p.getDouble(0x1701, 0.1);
    c.farClip = p.getDouble(0x1702, 1000);
    // In each pair the lower id holds the maximum: 0x1707 is max X and 0x1708 min X, 0x1709 max Y
    // and 0x170A min Y.
    c.windowMinX = p.getDouble(0x1708, -1);
    c.windowMaxX = p.getDouble(0x1707, 1);
    c.windowMinY = p.getDouble(0x170A, -1);
    c.windowMaxY = p.getDouble(0x1709, 1);
    c.windowDistance = p.getDouble(0x170B, 1);
    c.value170C = p.getInt(0x170C);
    return c;
}

EntitySound soundOf(const QvtChunk& chunk) {
    const ParamBlock& p = *chunk.params;
    EntitySound s;
    s.soundChunkId = chunk.id;
    s.soundName = chunk.name;
    s.text4002 = p.getText(0x4002);
    s.matrix = matrixFromFields(p, Mat4{});
    s.value4003 = static_cast<float>(p.getDouble(0x4003, 1.0));
    s.value4004 = p.getDoubleOrZero(0x4004);
    s.value4005 = p.getInt(0x4005);
    return s;
}

EntityParticles particlesOf(const ParamBlock& p) {
    const auto narrow = [&p](std::uint32_t id) { return static_cast<float>(p.getDoubleOrZero(id)); };
    EntityParticles e;
    e.modelPath = p.getText(0x5701);
    e.particleCount = p.getInt(0x5702);
    e.value5703 = narrow(0x5703);
    e.value5704 = narrow(0x5704);
    e.value5708 = narrow(0x5708);
    e.value5707 = narrow(0x5707);
    e.value5709 = narrow(0x5709);
    e.vector5705 = p.getVec3(0x5705, {0, 0, 0});
    e.vector5706 = p.getVec3(0x5706, {0, 0, 0});
    return e;
}

// From chunk id to index in scene.nodes, physicsObjects and clipTrees. The indices are positions,
// so those vectors may only grow at the end once mapped.
struct Maps {
    IdIndexMap nodes, physics, clips;
};

void readPhysicsEntity(const ParamBlock& p, const Maps& maps, LevelEntity& e) {
    e.physicsIndex = mappedIndex(p.getRef(0x5D02), maps.physics);
    e.primaryText = p.getText(0x5D04);
    e.flag5D05 = p.getBool(0x5D05, false);
    e.secondaryText = p.getText(0x5D06);
    e.value5D07 = p.getDouble(0x5D07, 1.0);
    e.value5D08 = p.getDoubleOrZero(0x5D08);
    e.flag5D09 = p.getBool(0x5D09, false);
    e.flag5D0A = p.getBool(0x5D0A, false);
    e.value5D0B = p.getDoubleOrZero(0x5D0B);
}

// Builds one record from a chunk whose params the caller has checked. Name, text and node are read
// for every class; the switch adds the members of the class at hand, and graphic, zone and plain
// entities, having no case, keep the defaults for the rest.
LevelEntity entityOf(const QvtChunk& chunk, const QvtFile& file, const Maps& maps) {
    const ParamBlock& p = *chunk.params;
    LevelEntity e;
    e.chunkId = chunk.id;
    e.classId = chunk.classId;
    e.name = p.getText(kEntityName);
    e.text500A = p.getText(kEntityText);
    if (p.fieldById(kEntityNode)) {
        // nodeChunkId keeps the reference even when no scene node carries that id; nodeIndex is
        // then -1.
        e.nodeChunkId = p.getRef(kEntityNode);
        e.nodeIndex = mappedIndex(e.nodeChunkId, maps.nodes);
    }
    switch (chunk.classId) {
    case kClassQvtEntity: e.primaryText = p.getText(0x5101); break;
    case kClassSoundEntity:
        if (const QvtChunk* s = file.chunkById(p.getRef(0x5301)); hasBlock(s, kClassSound3D)) e.sound = soundOf(*s);
        break;
    case kClassClipEntity:
        e.clipIndex = mappedIndex(p.getRef(0x5503), maps.clips);
        e.flag5502 = p.getBool(0x5502, false);
        e.value5504 = p.getInt(0x5504);
        e.flag5505 = p.getBool(0x5505, false);
        break;
    case kClassParticleSystemEntity: e.particles = particlesOf(p); break;
    case kClassCameraEntity: {
        const std::uint32_t ref = p.getRef(0x5C01);
        if (const QvtChunk* c = file.chunkById(ref); hasBlock(c, kClassCamera)) e.camera = cameraOf(ref, *c->params);
        // Read even when the camera reference fails, so cameraFlag can be set while camera is
        // empty.
        e.cameraFlag = p.getBool(0x5C02, false);
        break;
    }
    case kClassPhysicsEntity: readPhysicsEntity(p, maps, e); break;
    default: break;
    }
    return e;
}

// The heap an entity's record takes, as far as the file decides it.
std::uint64_t footprint(const LevelEntity& e) {
    // sizeof e already covers the optionals, which store their values inline, so only text lengths
    // are added. A new text or vector member must be counted here too, or the budget in
    // readEntityList misses it.
    std::uint64_t bytes = sizeof e + e.name.size() + e.text500A.size() + e.primaryText.size() + e.secondaryText.size();
    if (e.sound) bytes += e.sound->soundName.size() + e.sound->text4002.size();
    if (e.particles) bytes += e.particles->modelPath.size();
    return bytes;
}

// Step 6: physics objects, clip trees, environment and fog, in directory order.
bool readChunks(LevelData& level, Maps& maps, std::string& error) {
    for (const QvtChunk& chunk : level.file.chunks) {
        if (!chunk.params) continue;
        const ParamBlock& p = *chunk.params;
        switch (chunk.classId) {
        case kClassPhyRealObject: {
            // The size before push_back is the index the object is about to get. With a repeated
            // id the later object takes over the entry.
            maps.physics[chunk.id] = static_cast<std::int32_t>(level.physicsObjects.size());
            PhysicsObject o = physicsObjectOf(chunk, level.file);
            // A missing or empty surface field is allowed and leaves surface unset; bytes that are
            // present must parse.
            if (const ParamField* f = p.fieldById(kSurface); f && !f->value.empty()) {
                std::string reason;
                o.surface = readCompactSurface(f->value, reason);
                if (!o.surface) {
                    error = fmt::format("chunk 0x{:x} '{}': {}", chunk.id, chunk.name, reason);
                    return false;
                }
            }
            level.physicsObjects.push_back(std::move(o));
            break;
        }
        case kClassClipBsp: {
            std::optional<ClipBsp> tree = clipTreeOf(chunk, error);
            if (!tree) return false;
            maps.clips[chunk.id] = static_cast<std::int32_t>(level.clipTrees.size());
            level.clipTrees.push_back(std::move(*tree));
            break;
        }
        case kClassPhyEnvironment: level.gravity = p.getVec3(kGravity, level.gravity); break;
        case kClassFog:
            // The first fog chunk wins. Its colour comes from the scene, which must therefore be
            // built before this runs.
            if (level.fog.present) break;
            level.fog = {true, static_cast<float>(p.getDoubleOrZero(kFogValue)), p.getDoubleOrZero(kFogStart),
                         p.getDoubleOrZero(kFogEnd), level.scene.fogColor};
            break;
        default: break;
        }
    }
    return true;
}

// Step 7: the root's entity list, in its order.
bool readEntityList(const ParamBlock& root, std::uint64_t fileSize, LevelData& level, const Maps& maps,
                    std::string& error) {
    const ParamField* list = root.fieldById(level.rootClassId == kClassLevelEntity ? kLevelList : kPackageList);
    if (!list) return true;
    // For a 1000-byte file the entries may use 16000 bytes. A repeated id is read and charged
    // again each time.
    const std::uint64_t budget = kEntityBytesPerFileByte * fileSize;
    std::uint64_t used = 0;
    for (const std::uint32_t id : list->refChunkIds()) {
        const QvtChunk* chunk = level.file.chunkById(id);
        if (!chunk || !chunk->params) {
            // Warnings are charged as well; otherwise a long list of missing ids could grow memory
            // outside the budget.
            level.warnings.push_back(fmt::format("entity chunk 0x{:x} missing", id));
            used += sizeof(std::string) + level.warnings.back().size();
        } else {
            level.entities.push_back(entityOf(*chunk, level.file, maps));
            used += footprint(level.entities.back());
        }
        // Checked after each entry, so the total passes the budget by at most one entry before the
        // read stops.
        if (used > budget) {
            error = fmt::format("entity list too large for a file of {} bytes ({} entries read)", fileSize,
                                level.entities.size() + level.warnings.size());
            return false;
        }
    }
    return true;
}

}  // namespace

// Scans in list order. The pointer leads into entities, so it must not be kept once that vector
// changes.
const LevelEntity* LevelData::findEntity(std::string_view name) const {
    for (const LevelEntity& e : entities) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

std::optional<LevelData> readLevelEntities(std::span<const std::uint8_t> bytes, std::string& error) {
    std::string reason;
    std::optional<QvtFile> file = parseQvtFile(bytes, reason);
    if (!file) {
        error = std::move(reason);
        return std::nullopt;
    }
    // Reads *file, so it has to run before the move into level below.
    std::optional<QvtScene> scene = buildQvtNodes(*file, reason);
    if (!scene) {
        error = std::move(reason);
        return std::nullopt;
    }
    LevelData level;
    level.file = std::move(*file);
    level.scene = std::move(*scene);

    Maps maps;
    for (std::size_t i = 0; i < level.scene.nodes.size(); ++i) {
        // try_emplace keeps the first node when ids repeat.
        maps.nodes.try_emplace(level.scene.nodes[i].id, static_cast<std::int32_t>(i));
    }
    const QvtChunk* root = nullptr;
    // Searches level.file after the move, because root points into its chunks and is used until
    // the end; the chunk list must not change from here on. The first match in directory order
    // wins.
    for (const QvtChunk& chunk : level.file.chunks) {
        if ((chunk.classId == kClassLevelEntity || chunk.classId == kClassPackageEntity) && chunk.params) {
            root = &chunk;
            break;
        }
    }
    if (!root) {
        error = "no zrLevelEntity/zrPackageEntity root chunk";
        return std::nullopt;
    }
    level.rootClassId = root->classId;
    level.rootChunkId = root->id;
    if (root->classId == kClassLevelEntity) {
        level.levelValue = root->params->getInt(kLevelValue);
    } else {
        level.packageText = root->params->getText(kPackageText);
    }
    // readChunks has to finish first, since entities look up physics and clip indices in maps.
    // Working on reason keeps error untouched when the read succeeds.
    if (!readChunks(level, maps, reason) || !readEntityList(*root->params, bytes.size(), level, maps, reason)) {
        error = std::move(reason);
        return std::nullopt;
    }
    return level;
}

// A class constant added to the header needs a case here, or its id goes to qvtClassName.
std::string_view entityClassName(std::uint32_t classId) {
    switch (classId) {
    case kClassPhyEnvironment: return "zrPhyEnvironment";
    case kClassPhyRealObject: return "zrPhyRealObject";
    case kClassPhyMaterial: return "zrPhyMaterial";
    case kClassSound3D: return "zrSound3D";
    case kClassQvtEntity: return "zrQVTEntity";
    case kClassGraphicEntity: return "zrGraphicEntity";
    case kClassSoundEntity: return "zrSoundEntity";
    case kClassEntity: return "zrEntity";
    case kClassClipEntity: return "zrClipEntity";
    case kClassLevelEntity: return "zrLevelEntity";
    case kClassParticleSystemEntity: return "zrParticleSystemEntity";
    case kClassZoneEntity: return "zrZoneEntity";
    case kClassPackageEntity: return "zrPackageEntity";
    case kClassCameraEntity: return "zrCameraEntity";
    case kClassPhysicsEntity: return "zrPhysicsEntity";
    case kClassClipBsp: return "zrClipBSP";
    default: return qvtClassName(classId);
    }
}

// Gives corners in triangle order, so elements 3*i to 3*i+2 belong to triangle i, and a shared
// point appears once per use. Surface indices are not checked here; those from readCompactSurface
// are within points.
std::vector<Float3> entityWorldPoints(const PhysicsObject& object) {
    std::vector<Float3> out;
    if (!object.surface) return out;
    const Mat4& m = object.matrix;
    out.reserve(3 * object.surface->triangles.size());
    for (const SurfaceTriangle& t : object.surface->triangles) {
        for (const std::uint16_t index : t.point) {
            const Float3& p = object.surface->points[index];
            // The matrix is column-major with the translation in m[12] to m[14]; the fourth row is
            // ignored. With identity axes and a translation of (5, 0, 0), point (1, 2, 3) becomes
            // (6, 2, 3).
            out.push_back({m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
                           m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                           m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]});
        }
    }
    return out;
}

}  // namespace tvx::assets
