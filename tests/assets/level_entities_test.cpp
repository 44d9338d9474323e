// Levels and packages: the sample drag strip and tyre-smoke package against
// their descriptions, every failure from a damaged variant, and the rules of
// the entity list, the references, the defaults and the getters.

#include "assets/level_entities.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <functional>

#include "alloc_counter.h"
#include "level_fixtures.h"
#include "qvt_fixtures.h"

namespace tvx::assets {
namespace {

namespace qvt = sampledata::qvt;
using sampledata::Bytes;
using test::chunk;
using test::chunkNamed;
using test::fieldOf;
using test::readLevel;
using test::removeField;
using test::setField;

std::string vec(const Float3& v) { return fmt::format("({:g}, {:g}, {:g})", v[0], v[1], v[2]); }
// Matrices are stored column by column, so elements 12 to 14 are the translation.
std::string at(const Mat4& m) { return fmt::format("({:g}, {:g}, {:g})", m[12], m[13], m[14]); }

// A negative index means no node and prints as a dash. Other indices are used as they are, so they
// must come from the same level.
std::string nodeName(const LevelData& level, std::int32_t index) {
    return index < 0 ? "-" : level.scene.nodes[static_cast<std::size_t>(index)].name;
}

// Each optional part is printed only when the entity has it. The comparison with the expected text
// thus also catches a part that should be absent, such as a camera on a sound entity.
std::string describeEntity(const LevelData& level, const LevelEntity& e) {
    std::string out = fmt::format("entity {} {} node {}", entityClassName(e.classId), e.name, nodeName(level, e.nodeIndex));
    if (!e.primaryText.empty()) out += " text " + e.primaryText;
    if (e.camera) {
        const EntityCamera& c = *e.camera;
        out += fmt::format(" camera at {} clip {:g}..{:g} window x {:g}..{:g} y {:g}..{:g} distance {:g}", at(c.matrix),
                           c.nearClip, c.farClip, c.windowMinX, c.windowMaxX, c.windowMinY, c.windowMaxY,
                           c.windowDistance);
    }
    if (e.sound) {
        out += fmt::format(" sound {} {} at {} volume {:g} range {:g}", e.sound->soundName, e.sound->text4002,
                           at(e.sound->matrix), e.sound->value4003, e.sound->value4004);
    }
    if (e.particles) {
        const EntityParticles& p = *e.particles;
        out += fmt::format(" particles {} x{} {:g} {:g} {:g} {:g} {:g} {} {}", p.modelPath, p.particleCount,
                           p.value5703, p.value5704, p.value5708, p.value5707, p.value5709, vec(p.vector5705),
                           vec(p.vector5706));
    }
    // The index is resolved to the object's name, so a reference that lands on the wrong object
    // changes the text.
    if (e.physicsIndex >= 0) {
        out += fmt::format(" physics {}", level.physicsObjects[static_cast<std::size_t>(e.physicsIndex)].name);
    }
    // The flag is printed only beside a clip tree; on other entities its value goes unchecked
    // here.
    if (e.clipIndex >= 0) out += fmt::format(" clip tree {} flag {}", e.clipIndex, e.flag5502);
    return out + "\n";
}

// Everything the scene and the race take from a level, one line per record.
std::string describe(const LevelData& level) {
    // The lookup result is used without a null test, so only ids that the level itself recorded
    // may be passed.
    const auto chunkName = [&level](std::uint32_t id) { return level.file.chunkById(id)->name; };
    std::string out = fmt::format("root {} {} value {} text '{}'\n", entityClassName(level.rootClassId),
                                  chunkName(level.rootChunkId), level.levelValue, level.packageText);
    // Entities keep the order of the level's list, so the text checks the order as well as the
    // content.
    for (const LevelEntity& e : level.entities) out += describeEntity(level, e);
    for (const PhysicsObject& o : level.physicsObjects) {
        out += fmt::format("physics {} at {} '{}' collides {} excluded {} material {:g} {:g}", o.name, at(o.matrix),
                           o.text3101, o.flag3106, o.flag310F, o.material3201, o.material3202);
        // The box is in the object's own space. The ground's z from -160 to 400, moved by its
        // position of 4, gives the -156 to 404 that the strip's clip tree encloses.
        if (o.surface) {
            out += fmt::format(" surface {} ledges {} points {} triangles, box {} {}", o.surface->ledgeCount,
                               o.surface->points.size(), o.surface->triangles.size(), vec(o.surface->vectorA),
                               vec(o.surface->vectorB));
        }
        out += "\n";
    }
    for (const ClipBsp& t : level.clipTrees) {
        out += fmt::format("clip tree {} {} nodes {} planes\n", chunkName(t.chunkId), t.nodes.size(), t.planes.size());
    }
    out += fmt::format("fog {} {:g} {:g} {:g} colour {}\n", level.fog.present, level.fog.value1401, level.fog.value1402,
                       level.fog.value1403, vec(level.fog.color));
    out += fmt::format("gravity {}\n", vec(level.gravity));
    // Warnings are part of the text, so an expected text without such lines also states that the
    // read gave none.
    for (const std::string& w : level.warnings) out += "warning " + w + "\n";
    return out;
}

// Returns the optional itself because a helper with a result cannot use ASSERT; each caller
// asserts it before reading the level.
std::optional<LevelData> sampleStrip() {
    std::string error = "untouched";
    auto level = readLevel(sampledata::dragStripChunks(), error);
    EXPECT_TRUE(level) << error;
    EXPECT_EQ(error, "untouched");
    return level;
}

TEST(LevelEntities, SampleDragStripMatchesItsDescription) {
    const auto level = sampleStrip();
    ASSERT_TRUE(level);
    // One comparison covers order, resolved references and values together. A change to the sample
    // strip or to the format of describe has to be carried over into this text.
    EXPECT_EQ(describe(*level), R"(root zrLevelEntity TRACK_DRAG_01 value 1 text ''
entity zrCameraEntity CAMERA_START node CAMERA_START_VIEW camera at (4.69375, 0.8, 3) clip 0.05..800 window x -0.7..0.7 y -0.5..0.5 distance 1
entity zrCameraEntity CAMERA_HALF node CAMERA_HALF_VIEW camera at (4.69375, 0.8, 84) clip 0.05..800 window x -0.7..0.7 y -0.5..0.5 distance 1
entity zrCameraEntity CAMERA_FINISH node CAMERA_FINISH_VIEW camera at (4.69375, 0.8, 161.087) clip 0.05..800 window x -0.7..0.7 y -0.5..0.5 distance 1
entity zrQVTEntity START_TREE node START_TREE text START_TREE
entity zrGraphicEntity RACE_3 node TREE_LIGHT_3
entity zrGraphicEntity RACE_2 node TREE_LIGHT_2
entity zrGraphicEntity RACE_1 node TREE_LIGHT_1
entity zrGraphicEntity RACE_GO node TREE_LIGHT_GO
entity zrSoundEntity START_BEEP node START_TREE sound STARTLINE_SOUND Start_GO.WAV at (-0.30625, 0.7, 4.4) volume 0.8 range 16
entity zrZoneEntity STAGING_ZONE node STAGING
entity zrEntity FINISH_LINE node FINISH_LINE_NEW_TRACK_DRAG_01
entity zrDetailEntity STAGING_CONES node STAGING_CONES
entity zrPhysicsEntity GROUND node - text ASPHALT physics GROUND_COLLISION
entity zrPhysicsEntity RAMP node - text CONCRETE physics RAMP_COLLISION
entity zrClipEntity STRIP_CLIPPER node - clip tree 0 flag true
physics GROUND_COLLISION at (0, 0, 4) 'GROUND_COLLISION' collides true excluded false material 1 0.15 surface 3 ledges 12 points 6 triangles, box (-160, 0, -160) (160, 0, 400)
physics RAMP_COLLISION at (0, 0, 215) 'RAMP_COLLISION' collides true excluded false material 0.9 0.2 surface 2 ledges 8 points 4 triangles, box (-4.70625, 0, 0) (4.09375, 0.8, 14)
clip tree STRIP_CLIP 4 nodes 4 planes
fog true 1 40 200 colour (0.66, 0.72, 0.8)
gravity (0, -3.826, 0)
)");
    EXPECT_FALSE(level->scene.warnings.empty());  // the entity chunks are no scene records
}

// A package goes through the same reader as a level. Its text member is filled where the strip's
// is empty, its level value stays 0, and the absent fog prints as zeros.
TEST(LevelEntities, SampleSmokePackageMatchesItsDescription) {
    std::string error;
    const auto package = readLevel(sampledata::peelOutSmokeChunks(), error);
    ASSERT_TRUE(package) << error;
    EXPECT_EQ(describe(*package), R"(root zrPackageEntity FX_PEELOUTSMOKE_01_PKG value 0 text 'FX_PEELOUTSMOKE_01'
entity zrParticleSystemEntity SMOKE node SMOKE_EMITTER particles FX_SMOKEPUFF_01.QVT x24 1.5 1.4 120 360 0.5 (0, 0.8, 0) (0, 0, 0)
fog false 0 0 0 colour (0, 0, 0)
gravity (0, -9.81, 0)
)");
}

// The sample strip, damaged; the message each variant gives.
struct Damage {
    const char* what;
    // Edits the chunk list in place before it is written to bytes.
    std::function<void(std::vector<qvt::Chunk>&)> damage;
    // Goes to the file writer, so a case can damage the container itself while the chunks stay
    // good.
    qvt::FileOptions options;
    std::string message;
};

TEST(LevelEntities, EveryFailureOfADamagedStripHasItsMessage) {
    // The return type is spelled out because a lambda would otherwise return a copy, and the edits
    // below would be lost without reaching the chunk list.
    const auto clip = [](std::vector<qvt::Chunk>& c) -> qvt::Chunk& { return chunkNamed(c, "STRIP_CLIP"); };
    // This undamaged strip only supplies the chunk ids that the messages start with.
    std::vector<qvt::Chunk> strip = sampledata::dragStripChunks();
    const std::string ground = fmt::format("chunk 0x{:x} 'GROUND_COLLISION': ", chunkNamed(strip, "GROUND_COLLISION").id);
    const std::string tree = fmt::format("zrClipBSP 0x{:x}: ", clip(strip).id);
    // The clip cases each break one rule: a count of 5 over an array of four nodes, a missing
    // plane member, and a third node whose child 4 lies past the indices 0 to 3. The surface of 35
    // bytes is one byte short of its header.
    const std::vector<Damage> cases = {
        {"container", [](auto&) {}, {0x1234, std::nullopt}, "bad footer magic 0x00001234"},
        {"scene", [](auto& c) { c.push_back(chunk(500, qvt::kHierController, "SECOND")); }, {},
         "more than one zrHierController"},
        {"root without block", [](auto& c) { test::chunkOfClass(c, qvt::kLevelEntity).params.reset(); }, {},
         "no zrLevelEntity/zrPackageEntity root chunk"},
        {"surface",
         [](auto& c) { setField(chunkNamed(c, "GROUND_COLLISION"), qvt::idBytes(0x3110, Bytes(35, 0))); }, {},
         ground + "compact surface header truncated"},
        {"clip node count", [&](auto& c) { setField(clip(c), qvt::idInt(0xF004, 5)); }, {},
         tree + "node/plane array size mismatch"},
        {"clip planes missing", [&](auto& c) { removeField(clip(c), 0xF007); }, {},
         tree + "node/plane array size mismatch"},
        {"clip child", [&](auto& c) { setField(clip(c), qvt::idBytes(0xF005, qvt::clipNodeBytes({{0, 1, -3}, {1, 2, -3}, {2, 4, -3}, {3, -2, -3}}))); },
         {}, tree + "node index out of range"},
    };
    for (const Damage& d : cases) {
        // Each case starts from new chunks, so damage from an earlier case cannot decide which
        // message comes first.
        std::vector<qvt::Chunk> chunks = sampledata::dragStripChunks();
        d.damage(chunks);
        std::string error = "untouched";
        // The bytes are written here and not through readLevel, because the case's file options
        // have to reach the writer.
        EXPECT_FALSE(readLevelEntities(qvt::writeQvt(chunks, d.options), error)) << d.what;
        EXPECT_EQ(error, d.message) << d.what;
    }
}

// A scene root (id 1), a level root (id 2) listing `list`, then `chunks`.
std::vector<qvt::Chunk> smallLevel(std::vector<qvt::Chunk> chunks, const std::vector<std::uint32_t>& list,
                                   std::uint32_t rootClass = qvt::kLevelEntity) {
    // The member that holds the entity list differs by root class: 0x5602 in a level, 0x5B02 in a
    // package. The ids in the list are not checked, so a test can name chunks that do not exist.
    qvt::Block root;
    root.fields.push_back(qvt::idRefList(rootClass == qvt::kLevelEntity ? 0x5602 : 0x5B02, list));
    // Ids 1 and 2 are taken by the two roots, so callers must number their chunks differently. The
    // chunks follow in the order given, and that is the order in which the reader meets them.
    std::vector<qvt::Chunk> out{chunk(1, qvt::kHierController, "scene"), chunk(2, rootClass, "root", root)};
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

// Takes the fields by value and moves them in, so a block can be written inside a chunk
// expression.
qvt::Block blockOf(std::vector<qvt::Field> fields) {
    qvt::Block b;
    b.fields = std::move(fields);
    return b;
}

// A failed read is recorded, and the test goes on with an empty level.
LevelData read(const std::vector<qvt::Chunk>& chunks) {
    std::string error;
    auto level = readLevel(chunks, error);
    EXPECT_TRUE(level) << error;
    return level ? std::move(*level) : LevelData{};
}

// A root counts only if it has a parameter block, whichever of the two root classes it is. Neither
// an entity list nor an entity is needed for the rest of the level to be read.
TEST(LevelEntities, TheFirstRootWinsAndItsListIsOptional) {
    qvt::Block package;
    package.fields = {qvt::idText(0x5B01, "FX")};
    // Chunk 2 is passed over for want of a block, so the package in chunk 3 is the root. The later
    // level's value of 7 must not leak into the result, which is why levelValue is expected to be
    // 0.
    std::vector<qvt::Chunk> chunks = {chunk(1, qvt::kHierController, "scene"),
                                      chunk(2, qvt::kLevelEntity, "no block", std::nullopt),
                                      chunk(3, qvt::kPackageEntity, "package", package),
                                      chunk(4, qvt::kLevelEntity, "level", blockOf({qvt::idInt(0x5601, 7)})),
                                      chunk(5, qvt::kClipBsp, "clip", qvt::clipTreeBlock({{{0, -2, -3}}, {{}}, 0, {}, {}})),
                                      chunk(6, qvt::kPhyRealObject, "object")};
    const LevelData level = read(chunks);
    EXPECT_EQ(level.rootClassId, 0x50011u);
    EXPECT_EQ(level.rootChunkId, 3u);
    EXPECT_EQ(level.packageText, "FX");
    EXPECT_EQ(level.levelValue, 0u);
    EXPECT_TRUE(level.entities.empty());
    // The clip tree and the physics object are collected by class from the whole file; no entity
    // refers to them here.
    EXPECT_EQ(level.clipTrees.size(), 1u);
    ASSERT_EQ(level.physicsObjects.size(), 1u);
    EXPECT_FALSE(level.physicsObjects[0].surface);  // no member 0x3110
}

// A list entry that cannot be read costs a warning and not the level. No empty entity is kept in
// its place, so positions in entities need not match positions in the list.
TEST(LevelEntities, EntityListSlotsMissingChunksAndRepeats) {
    std::vector<qvt::Chunk> chunks = smallLevel({chunk(10, qvt::kEntity, "A", blockOf({qvt::idText(0x5001, "A")})),
                                                 chunk(11, qvt::kEntity, "no block", std::nullopt)},
                                                {10, 0x99, 10, 11, 0});
    // The list is 10, 0x99, 10, 11, 0. Chunk 10 gives two entities. 0x99 has no chunk, 11 has no
    // block, and 0 names nothing, so those three give the warnings, in list order.
    const LevelData level = read(chunks);
    ASSERT_EQ(level.entities.size(), 2u);
    EXPECT_EQ(level.entities[0].name, "A");
    // The second entity comes from the repeated id 10, so repeats are kept and not merged.
    EXPECT_EQ(level.entities[1].chunkId, 10u);
    EXPECT_EQ(level.warnings, (std::vector<std::string>{"entity chunk 0x99 missing", "entity chunk 0xb missing",
                                                         "entity chunk 0x0 missing"}));
}

TEST(LevelEntities, ReferencesResolveAcrossTheWholeFile) {
    // The referring chunks come before their targets, except for the node with id 0. References
    // therefore cannot be resolved in a single pass that looks only at chunks already read.
    const std::vector<qvt::Chunk> chunks = smallLevel(
        {chunk(0, qvt::kNode, "node zero"),
         chunk(10, qvt::kClipEntity, "clip", blockOf({qvt::idRef(0x5503, 30), qvt::idRef(0x5015, 0)})),
         chunk(11, qvt::kCameraEntity, "camera", blockOf({qvt::idRef(0x5C01, 0), qvt::idInt(0x5C02, 1), qvt::idRef(0x5015, 20)})),
         chunk(12, qvt::kPhysicsEntity, "physics", blockOf({qvt::idRef(0x5D02, 31)})),
         chunk(13, qvt::kSoundEntity, "sound", blockOf({qvt::idRef(0x5301, 20)})),
         chunk(14, qvt::kCameraEntity, "camera 2", blockOf({qvt::idRef(0x5C01, 21)})),
         chunk(20, qvt::kNode, "a node"),
         chunk(21, qvt::kCamera, "lens", blockOf({qvt::idDouble(0x1701, 0.5)})),
         chunk(30, qvt::kClipBsp, "tree", qvt::clipTreeBlock({{{0, -2, -3}}, {{}}, 0, {}, {}})),
         chunk(31, qvt::kPhyRealObject, "object")},
        {10, 11, 12, 13, 14});
    const LevelData level = read(chunks);
    ASSERT_EQ(level.entities.size(), 5u);
    const LevelEntity& clip = level.entities[0];
    EXPECT_EQ(clip.clipIndex, 0);  // the tree comes later in the directory
    EXPECT_EQ(clip.nodeChunkId, 0u);
    EXPECT_EQ(clip.nodeIndex, -1);  // reference 0, although a node has the id 0
    const LevelEntity& camera = level.entities[1];
    EXPECT_FALSE(camera.camera);  // 0x5C01 names no chunk
    // The flag is read from the entity's own block, so it holds even though the camera reference
    // leads nowhere. The same goes for the node reference below.
    EXPECT_TRUE(camera.cameraFlag);
    EXPECT_EQ(nodeName(level, camera.nodeIndex), "a node");
    EXPECT_EQ(level.entities[2].physicsIndex, 0);
    EXPECT_FALSE(level.entities[3].sound);  // 0x5301 names a zrNode
    ASSERT_TRUE(level.entities[4].camera);
    EXPECT_EQ(level.entities[4].camera->cameraChunkId, 21u);
    // Camera chunk 21 sets only 0x1701. The near clip takes that 0.5, while the far clip and the
    // window keep their defaults of 1000 and -1.
    EXPECT_EQ(level.entities[4].camera->nearClip, 0.5);
    EXPECT_EQ(level.entities[4].camera->farClip, 1000);
    EXPECT_EQ(level.entities[4].camera->windowMinX, -1);
}

// A missing member, a missing reference and a reference to the wrong class all end in the default
// value, without a failed read.
TEST(LevelEntities, MissingMembersTakeTheirDefaults) {
    // A chunk given no block argument still has an empty block, unlike one given std::nullopt, so
    // entities 10 and 11 are read. Objects 30 to 33 try four material references: none, one
    // without values, one to a sound, and a complete one.
    const std::vector<qvt::Chunk> chunks = smallLevel(
        {chunk(10, qvt::kPhysicsEntity, "physics"), chunk(11, qvt::kParticleSystemEntity, "particles"),
         chunk(12, qvt::kSoundEntity, "sound", blockOf({qvt::idRef(0x5301, 20)})),
         chunk(20, qvt::kSound3D, "bang"), chunk(30, qvt::kPhyRealObject, "plain"),
         chunk(31, qvt::kPhyRealObject, "material without values", blockOf({qvt::idRef(0x3108, 40)})),
         chunk(32, qvt::kPhyRealObject, "material of another class", blockOf({qvt::idRef(0x3108, 20)})),
         chunk(33, qvt::kPhyRealObject, "material", blockOf({qvt::idRef(0x3108, 41), qvt::idBytes(0x3110, {})})),
         chunk(40, qvt::kPhyMaterial, "soft"),
         chunk(41, qvt::kPhyMaterial, "hard", blockOf({qvt::idDouble(0x3201, 2.5), qvt::idDouble(0x3202, 0.25)}))},
        {10, 11, 12});
    const LevelData level = read(chunks);
    const LevelEntity& physics = level.entities[0];
    EXPECT_EQ(physics.physicsIndex, -1);
    EXPECT_EQ(physics.value5D07, 1.0);
    EXPECT_EQ(physics.value5D08, 0.0);
    EXPECT_EQ(physics.nodeIndex, -1);
    // The entity's class alone creates the particle record; its block has no members at all.
    ASSERT_TRUE(level.entities[1].particles);
    EXPECT_EQ(level.entities[1].particles->particleCount, 0u);
    EXPECT_EQ(level.entities[1].particles->vector5705, (Float3{0, 0, 0}));
    ASSERT_TRUE(level.entities[2].sound);
    // The sound's name is the name of the chunk that the reference leads to.
    EXPECT_EQ(level.entities[2].sound->soundName, "bang");
    EXPECT_EQ(level.entities[2].sound->value4003, 1.0f);

    ASSERT_EQ(level.physicsObjects.size(), 4u);
    const PhysicsObject& plain = level.physicsObjects[0];
    EXPECT_TRUE(plain.flag3105);
    EXPECT_TRUE(plain.flag3106);
    EXPECT_FALSE(plain.flag310F);
    EXPECT_EQ(plain.value3104, 1.0);
    EXPECT_EQ(plain.vector310B, (Float3{1, 1, 1}));
    // Without a matrix member the object keeps the matrix that a default Mat4 holds.
    EXPECT_EQ(plain.matrix, Mat4{});
    // The first three objects reach the same pair, 1 and 0, by different ways: no reference, a
    // material without values, and a reference to a chunk that is no material.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(level.physicsObjects[i].material3201, 1.0) << i;
        EXPECT_EQ(level.physicsObjects[i].material3202, 0.0) << i;
    }
    EXPECT_EQ(level.physicsObjects[3].material3201, 2.5);
    EXPECT_EQ(level.physicsObjects[3].material3202, 0.25);
    EXPECT_FALSE(level.physicsObjects[3].surface);  // 0x3110 without bytes: no surface, no error
}

// The two kinds of record follow opposite rules when a file has several: the first fog is kept,
// and a later gravity replaces an earlier one. The entity list is empty, so both are found by
// class.
TEST(LevelEntities, FirstFogAndLastGravity) {
    const std::vector<qvt::Chunk> chunks = smallLevel(
        {chunk(10, qvt::kFog, "fog", blockOf({qvt::idDouble(0x1401, 2), qvt::idDouble(0x1402, 10)})),
         chunk(11, qvt::kFog, "later fog", blockOf({qvt::idDouble(0x1401, 3)})),
         chunk(12, qvt::kPhyEnvironment, "moon", blockOf({qvt::idVec3(0x3001, {0, -1.6f, 0})})),
         chunk(13, qvt::kPhyEnvironment, "wind", blockOf({qvt::idVec3(0x3001, {1, -2, 0})})),
         chunk(14, qvt::kPhyEnvironment, "empty")},
        {});
    // The second fog's 3 does not replace the 2, and the missing 0x1403 becomes 0. The wind's
    // vector replaces the moon's, and the last environment, which has no vector, must not reset
    // it.
    const LevelData level = read(chunks);
    EXPECT_TRUE(level.fog.present);
    EXPECT_EQ(level.fog.value1401, 2.0f);
    EXPECT_EQ(level.fog.value1402, 10.0);
    EXPECT_EQ(level.fog.value1403, 0.0);
    EXPECT_EQ(level.gravity, (Float3{1, -2, 0}));
}

// A root whose entity list names one chunk `count` times, 4 bytes a time.
std::vector<qvt::Chunk> repeatedEntity(std::uint32_t count, std::size_t nameLength) {
    // The list is put together by hand to make each repeat cheap: attribute 504 grows by one zero
    // word per repeat, while the id 10 is stored once in attribute 506.
    qvt::Field list = qvt::idField(0x5602, qvt::kReferenceList);
    // Packs the values as consecutive 32-bit words into one attribute.
    const auto word = [](std::uint32_t tag, std::vector<std::uint32_t> values) {
        qvt::Attribute a{tag, {}};
        for (const std::uint32_t v : values) qvt::put32(a.payload, v);
        return a;
    };
    list.attributes = {word(502, {count}), word(503, {1}), word(504, std::vector<std::uint32_t>(count, 0)),
                       word(505, {1}), word(506, {10})};
    qvt::Block root;
    root.fields = {list};
    // The name is stored once in the file but copied into every entity record, so its length sets
    // how far the records outgrow the list.
    return {chunk(1, qvt::kHierController, "scene"), chunk(2, qvt::kLevelEntity, "root", root),
            chunk(10, qvt::kEntity, "E", blockOf({qvt::idText(0x5001, std::string(nameLength, 'e'))}))};
}

TEST(LevelEntities, AListThatRepeatsOneEntityCannotOutgrowTheFile) {
    // A handful of repeats is fine.
    std::string error;
    // Repeats as such are legal, so the limit has to depend on size and not on finding a
    // duplicate.
    const auto few = readLevel(repeatedEntity(3, 1000), error);
    ASSERT_TRUE(few) << error;
    EXPECT_EQ(few->entities.size(), 3u);
    // 100,000 copies of a 1000-byte name from a file of 400 kB would take
    // 160 MB; the read stops once the records pass 16 bytes per file byte.
    const Bytes bytes = qvt::writeQvt(repeatedEntity(100000, 1000));
    // Taken after the file bytes are built, so the difference from the peak counts only what the
    // read itself allocates.
    const std::size_t before = test::liveHeapBytes();
    test::resetPeakHeapBytes();
    EXPECT_FALSE(readLevelEntities(bytes, error));
    // For a file of about 400 kB this allows roughly 13 MB, far below the 160 MB of a full
    // expansion. The room above the reader's own limit covers what else it holds during the read.
    EXPECT_LE(test::peakHeapBytes() - before, 32 * bytes.size());
    // Searching from position 0 and expecting 0 tests that the message starts with this text. What
    // follows the bracket is left open.
    EXPECT_EQ(error.rfind(fmt::format("entity list too large for a file of {} bytes (", bytes.size()), 0), 0u) << error;
}

// The name is compared whole and with its case. Two names are cleared below to show that an empty
// name is searched for like any other.
TEST(LevelEntities, FindEntityIsExactAndFirst) {
    const auto level = sampleStrip();
    ASSERT_TRUE(level);
    ASSERT_TRUE(level->findEntity("RACE_GO"));
    EXPECT_EQ(level->findEntity("RACE_GO")->classId, qvt::kGraphicEntity);
    EXPECT_FALSE(level->findEntity("race_go"));
    EXPECT_FALSE(level->findEntity("RACE_G"));
    EXPECT_FALSE(level->findEntity(""));
    // The sample has no empty names, so the search above finds nothing. The copy gets two of them
    // and must return the earlier.
    LevelData named = *level;
    named.entities[3].name.clear();
    named.entities[5].name.clear();
    // Comparing addresses shows that the result points into the level's own entities and is no
    // copy. It is therefore good only as long as that vector is unchanged.
    EXPECT_EQ(named.findEntity(""), &named.entities[3]);
}

// The points come out as a plain triangle list, three per triangle, already moved by the object's
// matrix.
TEST(LevelEntities, WorldPointsOfTheSampleGround) {
    const auto level = sampleStrip();
    ASSERT_TRUE(level);
    const PhysicsObject& ramp = level->physicsObjects[1];
    const std::vector<Float3> points = entityWorldPoints(ramp);
    // Four triangles with three corners each give 12 points, although the surface stores only 8:
    // shared points are written out again for each triangle.
    ASSERT_EQ(points.size(), 12u);
    // The slope's first triangle, moved by the object's matrix to z = 215.
    EXPECT_EQ(points[0], (Float3{-4.70625f, 0.8f, 223}));
    // The corner lies at z = 14 in the surface's own space, and 215 + 14 = 229.
    EXPECT_EQ(points[1], (Float3{-4.70625f, 0.8f, 229}));
    EXPECT_EQ(points[2], (Float3{4.09375f, 0.8f, 229}));
    EXPECT_EQ(points[6], (Float3{-4.70625f, 0, 215}));
    // Equal to points[0], as two triangles share this corner and each brings its own copy.
    EXPECT_EQ(points[7], (Float3{-4.70625f, 0.8f, 223}));
    PhysicsObject bare = ramp;
    // Without a surface the result is empty, so callers need not test for one first.
    bare.surface.reset();
    EXPECT_TRUE(entityWorldPoints(bare).empty());
    // Rotated and moved: column 0 x p.x + column 1 x p.y + column 2 x p.z + column 3.
    PhysicsObject turned = ramp;
    turned.matrix = Mat4{{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 7, 8, 9, 1}};
    // The point is (-4.70625, 0.8, 8) before the matrix. Column 0 turns its x into -z, which gives
    // 9 + 4.70625, and column 2 turns its z into x, which gives 7 + 8.
    EXPECT_EQ(entityWorldPoints(turned)[0], (Float3{7 + 8, 8 + 0.8f, 9 + 4.70625f}));
}

// The table also covers classes that are no entities, such as clip trees and meshes. An id it does
// not hold gives a fixed word, so the result can go straight into a text.
TEST(LevelEntities, ClassNames) {
    EXPECT_EQ(entityClassName(0x50010), "zrZoneEntity");
    EXPECT_EQ(entityClassName(0x60000), "zrClipBSP");
    EXPECT_EQ(entityClassName(0x30000), "zrPhyEnvironment");
    EXPECT_EQ(entityClassName(0x20100), "zrMeshModel");
    EXPECT_EQ(entityClassName(0x12345), "unknown");
}

// The getters have to tell three states apart: a member with a value, a member that is present
// without one, and a member that is absent. Ids 0x11 and 0x99 stand for the last two.
TEST(ParamBlock, GettersByMemberId) {
    // This field has no plain value. Its number sits in attribute 2001, as the second word after a
    // 1, and getInt must find the 77 there.
    qvt::Field tagged = qvt::idField(0x10, 17);
    tagged.attributes.push_back({2001, {}});
    qvt::put32(tagged.attributes.back().payload, 1);
    qvt::put32(tagged.attributes.back().payload, 77);
    qvt::Field noValue = qvt::idField(0x11, qvt::kInt);
    // A field that has a name but no value. Its text must come back empty and must not be taken
    // from the name.
    qvt::Field text = qvt::idField(0x12, qvt::kByteRun);
    text.attributes.push_back({7, {}});  // a name attribute
    qvt::put32(text.attributes.back().payload, 2);
    text.attributes.back().payload.insert(text.attributes.back().payload.end(), {'n', 0});
    qvt::Field single = qvt::floatField("", 1.0f);
    // The field is built by name, so the id that the getters search for is set afterwards.
    single.memberId = 0x16;
    qvt::Block block;
    block.fields = {tagged, noValue, qvt::idInt(0x13, -2), qvt::idDouble(0x14, 2.5), qvt::idVec3(0x15, {1, 2, 3}),
                    single, qvt::idText(0x17, "abc"), text};
    ByteCursor c;
    // The cursor only points at these bytes, so they are kept in a variable that lives as long as
    // the reading does.
    const Bytes bytes = qvt::encodeBlock(block);
    c.data = bytes.data();
    c.size = bytes.size();
    ParamBlock p;
    std::uint64_t unknown = 0;
    ASSERT_TRUE(readParamBlock(c, p, unknown)) << c.error;
    EXPECT_EQ(p.getInt(0x10), 77u);  // attr2001 without a value
    EXPECT_EQ(p.getInt(0x11), 0u);
    // Integers come back unsigned, so the stored -2 reads as 2^32 - 2.
    EXPECT_EQ(p.getInt(0x13), 0xFFFFFFFEu);
    EXPECT_EQ(p.getInt(0x99), 0u);
    EXPECT_TRUE(p.getBool(0x11, true));  // no value: the default
    EXPECT_FALSE(p.getBool(0x99, false));
    // A value other than 0 counts as true, negative ones included.
    EXPECT_TRUE(p.getBool(0x13, false));
    EXPECT_EQ(p.getDouble(0x14, 9), 2.5);
    // A field that stores a single float is widened to double and does not fall back to the 9.
    EXPECT_EQ(p.getDouble(0x16, 9), 1.0);
    EXPECT_EQ(p.getDouble(0x11, 9), 9);
    EXPECT_EQ(p.getDoubleOrZero(0x99), 0);
    EXPECT_EQ(p.getVec3(0x15, {}), (Float3{1, 2, 3}));
    // The member has a value, but a float's 4 bytes are too few for three floats. That gives
    // zeros, while a member without a value, as in the next check, gives the caller's default.
    EXPECT_EQ(p.getVec3(0x16, {7, 7, 7}), (Float3{0, 0, 0}));  // a value of fewer than 12 bytes
    EXPECT_EQ(p.getVec3(0x11, {7, 7, 7}), (Float3{7, 7, 7}));
    EXPECT_EQ(p.getText(0x17), "abc");
    EXPECT_EQ(p.getText(0x12), "");  // a field without value gives its (empty) value text
    EXPECT_EQ(p.getText(0x99), "");
}

}  // namespace
}  // namespace tvx::assets
