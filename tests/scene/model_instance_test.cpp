// Model instances: time, node lookup, hidden subtrees and attachments, the
// composition of the model matrix, the draw items of each surface kind,
// levels of detail and far clipping, billboards, vertex animation, long
// parent chains, bounds, and drawing that allocates nothing.

#include "scene/model_instance.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "alloc_counter.h"
#include "discarding_renderer.h"
#include "mesh_shapes.h"
#include "recording_renderer.h"
#include "scene/asset_cache.h"
#include "scene_fixtures.h"

namespace tvx::scene {
namespace {

using assets::Float2;
using assets::QvtMesh;
using assets::QvtScene;
using render::BlendMode;
using render::DrawItem;
using tvx::test::RecordingRenderer;

// Declaration order matters here: the cache is built from the addresses of the renderer and of the
// game's file system, so both must exist before it and outlive it. Tests declare their instances
// after the fixture, so those are destroyed first, while the renderer that holds their meshes is
// still there.
struct Fixture {
    test::SampleModels game;
    RecordingRenderer renderer;
    AssetCache cache{&renderer, &game.vfs};

    // The key is the name the model is cached under. A second build with the same key on one
    // fixture returns the first model and drops the new scene, so a test that builds twice needs
    // different keys or a second fixture.
    std::shared_ptr<Model> build(QvtScene scene, const std::string& key = "levels/test") {
        return buildLevelModel(cache, key, std::move(scene));
    }
    std::shared_ptr<Model> car() {
        auto model = loadModel(cache, "CARA_01.QVT");
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
        // void. A failed load therefore still returns null to the caller.
        EXPECT_TRUE(model);
        return model;
    }
    DrawContext at(const Float3& eye, const Float3& target = {0, 0, 0}) { return test::contextAt(renderer, eye, target); }

