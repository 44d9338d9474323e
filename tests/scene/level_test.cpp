// Levels: the sample strip as loaded (name, model, sky, detail subtree,
// lamp heads, cameras, start markers, lighting row), the file lookups and
// failures, the street-lamp head rules, camera fields of view, nodes posed
// at a time, and the animation clock.

#include "scene/level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "level_writer.h"
#include "levels.h"
#include "mesh_shapes.h"
#include "recording_renderer.h"
#include "sample_world.h"
#include "scene/model.h"
#include "scene_fixtures.h"

namespace tvx::scene {
namespace {

namespace qvt = sampledata::qvt;
using sampledata::Bytes;
using tvx::test::RecordingRenderer;

struct Fixture {
    tvx::test::SampleWorld world;
    RecordingRenderer renderer;
    AssetCache cache{&renderer, &world.vfs};

    std::unique_ptr<Level> load(const std::string& name) {
        std::string error = "untouched";
        auto level = loadLevel(cache, name, error);
        EXPECT_TRUE(level) << error;
        if (level) {
            EXPECT_EQ(error, "");
        }
        return level;
    }
};

// A level file "levels/<name>" with a root and what `build` adds below it.
void addLevel(tvx::test::MemoryArchive& archive, const std::string& name,
              const std::function<void(qvt::LevelBuilder&, std::uint32_t)>& build) {
    qvt::LevelBuilder b;
    const std::uint32_t root = b.root("TEST", {0, 0, 0}, {0.2f, 0.3f, 0.4f});
    build(b, root);
    b.levelRoot("TEST", 1);
    archive.add("levels\\" + name, b.write());
}

// A mesh over the points (triangles of consecutive points, the last ones
// repeated to fill a triangle).
qvt::MeshData pointsMesh(std::vector<qvt::Float3> points) {
    qvt::MeshData m;
    m.positions = std::move(points);
    const auto n = static_cast<std::uint32_t>(m.positions.size());
    for (std::uint32_t i = 0; i < n; i += 3) m.triangles.push_back({i, std::min(i + 1, n - 1), std::min(i + 2, n - 1)});
    m.shader = sampledata::kUntexturedShader;
    return m;
}

Float3 translationOf(const Mat4& m) { return {m[12], m[13], m[14]}; }

void expectClose(const Float3& actual, const Float3& expected) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << i;
}

TEST(Level, SampleStrip) {
    Fixture f;
    test::LogCapture log;
    const auto level = f.load("TRACK_DRAG_01.LVL");
    ASSERT_TRUE(level);
    EXPECT_EQ(level->name, "TRACK_DRAG_01");
    ASSERT_TRUE(f.cache.models.count("levels/TRACK_DRAG_01"));
    EXPECT_EQ(level->instance->model, f.cache.models["levels/TRACK_DRAG_01"]);
    EXPECT_TRUE(level->instance->looping);
    EXPECT_EQ(level->instance->model->animationLength, 180) << "the end camera's flight";
    EXPECT_EQ(level->clearColor(), (render::Color{0.47f, 0.64f, 0.88f, 1}));

    // The sky box is hidden from the level's own drawing.
    ASSERT_GE(level->skyNode, 0);
    EXPECT_EQ(level->instance->model->scene.nodes[static_cast<std::size_t>(level->skyNode)].name, "SKYBOX_TRACK_DRAG_01");
    EXPECT_EQ(level->instance->nodeHidden[static_cast<std::size_t>(level->skyNode)], 1);
    // The staging cones are the level's detail entity: only their node is marked.
    const std::int32_t cones = level->instance->findNode("STAGING_CONES");
    ASSERT_GE(cones, 0);
    for (std::size_t i = 0; i < level->instance->nodeDetail.size(); ++i) {
        EXPECT_EQ(level->instance->nodeDetail[i], i == static_cast<std::size_t>(cones) ? 1 : 0) << i;
    }

    // 20 posts every 20 units on both sides, the one beside lane 1 at z 10
    // with two heads 1.4 apart; the heads hang 0.05 below their lanterns.
    ASSERT_EQ(level->lampHeads.size(), 21u);
    const float centre = (sampledata::kLane0X + sampledata::kLane1X) / 2;
    int twin = 0;
    for (const Float3& h : level->lampHeads) {
        EXPECT_FLOAT_EQ(h[1], 2.35f);
        const float side = std::abs(h[0] - centre);
        if (std::abs(side - 5.2f) < 1e-4f) continue;
        EXPECT_NEAR(side, 5.2f, 0.7001f);
        EXPECT_FLOAT_EQ(h[2], -(sampledata::kDragStripStartZ + 10));
        ++twin;
    }
    EXPECT_EQ(twin, 2);
    EXPECT_EQ(log.count("TRACK_DRAG_01: 21 street-lamp heads, y 2.35..2.35"), 1);

    // The trackside cameras: window x -0.7..0.7 at distance 1.
    const std::vector<Camera> cameras = level->cameras();
    ASSERT_EQ(cameras.size(), 3u);
    for (const Camera& c : cameras) {
        EXPECT_FLOAT_EQ(c.fovY, static_cast<float>(2 * std::atan(0.7)));
        EXPECT_FLOAT_EQ(c.near, 0.05f);
        EXPECT_FLOAT_EQ(c.far, 800);
    }
    EXPECT_FLOAT_EQ(cameras[2].world[14], -(sampledata::kDragStripStartZ + sampledata::kQuarterMile));

    // The start markers, in the renderer's frame; there are two.
    const auto lane0 = level->spawnPointMatrix(0), lane1 = level->spawnPointMatrix(1);
    ASSERT_TRUE(lane0 && lane1);
    EXPECT_EQ(translationOf(*lane0), (Float3{sampledata::kLane0X, 0, -sampledata::kDragStripStartZ}));
    EXPECT_EQ(translationOf(*lane1), (Float3{sampledata::kLane1X, 0, -sampledata::kDragStripStartZ}));
    EXPECT_FALSE(level->spawnPointMatrix(2));
    EXPECT_FLOAT_EQ(level->markers.trackLength, 157.087f);

    // The fly-over camera moves round the cars; names are found in any case.
    const auto start = level->nodeMatrixAt("startcam", 0), later = level->nodeMatrixAt("STARTCAM", 60);
    ASSERT_TRUE(start && later);
    EXPECT_NE(start->world, later->world);
    EXPECT_FLOAT_EQ(start->world[14], -(sampledata::kDragStripStartZ + 5.5f));
    EXPECT_FLOAT_EQ(start->fovY, 1.0471976f);
    EXPECT_FALSE(level->nodeMatrixAt("NO_SUCH_NODE", 0));

    // Its rows of the lighting tables, and the paint's environment map.
    EXPECT_TRUE(level->lighting.found);
    EXPECT_EQ(level->specular.color, (Float3{235 * kTableColourScale, 232 * kTableColourScale, 220 * kTableColourScale}));
    EXPECT_EQ(level->specular.power, 300);
    EXPECT_EQ(level->lighting.specularTexture, "images\\CANDYCOAT_01.TGA");
    EXPECT_NE(level->specular.texture, 0u);
    EXPECT_EQ(level->specular.texture, f.cache.texture("Images/CANDYCOAT_01.TGA"));
    EXPECT_EQ(level->lighting.ambient, (Float3{92 * kTableColourScale, 94 * kTableColourScale, 108 * kTableColourScale}));
}

TEST(Level, FoundUnderLevelsWithItsOwnNameAndModel) {
    Fixture f;
    f.world.archive->add("levels\\AUTOSALES.LVL", *f.world.vfs.read("levels/TRACK_DRAG_01.LVL"));
    const auto level = f.load("showroom\\Autosales.lvl");
    ASSERT_TRUE(level);
    EXPECT_EQ(level->name, "AUTOSALES");
    EXPECT_TRUE(f.cache.models.count("levels/AUTOSALES"));
    EXPECT_EQ(level->skyNode, -1) << "its sky box is named after the strip";
    EXPECT_FALSE(level->lighting.found);
    // A second load builds another level on the same model.
    const auto again = f.load("AUTOSALES.LVL");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->instance->model, level->instance->model);
    EXPECT_NE(again->instance.get(), level->instance.get());
}

