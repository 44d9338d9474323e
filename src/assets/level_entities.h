#pragma once
// Levels and effect packages: container files that hold a model scene and,
// beside it, a zrLevelEntity or zrPackageEntity root listing the file's
// entities (cameras, sounds, particle systems, clip, physics and model
// entities), physics objects with their compact collision surfaces, clip
// trees, the physics environment and fog values. Members are found by id.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/clip_bsp.h"
#include "assets/compact_surface.h"
#include "assets/qvt_file.h"
#include "assets/qvt_scene.h"

namespace tvx::assets {

// Entity and physics chunk classes.
inline constexpr std::uint32_t kClassPhyEnvironment = 0x30000;
inline constexpr std::uint32_t kClassPhyRealObject = 0x30001;
inline constexpr std::uint32_t kClassPhyMaterial = 0x30002;
inline constexpr std::uint32_t kClassSound3D = 0x40000;
inline constexpr std::uint32_t kClassQvtEntity = 0x50001;
inline constexpr std::uint32_t kClassGraphicEntity = 0x50002;
inline constexpr std::uint32_t kClassSoundEntity = 0x50003;
inline constexpr std::uint32_t kClassEntity = 0x50004;
inline constexpr std::uint32_t kClassClipEntity = 0x50005;
inline constexpr std::uint32_t kClassLevelEntity = 0x50006;
inline constexpr std::uint32_t kClassParticleSystemEntity = 0x50007;
inline constexpr std::uint32_t kClassZoneEntity = 0x50010;
inline constexpr std::uint32_t kClassPackageEntity = 0x50011;
inline constexpr std::uint32_t kClassCameraEntity = 0x50012;
inline constexpr std::uint32_t kClassPhysicsEntity = 0x50013;

struct LevelFog {
    bool present = false;
    float value1401 = 0;
    double value1402 = 0;
    double value1403 = 0;
    Float3 color{0, 0, 0};  // the scene's fog colour
};

struct PhysicsObject {
    std::uint32_t chunkId = 0;
    std::string name;
    Mat4 matrix;
    std::string text3101;
    bool flag3102 = false;
    bool flag3103 = false;
    bool flag3105 = true;
    bool flag3106 = true;
    bool flag310F = false;
    double value3104 = 1.0;
    double value3109 = 1.0;
    double value310C = 0;
    double value310E = 0;
    Float3 vector310B{1, 1, 1};
    Float3 vector310D{0, 0, 0};
    double material3201 = 1.0;
    double material3202 = 0;
    std::optional<CompactSurface> surface;
};

struct EntityCamera {
    std::uint32_t cameraChunkId = 0;
    Mat4 matrix;
    double nearClip = 0.1;
    double farClip = 1000;
    double windowMinX = -1;
    double windowMaxX = 1;
    double windowMinY = -1;
    double windowMaxY = 1;
    double windowDistance = 1;
    std::uint32_t value170C = 0;
};

struct EntitySound {
    std::uint32_t soundChunkId = 0;
    std::string soundName;
    std::string text4002;
    Mat4 matrix;
    float value4003 = 1.0f;
    double value4004 = 0;
    std::uint32_t value4005 = 0;
};

struct EntityParticles {
    std::string modelPath;
    std::uint32_t particleCount = 0;
    float value5703 = 0;
    float value5704 = 0;
    float value5708 = 0;
    float value5707 = 0;
    float value5709 = 0;
    Float3 vector5705{0, 0, 0};
    Float3 vector5706{0, 0, 0};
};

struct LevelEntity {
    std::uint32_t chunkId = 0;
    std::uint32_t classId = 0;
    std::string name;
    std::string text500A;
    std::int32_t nodeIndex = -1;  // into the scene's nodes
    std::uint32_t nodeChunkId = 0;
    std::optional<EntityCamera> camera;
    bool cameraFlag = false;
    std::int32_t physicsIndex = -1;  // into LevelData::physicsObjects
    std::string primaryText;
    std::string secondaryText;
    bool flag5D05 = false;
    bool flag5D09 = false;
    bool flag5D0A = false;
    double value5D07 = 1.0;
    double value5D08 = 0;
    double value5D0B = 0;
    std::int32_t clipIndex = -1;  // into LevelData::clipTrees
    std::uint32_t value5504 = 0;
    bool flag5502 = false;
    bool flag5505 = false;
    std::optional<EntitySound> sound;
    std::optional<EntityParticles> particles;
};

// A level or package as read: every index inside it is -1 or valid.
struct LevelData {
    QvtFile file;
    QvtScene scene;
    std::uint32_t rootClassId = 0;  // kClassLevelEntity or kClassPackageEntity
    std::uint32_t rootChunkId = 0;
    std::uint32_t levelValue = 0;
    std::string packageText;
    std::vector<LevelEntity> entities;  // in the root's order
    std::vector<PhysicsObject> physicsObjects;
    std::vector<ClipBsp> clipTrees;
    LevelFog fog;
    Float3 gravity{0, -9.81f, 0};
    std::vector<std::string> warnings;  // entities the reader skipped

    // The first entity of exactly this name (case matters), or none.
    const LevelEntity* findEntity(std::string_view name) const;
};

// Reads a whole level or package file. On failure returns nothing with the
// reason in `error`; on success `error` is left as it was.
std::optional<LevelData> readLevelEntities(std::span<const std::uint8_t> bytes, std::string& error);

// "zrCameraEntity" for 0x50012 and so on; other ids as qvtClassName names them.
std::string_view entityClassName(std::uint32_t classId);

// Three world points per surface triangle (the object's matrix applied to
// its surface points); empty without a surface.
std::vector<Float3> entityWorldPoints(const PhysicsObject& object);

}  // namespace tvx::assets