    // The items of one frame that draws `instance`.
    std::vector<DrawItem> draw(ModelInstance& instance, const DrawContext& context) {
        EXPECT_TRUE(renderer.beginFrame({0, 0, 0, 1}));
        instance.draw(context);
        renderer.endFrame();
        // Returned by value, so a test can hold the items of one frame while it draws the next.
        return renderer.frames().back().draws;
    }
};

// Counts by renderer mesh handle. A mesh gives an item per submesh, and instances of one model
// share its handles, so three wheels of one model add up to three times the submesh count. The
// cast turns count_if's signed result into the type the expectations compare with.
std::size_t itemsOf(const std::vector<DrawItem>& items, std::uint32_t mesh) {
    return static_cast<std::size_t>(
        std::count_if(items.begin(), items.end(), [mesh](const DrawItem& d) { return d.mesh == mesh; }));
}

// Matrices are stored by columns, element 4 * column + row, so the translation is in elements 12
// to 14.
Float3 translationOf(const Mat4& m) { return {m[12], m[13], m[14]}; }

// Node indices of the sample car.
constexpr std::int32_t kBody = 1, kBodyMesh = 2, kFrontLeft = 3, kAntenna = 14, kAntennaMesh = 15;

// The matrices are a cached result of the time. setTime returns the time it stored, wrapped if the
// instance loops, and drops matricesValid when that stored time differs from the previous one;
// updateMatrices sets the flag again.
TEST(ModelInstance, SetTimeWrapsOnlyLoopingInstances) {
    Fixture f;
    ModelInstance car(f.car());
    ASSERT_EQ(car.model->animationLength, 30.0);
    EXPECT_EQ(car.setTime(35), 35.0) << "not looping";
    car.looping = true;
    EXPECT_EQ(car.setTime(35), 5.0);
    EXPECT_EQ(car.time, 5.0);
    // Wrapping goes into the range from 0 up to the length: -5 + 30 = 25. A plain fmod would keep
    // the sign and give -5.
    EXPECT_EQ(car.setTime(-5), 25.0);
    car.updateMatrices();
    EXPECT_TRUE(car.matricesValid);
    // 55 - 30 = 25 is the time already set, so the comparison must be made after wrapping.
    // Comparing the raw 55 with 25 would throw away valid matrices.
    EXPECT_EQ(car.setTime(55), 25.0);
    EXPECT_TRUE(car.matricesValid) << "the same time after wrapping";
    car.setTime(26);
    EXPECT_FALSE(car.matricesValid);
    car.updateMatrices();
    // NaN compares unequal to every number, so the matrices have to count as stale. What time the
    // instance then holds is left open here.
    car.setTime(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(car.matricesValid);
}

// A miss gives -1, which attach takes as the instance's own base. The two near misses are one
// letter too short and one too long, so neither a prefix of a name nor a name with something after
// it may match.
TEST(ModelInstance, FindNodeIgnoresCaseButNotLength) {
    Fixture f;
    ModelInstance car(f.car());
    EXPECT_EQ(car.findNode("tire_front_left"), kFrontLeft);
    EXPECT_EQ(car.findNode("Antenna_Mesh"), kAntennaMesh);
    EXPECT_EQ(car.findNode("TIRE_FRONT_LEF"), -1);
    EXPECT_EQ(car.findNode("TIRE_FRONT_LEFTS"), -1);
    EXPECT_EQ(car.findNode(""), -1);
}

TEST(ModelInstance, HidingANodeHidesItsSubtreeAndWhatIsAttachedThere) {
    Fixture f;
    ModelInstance car(f.car());
    const auto wheelModel = loadModel(f.cache, "STOCK_B_L.qvt");
    ASSERT_TRUE(wheelModel);
    // Three instances share one wheel model and so one mesh handle; the counts below tell them
    // apart by number alone. They are attached by address, so they must stay alive while the car
    // is drawn.
    ModelInstance atTire(wheelModel), atRoot(wheelModel), outside(wheelModel);
    car.attach(kFrontLeft, &atTire, Mat4{});
    car.attach(-1, &atRoot, Mat4{});
    // Node 999 does not exist in the car. The child is then placed at the base like the one
    // attached to -1, which is why two wheels remain when the body is hidden.
    car.attach(999, &outside, Mat4{});
    const DrawContext context = f.at({0, 2, 8});
    const std::uint32_t body = car.model->meshes[1].handle, antenna = car.model->meshes[2].handle;
    const std::uint32_t wheel = wheelModel->meshes[0].handle;
    const std::size_t wheelItems = wheelModel->meshes[0].submeshes.size();

    auto items = f.draw(car, context);
    EXPECT_GT(itemsOf(items, body), 0u);
    EXPECT_GT(itemsOf(items, antenna), 0u);
    EXPECT_EQ(itemsOf(items, wheel), 3 * wheelItems);

    car.setNodeHidden(kBody, 1);
    items = f.draw(car, context);
    EXPECT_EQ(itemsOf(items, body), 0u);
    EXPECT_EQ(itemsOf(items, antenna), 0u) << "below the body";
    EXPECT_EQ(itemsOf(items, wheel), 2 * wheelItems) << "the wheel at the tyre node is gone";

    car.setNodeHidden(kBody, 0);
    car.setNodeHidden(kAntenna, 1);
    // The index one past the end and -1 are both outside the list, and the flags must stay as they
    // were. Here -1 does not stand for the whole instance as it does for attach.
    const std::vector<std::uint8_t> before = car.nodeHidden;
    car.setNodeHidden(static_cast<std::int32_t>(car.nodeHidden.size()), 1);
    car.setNodeHidden(-1, 1);
    EXPECT_EQ(car.nodeHidden, before);
    items = f.draw(car, context);
    EXPECT_EQ(itemsOf(items, antenna), 0u);
    EXPECT_GT(itemsOf(items, body), 0u);

    // A child's own flag takes out just that child. The body is shown again, so the wheel at the
    // tyre node is back, and with the outside one that makes two.
    atRoot.hidden = true;
    EXPECT_EQ(itemsOf(f.draw(car, context), wheel), 2 * wheelItems);
    // The flag on the parent instance covers its attachments too: the frame is empty although two
    // of the wheels are not hidden themselves.
    car.hidden = true;
    EXPECT_TRUE(f.draw(car, context).empty());
}

// The retail files give a node's matrix and its mesh placement under
// different fields; both apply, the placement first.
TEST(ModelInstance, ModelMatrixIsBaseTimesNodeWorldTimesMeshPlacement) {
    Fixture f;
    QvtScene scene = test::sceneOf({test::triangleOfRadius(1)});
    // Node 0 is the parent of the mesh's node 1. Each matrix below moves along a different axis or
    // by a different amount, so a missing factor or a wrong order shows up in the sum.
    scene.nodes[0].localMatrix = test::translation(1, 0, 0);
    Mat4 turn;  // a quarter turn about y: the node's z axis along +x
    turn[0] = 0, turn[2] = -1, turn[8] = 1, turn[10] = 0;
    turn[12] = 0, turn[13] = 2, turn[14] = 3;
    scene.nodes[1].localMatrix = turn;
    // The placement applies inside the turned node, so 5 along z comes out as 5 along x: 1 + 0 + 5
    // = 6. Applied outside the node it would have changed z instead.
    scene.nodes[1].instanceMatrix = test::translation(0, 0, 5);
    ModelInstance instance(f.build(scene));
    // The base is already in the renderer's frame and is applied after the z flip. That gives x =
    // 6 + 10 = 16, while the node's own z of 3 becomes -3.
    instance.baseMatrix = test::translation(10, 0, 0);

    const auto items = f.draw(instance, f.at({0, 0, 40}));
    ASSERT_EQ(items.size(), 1u);
    const Mat4& m = items[0].model;
    // Retail: (1, 0, 0) + (0, 2, 3) + 5 along the turned z axis = (6, 2, 3);
    // z negated, then moved by the base.
    EXPECT_EQ(translationOf(m), (Float3{16, 2, -3}));
    EXPECT_EQ(m[2], 1.0f) << "S x M x S flips the sign of row 2 and column 2";
    EXPECT_EQ(m[8], -1.0f);
    EXPECT_EQ(m[5], 1.0f);
    // The node's matrix leaves out the 5 of the mesh placement, so x is 10 + 1 = 11. Attached
    // children hang from this matrix, not from the one the mesh is drawn with.
    EXPECT_EQ(translationOf(instance.nodeWorldMatrix(1)), (Float3{11, 2, -3})) << "without the placement";
    // The scene has two nodes, so 7 is out of range and falls back to the base.
    EXPECT_EQ(instance.nodeWorldMatrix(7), instance.baseMatrix);
}

TEST(ModelInstance, DrawItemsOfPlainSurfaces) {
    Fixture f;
    // Must come before the build, which is when the model looks up its textures. The scene's
    // "A.TGA" is found under this lower-case path in the images folder.
    f.game.archive->add("images/a.tga", test::solidTga(200, 100, 50));
    // No material is given here, so the item is white at alpha 1; the glass below uses material 0
    // and takes its opacity of 0.6.
    QvtMesh opaque = test::makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}}, 0);
    QvtMesh glass = test::makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}}, 0, 0, sampledata::kGlassShader);
    QvtMesh untextured = test::makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}}, 0, -1, sampledata::kUntexturedShader);
    assets::QvtMaterial tinted;
    tinted.opacity = 0.6;
    ModelInstance instance(f.build(test::sceneOf({opaque, glass, untextured}, {"A.TGA"}, {tinted})));
    instance.baseMatrix = test::translation(0, 0, -4);
    // The eye is chosen for the sort distance: from the sort point (1, 1, -4) it is 1 away in x, 2
    // in y and 10 in z, hence the root of 1 + 4 + 100.
    DrawContext context = f.at({0, 3, 6});
    context.minMip = 1;
    context.anisotropic = false;
    const auto items = f.draw(instance, context);
    ASSERT_EQ(items.size(), 3u);
    const std::uint32_t texture = instance.model->textures.at(0);
    // Without this check a texture that was not found would be 0 on both sides of the comparison
    // below, and the test would pass without a texture.
    ASSERT_NE(texture, 0u);

    const DrawItem& a = items[0];
    EXPECT_EQ(a.mesh, instance.model->meshes[0].handle);
    EXPECT_EQ(a.firstIndex, 0u);
    EXPECT_EQ(a.indexCount, 3u);
    EXPECT_EQ(a.baseTexture, texture);
    EXPECT_EQ(a.secondTexture, 0u);
    EXPECT_EQ(a.envTexture, 0u);
    EXPECT_EQ(a.color, (render::Color{1, 1, 1, 1}));
    EXPECT_EQ(a.specular, (render::Float4{0, 0, 0, 16}));
    EXPECT_EQ(a.envAmount, 0);
    EXPECT_EQ(a.envMode, render::kEnvSphereMap);
    EXPECT_EQ(a.blend, BlendMode::AlphaTest) << "opaque goes out alpha-tested";
    // Compared by bits so that the exact float is pinned. The value lies between the 8-bit alphas
    // 0 and 1, so the test separates fully clear texels from all the others.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.alphaRef), 0x3b008081u) << "at 0.5/255";
    EXPECT_EQ(a.cull, render::CullMode::Back);
    EXPECT_EQ(a.depthTest, 1);
    EXPECT_EQ(a.depthWrite, 1);
    EXPECT_EQ(a.fog, 1);
    EXPECT_EQ(a.lit, 1);
    EXPECT_EQ(a.decalBlend, 0);
    EXPECT_EQ(a.vertexColorLit, 0);
    EXPECT_EQ(a.mipFilter, render::kMipPoint);
    EXPECT_EQ(a.mipBias, -2.0f);
    EXPECT_EQ(a.minMipLevel, 1.0f);
    EXPECT_EQ(a.anisotropic, 0);
    EXPECT_EQ(translationOf(a.model), (Float3{0, 0, -4}));
    // Sort point: the middle of the triangle's box (1, 1, 0), moved to z -4.
    EXPECT_NEAR(a.sortDistance, std::sqrt(1.0f + 4.0f + 100.0f), 1e-5f);

    // Glass leaves the depth buffer alone, so what is drawn behind it later is not cut off by it.
    EXPECT_EQ(items[1].blend, BlendMode::AlphaBlend);
    EXPECT_EQ(items[1].depthWrite, 0);
    EXPECT_FLOAT_EQ(items[1].color.a, 0.6f) << "the material's opacity";
    EXPECT_EQ(items[2].baseTexture, 0u) << "the shader word has no texture";
}

