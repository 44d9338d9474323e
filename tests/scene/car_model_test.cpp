// Car models: the sample car A as built and with every part, its names, the
// wheel offsets, rim sets that do or do not exist, bodies without some
// nodes, the paint (gloss table, candy coat, decals, colour rounding),
// brake lights, shadow and flames, and the failures.

#include "scene/car_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mesh_shapes.h"
#include "qvt_writer.h"
#include "recording_renderer.h"
#include "sample_world.h"
#include "scene/model.h"
#include "scene_fixtures.h"

namespace tvx::scene {
namespace {

namespace qvt = sampledata::qvt;
using tvx::test::RecordingRenderer;

// The cache holds pointers to the renderer and to the world's files, so it is declared after both
// and destroyed before them. Tests declare their cars after the fixture, so the cars go before the
// cache does.
struct Fixture {
    tvx::test::SampleWorld world;
    RecordingRenderer renderer;
    AssetCache cache{&renderer, &world.vfs};

    // A failure is reported here with its message, but null is still returned, so callers assert
    // on the result before they use it.
    std::unique_ptr<CarModel> load(std::string_view path) {
        std::string error;
        auto car = loadCarModel(cache, path, error);
        EXPECT_TRUE(car) << error;
        return car;
    }
    // Every instance drawn once, so that the attached parts take their places.
    void draw(CarModel& car) {
        // Drawing is what places the attached parts: their base matrices are read only after this
        // call. The recorded frame also stays available for checks of its draw items.
        EXPECT_TRUE(renderer.beginFrame({0, 0, 0, 1}));
        car.draw(test::contextAt(renderer, {3, 2, 3}));
        renderer.endFrame();
    }
};

// A body model "<name>.QVT" with only the nodes given (and a root).
void addBody(tvx::test::MemoryArchive& archive, const std::string& name, const std::vector<std::string>& nodes) {
    // The archive has to receive the body before the car is loaded. Each named node is moved 0.1
    // further along x than the one before, starting at 0.1, so no two nodes share a place.
    qvt::ModelBuilder b;
    const std::uint32_t root = b.root(name, {0, 0, 0}, {0, 0, 0});
    b.instance("BODY_MESH", root, b.mesh("BODY", sampledata::plainBox({-0.3f, 0.1f, -0.7f}, {0.3f, 0.5f, 0.7f}, 0)),
               qvt::Transform{});
    float x = 0;
    for (const std::string& n : nodes) b.node(n, root, qvt::translation({x += 0.1f, 0.1f, 0.5f}));
    archive.add(name + ".QVT", b.write());
}

// The result is null if the child is not attached, is attached at another node, or is itself null.
// One check therefore covers both the existence of a part and its place.
const ModelInstance* attachedAt(const ModelInstance& body, const ModelInstance* child, std::int32_t node) {
    for (const Attachment& a : body.attachments) {
        if (a.child == child) return a.node == node ? child : nullptr;
    }
    return nullptr;
}

TEST(CarModel, SampleCarAsBuilt) {
    Fixture f;
    const auto car = f.load("cars/cara_01.qvt");
    ASSERT_TRUE(car);
    EXPECT_EQ(car->name, "cara_01");
    EXPECT_EQ(car->upperName, "CARA_01");
    // The cache keys models by lower-case file name without the folder, and the car shares the
    // cached model.
    EXPECT_EQ(car->body->model, f.cache.models.at("cara_01.qvt"));
    EXPECT_EQ(car->body->time, 1) << "parts start at time 1";
    const ModelInstance& body = *car->body;
    // The wheels run front left, front right, back left, back right. Odd indices are therefore the
    // right side, which uses the "_r" model, and indices below 2 are the front wheels.
    for (std::size_t w = 0; w < 4; ++w) {
        EXPECT_EQ(car->tireNodes[w], body.findNode(kTireNodes[w])) << w;
        ASSERT_GE(car->tireNodes[w], 0);
        ASSERT_TRUE(car->rimInstances[w]);
        EXPECT_EQ(car->rimInstances[w]->model->name, w % 2 ? "stock_b_r.qvt" : "stock_b_l.qvt");
        EXPECT_TRUE(attachedAt(body, car->rimInstances[w].get(), car->tireNodes[w]));
        EXPECT_FALSE(car->diskInstances[w]);
    }
    EXPECT_EQ(car->rims, "STOCK_B");
    ASSERT_TRUE(car->shadow);
    EXPECT_TRUE(attachedAt(body, car->shadow.get(), 0));
    for (std::size_t k = 0; k < 2; ++k) {
        ASSERT_TRUE(car->brakeLights[k]);
        EXPECT_TRUE(car->brakeLights[k]->hidden) << "brake lights start off";
        EXPECT_TRUE(attachedAt(body, car->brakeLights[k].get(), body.findNode(k ? "BRAKELIGHT_02" : "BRAKELIGHT_01")));
        EXPECT_FALSE(car->flames[k]);
    }
    EXPECT_FALSE(car->licensePlate);
    // The decals of its paint-shop folder, from the disk and the archive, sorted.
    EXPECT_EQ(car->decals, (std::vector<std::string>{"paintshop/cara_01/flames_01.tga", "paintshop/cara_01/stripes_02.tga",
                                                     "paintshop/cara_01/tribal_03.tga"}));
    EXPECT_EQ(body.tint, (Float3{1, 1, 1}));
    EXPECT_FLOAT_EQ(body.gloss, 16.0f / 255);
    EXPECT_EQ(body.textureOverride, 0u);
    EXPECT_EQ(car->instances().size(), 8u) << "body, shadow, two brake lights, four rims";

    // Every part: 15 instances, in their order.
    EXPECT_TRUE(car->setPart(CarPartKind::DiskBrakes, "on"));
    EXPECT_TRUE(car->setPart(CarPartKind::TailpipeFlames, "on"));
    EXPECT_TRUE(car->setPart(CarPartKind::LicensePlate, "ANY"));
    // The eight instances from before, plus one plate, two flames and four disks, make 15. Each
    // wheel's disk follows its rim directly.
    const std::vector<ModelInstance*> all = car->instances();
    const std::vector<ModelInstance*> expected{
        car->body.get(),           car->shadow.get(),         car->licensePlate.get(),   car->brakeLights[0].get(),
        car->brakeLights[1].get(), car->flames[0].get(),      car->flames[1].get(),      car->rimInstances[0].get(),
        car->diskInstances[0].get(), car->rimInstances[1].get(), car->diskInstances[1].get(), car->rimInstances[2].get(),
        car->diskInstances[2].get(), car->rimInstances[3].get(), car->diskInstances[3].get()};
    EXPECT_EQ(all, expected);
    EXPECT_EQ(all.size(), 15u);
    EXPECT_TRUE(attachedAt(body, car->licensePlate.get(), body.findNode("LICENSEPLATE_01")));
    EXPECT_TRUE(car->flames[0]->looping);
    EXPECT_TRUE(car->flames[0]->hidden) << "the flames are off";
    EXPECT_EQ(car->flames[0]->time, 0);

    // Removing parts.
    EXPECT_TRUE(car->setPart(CarPartKind::LicensePlate, ""));
    EXPECT_TRUE(car->setPart(CarPartKind::DiskBrakes, ""));
    EXPECT_TRUE(car->setPart(CarPartKind::TailpipeFlames, ""));
    EXPECT_EQ(car->instances().size(), 8u);
    // One fewer than the instances, because the body is the root and is not attached to anything.
    EXPECT_EQ(body.attachments.size(), 7u) << "removed parts are detached";
    // A kind outside the known values is refused with false.
    EXPECT_FALSE(car->setPart(static_cast<CarPartKind>(9), "x"));
}

TEST(CarModel, NamesFromPaths) {
    Fixture f;
    // The folder and the extension are both optional. The name keeps the case it was asked in,
    // while the decal folder is looked up in lower case.
    const auto plain = f.load("CARB_02");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, "CARB_02");
    EXPECT_EQ(plain->upperName, "CARB_02");
    EXPECT_EQ(plain->decals, (std::vector<std::string>{"paintshop/carb_02/flames_02.tga", "paintshop/carb_02/stars_01.tga"}))
        << "not the jpeg, nor the file of its subfolder";
    test::LogCapture log;
    std::string error;
    // A leading dot does not start an extension, so the whole of ".QVT" is taken as the name and
    // the extension is added once more.
    EXPECT_FALSE(loadCarModel(f.cache, "Cars\\.QVT", error));
    EXPECT_EQ(error, "cannot load car model .QVT.QVT");
    EXPECT_FALSE(loadCarModel(f.cache, "cars/cara_99.qvt", error));
    // The returned error uses the upper-case name, while the log keeps the name as it was given.
    EXPECT_EQ(error, "cannot load car model CARA_99.QVT");
    EXPECT_EQ(log.count("car cara_99: cara_99.qvt: not found"), 1);
}

TEST(CarModel, WheelOffsets) {
    Fixture f;
    const auto car = f.load("CARA_01");
    ASSERT_TRUE(car);
    // Disks are fitted so that the rolling and the non-rolling part of each wheel can be compared.
    ASSERT_TRUE(car->setPart(CarPartKind::DiskBrakes, "on"));
    car->setSteerAngle(0.3f);
    car->setWheelRotation(1.2f);
    f.draw(*car);
    Mat4 steer, roll;
    // The steering is a turn about y by 0.3.
    steer[0] = std::cos(0.3f), steer[2] = -std::sin(0.3f), steer[8] = std::sin(0.3f), steer[10] = std::cos(0.3f);
    // The roll is a turn about x by -1.2: the top of the wheel, (0, 1, 0), moves to about (0,
    // 0.36, -0.93), towards -z.
    roll[5] = std::cos(1.2f), roll[6] = -std::sin(1.2f), roll[9] = std::sin(1.2f), roll[10] = std::cos(1.2f);
    for (std::size_t w = 0; w < 4; ++w) {
        const Mat4 at = car->body->nodeWorldMatrix(car->tireNodes[w]);
        const bool front = w < 2;
        // The rightmost matrix acts first: the wheel rolls about its own axle, is then steered,
        // and is then put at its node. Swapping roll and steering would tilt the steering axis as
        // the wheel turns. Back wheels only roll.
        EXPECT_EQ(car->rimInstances[w]->baseMatrix, mat4Multiply(at, front ? mat4Multiply(steer, roll) : roll)) << w;
        // Disks follow the steering but do not roll, so at the back they stay exactly at the node.
        EXPECT_EQ(car->diskInstances[w]->baseMatrix, mat4Multiply(at, front ? steer : Mat4{})) << w;
    }
    EXPECT_EQ(car->steerAngle, 0.3f);
    EXPECT_EQ(car->wheelRotation, 1.2f);
}

TEST(CarModel, RimSets) {
    Fixture f;
    test::LogCapture log;
    const auto car = f.load("CARA_01");
    ASSERT_TRUE(car);
    // The address is kept to show that a refused set leaves the very same instance in place,
    // rather than a rebuilt one.
    const ModelInstance* stock = car->rimInstances[0].get();
    // A set without models keeps the rims.
    EXPECT_FALSE(car->setPart(CarPartKind::Rims, "RIM_99"));
    EXPECT_EQ(car->rims, "STOCK_B");
    EXPECT_EQ(car->rimInstances[0].get(), stock);
    EXPECT_EQ(log.count("car CARA_01: rim_99_l.qvt: not found"), 1);
    EXPECT_TRUE(car->setPart(CarPartKind::Rims, "RIM_05"));
    EXPECT_EQ(car->rims, "RIM_05");
    EXPECT_EQ(car->rimInstances[3]->model->name, "rim_05_r.qvt");
    // Shadow, two brake lights and four rims: the new rims replaced the old ones and were not
    // added to them.
    EXPECT_EQ(car->body->attachments.size(), 7u);
    // For rims an empty name brings back the stock set, whereas for plates, disks and flames it
    // removes the part.
    EXPECT_TRUE(car->setPart(CarPartKind::Rims, ""));
    EXPECT_EQ(car->rims, "STOCK_B");
    EXPECT_EQ(car->rimInstances[2]->model->name, "stock_b_l.qvt");
}

TEST(CarModel, BodiesWithoutSomeNodes) {
    Fixture f;
    // This body lacks the back left wheel, the first brake light, the plate node and the boost
    // nodes, so each of those parts is missing in turn below.
    addBody(*f.world.archive, "CARZ_01", {"TIRE_FRONT_LEFT", "TIRE_FRONT_RIGHT", "TIRE_BACK_RIGHT", "BRAKELIGHT_02"});
    const auto car = f.load("CARZ_01");
    ASSERT_TRUE(car);
    // A node that is not found is stored as -1, and its slot keeps the index so that the other
    // wheels do not shift.
    EXPECT_EQ(car->tireNodes[2], -1);
    EXPECT_TRUE(car->rimInstances[0] && car->rimInstances[1] && car->rimInstances[3]);
    EXPECT_FALSE(car->rimInstances[2]) << "no back left wheel";
    // Changing rims and fitting disks must pass over the missing wheel too, not just the first
    // load.
    EXPECT_TRUE(car->setPart(CarPartKind::Rims, "RIM_05"));
    EXPECT_FALSE(car->rimInstances[2]);
    EXPECT_TRUE(car->setPart(CarPartKind::DiskBrakes, "on"));
    EXPECT_FALSE(car->diskInstances[2]);
    EXPECT_FALSE(car->brakeLights[0]);
    EXPECT_TRUE(car->brakeLights[1]);
    EXPECT_FALSE(car->setPart(CarPartKind::LicensePlate, "ANY")) << "no plate node";
    // Removing a plate succeeds even where none can be fitted.
    EXPECT_TRUE(car->setPart(CarPartKind::LicensePlate, ""));
    EXPECT_TRUE(car->setPart(CarPartKind::TailpipeFlames, "on")) << "no boost nodes, no flames, still true";
    EXPECT_FALSE(car->flames[0] || car->flames[1]);
    EXPECT_TRUE(car->decals.empty());
    // The first light is null here, so the switch has to skip empty slots and still reach the
    // second one.
    car->setBrakeLights(true);
    car->setShadowVisible(false);
    EXPECT_FALSE(car->brakeLights[1]->hidden);
    EXPECT_TRUE(car->shadow->hidden);
}

TEST(CarModel, Paint) {
    Fixture f;
    const auto a = f.load("CARA_01");
    const auto b = f.load("CARB_02");
    ASSERT_TRUE(a && b);
    // Colours clamped (NaN as 0) and rounded to whole 255ths.
    a->applyPaint({1.5f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 2, -1});
    // Half of 255 is 127.5, which rounds up to 128. The last two values of a paint are its gloss
    // and its decal index, where -1 means no decal.
    EXPECT_EQ(a->body->tint, (Float3{1, 0, 128.0f / 255}));
    a->applyPaint({-0.2f, 0.3f, 1, 2, -1});
    EXPECT_EQ(a->body->tint, (Float3{0, 77.0f / 255, 1}));
    // The gloss table; 7 is held at 3.
    for (int gloss = 1; gloss <= 3; ++gloss) {
        a->applyPaint({1, 1, 1, gloss, -1});
        EXPECT_FLOAT_EQ(a->body->gloss, kGlossTable[static_cast<std::size_t>(gloss)]);
    }
    a->applyPaint({1, 1, 1, 7, -1});
    // The clamped gloss is stored in the paint, not just used for the lookup.
    EXPECT_EQ(a->paint.gloss, 3);
    EXPECT_FLOAT_EQ(a->body->gloss, 96.0f / 255);
    // Gloss 0 (and below) is the candy coat: CARA_01 drops "_01", CARB_02 keeps it.
    a->applyPaint({1, 0, 0, -2, 1});
    EXPECT_EQ(a->paint.gloss, 0);
    EXPECT_EQ(a->body->gloss, 0);
    // The cache returns 0 for a texture it cannot load, so this check keeps the next comparison
    // from passing with 0 on both sides.
    EXPECT_NE(a->body->textureOverride, 0u);
    // Decal 1 was asked for as well, but at gloss 0 the candy coat takes the single override. The
    // same index with gloss 2 shows the decal further down.
    EXPECT_EQ(a->body->textureOverride, f.cache.texture("Images\\CandyCoat_CARA_Body.tga"));
    b->applyPaint({0, 0, 1, 0, -1});
    EXPECT_EQ(b->body->textureOverride, f.cache.texture("Images\\CandyCoat_CARB_02_Body.tga"));
    EXPECT_NE(b->body->textureOverride, 0u);
    // Decals by index; one past the list is none.
    a->applyPaint({1, 1, 1, 2, 1});
    EXPECT_EQ(a->body->textureOverride, f.cache.texture("paintshop/cara_01/stripes_02.tga"));
    EXPECT_NE(a->body->textureOverride, 0u);
    a->applyPaint({1, 1, 1, 2, 3});
    EXPECT_EQ(a->body->textureOverride, 0u);
    // The list has three decals, 0 to 2. Unlike the gloss, an index past its end is stored as it
    // was asked and simply shows nothing.
    EXPECT_EQ(a->paint.decal, 3);
    // The body's candy-coat surfaces show the override as their second texture.
    a->applyPaint({0.5f, 0.5f, 0.5f, 0, -1});
    f.draw(*a);
    bool painted = false;
    // Only the newest frame counts. Items with a decal blend of 0 are passed over, since a second
    // texture there would not prove that the coat is visible.
    for (const render::DrawItem& item : f.renderer.frames().back().draws) {
        if (item.decalBlend != 0 && item.secondTexture == a->body->textureOverride) painted = true;
    }
    EXPECT_TRUE(painted);
}

TEST(CarModel, FlamesMoveOnlyWhenOn) {
    Fixture f;
    const auto car = f.load("CARA_01");
    ASSERT_TRUE(car);
    ASSERT_TRUE(car->setPart(CarPartKind::TailpipeFlames, "on"));
    // The flames are fitted but off, so time passed in here must not move them.
    car->advanceFlames(0.1);
    EXPECT_EQ(car->flames[0]->time, 0);
    EXPECT_EQ(car->flames[1]->time, 0);
    car->setFlames(true);
    EXPECT_TRUE(car->flamesOn);
    EXPECT_FALSE(car->flames[0]->hidden || car->flames[1]->hidden);
    car->advanceFlames(0.1);  // 3 frames
    // A tenth of a second at 30 frames a second is 3 frames.
    EXPECT_DOUBLE_EQ(car->flames[0]->time, 3);
    EXPECT_DOUBLE_EQ(car->flames[1]->time, 3);
    car->advanceFlames(0.1);  // the 6-frame flicker loops
    // 3 + 3 reaches the length of 6 and wraps to 0. The small tolerance allows for rounding in the
    // time step.
    EXPECT_NEAR(car->flames[1]->time, 0, 1e-9);
    // Fitted while on, flames show at once.
    ASSERT_TRUE(car->setPart(CarPartKind::TailpipeFlames, "on"));
    // Fitting again builds new instances, which take their visibility from the car's flame switch.
    // At the first fitting the switch was off and they began hidden.
    EXPECT_FALSE(car->flames[0]->hidden);
    car->setFlames(false);
    EXPECT_TRUE(car->flames[0]->hidden && car->flames[1]->hidden);
}

}  // namespace
}  // namespace tvx::scene