TEST(Level, MissingAndDamagedFiles) {
    Fixture f;
    test::LogCapture log;
    std::string error;
    EXPECT_FALSE(loadLevel(f.cache, "tracks/NOWHERE.LVL", error));
    EXPECT_EQ(error, "NOWHERE.LVL: not found");
    EXPECT_EQ(log.text(), "") << "nothing is logged";
    f.world.archive->add("levels\\BROKEN.LVL", Bytes{1, 2, 3});
    EXPECT_FALSE(loadLevel(f.cache, "BROKEN.LVL", error));
    EXPECT_NE(error, "BROKEN.LVL: not found");
    EXPECT_FALSE(error.empty());
    // A model file is no level.
    EXPECT_FALSE(loadLevel(f.cache, "CARA_01.QVT", error));
    EXPECT_EQ(error, "no zrLevelEntity/zrPackageEntity root chunk");
}

TEST(Level, StreetLampHeads) {
    Fixture f;
    // Each post is one mesh on its own node; the node's place and the mesh
    // placement move the points, and z is negated.
    addLevel(*f.world.archive, "LAMPS.LVL", [](qvt::LevelBuilder& b, std::uint32_t root) {
        const auto post = [&](const std::string& name, const qvt::Float3& at, std::vector<qvt::Float3> points,
                              const qvt::Transform& placement = {}) {
            b.instance(name, b.node(name + "_AT", root, qvt::translation(at)), b.mesh(name, pointsMesh(std::move(points))),
                       placement);
        };
        // Two top points 0.5 apart: one head at their mean, 0.05 below; the
        // point 0.4 below the top is not part of it, the one 0.3 below is.
        post("my_LampPost_1", {10, 0, 20}, {{0, 0, 0}, {0, 3, 0}, {0.5f, 3, 0}, {0.25f, 2.6f, 0}, {0.2f, 2.7f, 0}});
        // Two top points 0.7 apart: two heads. The instance's transform is
        // both its node's place and its mesh placement, so it counts twice,
        // as it does when the post is drawn.
        post("STREETLIGHT_2", {0, 0, 0}, {{0, 0, 0}, {-0.35f, 4, 1}, {0.35f, 4, 1}}, qvt::translation({0, 1, 0}));
        post("LAMP", {5, 0, 5}, {{0, 0, 0}, {0, 3, 0}, {0, 3, 0}});  // not a lamp name
        post("light_banner_lamp_x", {0, 0, -50}, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    });
    const auto level = f.load("LAMPS.LVL");
    ASSERT_TRUE(level);
    ASSERT_EQ(level->lampHeads.size(), 4u);
    const Float3& one = level->lampHeads[0];
    EXPECT_FLOAT_EQ(one[0], 10 + (0 + 0.5f + 0.2f) / 3);
    EXPECT_FLOAT_EQ(one[1], 2.7f - 0.05f);
    EXPECT_FLOAT_EQ(one[2], -20);
    expectClose(level->lampHeads[1], {-0.35f, 5.95f, -1});
    expectClose(level->lampHeads[2], {0.35f, 5.95f, -1});
    expectClose(level->lampHeads[3], {1, 0.95f, 49});
}

TEST(Level, CameraFieldsOfView) {
    Fixture f;
    addLevel(*f.world.archive, "CAMERAS.LVL", [](qvt::LevelBuilder& b, std::uint32_t root) {
        const std::uint32_t wide = b.camera("WIDE", root, qvt::translation({1, 2, 3}), {0.5, 300, -1, 1, -1, 1, 1});
        b.cameraEntity("WIDE_ENTITY", wide);
        // Distance 0 counts as 1.
        const std::uint32_t flat = b.camera("FLAT", root, qvt::translation({0, 0, 0}), {0.1, 10, -0.5, 0.5, -1, 1, 0});
        b.cameraEntity("FLAT_ENTITY", flat);
        // Without a node: the camera's own matrix, changed to the renderer's frame.
        const std::uint32_t loose = b.camera("LOOSE", 0, qvt::translation({4, 5, 6}), {});
        b.entity(qvt::kCameraEntity, "LOOSE_ENTITY", 0, {qvt::idRef(0x5C01, loose)});
    });
    const auto level = f.load("CAMERAS.LVL");
    ASSERT_TRUE(level);
    const std::vector<Camera> cameras = level->cameras();
    ASSERT_EQ(cameras.size(), 3u);
    EXPECT_FLOAT_EQ(cameras[0].fovY, 1.5707964f);  // 90 degrees
    EXPECT_EQ(translationOf(cameras[0].world), (Float3{1, 2, -3}));
    EXPECT_FLOAT_EQ(cameras[0].near, 0.5f);
    EXPECT_FLOAT_EQ(cameras[0].far, 300);
    EXPECT_FLOAT_EQ(cameras[1].fovY, static_cast<float>(2 * std::atan(0.5)));
    EXPECT_EQ(translationOf(cameras[2].world), (Float3{4, 5, -6}));
}

TEST(Level, NodesPosedAtATimeFollowTheirParents) {
    Fixture f;
    addLevel(*f.world.archive, "POSED.LVL", [](qvt::LevelBuilder& b, std::uint32_t root) {
        const std::uint32_t arm = b.node("ARM", root, qvt::translation({0, 0, 0}));
        b.animate(arm, {{0, qvt::translation({0, 0, 0})}, {10, qvt::translation({10, 0, 0})}});
        b.chunk(arm).animationValue = 10;
        b.node("Hand", arm, qvt::translation({0, 1, 2}));
    });
    const auto level = f.load("POSED.LVL");
    ASSERT_TRUE(level);
    level->instance->baseMatrix = test::translation(0, 100, 0);
    const auto hand = level->nodeMatrixAt("HAND", 5);
    ASSERT_TRUE(hand);
    EXPECT_EQ(translationOf(hand->world), (Float3{5, 101, -2}));
    EXPECT_FLOAT_EQ(hand->near, 0.1f);
    EXPECT_FLOAT_EQ(hand->far, 1000);
}

TEST(Level, AdvanceAndPhaseCountFrames) {
    Fixture f;
    const auto level = f.load("TRACK_DRAG_01.LVL");
    ASSERT_TRUE(level);
    EXPECT_DOUBLE_EQ(level->advance(0.1), 3);
    EXPECT_DOUBLE_EQ(level->animTime, 3);
    EXPECT_DOUBLE_EQ(level->prevAnimTime, 0);
    EXPECT_DOUBLE_EQ(level->setAnimationPhase(0.5), 1.5);
    EXPECT_DOUBLE_EQ(level->instance->time, 1.5);
    // The clock runs on; the instance wraps at the level's 180 frames.
    EXPECT_DOUBLE_EQ(level->advance(6.5), 18);
    EXPECT_DOUBLE_EQ(level->animTime, 198);
    EXPECT_DOUBLE_EQ(level->setAnimationPhase(0), 3);
}

}  // namespace
}  // namespace tvx::scene