TEST(ModelInstance, LevelsOfDetailFollowTheViewDistance) {
    struct Case {
        float radius;
        int lods;        // reduced meshes present
        // 0 picks the level by distance; other values ask for a level whatever the distance, as in
        // the rows at distance 1.
        std::int32_t forced;
        float distance;
        std::int32_t drawn;  // mesh index
    };
    // The first six rows bracket the first switch: between 286 and 290 for radius 5, 21 and 23 for
    // radius 20, 7 and 9 for radius 0.05, so a larger mesh does not simply hold out longer. With
    // two levels, distance 730 stays at the second. A forced 9 is limited to 4, but a forced 3
    // where just one level is present draws the full mesh.
    const Case cases[] = {
        {5, 1, 0, 290, 1},  {5, 1, 0, 286, 0},  {20, 1, 0, 23, 1},   {20, 1, 0, 21, 0},
        {0.05f, 1, 0, 9, 1}, {0.05f, 1, 0, 7, 0}, {5, 4, 0, 300, 1},  {5, 4, 0, 440, 2},
        {5, 4, 0, 580, 3},  {5, 4, 0, 730, 4},  {5, 2, 0, 730, 2},   {5, 4, 2, 1, 2},
        {5, 4, 9, 1, 4},    {5, 1, 3, 1, 0},    {5, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        // A new fixture per case, because every build here uses the same key and the cache would
        // hand back the first case's model.
        Fixture f;
        std::vector<QvtMesh> meshes(5, test::triangleOfRadius(1));
        meshes[0] = test::triangleOfRadius(c.radius);
        // Level k + 1 is stored in slot k and points at mesh k + 1, so the expected mesh index in
        // the table is also the level's number, with 0 for the full mesh.
        for (int k = 0; k < c.lods; ++k) meshes[0].lodMeshes[static_cast<std::size_t>(k)] = k + 1;
        QvtScene scene = test::sceneOf(meshes);
        // sceneOf gives each mesh a node of its own. Left in place, the reduced meshes would be
        // drawn as well and there would be more than one item.
        scene.nodes.resize(2);  // only the full mesh is placed
        ModelInstance instance(f.build(scene));
        DrawContext context = f.at({0, 0, c.distance});
        context.lod = c.forced;
        const auto items = f.draw(instance, context);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].mesh, instance.model->meshes[static_cast<std::size_t>(c.drawn)].handle)
            << "radius " << c.radius << ", " << c.lods << " levels, forced " << c.forced << ", at " << c.distance;
    }
}

