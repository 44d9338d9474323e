// The scene view on the recording renderer: the empty view, framing and the
// orbit camera, the warm-up, the camera modes on the sample strip, the car
// options and placement, and what a frame with and without a level draws.

#include "scene/scene_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/archive.h"
#include "level_writer.h"
#include "recording_renderer.h"
#include "sample_world.h"
#include "scene/asset_cache.h"
#include "scene/model.h"
#include "scene_fixtures.h"

namespace tvx::scene {
namespace {

namespace qvt = sampledata::qvt;
using tvx::test::RecordingRenderer;

// One degree in radians: 215 degrees, the default yaw, comes to about 3.752.
constexpr float kDeg = 0.017453292f;

// The cache holds the addresses of the renderer and the world's file system, so it is declared
// after both: they exist before it and are destroyed after it. Views are built on this cache and
// must not outlive the fixture.
struct Fixture {
    tvx::test::SampleWorld world;
    RecordingRenderer renderer;
    AssetCache cache{&renderer, &world.vfs};

    // The error text starts as "untouched", so the check for an empty string proves that a
    // successful setup clears it. A failed setup is only reported here and gives null, which is
    // why callers assert on the pointer before they use it.
    std::unique_ptr<SceneView> view(const SceneViewOptions& options) {
        std::string error = "untouched";
        auto v = SceneView::setup(cache, options, error);
        EXPECT_TRUE(v) << error;
        if (v) {
            EXPECT_EQ(error, "");
        }
        return v;
    }
    std::string failure(const SceneViewOptions& options) {
        std::string error;
        EXPECT_FALSE(SceneView::setup(cache, options, error));
        return error;
    }
    // A model "BALL.QVT" of one mesh whose box has half a diagonal of `radius`.
    void addBall(float radius) {
        // The model is put into the cache under its normalised path, so "ball.qvt" finds it
        // without a file. A cube around a sphere of radius s has half a diagonal of s times the
        // root of 3: for 2, s is 2 / 1.732 = 1.155, and the view's radius comes out as 2 again.
        buildLevelModel(cache, core::normalizeArchivePath("BALL.QVT"),
                        test::sceneOf({test::triangleOfRadius(radius / std::sqrt(3.0f))}));
    }
};

Float3 eyeOf(const Camera& c) { return {c.world[12], c.world[13], c.world[14]}; }

// Compares the lens as well as the matrix, since some modes differ only there. The far plane gets
// a wider tolerance because its values run into the hundreds and thousands.
void expectSameCamera(const Camera& actual, const Camera& expected, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.world[i], expected.world[i], 1e-4f) << what << " element " << i;
    EXPECT_NEAR(actual.fovY, expected.fovY, 1e-6f) << what;
    EXPECT_NEAR(actual.near, expected.near, 1e-6f) << what;
    EXPECT_NEAR(actual.far, expected.far, 1e-3f) << what;
}

TEST(SceneView, EmptyViewDrawsOnlyTheClearColour) {
    Fixture f;
    auto view = f.view({});
    ASSERT_TRUE(view);
    EXPECT_NE(view->specular.texture, 0u) << "the candy-coat environment map";
    ASSERT_TRUE(view->renderFrame(f.renderer, 320, 240));
    const auto& frame = f.renderer.frames().back();
    EXPECT_EQ(frame.clear, (render::Color{0.35f, 0.38f, 0.42f, 1}));
    EXPECT_TRUE(frame.draws.empty());
    ASSERT_EQ(frame.viewports.size(), 1u);
    EXPECT_EQ(frame.viewports[0], (render::Rect{0, 0, 320, 240}));
    ASSERT_EQ(frame.params.size(), 1u);
    EXPECT_EQ(frame.params[0].ambient, (Float3{1, 1, 1}));
    EXPECT_EQ(frame.params[0].sunColor, (Float3{0, 0, 0}));
    EXPECT_FALSE(frame.params[0].shadows);
    EXPECT_TRUE(frame.ended);

    // A refused frame must make renderFrame return false and leave no record, so the count stays
    // at the one frame drawn above.
    f.renderer.refuseFrames = true;
    EXPECT_FALSE(view->renderFrame(f.renderer, 320, 240));
    EXPECT_EQ(f.renderer.frames().size(), 1u);
}

// Without a distance option the orbit stands at 1.1 times the radius: 2 x 1.1 = 2.2. From that
// follow the far plane, 2 x 4 + 2.2 x 20 = 52, and the near plane, a hundredth of the distance,
// 0.022.
TEST(SceneView, OrbitFramesTheSubject) {
    Fixture f;
    f.addBall(2);
    SceneViewOptions options;
    options.model = "ball.qvt";
    auto view = f.view(options);
    ASSERT_TRUE(view && view->modelInstance);
    EXPECT_FALSE(view->carModel);
    EXPECT_TRUE(view->modelInstance->looping);
    EXPECT_NEAR(view->radius, 2, 1e-5f);
    EXPECT_NEAR(view->orbitDistance, 2.2f, 1e-5f);
    const Camera c = view->camera();
    EXPECT_NEAR(c.far, 52, 1e-4f) << "radius x 4 + distance x 20 without a level";
    EXPECT_NEAR(c.near, 0.022f, 1e-6f);
    EXPECT_NEAR(c.fovY, 0.7853982f, 1e-6f);
    Camera expected = orbitCamera({0, 0, 0}, 215 * kDeg, 12 * kDeg, 2.2f);
    // The lens was checked against plain numbers above; copying it leaves only the position and
    // direction to compare.
    expected.fovY = c.fovY, expected.near = c.near, expected.far = c.far;
    expectSameCamera(c, expected, "orbit");

    // A given distance replaces the one derived from the radius. With yaw and pitch at zero the
    // eye lies straight along +z, so its z is the distance itself, and the far plane becomes 8 +
    // 100 = 108.
    options.dist = 5;
    options.fovDegrees = 30;
    options.yaw = 0;
    options.pitch = 0;
    view = f.view(options);
    const Camera far = view->camera();
    EXPECT_NEAR(eyeOf(far)[2], 5, 1e-5f);
    EXPECT_NEAR(far.fovY, 30 * kDeg, 1e-6f);
    EXPECT_NEAR(far.far, 2 * 4 + 5 * 20, 1e-3f);

    // Turning and zooming.
    view->options.camera = "chase";
    // Turning by hand leaves the chase camera for the orbit. The yaw takes the full 0.5, while the
    // pitch of 2 is held at 1.5, short of straight overhead (about 1.571). Zooming in this far
    // ends at the smallest distance, 0.05.
    view->orbitBy(0.5f, 2);
    EXPECT_EQ(view->options.camera, "orbit");
    EXPECT_FLOAT_EQ(view->orbitYaw, 0.5f);
    EXPECT_FLOAT_EQ(view->orbitPitch, 1.5f);
    view->zoom(0.001f);
    EXPECT_FLOAT_EQ(view->orbitDistance, 0.05f);
}

// Time runs at 30 frames a second and is rounded to the nearest whole frame: 0.49 s is 14.7 frames
// and gives 15, 0.01 s is 0.3 and gives 0, and a negative time gives 0. The view counts in
// seconds, the effect and the level's animation in frames, so all three are checked to stay in
// step.
TEST(SceneView, WarmUpRoundsTheTimeToFrames) {
    Fixture f;
    for (const auto& [seconds, frames] : {std::pair{0.49f, 15}, {0.5f, 15}, {0.01f, 0}, {1.0f, 30}, {-1.0f, 0}}) {
        SceneViewOptions options;
        options.level = "TRACK_DRAG_01.LVL";
        options.pkg = "FX_PEELOUTSMOKE_01_PKG.PKG";
        options.time = seconds;
        auto view = f.view(options);
        ASSERT_TRUE(view && view->effect);
        EXPECT_NEAR(view->time, frames / 30.0, 1e-9) << seconds;
        EXPECT_EQ(view->effect->time, frames) << seconds;
        EXPECT_NEAR(view->levelScene->animTime, frames, 1e-6) << seconds;
    }
    SceneViewOptions options;
    options.pkg = "FX_PEELOUTSMOKE_01_PKG.PKG";
    options.time = 1;
    auto smoke = f.view(options);
    EXPECT_GT(smoke->effect->liveCount(), 0u) << "a second of smoke";
    smoke->advance(0.5);
    EXPECT_NEAR(smoke->time, 1.5, 1e-9);
    EXPECT_NEAR(smoke->effect->time, 45, 1e-9);
}

TEST(SceneView, CameraModesOnTheStrip) {
    Fixture f;
    SceneViewOptions options;
    options.level = "TRACK_DRAG_01.LVL";
    options.car = "CARA_01";
    options.time = 2;
    auto view = f.view(options);
    ASSERT_TRUE(view && view->carModel && view->levelScene);
    Level& level = *view->levelScene;
    const Mat4 start = *level.spawnPointMatrix(0);
    EXPECT_EQ(view->carModel->body->baseMatrix, start) << "the car stands on the first start marker";
    // Taken from the view's own orbit values before any mode is tried; it is the picture that
    // unusable modes must fall back to.
    const Camera orbit = orbitCamera(view->orbitTarget, view->orbitYaw, view->orbitPitch, view->orbitDistance);
    const std::vector<Camera> replays = level.cameras();
    ASSERT_GE(replays.size(), 2u);

    // Changes the mode on the live view, so the level, the car and the time of 2 s (60 frames)
    // stay the same for each camera compared.
    const auto cameraIn = [&](const std::string& mode) {
        view->options.camera = mode;
        return view->camera();
    };
    expectSameCamera(cameraIn("start"), *level.nodeMatrixAt("STARTCAM", 60), "start at 60 frames");
    expectSameCamera(cameraIn("end"), *level.nodeMatrixAt("ENDCAM", 60), "end");
    expectSameCamera(cameraIn("replay1"), replays[1], "replay1");
    expectSameCamera(cameraIn("replay"), replays[0], "replay reads 0");
    expectSameCamera(cameraIn("replay +1"), replays[1], "blanks and a sign");

    // The marker's third axis scaled to length 1, so that a scaled marker would not stretch the
    // chase distances.
    const Float3 n = [&] {
        const float l = std::sqrt(start[8] * start[8] + start[9] * start[9] + start[10] * start[10]);
        return Float3{start[8] / l, start[9] / l, start[10] / l};
    }();
    // The eye is 2.2 units along that axis and 0.7 up, the target 1 unit the other way and 0.3 up:
    // the camera looks past the car, dropping 0.4 over 3.2 units.
    const Float3 eye{start[12] + 2.2f * n[0], start[13] + 2.2f * n[1] + 0.7f, start[14] + 2.2f * n[2]};
    const Float3 target{start[12] - n[0], start[13] - n[1] + 0.3f, start[14] - n[2]};
    expectSameCamera(cameraIn("chase"), Camera::lookAt(eye, target, {0, 1, 0}), "chase");

    // Each of these ends in the orbit: an index below zero or past the last camera, an empty mode,
    // and "Start", as mode names are case-sensitive. 4294967296 and 4294967297 are 2^32 and 2^32 +
    // 1; cut to 32 bits they would become 0 and 1 and wrongly pick a real replay camera.
    for (const char* mode : {"replay-1", "replay99", "replay4294967296", "replay4294967297", "", "orbit", "Start"}) {
        Camera c = cameraIn(mode);
        EXPECT_NEAR(c.far, 1000, 1e-3f) << mode;
        Camera expected = orbit;
        expected.fovY = 0.7853982f;
        expected.near = std::max(view->orbitDistance * 0.01f, 0.01f);
        expected.far = 1000;
        expectSameCamera(c, expected, mode);
    }

    // A fixed camera, except for "orbit".
    view->options.useCameraMatrix = true;
    view->options.cameraMatrix = test::translation(1, 2, 3);
    view->options.fovDegrees = 50;
    // The matrix wins over "chase" and brings its own near and far planes. The far plane tells the
    // two cases apart: 10000 here, 1000 for the orbit below.
    const Camera fixed = cameraIn("chase");
    EXPECT_EQ(eyeOf(fixed), (Float3{1, 2, 3}));
    EXPECT_NEAR(fixed.fovY, 50 * kDeg, 1e-6f);
    EXPECT_FLOAT_EQ(fixed.near, 0.05f);
    EXPECT_FLOAT_EQ(fixed.far, 10000);
    EXPECT_NEAR(cameraIn("orbit").far, 1000, 1e-3f);

    // A level alone looks down the first lane from behind its start marker.
    options.car.clear();
    // The local options still hold the default camera mode, because cameraIn changed only the
    // view's copy. The start marker is the same, so eye and target from above still apply.
    auto strip = f.view(options);
    expectSameCamera(strip->camera(), Camera::lookAt(eye, target, {0, 1, 0}), "level alone");
}

TEST(SceneView, StartWithoutStartCameraOrbits) {
    Fixture f;
    qvt::LevelBuilder b;
    b.root("BARE", {0, 0, 0}, {0.2f, 0.3f, 0.4f});
    b.levelRoot("BARE", 1);
    // Has to be in the archive before the view is set up, as setup loads the level by name. This
    // level is built without a STARTCAM node, and the model gives the orbit something to frame.
    f.world.archive->add("levels\\BARE.LVL", b.write());
    SceneViewOptions options;
    options.level = "BARE.LVL";
    options.camera = "start";
    options.model = "STOCK_B_L.qvt";
    auto view = f.view(options);
    ASSERT_TRUE(view && view->modelInstance);
    Camera expected = orbitCamera(view->orbitTarget, view->orbitYaw, view->orbitPitch, view->orbitDistance);
    expected.fovY = 0.7853982f;
    expected.near = std::max(view->orbitDistance * 0.01f, 0.01f);
    expected.far = 1000;
    expectSameCamera(view->camera(), expected, "orbit");
    // With a level loaded, the background comes from the level and not from the grey of the empty
    // view.
    EXPECT_EQ(view->clearColor(), view->levelScene->clearColor());
}

TEST(SceneView, CarOptionsAndPlacement) {
    Fixture f;
    SceneViewOptions options;
    options.model = "CARA_01.QVT";  // a body: it has the wheel nodes
    options.rims = "RIM_05";
    options.disks = true;
    options.flames = true;
    options.brake = true;
    options.paint = {0.2f, 0.4f, 0.6f, 0, -1};
    auto view = f.view(options);
    // The body was named as a plain model, yet it becomes a car with its options applied, and
    // modelInstance stays null: the view holds it one way or the other, not both.
    ASSERT_TRUE(view && view->carModel);
    EXPECT_FALSE(view->modelInstance);
    CarModel& car = *view->carModel;
    EXPECT_EQ(car.rims, "RIM_05");
    EXPECT_EQ(car.paint.gloss, 0);
    EXPECT_NE(car.body->textureOverride, 0u) << "candy coat";
    for (const auto& disk : car.diskInstances) EXPECT_TRUE(disk);
    EXPECT_TRUE(car.flames[0] && car.flamesOn);
    EXPECT_TRUE(car.brakeLights[0] && !car.brakeLights[0]->hidden);
    EXPECT_EQ(car.body->baseMatrix, Mat4{}) << "no level: no start marker";

    // The first node with a mesh lands on the model matrix.
    options.useModelMatrix = true;
    options.modelMatrix = test::translation(5, 0, -3);
    view = f.view(options);
    // These references point into the current view and end with it when view is assigned again
    // below.
    ModelInstance& body = *view->carModel->body;
    const auto& nodes = body.model->scene.nodes;
    std::int32_t first = 0;
    while (nodes[static_cast<std::size_t>(first)].mesh < 0) ++first;
    // The node's world matrix is compared, not baseMatrix: the mesh node may have an offset of its
    // own under the root, which the placement has to cancel out.
    const Mat4 at = body.nodeWorldMatrix(first);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(at[i], options.modelMatrix[i], 1e-5f) << i;

    options = {};
    options.car = "CARA_01";
    view = f.view(options);
    EXPECT_FALSE(view->carModel->diskInstances[0]);
    EXPECT_FALSE(view->carModel->flames[0]);
}

// Options are reset before each case, so that only one name is wrong at a time. The level's
// message repeats the name as given, while the model's shows the lower-case path it was looked up
// by.
TEST(SceneView, SetupFailuresGiveTheLoadersReasons) {
    Fixture f;
    SceneViewOptions options;
    options.level = "TRACK_NOPE";
    EXPECT_EQ(f.failure(options), "TRACK_NOPE: not found");
    options = {};
    options.car = "CARA_01";
    options.rims = "NOPE";
    EXPECT_EQ(f.failure(options), "rims NOPE not found");
    options = {};
    options.model = "NOPE.QVT";
    EXPECT_EQ(f.failure(options), "nope.qvt: not found");
    options = {};
    options.pkg = "NOPE.PKG";
    EXPECT_NE(f.failure(options).find("not found"), std::string::npos);
}

TEST(SceneView, FramesWithALevelDrawTheCarAndTheSmokeInItsLight) {
    Fixture f;
    SceneViewOptions options;
    options.level = "TRACK_DRAG_01.LVL";
    options.car = "CARA_01";
    options.pkg = "FX_PEELOUTSMOKE_01_PKG.PKG";
    options.camera = "chase";
    options.time = 1;
    // The meshes of the car body's model drawn in one frame at a detail choice.
    const auto bodyMeshes = [&](std::int32_t lod) {
        // Each call sets up a new view but draws on the shared renderer, so the last recorded
        // frame is the one just drawn.
        options.lod = lod;
        auto view = f.view(options);
        EXPECT_TRUE(view->renderFrame(f.renderer, 640, 360));
        const auto& frame = f.renderer.frames().back();
        EXPECT_EQ(frame.clear, view->levelScene->clearColor());
        EXPECT_EQ(frame.viewports.back(), (render::Rect{0, 0, 640, 360}));
        EXPECT_GT(view->effect->positionSum[3], 0) << "smoke drawn";
        std::set<std::string> names;
        for (const render::DrawItem& d : frame.draws) {
            // Mesh names starting with "cara_01" pick out the body and leave out the level, wheels
            // and smoke. The set holds copies of the names and drops repeats, so two frames can be
            // compared after their views are gone.
            const auto* mesh = f.renderer.mesh(d.mesh);
            if (mesh && mesh->desc.name.starts_with("cara_01")) names.insert(mesh->desc.name);
        }
        return names;
    };
    const std::set<std::string> full = bodyMeshes(0);
    // Checked first, since a body that was never drawn at full detail would make the comparison
    // with level 1 worthless.
    EXPECT_FALSE(full.empty());
    EXPECT_NE(bodyMeshes(1), full) << "the reduced body at detail level 1";
}

}  // namespace
}  // namespace tvx::scene
