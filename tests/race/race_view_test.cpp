// The race view through the recording renderer, on the sample game: loading
// (lanes, the showroom, a missing car), the car matrices between ticks and
// on the ground, the track measurements of every sample track and of a bare
// level, the night lights against the time of day, the effects and skid
// marks, the cameras, the remote car of a network race, and a race frame
// that allocates nothing.

#include "race/race_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <span>
#include <utility>

#include "alloc_counter.h"
#include "audio/mixer.h"
#include "audio/positional_audio.h"
#include "audio/sample_cache.h"
#include "race/car_sounds.h"
#include "discarding_renderer.h"
#include "level_writer.h"
#include "race/race_hud.h"
#include "race_fixtures.h"
#include "race_world.h"
#include "recording_renderer.h"
#include "render/frame_building.h"
#include "render/vk/vk_choices.h"
#include "scene/asset_cache.h"

namespace tvx::race {
namespace {

constexpr double kTick = 1.0 / 60;

struct ViewFixture {
    test::RecordingRenderer renderer;
    scene::AssetCache cache;
    RaceSession session;
    std::unique_ptr<RaceView> view;
    std::string error;

    explicit ViewFixture(const RaceSetup& setup = test::stripRaceSetup(), const core::Vfs& vfs = test::raceWorld().vfs)
        : cache(&renderer, &vfs) {
        view = RaceView::load(cache, setup, error);
        if (view) session.start(setup, view->trackInfo());
    }
    void tick(int n) {
        for (int i = 0; i < n; ++i) {
            session.tick(test::fixedDriverInput(session), kTick);
            view->update(session, kTick, 0);
        }
    }
    // One frame; the draw items it queued.
    const std::vector<render::DrawItem>& frame(double alpha = 1.0) {
        renderer.beginFrame(view->level().clearColor());
        view->draw(renderer, {0, 0, 800, 600}, session, alpha);
        renderer.endFrame();
        return renderer.frames().back().draws;
    }
    std::size_t glowItems() const {
        const auto& draws = renderer.frames().back().draws;
        return static_cast<std::size_t>(std::count_if(draws.begin(), draws.end(), [&](const render::DrawItem& d) {
            return d.mesh == view->glowMesh;
        }));
    }
};

Float3 translationOf(const Mat4& m) { return {m[12], m[13], m[14]}; }

void expectNear(const Float3& a, const Float3& b, float tolerance, const char* what) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << what << " [" << i << "]";
}

TEST(RaceViewTest, LoadsBothCarsOnTheirLanesWithTheirLooks) {
    ViewFixture f;
    ASSERT_TRUE(f.view) << f.error;
    EXPECT_EQ(f.error, "");
    EXPECT_EQ(f.view->level().name, "TRACK_DRAG_01");
    for (const CarSlot& slot : f.view->cars) {
        ASSERT_TRUE(slot.car);
        EXPECT_TRUE(slot.visible);
        EXPECT_TRUE(slot.followGround);
    }
    const CarSlot &a = f.view->cars[0], &b = f.view->cars[1];
    expectNear(translationOf(a.start), {1.6775f, 0, -4}, 1e-6f, "lane 0");
    expectNear(translationOf(b.start), {-2.29f, 0, -4}, 1e-6f, "lane 1");
    EXPECT_EQ(a.car->upperName, "CARA_01");
    EXPECT_EQ(a.car->paint.gloss, 2);
    ASSERT_GE(a.car->paint.decal, 0);
    EXPECT_TRUE(a.car->decals[static_cast<std::size_t>(a.car->paint.decal)].ends_with("flames_01.tga"));
    EXPECT_TRUE(a.car->flames[0] != nullptr);  // nitrous cars get tail-pipe flames
    EXPECT_EQ(b.car->rims, "RIM_05");
    EXPECT_EQ(b.car->paint.gloss, 0);
    EXPECT_EQ(b.car->paint.decal, -1);
    EXPECT_EQ(b.car->flames[0], nullptr);
    for (const auto& effect : f.view->effects) {
        ASSERT_TRUE(effect);
        EXPECT_FALSE(effect->emitting);
        EXPECT_EQ(effect->liveCount(), 0u);
    }
    EXPECT_EQ(f.view->skidMarks.size(), kSkidMarkCount);
    EXPECT_EQ(f.view->skidLifetime, 12);
    EXPECT_GT(f.view->carCameras[0].distance, 0);
    EXPECT_EQ(f.view->cameraMode, 0);
    // The glow quad and its texture.
    const test::RecordingRenderer::Texture* glow = f.renderer.texture(f.view->glowTexture);
    ASSERT_TRUE(glow);
    EXPECT_EQ(glow->desc.name, "headlight_glow");
    EXPECT_EQ(glow->desc.wrapU, render::TextureWrap::Clamp);
    EXPECT_EQ(glow->pixels[3], 0);  // the corner is clear
    EXPECT_EQ(glow->pixels[(31 * 64 + 31) * 4 + 3], 243);  // the middle nearly opaque: 255 x (1 - r)^2
    const test::RecordingRenderer::Mesh* quad = f.renderer.mesh(f.view->glowMesh);
    ASSERT_TRUE(quad);
    EXPECT_EQ(quad->indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));