// The body's radius is below 1.8 (a car in the race's units), so it is
// reduced beyond 16 x 10 radii; the antenna goes beyond 1.3 x its far clip of 24.
TEST(ModelInstance, SampleCarReducesItsBodyBeyond160RadiiAndDropsTheAntennaBeyond31) {
    Fixture f;
    ModelInstance car(f.car());
    const float radius = car.model->meshes[1].radius;
    // The factor of 160 used below is for small meshes, so the sample's radius is checked first. A
    // radius of 1.5, for example, would put the switch at 240 units.
    ASSERT_GT(radius, 0.1f);
    ASSERT_LE(radius, 1.8f);
    const std::uint32_t body = car.model->meshes[1].handle, reduced = car.model->meshes[0].handle;
    const std::uint32_t antenna = car.model->meshes[2].handle;
    const Float3 bodyAt = translationOf(car.nodeWorldMatrix(kBodyMesh));
    const Float3 antennaAt = translationOf(car.nodeWorldMatrix(kAntennaMesh));
    // Puts the eye d units along +z from the point and looks back at it, so the distance to the
    // node's origin is exactly d.
    const auto from = [&](const Float3& p, float d) { return f.at({p[0], p[1], p[2] + d}, p); };

    const float reduceAt = 160 * radius;
    auto items = f.draw(car, from(bodyAt, reduceAt - 0.5f));
    EXPECT_GT(itemsOf(items, body), 0u);
    EXPECT_EQ(itemsOf(items, reduced), 0u);
    items = f.draw(car, from(bodyAt, reduceAt + 0.5f));
    EXPECT_EQ(itemsOf(items, body), 0u);
    EXPECT_GT(itemsOf(items, reduced), 0u);

    // 1.3 x 24 = 31.2, so 31 is still inside and 32 is beyond.
    EXPECT_GT(itemsOf(f.draw(car, from(antennaAt, 31)), antenna), 0u);
    EXPECT_EQ(itemsOf(f.draw(car, from(antennaAt, 32)), antenna), 0u);
}

TEST(ModelInstance, BillboardsFaceTheCameraAtTheirOwnScale) {
    Fixture f;
    QvtScene scene = test::sceneOf({test::triangleOfRadius(1)});
    Mat4 scaled;
    scaled[0] = scaled[5] = scaled[10] = 2;
    scaled[14] = -3;
    scene.nodes[1].localMatrix = scaled;
    scene.nodes[1].aligned = true;
    ModelInstance instance(f.build(scene));
    // The camera looks from the side and from above at (0, 0, 3), where the node ends up once its
    // z of -3 is negated. Seen straight on, an unturned mesh could pass as well.
    const DrawContext context = f.at({4, 3, 10}, {0, 0, 3});
    const auto items = f.draw(instance, context);
    ASSERT_EQ(items.size(), 1u);
    const Mat4& m = items[0].model;
    for (int c = 0; c < 3; ++c) {
        // Column c of the model matrix is row c of the view, times the node's scale of 2. That is
        // the transpose of the view's rotation and so its inverse: together the two cancel and
        // leave just the scale, which keeps the mesh square to the camera.
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(m[4 * c + r], context.view[4 * r + c] * 2, 1e-6f) << c << r;
    }
    EXPECT_EQ(translationOf(m), (Float3{0, 0, 3}));
    // The item overrides the culling of the surface, which stays unchanged in the model.
    EXPECT_EQ(items[0].cull, render::CullMode::None);
    EXPECT_EQ(instance.model->meshes[0].submeshes[0].cull, 1) << "the surface itself culls back faces";
}

