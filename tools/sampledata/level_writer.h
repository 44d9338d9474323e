#pragma once
// Levels and effect packages in the chunked container format: the entity,
// camera, sound, physics, clip-tree and fog chunks beside a model scene, the
// packed collision surfaces of physics objects and the node and plane arrays
// of clip trees. Entity fields are written by member id (without names), as
// the readers find them. Every structural value stays reachable, so tests
// build damaged variants from the same code as the sample levels.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qvt_writer.h"

namespace tvx::sampledata::qvt {

// Entity, physics and clip-tree chunk classes.
inline constexpr std::uint32_t kPhyEnvironment = 0x30000;
inline constexpr std::uint32_t kPhyRealObject = 0x30001;
inline constexpr std::uint32_t kPhyMaterial = 0x30002;
inline constexpr std::uint32_t kSound3D = 0x40000;
inline constexpr std::uint32_t kQvtEntity = 0x50001;
inline constexpr std::uint32_t kGraphicEntity = 0x50002;
inline constexpr std::uint32_t kSoundEntity = 0x50003;
inline constexpr std::uint32_t kEntity = 0x50004;
inline constexpr std::uint32_t kClipEntity = 0x50005;
inline constexpr std::uint32_t kLevelEntity = 0x50006;
inline constexpr std::uint32_t kParticleSystemEntity = 0x50007;
inline constexpr std::uint32_t kZoneEntity = 0x50010;
inline constexpr std::uint32_t kPackageEntity = 0x50011;
inline constexpr std::uint32_t kCameraEntity = 0x50012;
inline constexpr std::uint32_t kPhysicsEntity = 0x50013;
inline constexpr std::uint32_t kClipBsp = 0x60000;

inline constexpr std::uint32_t kByteRun = 16;  // type code of texts and byte runs (attribute 210)

// Fields without a name, found by member id.
Field idField(std::uint32_t memberId, std::uint32_t typeCode);
Field idInt(std::uint32_t memberId, std::int32_t value);
Field idDouble(std::uint32_t memberId, double value);
Field idVec3(std::uint32_t memberId, const Float3& value);
Field idBytes(std::uint32_t memberId, const Bytes& value);       // a byte run
Field idText(std::uint32_t memberId, const std::string& value);  // a byte run ending in NUL
Field idRef(std::uint32_t memberId, std::uint32_t chunkId);
Field idRefList(std::uint32_t memberId, const std::vector<std::uint32_t>& chunkIds);

void patch32(Bytes& bytes, std::size_t offset, std::uint32_t value);

// --- compact collision surfaces -------------------------------------------

// One ledge: triangles over its own points, one material for all.
struct SurfaceLedge {
    std::vector<Float3> points;
    std::vector<UInt3> triangles;
    std::uint32_t material = 0;  // 0 to 127
};

// Where the writer put things, for tests that damage a surface.
struct SurfaceLayout {
    Bytes bytes;
    std::vector<std::uint32_t> nodes;   // every ledge-tree node, in the order they are written
    std::vector<std::uint32_t> leaves;  // the leaf of ledge i
    std::vector<std::uint32_t> ledges;  // ledge i
};

inline constexpr std::uint32_t kSurfaceHeaderSize = 48;
inline constexpr std::uint32_t kLedgeNodeSize = 28;

// The 48-byte header (bounding box as the two vectors, the size word holding
// the byte size above `lowByte`, the root right after the header), a
// balanced ledge tree (left child after its parent, right child after the
// left subtree), then each ledge: 16-byte header, triangles, points.
SurfaceLayout writeCompactSurface(const std::vector<SurfaceLedge>& ledges, std::uint32_t lowByte = 0);

// Sets the size word's byte size to the length of `bytes`, keeping its low byte.
void fitSurfaceSize(Bytes& bytes);

// --- clip trees -------------------------------------------------------------

struct ClipNode {
    std::int32_t plane = 0, front = 0, back = 0;
};
struct ClipPlane {
    std::uint32_t word0 = 0;
    float a = 0, b = 0, c = 0, d = 0;
};
Bytes clipNodeBytes(const std::vector<ClipNode>& nodes);
Bytes clipPlaneBytes(const std::vector<ClipPlane>& planes);

struct ClipTreeData {
    std::vector<ClipNode> nodes;
    std::vector<ClipPlane> planes;
    std::uint32_t valueF001 = 0;
    Float3 vectorF002{0, 0, 0};
    Float3 vectorF003{0, 0, 0};
};
Block clipTreeBlock(const ClipTreeData& tree);

// --- entities and their chunks ----------------------------------------------

struct CameraData {
    double nearClip = 0.1, farClip = 1000;
    double windowMinX = -1, windowMaxX = 1, windowMinY = -1, windowMaxY = 1, windowDistance = 1;
};

struct SoundData {
    std::string file;  // member 0x4002
    float volume = 1;  // 0x4003
    double range = 0;  // 0x4004
    std::uint32_t flags = 0;  // 0x4005
};

struct PhysicsData {
    std::uint32_t material = 0;  // a zrPhyMaterial chunk, 0 for none
    bool collides = true;        // 0x3106
    bool excluded = false;       // 0x310F
    double mass = 1.0;           // 0x3104
};

struct ParticleData {
    std::string model;  // 0x5701
    std::uint32_t count = 0;
    float interval = 0, speed = 0, spreadTilt = 0, spreadTurn = 0, drag = 0;  // 0x5703, 0x5704, 0x5708, 0x5707, 0x5709
    Float3 acceleration{0, 0, 0};  // 0x5705
    Float3 drift{0, 0, 0};         // 0x5706
};

// A level or package under construction: the model builder's chunks plus
// entities, which the root lists in the order they were added.
class LevelBuilder : public ModelBuilder {
public:
    // The root of a level (member 0x5601) or a package (0x5B01).
    std::uint32_t levelRoot(const std::string& name, std::uint32_t value);
    std::uint32_t packageRoot(const std::string& name, const std::string& text);