    const std::uint32_t glowTexture = f.view->glowTexture, glowMesh = f.view->glowMesh;
    f.view.reset();
    EXPECT_EQ(f.renderer.texture(glowTexture), nullptr);
    EXPECT_EQ(f.renderer.mesh(glowMesh), nullptr);
}

TEST(RaceViewTest, LanesShowroomAndMissingCars) {
    // The client of a network race sees its own car in lane 0's place of the
    // other machine: slot 0 starts on lane 1's marker.
    for (const bool host : {true, false}) {
        RaceSetup setup = test::stripRaceSetup();
        auto link = std::make_shared<test::LinkDouble>();
        link->host = host;
        setup.kind = RaceKind::Network;
        setup.link = link;
        ViewFixture f(setup);
        ASSERT_TRUE(f.view) << f.error;
        EXPECT_FLOAT_EQ(f.view->cars[0].start[12], host ? 1.6775f : -2.29f) << (host ? "host" : "client");
        EXPECT_FLOAT_EQ(f.view->cars[1].start[12], host ? -2.29f : 1.6775f) << (host ? "host" : "client");
    }
    // A showroom run: the car stands on the turntable, upright on the world
    // axes, and does not follow the ground; no opponent, no slot 1.
    RaceSetup showroom = test::stripRaceSetup();
    showroom.kind = RaceKind::Showroom;
    showroom.levelFile = "AUTOSALES.LVL";
    showroom.opponent.reset();
    ViewFixture s(showroom);
    ASSERT_TRUE(s.view) << s.error;
    EXPECT_EQ(s.view->level().name, "AUTOSALES");
    EXPECT_FALSE(s.view->cars[0].followGround);
    Mat4 upright;
    upright[13] = 0.04f;
    EXPECT_EQ(s.view->cars[0].start, upright);
    EXPECT_FALSE(s.view->cars[1].car);
    EXPECT_FALSE(s.view->cars[1].visible);
    s.tick(30);
    s.frame();
    EXPECT_EQ(s.view->cars[1].pose.distance, 0);

    RaceSetup broken = test::stripRaceSetup();
    broken.opponent->body = "CARZ_09";
    ViewFixture b(broken);
    EXPECT_FALSE(b.view);
    EXPECT_EQ(b.error, "cannot load car model CARZ_09.QVT");
    RaceSetup nowhere = test::stripRaceSetup();
    nowhere.levelFile = "NOWHERE.LVL";
    ViewFixture n(nowhere);
    EXPECT_FALSE(n.view);
    EXPECT_EQ(n.error, "NOWHERE.LVL: not found");
}

TEST(RaceViewTest, CarMatrixInterpolatesTheTwoLastTicks) {
    ViewFixture f;
    ASSERT_TRUE(f.view) << f.error;
    CarSlot& slot = f.view->cars[0];
    slot.prevPose = {10, 0.1, 0.02, 0.01, 0, 0, 0.05, 0.0};
    slot.pose = {12, 0.3, 0.06, 0.03, 0, 0, 0.15, 0.02};
    CarSlot previous;
    previous.start = slot.start;
    previous.prevPose = previous.pose = slot.prevPose;
    CarSlot current;
    current.start = slot.start;
    current.prevPose = current.pose = slot.pose;
    EXPECT_EQ(f.view->carMatrix(slot, 0), f.view->carMatrix(previous, 1));
    EXPECT_EQ(f.view->carMatrix(slot, 1), f.view->carMatrix(current, 0));
    // Halfway: distance 11 down the lane (-z), lateral 0.2 towards -x, the
    // height between, heading 0.04 and pitch plus ground pitch 0.03.
    const Mat4 half = f.view->carMatrix(slot, 0.5);
    expectNear(translationOf(half), {1.6775f - 0.2f, 0.1f, -4 - 11}, 1e-5f, "halfway");
    const float h = 0.04f, a = 0.03f;
    expectNear({half[0], half[1], half[2]}, {std::cos(h), 0, -std::sin(h)}, 1e-6f, "X");
    expectNear({half[4], half[5], half[6]}, {std::sin(h) * std::sin(a), std::cos(a), std::cos(h) * std::sin(a)}, 1e-6f,
               "Y");
    // The frame puts the bodies at the interpolated matrix.
    f.frame(0);
    EXPECT_EQ(slot.car->body->baseMatrix, f.view->carMatrix(previous, 1));
}