TEST(ModelInstance, CandyCoatTakesPaintGlossAndTheSunsHighlight) {
    using Setup = std::function<void(ModelInstance&, DrawContext&, SpecularSettings&)>;
    struct Case {
        const char* what;
        // Called after the defaults are set and before drawing, so each case changes one thing
        // from the full setup.
        Setup setup;
        bool prelit;         // the mesh has vertex colours
        std::size_t items;
        bool ownTexture;     // else the override, 55
        std::uint32_t env;
    };
    const Setup nothing = [](ModelInstance&, DrawContext&, SpecularSettings&) {};
    // Two independent effects are told apart. The reflection, 77, needs gloss, a coat texture and
    // specular settings. The highlight is a second item and needs a power, a colour that is not
    // black, settings and paint without vertex colours. Losing the gloss or the coat texture
    // removes the reflection and keeps the highlight.
    const Case cases[] = {
        {"paint, gloss and highlight", nothing, false, 2, true, 77},
        {"a texture override", [](ModelInstance& i, DrawContext&, SpecularSettings&) { i.textureOverride = 55; }, false,
         2, false, 77},
        {"no gloss", [](ModelInstance& i, DrawContext&, SpecularSettings&) { i.gloss = 0; }, false, 2, true, 0},
        {"no coat texture", [](ModelInstance&, DrawContext&, SpecularSettings& s) { s.texture = 0; }, false, 2, true, 0},
        {"no power", [](ModelInstance&, DrawContext&, SpecularSettings& s) { s.power = 0; }, false, 1, true, 77},
        {"black highlight", [](ModelInstance&, DrawContext&, SpecularSettings& s) { s.color = {0, 0, 0}; }, false, 1,
         true, 77},
        {"no specular settings", [](ModelInstance&, DrawContext& c, SpecularSettings&) { c.specular = nullptr; }, false,
         1, true, 0},
        {"pre-lit paint", nothing, true, 1, true, 77},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.game.archive->add("images/candycoat_x.tga", test::solidTga(0, 0, 0, 0));
        QvtMesh mesh = test::makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}}, 0, 0);
        if (c.prelit) mesh.vertexDIG.assign(3, {1, 1, 1});
        assets::QvtMaterial material;
        material.opacity = 0.8;
        ModelInstance instance(f.build(test::sceneOf({mesh}, {"CANDYCOAT_X.TGA"}, {material})));
        instance.tint = {0.5f, 0.2f, 0.1f};
        instance.gloss = 0.3f;
        SpecularSettings specular{77, {0.8f, 0.8f, 0.8f}, 500};
        DrawContext context = f.at({0, 1, 5});
        // The context keeps a pointer, so what a case changes in these settings afterwards is
        // still seen by the draw, and the settings must live until then.
        context.specular = &specular;
        // Multiplied into the highlight's colour per channel: 0.8 x (2, 1, 0.5) = (1.6, 0.8, 0.4).
        // The result may exceed 1 and is not clamped.
        context.specularScale = {2, 1, 0.5f};
        c.setup(instance, context, specular);

        const auto items = f.draw(instance, context);
        ASSERT_EQ(items.size(), c.items) << c.what;
        const DrawItem& paint = items[0];
        const std::uint32_t own = instance.model->textures[0];
        ASSERT_NE(own, 0u);
        // Candy coat puts its texture in the second slot with decal blending and leaves the base
        // slot empty. The colour is the instance's tint, with the material's opacity of 0.8 as
        // alpha.
        EXPECT_EQ(paint.baseTexture, 0u) << c.what;
        EXPECT_EQ(paint.secondTexture, c.ownTexture ? own : 55u) << c.what;
        EXPECT_EQ(paint.decalBlend, 1) << c.what;
        EXPECT_EQ(paint.color, (render::Color{0.5f, 0.2f, 0.1f, 0.8f})) << c.what;
        EXPECT_EQ(paint.envTexture, c.env) << c.what;
        EXPECT_EQ(paint.envMode, c.env ? render::kEnvReflectionLerp : render::kEnvSphereMap) << c.what;
        // The gloss is the strength of the reflection; without a reflection texture it is 0
        // whatever the gloss.
        EXPECT_EQ(paint.envAmount, c.env ? 0.3f : 0.0f) << c.what;
        if (c.items < 2) continue;
        const DrawItem& shine = items[1];
        EXPECT_EQ(shine.mesh, paint.mesh);
        EXPECT_EQ(shine.indexCount, paint.indexCount);
        EXPECT_EQ(shine.model, paint.model);
        // The handles are joined bit by bit, so the result is 0 exactly when all three are 0.
        EXPECT_EQ(shine.baseTexture | shine.secondTexture | shine.envTexture, 0u) << c.what;
        EXPECT_EQ(shine.color, (render::Color{0, 0, 0, 1}));
        EXPECT_EQ(shine.specular, (render::Float4{1.6f, 0.8f, 0.4f, 500})) << c.what;
        EXPECT_EQ(shine.envAmount, 0);
        EXPECT_EQ(shine.alphaRef, 0.5f);
        // The highlight is added over the paint already drawn. It repeats the paint's mesh, range
        // and matrix, so both passes land on the same depths; it tests against them and writes
        // none.
        EXPECT_EQ(shine.blend, BlendMode::Additive);
        EXPECT_EQ(shine.depthTest, 1);
        EXPECT_EQ(shine.depthWrite, 0);
        EXPECT_EQ(shine.lit, 1);
        EXPECT_EQ(shine.decalBlend, 0);
        EXPECT_EQ(shine.mipFilter, render::kMipLinear);
        EXPECT_EQ(shine.mipBias, 0);
        EXPECT_EQ(shine.anisotropic, 1);
        EXPECT_EQ(shine.cull, paint.cull);
        EXPECT_EQ(shine.fog, paint.fog);
    }

    // A surface whose shader word has no texture shows neither its own nor
    // the override.
    Fixture f;
    ModelInstance plain(f.build(test::sceneOf(
        {test::makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}}, 0, -1, sampledata::kUntexturedShader)},
        {"CANDYCOAT_X.TGA"})));
    plain.textureOverride = 55;
    EXPECT_EQ(f.draw(plain, f.at({0, 1, 5}))[0].secondTexture, 0u);
}

