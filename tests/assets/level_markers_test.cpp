// Level markers: the sample strip's start positions, cameras, finish line,
// sky box, countdown lights and length, the name rules, and the clip tree
// that stays found when the level data is copied or moved.

#include "assets/level_markers.h"

#include <gtest/gtest.h>

#include "level_fixtures.h"

namespace tvx::assets {
namespace {

QvtNode node(std::string name, std::int32_t parent, const Float3& at) {
    QvtNode n;
    n.name = std::move(name);
    n.parent = parent;
    n.localMatrix[12] = at[0];
    n.localMatrix[13] = at[1];
    n.localMatrix[14] = at[2];
    return n;
}

LevelEntity entity(std::string name, std::uint32_t classId = kClassGraphicEntity, std::int32_t clipIndex = -1) {
    LevelEntity e;
    e.name = std::move(name);
    e.classId = classId;
    e.clipIndex = clipIndex;
    return e;
}

LevelData sampleStrip() {
    std::string error;
    auto level = test::readLevel(sampledata::dragStripChunks(), error);
    EXPECT_TRUE(level) << error;
    return level ? std::move(*level) : LevelData{};
}

TEST(LevelMarkers, SampleDragStrip) {
    const LevelData level = sampleStrip();
    const LevelMarkers m = readLevelMarkers(level, sampledata::kDragStripName);
    const auto nodeNamed = [&](std::uint32_t index) { return level.scene.nodes.at(index).name; };

    // The start matrices: both lanes on the start line at z = 4, facing +z, at
    // x = 1.6775 and -2.29 (the race's lane offsets at the dragstrip negated).
    ASSERT_TRUE(m.spawnPoint1.found);
    ASSERT_TRUE(m.spawnPoint2.found);
    EXPECT_EQ(nodeNamed(m.spawnPoint1.nodeIndex), "SPAWNPOINT01");
    EXPECT_EQ(m.spawnPoint1.position, (Float3{1.6775f, 0, 4}));
    EXPECT_EQ(m.spawnPoint2.position, (Float3{-2.29f, 0, 4}));
    for (const LevelMarker* s : {&m.spawnPoint1, &m.spawnPoint2}) {
        EXPECT_EQ(s->axisX, (Float3{1, 0, 0}));
        EXPECT_EQ(s->axisY, (Float3{0, 1, 0}));
        EXPECT_EQ(s->axisZ, (Float3{0, 0, 1}));
    }
    ASSERT_TRUE(m.finishLine.found);
    EXPECT_EQ(nodeNamed(m.finishLine.nodeIndex), "FINISH_LINE_NEW_TRACK_DRAG_01");
    EXPECT_FLOAT_EQ(m.finishLine.position[2], 161.087f);
    EXPECT_EQ(m.trackLength, 157.087f);

    // The fly-over starts in front of the cars looking back at them.
    ASSERT_TRUE(m.startCamera.found);
    EXPECT_FLOAT_EQ(m.startCamera.position[0], -0.30625f);  // the line between the lanes
    EXPECT_EQ(m.startCamera.position[1], 1.2f);
    EXPECT_EQ(m.startCamera.position[2], 9.5f);
    EXPECT_FLOAT_EQ(m.startCamera.axisZ[2], -0.99026807f);
    EXPECT_EQ(level.scene.nodes[m.startCamera.nodeIndex].track.size(), 5u);
    ASSERT_TRUE(m.endCamera.found);
    EXPECT_EQ(level.scene.nodes[m.endCamera.nodeIndex].track.back().time, 180);

    ASSERT_GE(m.skyboxNode, 0);
    EXPECT_EQ(nodeNamed(static_cast<std::uint32_t>(m.skyboxNode)), "SKYBOX_TRACK_DRAG_01");
    ASSERT_EQ(m.countdownEntities.size(), 4u);
    const char* lights[] = {"RACE_3", "RACE_2", "RACE_1", "RACE_GO"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(level.entities.at(static_cast<std::size_t>(m.countdownEntities[i])).name, lights[i]);
    }
    EXPECT_EQ(m.clipBspIndex, 0);
    EXPECT_EQ(m.clipBsp(level), &level.clipTrees[0]);
}

TEST(LevelMarkers, TheClipTreeIsFoundInACopyOrAfterAMove) {
    LevelData level = sampleStrip();
    const LevelMarkers m = readLevelMarkers(level, sampledata::kDragStripName);
    const LevelData copy = level;
    std::vector<LevelData> kept;
    kept.push_back(std::move(level));
    kept.emplace_back();  // the vector reallocates
    level = LevelData{};
    EXPECT_EQ(m.clipBsp(copy), &copy.clipTrees[0]);
    ASSERT_EQ(m.clipBsp(kept[0]), &kept[0].clipTrees[0]);
    EXPECT_EQ(m.clipBsp(kept[0])->classify({0, 0, 100}), -2);
    EXPECT_EQ(m.clipBsp(level), nullptr);  // the emptied original has no trees
}

TEST(LevelMarkers, NamesAreExactAndDuplicatesResolve) {
    LevelData level;
    level.scene.nodes = {node("SKYBOX_TRACK01", -1, {0, 0, 0}), node("SPAWNPOINT01", 0, {1, 0, 10}),
                         node("SPAWNPOINT01", 0, {9, 9, 9}), node("finish_line_new_TRACK01", 0, {0, 0, 400}),
                         node("FINISH_LINE_NEW_TRACK0", 0, {0, 0, 400}), node("STARTCAMERA", 0, {0, 0, 0})};
    level.entities = {entity("RACE_GO"), entity("RACE_1"), entity("RACE_GO"), entity("race_2")};
    LevelMarkers m = readLevelMarkers(level, "TRACK01");
    EXPECT_EQ(m.spawnPoint1.nodeIndex, 1u);  // the first of two
    EXPECT_FALSE(m.spawnPoint2.found);
    EXPECT_EQ(m.spawnPoint2.nodeIndex, 0u);
    EXPECT_EQ(m.spawnPoint2.axisX, (Float3{0, 0, 0}));
    EXPECT_FALSE(m.startCamera.found);
    EXPECT_FALSE(m.finishLine.found);  // case and length matter
    EXPECT_EQ(m.trackLength, 0.0f);    // though the spawn point is there
    EXPECT_EQ(m.skyboxNode, 0);        // the sky box may be node 0
    EXPECT_EQ(m.countdownEntities, (std::vector<std::int32_t>{1, 2}));  // RACE_1, then the last RACE_GO
    EXPECT_EQ(m.clipBspIndex, -1);
    EXPECT_EQ(m.clipBsp(level), nullptr);

    level.scene.nodes[3].name = "FINISH_LINE_NEW_TRACK01";
    level.scene.nodes[0].name = "SKY";
    m = readLevelMarkers(level, "TRACK01");
    EXPECT_TRUE(m.finishLine.found);
    EXPECT_FLOAT_EQ(m.trackLength, 390);
    EXPECT_EQ(m.skyboxNode, -1);
    EXPECT_FALSE(markerByName(level, "").found);
}

TEST(LevelMarkers, PositionsAreWorldPositionsAndTheFirstUsedClipTreeCounts) {
    LevelData level;
    level.scene.nodes = {node("ROOT", -1, {0, 0, 0}), node("STRIP", 0, {0, 0, 100}), node("SPAWNPOINT01", 1, {0, 0, 5}),
                         node("FINISH_LINE_NEW_X", 1, {0, 0, 407.5f})};
    level.clipTrees.resize(3);
    level.entities = {entity("A", kClassClipEntity, -1), entity("B", kClassZoneEntity, 1),
                      entity("C", kClassClipEntity, 2), entity("D", kClassClipEntity, 0)};
    const LevelMarkers m = readLevelMarkers(level, "X");
    EXPECT_EQ(m.spawnPoint1.position[2], 105);
    EXPECT_FLOAT_EQ(m.trackLength, 402.5f);
    EXPECT_EQ(m.clipBspIndex, 2);
    EXPECT_EQ(m.clipBsp(level), &level.clipTrees[2]);
}

}  // namespace
}  // namespace tvx::assets