TEST(RaceViewTest, GroundFollowingPitchesTheCarOnTheRamp) {
    ViewFixture f;
    ASSERT_TRUE(f.view) << f.error;
    ASSERT_FALSE(f.view->groundTriangles.empty());
    const CarSlot& slot = f.view->cars[0];
    struct Case {
        double distance, lateral;
        float height;
        double pitch;
    };
    // The ramp's slope rises 0.8 over 8 from 211 past the start line; its
    // platform is level at 0.8; off the collision ground nothing is found.
    const Case cases[] = {{50, 0, 0, 0}, {215, 0, 0.4f, std::atan(0.1)}, {224, 0, 0.8f, 0}, {211, 0, 0, std::atan2(0.065, 1.3)},
                          {100, 500, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        CarPose pose;
        pose.distance = c.distance;
        pose.lateral = c.lateral;
        pose.height = slot.start[13];
        f.view->followGround(slot, pose);
        EXPECT_NEAR(pose.height, c.height, 1e-5);
        EXPECT_NEAR(pose.groundPitch, c.pitch, 1e-5);
    }
    EXPECT_TRUE(std::isnan(f.view->groundHeight(0, -219, 0.3f)));  // the slope is 0.4 high there
    EXPECT_NEAR(f.view->groundHeight(0, -219, 1.0f), 0.4f, 1e-5f);
}

// A level of one node: no track length, no lane markers, no camera paths.
std::vector<std::uint8_t> bareLevel() {
    sampledata::qvt::LevelBuilder b;
    const std::uint32_t root = b.root("BARE", {0, 0, 0}, {0.2f, 0.2f, 0.2f});
    b.node("NOTHING", root, sampledata::qvt::translation({0, 0, 0}));
    b.levelRoot("BARE", 1);
    return b.write();
}

TEST(RaceViewTest, TrackInfoOfEveryTrackAndOfABareLevel) {
    for (std::int32_t location = 0; location <= 5; ++location) {
        SCOPED_TRACE(location);
        RaceSetup setup = test::stripRaceSetup();
        setup.location = location;
        ViewFixture f(setup);
        ASSERT_TRUE(f.view) << f.error;
        const TrackInfo info = f.view->trackInfo(), stock = defaultTrackInfo(location);
        EXPECT_NEAR(info.length, stock.length, 1e-4);
        EXPECT_NEAR(info.laneOffset[0], stock.laneOffset[0], 1e-6);
        EXPECT_NEAR(info.laneOffset[1], stock.laneOffset[1], 1e-6);
        EXPECT_EQ(info.introLength, 120);
        EXPECT_EQ(info.outroLength, 180);
    }
    test::MemoryGame game;
    test::addRaceWorld(*game.archive);
    game.archive->add("levels\\BARE.LVL", bareLevel());
    RaceSetup setup = test::stripRaceSetup();
    setup.levelFile = "BARE.LVL";
    ViewFixture f(setup, game.vfs);
    ASSERT_TRUE(f.view) << f.error;
    const TrackInfo info = f.view->trackInfo();
    EXPECT_EQ(info.length, 157.087);
    EXPECT_EQ(info.laneOffset[0], -1.6775);
    EXPECT_EQ(info.laneOffset[1], 2.29);
    EXPECT_EQ(info.introLength, 0);
    EXPECT_EQ(info.outroLength, 0);
    EXPECT_EQ(f.view->cars[0].start, Mat4{});  // no marker: the identity
    EXPECT_TRUE(f.view->groundTriangles.empty());
    f.tick(10);
    EXPECT_EQ(f.view->cars[0].pose.height, 0);  // nothing under it: the start's height
}

TEST(RaceViewTest, NightLightsAgainstTheTimeOfDay) {
    ViewFixture f;
    ASSERT_TRUE(f.view) << f.error;
    f.tick(2);
    struct Case {
        const char* time;
        std::size_t spots, glows;
    };
    const std::size_t lamps = f.view->level().lampHeads.size();
    ASSERT_EQ(lamps, 21u);
    // At night car A lights its two table headlights and its tail, car B
    // (CARB_02, no table row) its headlights mirrored from its brake lights
    // and its tail: six spots; glows: 2 + 2 heads, 2 + 2 tails, every lamp.
    const Case cases[] = {{"night", 6, 8 + lamps}, {"dusk", 0, 0}, {"day", 0, 0}, {"Night", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        f.view->applyLighting(true, c.time);
        f.frame();
        EXPECT_EQ(f.view->level().spotLights.size(), c.spots);
        EXPECT_EQ(f.glowItems(), c.glows);
        EXPECT_TRUE(f.view->level().sunShadows);
    }
    EXPECT_EQ(f.view->level().hour, 0.0);
    EXPECT_FALSE(f.view->level().timeOfDay);

    f.view->applyLighting(false, "night");
    f.frame();
    const auto& spots = f.view->level().spotLights;
    ASSERT_EQ(spots.size(), 6u);
    const Mat4 bodyA = f.view->cars[0].car->body->baseMatrix;
    // Car A's right headlight from the table: (0.147, 0.42, -0.742) in the
    // body's frame, full strength at midnight.
    const Float3 x{bodyA[0], bodyA[1], bodyA[2]}, y{bodyA[4], bodyA[5], bodyA[6]}, z{bodyA[8], bodyA[9], bodyA[10]};
    Float3 expected;
    for (std::size_t i = 0; i < 3; ++i) expected[i] = bodyA[12 + static_cast<int>(i)] + 0.147f * x[i] + 0.42f * y[i] - 0.742f * z[i];
    expectNear(spots[0].position, expected, 1e-5f, "car A's headlight");
    EXPECT_EQ(spots[0].color, (render::Float3{1.6f, 1.488f, 1.248f}));
    EXPECT_EQ(spots[0].range, 18);
    EXPECT_EQ(spots[0].cosInner, 0.978f);
    EXPECT_EQ(spots[0].cosOuter, 0.906f);
    EXPECT_LT(spots[0].direction[2], -0.99f);  // forward, a little down
    EXPECT_LT(spots[0].direction[1], 0.0f);
    EXPECT_EQ(spots[2].range, 2.5f);  // the tail spot
    EXPECT_EQ(spots[2].color, (render::Float3{0.35f, 0.02f, 0.01f}));
    // Car B's headlights are its brake lights mirrored to the front.
    scene::ModelInstance& bodyB = *f.view->cars[1].car->body;
    const Float3 brake = translationOf(bodyB.nodeWorldMatrix(bodyB.findNode("BRAKELIGHT_02")));
    const Mat4& mb = bodyB.baseMatrix;
    const Float3 local = scene::transformPoint(scene::mat4Inverse(mb), brake);
    EXPECT_GT(local[2], 0.7f);  // at the back
    Float3 mirrored;
    for (std::size_t i = 0; i < 3; ++i) {
        mirrored[i] = mb[12 + static_cast<int>(i)] + local[0] * mb[static_cast<int>(i)] + local[1] * mb[4 + static_cast<int>(i)] -
                      local[2] * mb[8 + static_cast<int>(i)];
    }
    expectNear(spots[4].position, mirrored, 1e-5f, "car B's second headlight");
    // A glow quad faces the camera and is drawn additively without depth writes.
    const auto& draws = f.renderer.frames().back().draws;
    const auto glow = std::find_if(draws.begin(), draws.end(), [&](const render::DrawItem& d) { return d.mesh == f.view->glowMesh; });
    ASSERT_NE(glow, draws.end());
    EXPECT_EQ(glow->blend, render::BlendMode::Additive);
    EXPECT_EQ(glow->depthWrite, 0);
    EXPECT_EQ(glow->cull, render::CullMode::None);
    EXPECT_EQ(glow->lit, 0);
    EXPECT_EQ(glow->fog, 1);
    EXPECT_EQ(glow->baseTexture, f.view->glowTexture);
    EXPECT_EQ(glow->color, (render::Color{1.0f, 0.96f, 0.88f, 1}));
}

TEST(RaceViewTest, CycleTimeOfDayWrapsAndCarriesOver) {
    ViewFixture f;
    ASSERT_TRUE(f.view) << f.error;
    cycleHour() = 23.99;
    f.view->applyLighting(false, "cycle");
    EXPECT_EQ(f.view->level().hour, 23.99);
    for (int i = 0; i < 60; ++i) f.view->update(f.session, kTick, 0);  // one second: 1/30 of an hour
    EXPECT_NEAR(cycleHour(), std::fmod(23.99 + 1.0 / 30, 24), 1e-9);
    EXPECT_LT(cycleHour(), 0.03);
    EXPECT_EQ(f.view->level().hour, cycleHour());
    ViewFixture next;
    ASSERT_TRUE(next.view);
    next.view->applyLighting(false, "cycle");
    EXPECT_EQ(next.view->level().hour, cycleHour());
    cycleHour() = 16.5;
}

TEST(RaceViewTest, EffectsStartFromTheCarsNodes) {
    ViewFixture f;
    ASSERT_TRUE(f.view) << f.error;
    CarSlot& car = f.view->cars[0];
    scene::ParticleEffect& peel = *f.view->effects[static_cast<std::size_t>(RaceEffect::PeelOutSmoke)];
    f.view->triggerEffects(car, CarEvent::ShiftedUp, false, false, false, false, kTick);
    EXPECT_EQ(peel.liveCount(), 4u);  // one puff at each tyre
    const scene::Mat4 at = peel.matrix;
    scene::ModelInstance& body = *car.car->body;
    expectNear({at[12], at[13], at[14]}, translationOf(body.nodeWorldMatrix(body.findNode("TIRE_BACK_RIGHT"))), 1e-6f,
               "the last puff");
    // The nitro's smoke every 0.05 s at both tail pipes; a blown engine's
    // black smoke every 0.1 s, but not while the nitro resets the shared timer.
    const auto live = [&](RaceEffect e) { return f.view->effects[static_cast<std::size_t>(e)]->liveCount(); };
    car.effectTimer = 0;
    for (int i = 0; i < 60; ++i) f.view->triggerEffects(car, 0, true, false, false, false, kTick);
    EXPECT_GE(live(RaceEffect::TailPipeSmoke), 2u * 15);
    EXPECT_LE(live(RaceEffect::TailPipeSmoke), 2u * 20);
    car.effectTimer = 0;
    for (int i = 0; i < 60; ++i) f.view->triggerEffects(car, 0, true, false, false, true, kTick);
    EXPECT_EQ(live(RaceEffect::BlackSmoke), 0u);
    car.effectTimer = 0;
    for (int i = 0; i < 60; ++i) f.view->triggerEffects(car, 0, false, false, false, true, kTick);
    EXPECT_GE(live(RaceEffect::BlackSmoke), 8u);
    EXPECT_LE(live(RaceEffect::BlackSmoke), 10u);
    // The wheelie's puffs every 0.6 s at the rear tyres.
    const std::size_t before = live(RaceEffect::PeelOutSmoke);
    car.effectTimer = 0;
    for (int i = 0; i < 80; ++i) f.view->triggerEffects(car, 0, false, true, false, false, kTick);
    EXPECT_EQ(live(RaceEffect::PeelOutSmoke), before + 4);
    EXPECT_EQ(live(RaceEffect::CarSmoke), 0u);  // nothing emits it
}

TEST(RaceViewTest, SkidMarksFollowTheRearTyresAndReuseTheOldest) {
    ViewFixture f;
    ASSERT_TRUE(f.view) << f.error;
    CarSlot& car = f.view->cars[0];
    const auto used = [&] {
        return std::count_if(f.view->skidMarks.begin(), f.view->skidMarks.end(), [](const SkidMark& m) { return m.age >= 0; });
    };
    f.view->laySkidMarks(car, true);
    EXPECT_EQ(used(), 0);  // the first skidding tick only remembers where the tyres are
    car.prevPose = car.pose;
    car.pose.distance = 0.25;
    f.view->laySkidMarks(car, true);
    EXPECT_EQ(used(), 4);  // 0.1 and 0.2 along for each rear tyre
    const SkidMark& mark = f.view->skidMarks[0];
    EXPECT_FLOAT_EQ(mark.position[1], 0.025f);
    EXPECT_NEAR(mark.position[2], f.view->skidMarks[2].position[2], 1e-6f);  // side by side
    f.view->laySkidMarks(car, false);
    car.pose.distance = 1.0;
    f.view->laySkidMarks(car, true);
    EXPECT_EQ(used(), 4);  // skidding anew starts from where the tyres are
    // Ageing: a mark is freed when its age reaches the model's length.
    f.view->skidMarks[0].age = static_cast<float>(f.view->skidLifetime) - 0.005f;
    f.view->update(f.session, kTick, 0);
    EXPECT_EQ(f.view->skidMarks[0].age, -1);
    // With every mark in use the oldest is taken (the first of equal ones).
    for (std::size_t i = 0; i < f.view->skidMarks.size(); ++i) f.view->skidMarks[i].age = static_cast<float>(i % 100) * 0.01f;
    f.view->skidMarks[1500].age = 5;
    f.view->skidMarks[1700].age = 5;
    EXPECT_EQ(&f.view->newSkidMark(), &f.view->skidMarks[1500]);
    f.view->skidMarks[40].age = -1;
    EXPECT_EQ(&f.view->newSkidMark(), &f.view->skidMarks[40]);
    // Each live mark is one draw of the skid model at its age.
    for (SkidMark& m : f.view->skidMarks) m.age = -1;
    f.view->skidMarks[7] = {{1, 0.025f, -9}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 6};
    const std::size_t without = f.frame().size();
    f.view->skidMarks[8] = f.view->skidMarks[7];
    EXPECT_EQ(f.frame().size(), without + 1);
    EXPECT_EQ(f.view->skidInstance->time, 6);
}

TEST(RaceViewTest, OrbitTakesTheShortWayRound) {
    ViewFixture f;
    ASSERT_TRUE(f.view) << f.error;
    f.view->orbitActive = true;
    f.view->prevOrbitYaw = 350;
    f.view->orbitYaw = 10;
    f.view->prevOrbitPitch = f.view->orbitPitch = 60;
    const Float3 target = translationOf(f.view->cars[0].start);
    const scene::Camera c = f.view->camera(f.session, 0.5);  // yaw 360, not 180
    expectNear(translationOf(c.world), {target[0], target[1] + 0.825f, target[2] - 1.6500f * 0.8660254f}, 1e-4f, "eye");
    EXPECT_FLOAT_EQ(c.fovY, 1.134464f);
    const scene::Camera quarter = f.view->camera(f.session, 0.25);  // yaw 355
    EXPECT_LT(quarter.world[12], target[0]);
    EXPECT_EQ(f.view->camera(f.session, 0).near, 0.05f);
}

TEST(RaceViewTest, CameraModesAndTheirCycle) {
    ViewFixture f;
    ASSERT_TRUE(f.view) << f.error;
    f.tick(3);
    for (const std::int32_t expected : {1, 2, 0, 1}) {
        f.view->cycleCamera();
        EXPECT_EQ(f.view->cameraMode, expected);
    }
    f.session.flyover = false;  // past the fly-over and its hand-off
    f.view->startCamActive = false;
    f.view->cameraMode = 3;  // set from outside: the chase camera, and the cycle goes to 0
    const scene::Camera chase = f.view->camera(f.session, 1);
    expectNear(translationOf(chase.world), f.view->eye, 1e-5f, "chase");
    EXPECT_FLOAT_EQ(chase.fovY, 0.87266463f);
    f.view->cycleCamera();
    EXPECT_EQ(f.view->cameraMode, 0);
    // The bonnet camera (CAR_CAM_01 at (0, 0.46, 0.28), z forward): its
    // direction from the car, scaled to its distance, looking ahead.
    f.view->cameraMode = 1;
    const Mat4 m = f.view->carMatrix(f.view->cars[0], 1);
    const scene::Camera bonnet = f.view->camera(f.session, 1);
    expectNear(translationOf(bonnet.world), {m[12], m[13] + 0.46f, m[14] - 0.28f}, 1e-5f, "bonnet");
    EXPECT_GT(bonnet.world[10], 0.99f);  // looks down -z, the car's way
    f.view->cameraMode = 2;
    expectNear(translationOf(f.view->camera(f.session, 1).world), {m[12], m[13] + 0.17f, m[14] - 0.86f}, 1e-5f, "bumper");
}

TEST(RaceViewTest, HandOffGlidesTheStartEyeToTheChaseEye) {
    for (const float away : {0.5f, 10.0f}) {
        SCOPED_TRACE(away);
        ViewFixture f;
        ASSERT_TRUE(f.view) << f.error;
        for (int i = 0; i < 30; ++i) f.view->update(f.session, kTick, 0);  // the chase eye settles
        f.view->startCamActive = true;
        f.view->startEye = {f.view->eye[0] + away, f.view->eye[1], f.view->eye[2]};
        const Float3 before = f.view->startEye;
        f.view->update(f.session, kTick, 0);  // no fly-over, lights not green
        const Float3 eye = f.view->eye;
        const float D = std::hypot(eye[0] - before[0], eye[1] - before[1], eye[2] - before[2]);
        EXPECT_NEAR(D, away, 1e-4);
        const Float3 moved{f.view->startEye[0] - before[0], f.view->startEye[1] - before[1], f.view->startEye[2] - before[2]};
        EXPECT_NEAR(std::hypot(moved[0], moved[1], moved[2]), std::max(1.0f, D) * kTick, 1e-5);
        EXPECT_TRUE(f.view->startCamActive);
        const scene::Camera c = f.view->camera(f.session, 1);
        expectNear(translationOf(c.world), f.view->startEye, 1e-6f, "the start eye is shown");
    }
}

TEST(RaceViewTest, FlyOverEndPathAndTracksideReplay) {
    ViewFixture f;
    ASSERT_TRUE(f.view) << f.error;
    f.session.tick({}, kTick);
    f.view->update(f.session, kTick, 0);
    ASSERT_TRUE(f.session.flyover);
    ASSERT_TRUE(f.view->startCamActive);
    const auto start = f.view->level().nodeMatrixAt("STARTCAM", f.session.flyoverTime);
    ASSERT_TRUE(start);
    expectNear(translationOf(f.view->camera(f.session, 1).world), translationOf(start->world), 1e-5f, "fly-over");
    // The race decided: the end path at the same clock.
    f.session.over = true;
    f.session.outcome = RaceOutcome::Won;
    f.session.flyoverTime = 90;
    f.view->update(f.session, kTick, 0);
    const auto end = f.view->level().nodeMatrixAt("ENDCAM", 90);
    expectNear(translationOf(f.view->camera(f.session, 1).world), translationOf(end->world), 1e-4f, "end path");
    // A foul shows the mode camera instead.
    f.session.outcome = RaceOutcome::Foul;
    expectNear(translationOf(f.view->camera(f.session, 1).world), f.view->eye, 1e-5f, "foul");
    // The replay: the level camera nearest to the car; none within 1000: the
    // mode camera, not the end path.
    f.session.outcome = RaceOutcome::Won;
    f.view->reset(true);
    EXPECT_EQ(f.view->cameraMode, 0);
    // (CAMERA_START_VIEW: 5 beside the centre line, a unit behind the start line)
    const float centre = (1.6775f - 2.29f) / 2;
    expectNear(translationOf(f.view->camera(f.session, 1).world), {centre + 5, 0.8f, -3}, 1e-5f, "near the start");
    f.view->cars[0].pose.distance = f.view->cars[0].prevPose.distance = 3000;
    expectNear(translationOf(f.view->camera(f.session, 1).world), f.view->eye, 1e-5f, "no level camera near");
}

TEST(RaceViewTest, RemoteCarFollowsItsSnapshots) {
    RaceSetup setup = test::stripRaceSetup();
    auto link = std::make_shared<test::LinkDouble>();
    setup.kind = RaceKind::Network;
    setup.link = link;
    ViewFixture f(setup);
    ASSERT_TRUE(f.view) << f.error;
    ASSERT_FALSE(f.session.opponentCar);
    f.view->update(f.session, kTick, 0);
    EXPECT_EQ(f.view->cars[1].pose.distance, 0);  // nothing arrived yet
    CarSnapshot s;
    s.time = 1.0;
    s.distance = 12.5f;
    s.lateral = 0.25f;
    s.steering = 2.0f;
    s.gaugeSpeedMph = 30;
    s.stateBits = kSnapBrakeLights | kSnapNitroBurning;
    link->buffer.push(s);
    link->buffer.advance(kTick);
    f.view->update(f.session, kTick, 0);
    const CarSlot& remote = f.view->cars[1];
    EXPECT_EQ(remote.pose.distance, 12.5);
    EXPECT_EQ(remote.pose.lateral, 0.25);
    EXPECT_EQ(remote.pose.steerAngle, 0.5);
    EXPECT_NEAR(remote.pose.wheelAngle, 30 * kTick, 1e-12);
    EXPECT_EQ(remote.prevPose.distance, 12.5);  // no sweep from the origin
    EXPECT_FALSE(remote.car->brakeLights[0]->hidden);
    EXPECT_TRUE(remote.car->flamesOn);
    s.time = 1.1;
    s.distance = 14.5f;
    s.stateBits = 0;
    link->buffer.push(s);
    link->buffer.advance(0.2);  // up to the newest
    f.view->update(f.session, kTick, CarEvent::ShiftedUp);
    EXPECT_EQ(remote.prevPose.distance, 12.5);
    EXPECT_GT(remote.pose.distance, 12.5);
    EXPECT_TRUE(remote.car->brakeLights[0]->hidden);
    EXPECT_EQ(f.view->effects[0]->liveCount(), 4u);  // the remote upshift's tyre smoke
    EXPECT_EQ(std::count_if(f.view->skidMarks.begin(), f.view->skidMarks.end(), [](const SkidMark& m) { return m.age >= 0; }),
              0);  // the remote car lays no skid marks
}

TEST(RaceViewTest, RaceTicksMoveTheCarsAndTheirLights) {
    ViewFixture f;
    ASSERT_TRUE(f.view) << f.error;
    f.tick(60);
    EXPECT_FALSE(f.view->cars[1].car->brakeLights[0]->hidden);  // the opponent waits for the green
    EXPECT_EQ(f.view->cars[0].car->brakeLights[0]->hidden, !f.session.playerBrakeLights);
    while (!f.session.lights.green) f.tick(1);
    f.tick(120);
    const CarSlot& a = f.view->cars[0];
    EXPECT_EQ(a.pose.distance, f.session.playerCar.distance);
    EXPECT_LT(a.prevPose.distance, a.pose.distance);
    EXPECT_EQ(f.view->cars[1].pose.distance, f.session.opponentCar->distance);
    EXPECT_TRUE(f.view->cars[1].car->brakeLights[0]->hidden);
    EXPECT_GT(a.pose.wheelAngle, 0);
    const Float3 sound = f.view->carPosition(2);  // modulo 2: the player's car
    const Mat4 m = f.view->carMatrix(a, 1);
    EXPECT_EQ(sound, (Float3{m[12], m[13], -m[14]}));
    f.frame();
    EXPECT_EQ(f.view->listenerPosition[2], -f.view->camera(f.session, 1).world[14]);
}

// 600 race frames after warm-up allocate nothing: the session's tick, the
// view, the display and the engine sounds (with their one-shot voices) on a
// discarding renderer, at night in the wide layout, with the nitro burning
// and every skid mark laid.
TEST(RaceViewTest, RaceFramesAllocateNothing) {
    test::DiscardingRenderer renderer;
    scene::AssetCache cache(&renderer, &test::raceWorld().vfs);
    audio::Mixer mixer(22050);
    audio::SampleCache samples(test::raceWorld().vfs);
    audio::PositionalAudio positional(mixer, samples);
    const RaceSetup setup = test::stripRaceSetup();
    std::string error;
    auto view = RaceView::load(cache, setup, error);
    ASSERT_TRUE(view) << error;
    auto hud = RaceHud::load(cache, error);
    ASSERT_TRUE(hud) << error;
    CarSoundSet sounds = CarSoundSet::create(positional, 0.5f, 0, &error);
    ASSERT_EQ(error, "");
    view->applyLighting(true, "night");
    RaceSession session;
    session.start(setup, view->trackInfo());
    std::uint64_t ticks = 0;
    std::size_t pipeSmoke = 0;
    const auto frame = [&] {
        CarInput in = test::fixedDriverInput(session);
        in.boost = ++ticks == 60 * 15;
        session.tick(in, kTick);
        hud->update(session, kTick);
        view->update(session, kTick, 0);
        const CarSim& car = session.playerCar;
        sounds.update(static_cast<float>(car.tachDisplay(session.lights.green)), car.gear, !car.finished);
        if (session.events & RaceSoundEvent::Shift) sounds.play(CarVoice::GearShift);
        if (session.events & RaceSoundEvent::NitroStart) sounds.playIfIdle(CarVoice::Nitro);
        if (session.events & RaceSoundEvent::Launch) sounds.launch();
        renderer.beginFrame(view->level().clearColor());
        view->draw(renderer, {0, 0, 1280, 720}, session, 0.5);
        hud->draw(renderer, {160, 0, 960, 720}, session, 0.5, 1280);
        renderer.endFrame();
        const Float3 p = view->carPosition(0);
        positional.setListener({view->listenerPosition[0], view->listenerPosition[1], view->listenerPosition[2]},
                               {view->listenerRight[0], view->listenerRight[1], view->listenerRight[2]});
        sounds.setPosition({p[0], p[1], p[2]});
        positional.update();
        pipeSmoke = std::max(pipeSmoke, view->effects[static_cast<std::size_t>(RaceEffect::TailPipeSmoke)]->liveCount());
    };
    for (int i = 0; i < 60 * 14; ++i) frame();  // the fly-over, the countdown, the launch, the first gears
    ASSERT_TRUE(session.lights.green);
    for (std::size_t i = 0; i < view->skidMarks.size(); ++i) view->skidMarks[i].age = static_cast<float>(i % 64) * 0.01f;
    pipeSmoke = 0;
    const std::size_t before = test::heapAllocations();
    for (int i = 0; i < 600; ++i) frame();
    EXPECT_EQ(test::heapAllocations(), before);
    EXPECT_FALSE(session.playerCar.nitroActive);  // it burnt out in the measured frames
    EXPECT_EQ(session.nitroGlow, 2);
    EXPECT_GT(pipeSmoke, 10u);
}

// The pipelines the Vulkan back end draws the items of one 3D flush (or of
// one preparation) with.
void addPipelines(const test::RecordingRenderer& renderer, const render::FrameParams& params,
                  std::span<const render::DrawItem> items, std::set<std::uint64_t>& out) {
    const bool shadow = render::needsShadowPass(params, items);
    const render::FrameUBO frame = render::makeFrameUbo(params, shadow);
    for (const render::DrawItem& item : items) {
        const test::RecordingRenderer::Mesh* mesh = renderer.mesh(item.mesh);
        if (mesh == nullptr || item.blend > render::BlendMode::Modulate) continue;
        const auto topology = static_cast<std::uint8_t>(mesh->desc.topology);
        out.insert(render::vk::pipelineKeyHash(
            render::vk::scenePipelineKey(item, topology, render::makeDrawUbo(item), frame)));
        if (shadow && render::castsShadow(item)) {
            out.insert(render::vk::pipelineKeyHash(render::vk::shadowPipelineKey(item, topology)));
        }
    }
}

TEST(RaceViewTest, TheLoadingScreenPreparesEveryPipelineTheRaceDraws) {
    for (const auto& [sunShadows, timeOfDay] : {std::pair{true, "day"}, std::pair{false, "night"}}) {
        SCOPED_TRACE(timeOfDay);
        ViewFixture f;
        ASSERT_TRUE(f.view) << f.error;
        std::unique_ptr<RaceHud> hud = RaceHud::load(f.cache, f.error);
        ASSERT_TRUE(hud) << f.error;
        f.view->applyLighting(sunShadows, timeOfDay);
        f.view->prepareDraws(f.renderer);
        hud->prepareDraws(f.renderer);
        std::set<std::uint64_t> prepared;
        for (const auto& p : f.renderer.preparations) addPipelines(f.renderer, p.params, p.items, prepared);

        // A frame every half second from the countdown through the launch
        // (smoke, skid marks, flames) to the finish and its banner.
        std::set<std::uint64_t> drawn;
        int over = 0;
        std::uint64_t greenTick = 0;
        for (int tick = 0; tick < 60 * 90 && over < 120; ++tick) {
            CarInput in = test::fixedDriverInput(f.session);
            if (f.session.lights.green && greenTick == 0) greenTick = f.session.tickCount;
            in.boost = greenTick != 0 && f.session.tickCount == greenTick + 90;  // nitrous: its flames and smoke
            f.session.tick(in, kTick);
            hud->update(f.session, kTick);
            f.view->update(f.session, kTick, 0);
            if (f.session.over) ++over;
            if (tick % 30 != 0 && over != 120) continue;
            ASSERT_TRUE(f.renderer.beginFrame(f.view->level().clearColor()));
            f.view->draw(f.renderer, {0, 0, 800, 600}, f.session, 1.0);
            hud->draw(f.renderer, {0, 0, 800, 600}, f.session, 1.0, 0);
            f.renderer.endFrame();
            const test::RecordingRenderer::Frame& frame = f.renderer.frames().back();
            for (std::size_t first = 0; first < frame.draws.size();) {
                std::size_t end = first;
                while (end < frame.draws.size() && frame.drawParams[end] == frame.drawParams[first]) ++end;
                const std::span<const render::DrawItem> flush(frame.draws.data() + first, end - first);
                addPipelines(f.renderer, frame.params[frame.drawParams[first]], flush, drawn);
                first = end;
            }
        }
        EXPECT_EQ(over, 120) << "the race did not end";
        EXPECT_GT(drawn.size(), 8u);
        for (const std::uint64_t key : drawn) EXPECT_TRUE(prepared.contains(key)) << std::hex << key;
    }
}

}  // namespace
}  // namespace tvx::race