TEST(ModelInstance, ChromeReflectsItsTextureAndOpacityFollowsTheKeys) {
    Fixture f;
    f.game.archive->add("images/chromeeffect_a.tga", test::solidTga(220, 220, 230));
    assets::QvtMaterial fading;
    fading.opacity = 0.3;  // not used once there are keys
    // Two keys share time 10 to make a jump: the opacity climbs towards 1.0 and continues from
    // 0.4.
    fading.keys = {{0, {1, 1, 1, 1}, 0.2}, {10, {1, 1, 1, 1}, 1.0}, {10, {1, 1, 1, 1}, 0.4}, {20, {1, 1, 1, 1}, 0.0}};
    const QvtMesh chrome = test::makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}}, 0, 0);
    ModelInstance instance(f.build(test::sceneOf({chrome}, {"CHROMEEFFECT_A.TGA"}, {fading})));
    const DrawContext context = f.at({0, 1, 5});
    const auto items = f.draw(instance, context);
    ASSERT_EQ(items.size(), 1u);
    // Chrome uses its own texture as the reflection, at full strength and unlit. The gloss and the
    // specular settings that drive the candy coat are not set up in this test.
    EXPECT_EQ(items[0].envTexture, instance.model->textures[0]);
    EXPECT_NE(items[0].envTexture, 0u);
    EXPECT_EQ(items[0].baseTexture, 0u);
    EXPECT_EQ(items[0].envAmount, 1);
    EXPECT_EQ(items[0].envMode, render::kEnvReflectionLerp);
    EXPECT_EQ(items[0].lit, 0);

    // Between keys the value is linear: at 5, halfway from 0.2 to 1.0, it is 0.6. At exactly 10
    // the later key wins with 0.4, and at 15 it is halfway from 0.4 to 0. Before the first and
    // after the last key it is held; the instance does not loop, so -1 and 25 arrive unwrapped.
    const std::pair<double, float> opacities[] = {{-1, 0.2f}, {0, 0.2f}, {5, 0.6f}, {10, 0.4f}, {15, 0.2f}, {25, 0.0f}};
    for (const auto& [time, alpha] : opacities) {
        instance.setTime(time);
        EXPECT_FLOAT_EQ(f.draw(instance, context)[0].color.a, alpha) << "time " << time;
    }
}

TEST(ModelInstance, VertexColoursAndDetailChooseLightingAndMipFilter) {
    Fixture f;
    const QvtMesh plain = test::makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}});
    QvtMesh prelit = plain;
    prelit.vertexDCG.assign(3, {1, 0.5f, 0.5f, 1});
    // Nodes 2 and 3 carry the same pre-lit mesh, so any difference between them after the marking
    // comes from their place in the tree.
    QvtScene scene = test::sceneOf({plain, prelit, prelit});
    scene.nodes[2].parent = 1;  // below the plain mesh's node; node 3 beside it
    ModelInstance instance(f.build(scene));
    const DrawContext context = f.at({0, 1, 5});
    struct Look {
        int lit, vertexColorLit, mipFilter;
    };
    const auto looks = [&] {
        std::vector<Look> out;
        for (const DrawItem& d : f.draw(instance, context)) out.push_back({d.lit, d.vertexColorLit, d.mipFilter});
        return out;
    };
    auto before = looks();
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[0].lit, 1);
    EXPECT_EQ(before[0].mipFilter, 1);
    EXPECT_EQ(before[1].lit, 0) << "pre-lit: unlit, nearest mip level";
    EXPECT_EQ(before[1].vertexColorLit, 0);
    EXPECT_EQ(before[1].mipFilter, 1);

    // Marks node 1 and what hangs below it. Nothing is rebuilt: the flags are read when drawing,
    // so the same model gives other lighting and mip filters in the next frame.
    instance.markDetailSubtree(1, 1);
    EXPECT_EQ(instance.nodeDetail, (std::vector<std::uint8_t>{0, 1, 1, 0}));
    const auto after = looks();
    EXPECT_EQ(after[0].lit, 1);
    EXPECT_EQ(after[0].vertexColorLit, 0);
    EXPECT_EQ(after[0].mipFilter, 2);
    EXPECT_EQ(after[1].lit, 1) << "pre-lit detail: lit on top of its colours, fixed mip level";
    EXPECT_EQ(after[1].vertexColorLit, 1);
    EXPECT_EQ(after[1].mipFilter, 2);
    EXPECT_EQ(after[2].lit, 0) << "not below node 1";
    EXPECT_EQ(after[2].mipFilter, 1);
}