    // An entity of any class with its name (0x5001) and node (0x5015, left
    // out when 0), plus the class's own fields.
    std::uint32_t entity(std::uint32_t classId, const std::string& name, std::uint32_t node,
                         std::vector<Field> fields = {});

    std::uint32_t camera(const std::string& name, std::uint32_t parent, const Transform& t, const CameraData& c);
    std::uint32_t cameraEntity(const std::string& name, std::uint32_t camera, bool flag = false);
    std::uint32_t sound(const std::string& name, const Transform& t, const SoundData& s);
    std::uint32_t soundEntity(const std::string& name, std::uint32_t node, std::uint32_t sound);
    std::uint32_t physicsMaterial(const std::string& name, double value3201, double value3202);
    std::uint32_t physicsObject(const std::string& name, const Transform& t, const Bytes& surface,
                                const PhysicsData& p);
    std::uint32_t physicsEntity(const std::string& name, std::uint32_t object, const std::string& text = {});
    std::uint32_t clipTree(const std::string& name, const ClipTreeData& tree);
    std::uint32_t clipEntity(const std::string& name, std::uint32_t tree);
    std::uint32_t particleEntity(const std::string& name, std::uint32_t node, const ParticleData& p);
    // A zrDetailEntity: a scene node of its own (its parent from "Node", its
    // mesh from "MeshModel") that the root also lists as an entity naming
    // itself as its node.
    std::uint32_t detailEntity(const std::string& name, std::uint32_t parent, std::uint32_t mesh, const Transform& t);
    std::uint32_t environment(const std::string& name, const Float3& gravity);
    std::uint32_t fog(const std::string& name, double value1401, double start, double end);

    const std::vector<std::uint32_t>& entities() const { return entities_; }
    // The chunks with the root's entity list written.
    std::vector<Chunk> finish() const;
    Bytes write() const { return writeQvt(finish()); }

private:
    std::uint32_t root_ = 0;
    std::uint32_t listMember_ = 0;
    std::vector<std::uint32_t> entities_;
};

}  // namespace tvx::sampledata::qvt