TEST(ModelInstance, VertexAnimationRewritesTheInstancesOwnMesh) {
    Fixture f;
    // The mesh lies at z 0 and its keys at 2 and 4, so a vertex left at z 0 would show that the
    // animation was not applied.
    QvtMesh m = test::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    m.texCoords = {{0, 0}, {1, 0}, {0, 1}};
    m.polyUVIndex = {{0, 1, 2}};
    m.keys = {{0, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}},
              {10, {{0, 0, 4}, {3, 0, 4}, {0, 1, 4}}, {}}};
    m.animationValue = 10;
    const auto model = f.build(test::sceneOf({m}));
    const std::size_t meshesBefore = f.renderer.liveMeshes();
    auto instance = std::make_unique<ModelInstance>(model);
    ModelInstance other(model);
    EXPECT_EQ(f.renderer.liveMeshes(), meshesBefore + 2) << "one dynamic mesh per instance";
    const std::uint32_t own = instance->animMeshes.at(0);
    ASSERT_NE(own, 0u);
    ASSERT_NE(own, other.animMeshes[0]);
    // Points into the renderer's record of the mesh, so later updates are visible through it. It
    // must not be used once the instance is gone; the end of the test looks the handle up again
    // instead.
    const auto* dynamic = f.renderer.mesh(own);
    EXPECT_TRUE(dynamic->desc.dynamic);
    EXPECT_EQ(dynamic->desc.name, "levels/test:anim");
    EXPECT_EQ(dynamic->vertices.size(), model->meshes[0].vertices.size());

    const DrawContext context = f.at({0, 1, 8});
    instance->setTime(5);
    const auto items = f.draw(*instance, context);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].mesh, own);
    // Corners 0, 2, 1; halfway between the keys, z negated; texture
    // coordinates halfway to the mesh's own (the second key has none).
    const std::vector<Float3> positions = {{0, 0, -3}, {0, 1, -3}, {2, 0, -3}};
    // Time 5 is halfway between the keys at 0 and 10. The third vertex comes from corner 1: x goes
    // from 1 to 3 and gives 2, z from 2 to 4 and gives -3 after the flip, and its texture
    // coordinate goes from (0.5, 0.5) to the mesh's (1, 0), giving (0.75, 0.25).
    const std::vector<Float2> uvs = {{0.25f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.25f}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dynamic->vertices[i].position, positions[i]) << i;
        EXPECT_EQ(dynamic->vertices[i].uv0, uvs[i]) << i;
        EXPECT_EQ(dynamic->vertices[i].uv1, uvs[i]) << i;
    }
    EXPECT_EQ(dynamic->indices, model->meshes[0].indices);
    // An update is sent when the time has moved since the last one, so a paused instance costs no
    // upload.
    const std::uint32_t updates = dynamic->updates;
    f.draw(*instance, context);
    EXPECT_EQ(dynamic->updates, updates) << "the time did not change";
    instance->setTime(30);
    f.draw(*instance, context);
    EXPECT_EQ(dynamic->vertices[2].position, (Float3{3, 0, -4})) << "held at the last key";
    instance->setTime(-2);
    f.draw(*instance, context);
    EXPECT_EQ(dynamic->vertices[2].position, (Float3{1, 0, -2})) << "held at the first key";
    EXPECT_EQ(f.renderer.mesh(model->meshes[0].handle)->updates, 0u) << "the model's mesh stays as built";

    // Held by a pointer so that it can be destroyed here, ahead of the other instance. Its dynamic
    // mesh goes with it; the model's and the other instance's remain.
    instance.reset();
    EXPECT_EQ(f.renderer.mesh(own), nullptr);
    EXPECT_EQ(f.renderer.liveMeshes(), meshesBefore + 1);
}

TEST(ModelInstance, LongAndCyclicParentChainsStopAt256Steps) {
    Fixture f;
    // Node i hangs below node i + 1, each one unit above its parent; node
    // 299 is the root. From node 0 the walk up stops after 256 steps and
    // takes node 256 as a root.
    QvtScene chain;
    chain.nodes.resize(300);
    for (std::size_t i = 0; i < 300; ++i) {
        chain.nodes[i].parent = i + 1 < 300 ? static_cast<std::int32_t>(i + 1) : -1;
        chain.nodes[i].localMatrix = test::translation(0, 1, 0);
    }
    ModelInstance deep(f.build(chain, "chain"));
    // Node 0 sums nodes 0 to 256, which is 257 units. Node 256 was cut off as a root on that walk
    // and keeps its own single unit. Node 257 was not reached and sums up to the real root: 257 to
    // 299, 43 nodes.
    EXPECT_EQ(deep.nodeWorldMatrix(0)[13], 257.0f);
    EXPECT_EQ(deep.nodeWorldMatrix(256)[13], 1.0f);
    EXPECT_EQ(deep.nodeWorldMatrix(257)[13], 43.0f);

    QvtScene cycle = test::sceneOf({test::triangleOfRadius(1)});
    // Nodes 1 and 2 are each other's parent and neither leads to a root. Without a limit on the
    // steps, the walks for matrices, detail marks and hidden flags would not end.
    cycle.nodes.resize(3);
    cycle.nodes[1].parent = 2;
    cycle.nodes[2].parent = 1;
    ModelInstance looped(f.build(cycle, "cycle"));
    EXPECT_EQ(f.draw(looped, f.at({0, 0, 5})).size(), 1u);
    looped.markDetailSubtree(0, 1);
    // The mesh is on node 1, and node 2 is on its parent chain, so it is hidden too.
    looped.setNodeHidden(2, 1);
    EXPECT_TRUE(f.draw(looped, f.at({0, 0, 5})).empty());
}

TEST(ModelInstance, AttachedChildrenFollowTheirNodes) {
    Fixture f;
    ModelInstance car(f.car());
    ModelInstance wheel(loadModel(f.cache, "STOCK_B_R.qvt"));
    // A base other than the identity, so that a child placed without it would not match.
    car.baseMatrix = test::translation(5, 0, 0);
    const DrawContext context = f.at({0, 2, 8});
    const Mat4 offset = test::translation(0, 0, 1);

    car.attach(kFrontLeft, &wheel, offset);
    f.draw(car, context);
    // Drawing the parent is what writes the child's base matrix, so a frame is drawn before each
    // of these checks.
    EXPECT_EQ(wheel.baseMatrix, mat4Multiply(car.nodeWorldMatrix(kFrontLeft), offset));
    car.attach(kFrontLeft + 1, &wheel, Mat4{});
    ASSERT_EQ(car.attachments.size(), 1u) << "attaching again moves the child";
    EXPECT_EQ(car.attachments[0].node, kFrontLeft + 1);
    // Changes the offset and keeps the node chosen by the last attach.
    car.setAttachmentMatrix(&wheel, offset);
    f.draw(car, context);
    EXPECT_EQ(wheel.baseMatrix, mat4Multiply(car.nodeWorldMatrix(kFrontLeft + 1), offset));
    for (const std::int32_t node : {-1, 999}) {
        car.attach(node, &wheel, offset);
        f.draw(car, context);
        EXPECT_EQ(wheel.baseMatrix, mat4Multiply(car.baseMatrix, offset)) << node;
    }
    car.detach(&wheel);
    EXPECT_TRUE(car.attachments.empty());
    EXPECT_EQ(itemsOf(f.draw(car, context), wheel.model->meshes[0].handle), 0u);
}

TEST(ModelInstance, BoundsAndSubtrees) {
    Fixture f;
    QvtScene scene = test::sceneOf({test::triangleOfRadius(1), test::triangleOfRadius(2)});
    scene.nodes[1].localMatrix = test::translation(4, 0, 0);
    scene.nodes[2].localMatrix = test::translation(0, 0, 6);  // retail z: -6 here
    ModelInstance instance(f.build(scene));
    instance.baseMatrix = test::translation(0, 10, 0);
    // An inverted box: the first minimum and maximum taken against it give the mesh's own values.
    Float3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    instance.bounds(lo, hi);
    // The bounding spheres count with their full boxes. The first is (4, 10, 0) with radius 1, the
    // second (0, 10, -6) with radius 2. The low corner comes from the second; of the high corner,
    // x = 5 and z = 1 come from the first and y = 12 from the second.
    EXPECT_EQ(lo, (Float3{-2, 8, -8}));
    EXPECT_EQ(hi, (Float3{5, 12, 1}));

    instance.setNodeHidden(2, 1);
    // drawSubtree is called directly here, so the test has to open and close the frame itself.
    ASSERT_TRUE(f.renderer.beginFrame({0, 0, 0, 1}));
    instance.drawSubtree(f.at({0, 0, 20}), 2);
    f.renderer.endFrame();
    const auto& items = f.renderer.frames().back().draws;
    ASSERT_EQ(items.size(), 1u) << "hidden flags are not consulted";
    EXPECT_EQ(items[0].mesh, instance.model->meshes[1].handle);
}

// After the first frames, drawing a car with its wheels and an animated
// mesh, with the time moving every frame, makes no allocation.
TEST(ModelInstance, DrawingAllocatesNothingOnceWarm) {
    test::SampleModels game;
    // The recording renderer stores every frame, and that storage would show up in the allocation
    // count.
    tvx::test::DiscardingRenderer renderer;
    AssetCache cache(&renderer, &game.vfs);
    ModelInstance car(loadModel(cache, "CARA_01.QVT"));
    car.looping = true;
    ModelInstance left(loadModel(cache, "STOCK_B_L.qvt")), right(loadModel(cache, "STOCK_B_R.qvt"));
    ModelInstance light(loadModel(cache, "Car_BrakeLight_01.qvt"));
    // A name that is not found gives -1 and attaches to the base, so the child would still be
    // drawn.
    car.attach(car.findNode("TIRE_FRONT_LEFT"), &left, Mat4{});
    car.attach(car.findNode("TIRE_FRONT_RIGHT"), &right, Mat4{});
    car.attach(car.findNode("BRAKELIGHT_01"), &light, Mat4{});
    QvtMesh m = test::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    m.keys = {{0, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {}}, {10, {{0, 0, 4}, {3, 0, 4}, {0, 1, 4}}, {}}};
    m.animationValue = 10;
    ModelInstance flag(buildLevelModel(cache, "flag", test::sceneOf({m})));
    flag.looping = true;
    const SpecularSettings coat{1, {0.8f, 0.8f, 0.8f}, 500};
    DrawContext context = test::contextAt(renderer, {3, 2, 6});
    context.specular = &coat;
    car.gloss = 0.3f;

    const auto frame = [&](int i) {
        // The times run to 19.5. The car's 30 frames do not wrap, while the flag's 10 wrap at
        // frame 20, so the jump back to the first key is measured as well.
        car.setTime(i * 0.5);
        flag.setTime(i * 0.5);
        car.draw(context);
        flag.draw(context);
    };
    // Two frames to let buffers grow to their working size; the count is read after them.
    frame(0);
    frame(1);
    const std::size_t allocations = tvx::test::heapAllocations();
    const std::uint64_t draws = renderer.draws;
    for (int i = 2; i < 40; ++i) frame(i);
    EXPECT_EQ(tvx::test::heapAllocations(), allocations);
    // Shows that the measured frames did draw something; otherwise a count that stands still would
    // prove nothing.
    EXPECT_GT(renderer.draws, draws);
    EXPECT_GT(renderer.updatedVertices, 0u);
}

}  // namespace
}  // namespace tvx::scene
