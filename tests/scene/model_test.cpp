// Render models: loading once per path, failures, the corner order and frame
// change, grouping, de-duplication, render state, colours, bounds, animation
// data and the renderer meshes' life; the sample models' surfaces.

#include "scene/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "assets/qvt_file.h"
#include "recording_renderer.h"
#include "scene/asset_cache.h"
#include "scene_fixtures.h"

namespace tvx::scene {
namespace {

using assets::Float2;
using assets::QvtMesh;
using tvx::test::RecordingRenderer;
using Bytes4 = std::array<std::uint8_t, 4>;

struct Fixture {
    test::SampleModels game;
    RecordingRenderer renderer;
    AssetCache cache{&renderer, &game.vfs};

    // The default key is the same for each call, so a second build on one fixture returns the
    // first model. Tests that need another model pass a key or make a second fixture.
    std::shared_ptr<Model> build(assets::QvtScene scene, const std::string& key = "levels/test") {
        return buildLevelModel(cache, key, std::move(scene));
    }
    // Wraps one mesh and its texture names in a scene, for tests that do not care about nodes or
    // materials.
    std::shared_ptr<Model> build(QvtMesh mesh, std::vector<std::string> textures = {}) {
        return build(test::sceneOf({std::move(mesh)}, std::move(textures)));
    }
};

// A shader word from its fields.
std::uint32_t word(std::uint32_t depth, bool write, std::uint32_t dest, std::uint32_t fog, std::uint32_t gradient,
                   std::uint32_t source, bool texture, bool alphaTest) {
    // The depth function takes bits 0 to 2, the write flag bit 3, the destination factor starts at
    // bit 5, fog at 8, gradient at 10 and the source factor at 13; texture is bit 15 and alpha
    // test bit 23. The fields are not masked, so a value too large would spill into the next.
    // Example: word(3, true, 0, 0, 0, 1, true, false) = 0x3 | 0x8 | 0x2000 | 0x8000 = 0xA00B.
    return depth | (write ? 8u : 0u) | dest << 5 | fog << 8 | gradient << 10 | source << 13 | (texture ? 1u << 15 : 0u) |
           (alphaTest ? 1u << 23 : 0u);
}

TEST(Model, OneModelAndOneReadPerNormalisedPath) {
    Fixture f;
    const auto a = f.cache.texture("images/glass_01.tga");  // textures already cached are not read again
    ASSERT_NE(a, 0u);
    const std::shared_ptr<Model> model = loadModel(f.cache, "CARA_01.QVT");
    ASSERT_TRUE(model);
    // Compares the pointers, so this is the same model object and not an equal copy.
    EXPECT_EQ(loadModel(f.cache, "cara_01.qvt"), model);
    // Backslashes, case and the step up through ".." are resolved before the lookup, so all three
    // spellings end at one cache entry and one read.
    EXPECT_EQ(loadModel(f.cache, "Cars\\..\\CARA_01.QVT"), model);
    EXPECT_EQ(f.game.archive->readsOf("cara_01.qvt"), 1);
    EXPECT_EQ(f.game.archive->readsOf("images/glass_01.tga"), 1);
    EXPECT_EQ(model->name, "cara_01.qvt");
    EXPECT_EQ(model->renderer, &f.renderer);
    EXPECT_EQ(f.cache.models.size(), 1u);
    EXPECT_EQ(model->meshes.size(), model->scene.meshes.size());
    ASSERT_EQ(model->textures.size(), model->scene.textures.size());
    EXPECT_EQ(model->textures[2], a) << "GLASS_01.TGA, through the cache";
    EXPECT_EQ(model->animationLength, 30.0) << "the antenna sways once in 30 frames";
}

TEST(Model, FailuresAreLoggedNotCachedAndTriedAgain) {
    Fixture f;
    {
        // The inner block ends this capture, so the damaged file further down is counted by a
        // capture of its own.
        test::LogCapture log;
        std::string error;
        EXPECT_FALSE(loadModel(f.cache, "Cars\\CARA_99.QVT", &error));
        EXPECT_EQ(error, "cars/cara_99.qvt: not found");
        const int lookups = f.game.archive->lookups;
        // The error text is optional. Unlike a missing texture, a missing model is not remembered,
        // so this call searches the archive again and logs a second warning.
        EXPECT_FALSE(loadModel(f.cache, "cars/cara_99.qvt"));
        EXPECT_GT(f.game.archive->lookups, lookups) << "looked for again";
        EXPECT_EQ(log.count("[warn] model cars/cara_99.qvt: not found"), 2) << log.text();
    }
    EXPECT_TRUE(f.cache.models.empty());

    // Puts a good file's bytes under the path that just failed twice. Had the failure been cached,
    // the next load would still return null.
    f.game.archive->add("cars/cara_99.qvt", *f.game.vfs.read("cara_01.qvt"));
    EXPECT_TRUE(loadModel(f.cache, "cars/CARA_99.QVT"));

    // A damaged file gives the reader's reason.
    const std::vector<std::uint8_t> junk(64, 0x55);
    f.game.archive->add("junk.qvt", junk);
    std::string reason;
    // Asks the parser for its reason directly, so the test checks that the text is passed on
    // without fixing its wording.
    ASSERT_FALSE(assets::parseQvtFile(junk, reason));
    std::string error;
    test::LogCapture log;
    EXPECT_FALSE(loadModel(f.cache, "JUNK.QVT", &error));
    EXPECT_EQ(error, "junk.qvt: " + reason);
    EXPECT_EQ(log.count("[warn] model junk.qvt: " + reason), 1) << log.text();
}

TEST(Model, AMissingTextureDrawsUntexturedAfterOneDebugLine) {
    Fixture f;
    f.game.archive->remove("Images\\GLASS_01.TGA");
    test::LogCapture log;
    // Both cars use the glass texture. The first failed lookup is remembered in the cache, so the
    // second model neither logs again nor fails to load; it just gets handle 0.
    const auto a = loadModel(f.cache, "CARA_01.QVT");
    const auto b = loadModel(f.cache, "CARB_02.QVT");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(log.count("texture images/glass_01.tga not found"), 1) << log.text();
    EXPECT_EQ(a->textures.at(2), 0u);
    EXPECT_TRUE(f.cache.textureFailed("images/glass_01.tga"));
    int glass = 0;
    for (const Submesh& s : a->meshes.at(1).submeshes) {
        if (s.textureIndex != 2) continue;
        ++glass;
        EXPECT_EQ(s.texture, 0u);
        // Two separate facts: textured is what the shader word asks for, texture is the handle
        // that was found. Drawing needs both to tell a plain surface from one whose texture is
        // missing.
        EXPECT_TRUE(s.textured) << "the surface asks for a texture it does not get";
    }
    // Also makes sure that the loop met a glass submesh at all, as its checks would otherwise be
    // skipped.
    EXPECT_EQ(glass, 1);
}

TEST(Model, CornersGoOutZeroTwoOneWithZNegated) {
    Fixture f;
    // All corners have z = 1, so the sign change to -1 can be seen; at z = 0 it would not show.
    QvtMesh m = test::makeMesh({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{0, 1, 2}});
    m.texCoords = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
    m.polyUVIndex = {{0, 1, 2}};
    const auto model = f.build(m);
    const RenderMesh& mesh = model->meshes.at(0);
    const auto* uploaded = f.renderer.mesh(mesh.handle);
    ASSERT_NE(uploaded, nullptr);
    ASSERT_EQ(uploaded->vertices.size(), 3u);
    // Vertices are numbered as the corners go out, so the indices simply count up and the swap of
    // corners 1 and 2 shows in the vertices: vertex 1 holds source corner 2, with that corner's
    // texture coordinate.
    EXPECT_EQ(uploaded->indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(uploaded->vertices[0].position, (Float3{0, 0, -1}));
    EXPECT_EQ(uploaded->vertices[1].position, (Float3{0, 1, -1}));
    EXPECT_EQ(uploaded->vertices[2].position, (Float3{1, 0, -1}));
    EXPECT_EQ(uploaded->vertices[1].uv0, (Float2{0.5f, 0.6f}));
    EXPECT_EQ(uploaded->vertices[1].uv1, (Float2{0.5f, 0.6f}));
    // The retail face points along +z; here along -z, and the corners wind
    // counter-clockwise around that normal.
    for (const render::Vertex& v : uploaded->vertices) EXPECT_EQ(v.normal, (Float3{0, 0, -1}));
    const auto& v = uploaded->vertices;
    // The z part of the cross product of two edges. With v0 (0, 0), v1 (0, 1) and v2 (1, 0) it is
    // 0 x 0 - 1 x 1 = -1. Negating z alone mirrors the face, and the swapped corners make the
    // winding agree with the flipped normal again.
    const float e1x = v[1].position[0] - v[0].position[0], e1y = v[1].position[1] - v[0].position[1];
    const float e2x = v[2].position[0] - v[0].position[0], e2y = v[2].position[1] - v[0].position[1];
    EXPECT_EQ(e1x * e2y - e1y * e2x, -1.0f) << "(v1 - v0) x (v2 - v0) along -z";
    EXPECT_EQ(uploaded->desc.name, "levels/test:M");
    EXPECT_FALSE(uploaded->desc.dynamic);
    EXPECT_EQ(uploaded->desc.topology, render::Topology::Triangles);
    EXPECT_TRUE(mesh.vertices.empty() && mesh.indices.empty() && mesh.sources.empty()) << "kept only when animated";
}

TEST(Model, ShaderWordsAndFaceFlagsGiveTheRenderState) {
    struct Case {
        std::uint32_t word;
        std::uint8_t blend;
    };
    // Source and destination factors: 0 ZERO, 1 ONE, 2 SRC_COLOR / SRC_ALPHA,
    // 3 INV_SRC_COLOR / INV_SRC_ALPHA, 4 SRC_ALPHA, 5 INV_SRC_ALPHA.
    const Case blends[] = {
        {word(3, true, 0, 0, 0, 1, true, false), 0},  {word(3, true, 0, 0, 0, 1, true, true), 1},
        {word(3, false, 1, 0, 0, 1, true, false), 3}, {word(3, false, 1, 0, 0, 1, true, true), 1},
        {word(3, false, 1, 0, 0, 2, true, false), 3}, {word(3, false, 2, 0, 0, 0, true, false), 4},
        {word(3, false, 5, 0, 0, 2, true, false), 2}, {word(3, false, 0, 0, 0, 2, true, false), 2},
    };
    // The blend numbers are 0 opaque, 1 alpha test, 2 alpha blend, 3 additive and 4 multiply. The
    // alpha test bit wins over the factors: ONE and ONE give 3 without it and 1 with it. A source
    // of SRC_ALPHA counts as blending even where the destination factor is ZERO.
    for (const Case& c : blends) {
        Fixture f;
        EXPECT_EQ(f.build(test::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, -1, -1, c.word))
                      ->meshes[0].submeshes.at(0).blend,
                  c.blend)
            << std::hex << c.word;
    }

    Fixture f;
    // The word itself is the cache key, so each word gets its own model on the shared fixture. The
    // submesh is returned as a copy.
    const auto state = [&](std::uint32_t w) {
        return f.build(test::sceneOf({test::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, -1, -1, w)}),
                       std::to_string(w))
            ->meshes[0]
            .submeshes.at(0);
    };
    // Depth function 7 passes everywhere, which is the same as no depth test.
    const Submesh always = state(word(7, false, 0, 0, 0, 1, false, false));
    EXPECT_FALSE(always.depthTest);
    EXPECT_FALSE(always.depthWrite);
    EXPECT_FALSE(always.fog);
    EXPECT_FALSE(always.gradient);
    EXPECT_FALSE(always.textured);
    const Submesh full = state(word(3, true, 0, 2, 2, 1, true, false));
    EXPECT_TRUE(full.depthTest && full.depthWrite && full.fog && full.gradient && full.textured);
    EXPECT_TRUE(state(word(0, false, 0, 0, 0, 1, false, false)).depthTest) << "NEVER is not ALWAYS";

    struct Faces {
        bool front, back, twoSided;
        std::uint8_t cull;
    };
    // Cull 0 draws both sides, 1 drops back faces and 2 drops front faces. With neither side
    // enabled the result is the same as for front faces alone, and the two-sided flag overrides
    // the other two.
    for (const Faces c : {Faces{true, false, false, 1}, Faces{false, false, false, 1}, Faces{false, true, false, 2},
                          Faces{true, true, false, 0}, Faces{true, false, true, 0}, Faces{false, true, true, 0}}) {
        QvtMesh m = test::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        m.frontFacesEnabled = c.front;
        m.backFacesEnabled = c.back;
        m.useFrontAsTwoSided = c.twoSided;
        // A new fixture for each combination, since all of them build under the default key.
        Fixture g;
        EXPECT_EQ(g.build(m)->meshes[0].submeshes.at(0).cull, c.cull)
            << c.front << c.back << c.twoSided;
    }
}

// A submesh is one combination of texture, material and shader word. The test mixes the order of
// the triangles, so grouping has to move indices around while the groups keep the order in which
// they first appeared.
TEST(Model, PolygonsGroupInOrderOfFirstAppearanceWithTheirOwnVertices) {
    Fixture f;
    QvtMesh m = test::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}},
                               {{0, 1, 2}, {1, 3, 2}, {0, 1, 3}, {2, 3, 4}, {0, 3, 4}}, 0, 0);
    const std::uint32_t w0 = test::kOpaqueWord, w1 = test::kOpaqueWord | 0x200;  // fog "scale"
    m.polyShader = {w0, w1, w0, w0, w0};
    m.polyTexture = {0, 0, 0, 0, 1};
    // Triangle 1 starts at vertex 1 and triangle 3 at vertex 2, so both take material 1. Triangles
    // 0, 2 and 4 start at vertex 0 and take material 0, whatever their other corners say.
    m.vertexMaterial = {0, 1, 1, 1, 1};  // the first corner's entry decides
    const auto model = f.build(m, {"A.TGA", "B.TGA"});
    const auto& subs = model->meshes.at(0).submeshes;
    ASSERT_EQ(subs.size(), 4u);
    // (texture 0, material 0, word 0): triangles 0 and 2; (0, 1, word 1):
    // triangle 1; (0, 1, word 0): triangle 3; (1, 0, word 0): triangle 4.
    EXPECT_EQ(subs[0].materialIndex, 0);
    EXPECT_EQ(subs[1].materialIndex, 1);
    EXPECT_EQ(subs[2].materialIndex, 1);
    EXPECT_EQ(subs[3].textureIndex, 1);
    const std::uint32_t counts[] = {6, 3, 3, 3};
    std::uint32_t first = 0;
    // The ranges must follow each other without a gap or overlap. Triangles 0 and 2 share the
    // first group, hence 6 indices; the final value of first is the length of the whole index
    // list.
    for (std::size_t i = 0; i < subs.size(); ++i) {
        EXPECT_EQ(subs[i].firstIndex, first) << i;
        EXPECT_EQ(subs[i].indexCount, counts[i]) << i;
        first += subs[i].indexCount;
    }
    const auto* uploaded = f.renderer.mesh(model->meshes[0].handle);
    ASSERT_EQ(uploaded->indices.size(), first);
    // One vertex list in order of first use: triangle 2 reuses two of
    // triangle 0's vertices and adds vertex 6 after triangle 1's three; no
    // vertex serves two submeshes.
    EXPECT_EQ(uploaded->vertices.size(), 4u + 3u + 3u + 3u);
    // Vertices are numbered in triangle order but indices are laid out by group. Triangle 1 has
    // taken 3 to 5 before triangle 2 is reached, so the new corner of triangle 2 is 6, and its
    // indices 0, 6, 2 come ahead of 3, 4, 5.
    EXPECT_EQ(std::vector<std::uint32_t>(uploaded->indices.begin(), uploaded->indices.begin() + 9),
              (std::vector<std::uint32_t>{0, 1, 2, 0, 6, 2, 3, 4, 5}));
}

TEST(Model, CornersShareAVertexPerPositionAndTextureCoordinate) {
    Fixture f;
    QvtMesh m = test::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    m.texCoords = {{0, 0}, {1, 0}, {0, 1}, {0.5f, 0.5f}};
    // Corners are shared when both the position and the texture coordinate index match. Triangle 1
    // sends out vertex 1 with coordinate 3, which is new and becomes 3, then vertex 2 with
    // coordinate 2, which is already there as 1, then vertex 3, which becomes 4.
    m.polyUVIndex = {{0, 1, 2}, {3, 1, 2}};  // vertex 1 with coordinates 1 and 3
    const auto* withUv = f.renderer.mesh(f.build(m, {})->meshes[0].handle);
    EXPECT_EQ(withUv->vertices.size(), 5u);
    EXPECT_EQ(withUv->indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 1, 4}));
    EXPECT_EQ(withUv->vertices[3].uv0, (Float2{0.5f, 0.5f}));
    EXPECT_EQ(withUv->vertices[3].position, (Float3{1, 0, 0}));

    // Without an index per corner the coordinates are not used and stay 0, and the position alone
    // decides. Vertex 1 is then shared by both triangles and four vertices are enough.
    m.polyUVIndex.clear();
    // The mesh is built again under the same key, so it needs a cache of its own.
    Fixture g;
    const auto* plain = g.renderer.mesh(g.build(m, {})->meshes[0].handle);
    EXPECT_EQ(plain->vertices.size(), 4u);
    EXPECT_EQ(plain->indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    for (const render::Vertex& v : plain->vertices) EXPECT_EQ(v.uv0, (Float2{0, 0}));
}

TEST(Model, NormalsAreSmoothedPerShadingKeyAndUpWhereThereIsNoArea) {
    Fixture f;
    // Two triangles at right angles sharing an edge (faces +z and +y in the
    // retail frame), one key for all: the normal halves the angle; a
    // degenerate triangle alone gets +y.
    QvtMesh m = test::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 3, 1}});
    // One key for all vertices lets the two faces blend at each of them. (0, 0, 1) + (0, 1, 0) has
    // length root 2, so each part is 1 / root 2; negating z gives (0, h, -h). The faces have equal
    // areas, so weighting by area would give the same result.
    m.vertexShadeIndex = {5, 5, 5, 5};
    const auto* smooth = f.renderer.mesh(f.build(m, {})->meshes[0].handle);
    const float h = 1 / std::sqrt(2.0f);
    for (const render::Vertex& v : smooth->vertices) {
        EXPECT_NEAR(v.normal[0], 0, 1e-6f);
        EXPECT_NEAR(v.normal[1], h, 1e-6f);
        EXPECT_NEAR(v.normal[2], -h, 1e-6f);
    }
    // Three points on a line span no area and give a zero normal. Scaling that to length 1 would
    // divide by zero, so an upward normal is used instead.
    Fixture g;
    const auto* flat = g.renderer.mesh(g.build(test::makeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}}), {})
                                           ->meshes[0]
                                           .handle);
    for (const render::Vertex& v : flat->vertices) EXPECT_EQ(v.normal, (Float3{0, 1, 0}));
}

TEST(Model, VertexColoursAreClampedAndWhitenedWhereTheSurfaceIgnoresThem) {
    struct Case {
        const char* what;
        const char* texture;
        std::uint32_t word;
        // The lit colours have three channels and leave alpha at 255; the other set has four and
        // brings its own alpha.
        bool lit, coloured;  // VertexDIGPass1, VertexDCGPass1
        Bytes4 expected;
    };
    const std::uint32_t gradient = word(3, true, 0, 1, 1, 1, true, false);
    const std::uint32_t noGradient = word(3, true, 0, 1, 0, 1, true, false);
    const Case cases[] = {
        {"none", "A.TGA", gradient, false, false, {255, 255, 255, 255}},
        {"lit colours, clamped", "A.TGA", gradient, true, false, {128, 255, 0, 255}},
        {"colours win over lit ones", "A.TGA", gradient, true, true, {51, 0, 255, 128}},
        {"gradient off: white, alpha kept", "A.TGA", noGradient, true, true, {255, 255, 255, 128}},
        {"candy coat: white, alpha kept", "CANDYCOAT_X.TGA", gradient, true, true, {255, 255, 255, 128}},
        {"names are case-sensitive", "candycoat_x.tga", gradient, true, true, {51, 0, 255, 128}},
    };
    for (const Case& c : cases) {
        QvtMesh m = test::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, 0, -1, c.word);
        // Channels are clamped to 0 to 1 and rounded to bytes: 0.5 x 255 = 127.5 becomes 128, 1.2
        // becomes 255 and -0.1 becomes 0.
        if (c.lit) m.vertexDIG.assign(3, {0.5f, 1.2f, -0.1f});
        // NaN has to come out as 0, and it needs care: it fails ordinary range comparisons, and
        // converting it to an integer is undefined. The 7 is clamped to 255, and 0.2 x 255 gives
        // 51.
        if (c.coloured) m.vertexDCG.assign(3, {0.2f, std::numeric_limits<float>::quiet_NaN(), 7, 0.5f});
        Fixture f;
        const auto model = f.build(m, {c.texture});
        // The flag says that the mesh brought colours, even where they are all replaced by white.
        // Drawing treats such a mesh as pre-lit.
        EXPECT_EQ(model->meshes[0].hasVertexColors, c.lit || c.coloured) << c.what;
        for (const render::Vertex& v : f.renderer.mesh(model->meshes[0].handle)->vertices) {
            EXPECT_EQ(v.color, c.expected) << c.what;
        }
    }
}

TEST(Model, SurfaceKindsComeFromTheTextureName) {
    struct Case {
        std::vector<std::string> textures;
        std::int32_t texture;
        SurfaceKind kind;
    };
    // The marker may stand anywhere in the name but must be in capitals. With both markers in one
    // name candy coat wins, and a polygon without a texture index is plain even if the scene lists
    // a candy-coat texture.
    const Case cases[] = {
        {{"CAR_CANDYCOAT_BODY.TGA"}, 0, SurfaceKind::CandyCoat},
        {{"CHROMEEFFECT_01.TGA"}, 0, SurfaceKind::ChromeEffect},
        {{"CANDYCOAT_CHROMEEFFECT_.TGA"}, 0, SurfaceKind::CandyCoat},
        {{"Chromeeffect_01.tga"}, 0, SurfaceKind::Plain},
        {{"CANDYCOAT_01.TGA"}, -1, SurfaceKind::Plain},
    };
    for (const Case& c : cases) {
        Fixture f;
        const auto model = f.build(test::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, c.texture), c.textures);
        EXPECT_EQ(model->meshes[0].submeshes.at(0).kind, c.kind) << c.textures[0] << " " << c.texture;
    }
}

TEST(Model, BoundingSpheresAndSortPoints) {
    Fixture f;
    // The whole box runs from (0, 0, 0) to (12, 12, 14). Its middle is (6, 6, 7), with z negated,
    // and the radius reaches the corner at the origin: the root of 121, which is 11.
    QvtMesh m = test::makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {10, 10, 10}, {12, 10, 10}, {10, 12, 14}},
                               {{0, 1, 2}, {3, 4, 5}});
    // Different textures split the mesh into two submeshes, each with the middle of its own box as
    // the point to sort by. The second box spans 10 to 12, 10 to 12 and 10 to 14, so its middle is
    // (11, 11, 12) before the flip.
    m.polyTexture = {0, 1};
    const auto model = f.build(m, {"A.TGA", "B.TGA"});
    const RenderMesh& mesh = model->meshes[0];
    EXPECT_EQ(mesh.center, (Float3{6, 6, -7}));
    EXPECT_NEAR(mesh.radius, std::sqrt(36.0f + 36.0f + 49.0f), 1e-5f);
    EXPECT_EQ(mesh.submeshes.at(0).center, (Float3{1, 2, 0}));
    EXPECT_EQ(mesh.submeshes.at(1).center, (Float3{11, 11, -12}));

    // No polygons: no renderer mesh, no submeshes, a point at the origin.
    Fixture g;
    // The one vertex belongs to no polygon, so it must not count towards the bounds either: the
    // radius stays 0 although the vertex is away from the origin.
    const auto empty = g.build(test::makeMesh({{5, 5, 5}}, {}));
    EXPECT_EQ(empty->meshes[0].handle, 0u);
    EXPECT_TRUE(empty->meshes[0].submeshes.empty());
    EXPECT_EQ(empty->meshes[0].radius, 0);
    EXPECT_EQ(g.renderer.liveMeshes(), 0u);
}

TEST(Model, AnimationLengthAndTheDataAnimatedMeshesKeep) {
    Fixture f;
    QvtMesh still = test::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    still.animationValue = 99;  // no keys: not counted
    QvtMesh moving = test::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    moving.texCoords = {{0, 0}, {1, 1}};
    moving.polyUVIndex = {{0, 1, 0}, {1, 1, 1}};
    // The keys are empty of data, but their presence is what makes the mesh animated and lets its
    // length count.
    moving.keys = {{0, {}, {}}, {12, {}, {}}};
    moving.animationValue = 12;
    assets::QvtScene scene = test::sceneOf({still, moving});
    EXPECT_EQ(f.build(scene, "a")->animationLength, 12.0);

    scene.nodes[1].track = {{0, Mat4{}}, {30, Mat4{}}};
    scene.nodes[1].animationValue = 30;
    // A length without keys is ignored, like the 99 of the still mesh. The longest that counts is
    // then the maximum of 12 for the mesh, 30 for the node's track and 45 for the material.
    scene.nodes[2].animationValue = 500;  // no keys
    assets::QvtMaterial fading;
    fading.keys = {{0, {1, 1, 1, 1}, 1}, {45, {1, 1, 1, 1}, 0}};
    fading.animationValue = 45;
    scene.materials = {fading};
    EXPECT_EQ(f.build(scene, "b")->animationLength, 45.0);
    EXPECT_EQ(f.build(test::sceneOf({still}), "c")->animationLength, 0.0);

    // The reference stays valid because the cache still owns the model built under "a".
    const RenderMesh& kept = f.cache.models.at("a")->meshes[1];
    EXPECT_TRUE(kept.animated);
    EXPECT_EQ(kept.vertices.size(), 5u);
    EXPECT_EQ(kept.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 4}));
    // For each vertex sent out, the position and texture coordinate it was made from, which is
    // what an animated instance needs to recompute it. Source vertex 2 appears twice because its
    // two triangles use coordinates 0 and 1; vertex 1 uses coordinate 1 in both and is shared.
    const std::pair<std::uint32_t, std::int32_t> sources[] = {{0, 0}, {2, 0}, {1, 1}, {2, 1}, {3, 1}};
    ASSERT_EQ(kept.sources.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(kept.sources[i].position, sources[i].first) << i;
        EXPECT_EQ(kept.sources[i].uv, sources[i].second) << i;
    }
}

TEST(Model, MeshesLiveAsLongAsTheModelAndLevelModelsAreCachedByKey) {
    Fixture f;
    std::shared_ptr<Model> level = f.build(test::sceneOf({test::triangleOfRadius(1), test::triangleOfRadius(2)}));
    EXPECT_EQ(f.renderer.liveMeshes(), 2u);
    EXPECT_EQ(f.build(test::sceneOf({}), "levels/test"), level) << "the second scene is dropped";
    EXPECT_EQ(level->scene.meshes.size(), 2u);
    // Clearing the cache gives up its share of the model and nothing more. The renderer meshes go
    // when the last owner lets go, so the renderer has to outlive every model.
    f.cache.models.clear();
    EXPECT_EQ(f.renderer.liveMeshes(), 2u) << "still shared";
    level.reset();
    EXPECT_EQ(f.renderer.liveMeshes(), 0u);
}

// What the sample models draw with: the car bodies colour themselves through
// textures (the candy-coat panels take the paint), without vertex colours;
// the brake light and the flames glow additively by their vertex colours,
// and the ground shadow multiplies what is below it.
TEST(Model, SampleModelsSurfaces) {
    Fixture f;
    for (const char* car : {"CARA_01.QVT", "CARB_02.QVT"}) {
        const auto model = loadModel(f.cache, car);
        ASSERT_TRUE(model) << car;
        // The first seven characters are the car's name without its ending: "CARA_01" gives
        // "CANDYCOAT_CARA_01.TGA".
        const std::string candy = std::string("CANDYCOAT_") + std::string(car).substr(0, 7) + ".TGA";
        for (std::size_t i = 0; i < model->meshes.size(); ++i) {
            const RenderMesh& mesh = model->meshes[i];
            EXPECT_FALSE(mesh.hasVertexColors) << car << " mesh " << i;
            for (const Submesh& s : mesh.submeshes) {
                EXPECT_TRUE(s.textured && s.texture != 0) << car << " mesh " << i;
            }
        }
        struct Look {
            SurfaceKind kind;
            std::uint8_t blend;
            std::string texture;
        };
        // Listed in the order the submeshes first appear in the body mesh, as they are compared by
        // index below. The blend numbers are 0 opaque, 1 alpha test and 2 alpha blend.
        std::vector<Look> body = {{SurfaceKind::CandyCoat, 0, candy},
                                  {SurfaceKind::Plain, 2, "GLASS_01.TGA"},
                                  {SurfaceKind::Plain, 0, "TRIM_01.TGA"},
                                  {SurfaceKind::Plain, 1, "GRILLE_01.TGA"},
                                  {SurfaceKind::ChromeEffect, 0, "CHROMEEFFECT_01.TGA"}};
        // The comparison goes through std::string because car is a plain pointer; comparing it
        // with a literal directly would compare addresses and not text.
        if (car == std::string("CARA_01.QVT")) body.push_back({SurfaceKind::Plain, 0, "HEADLAMP_01.TGA"});  // its lamp pods
        const auto& subs = model->meshes.at(1).submeshes;
        ASSERT_EQ(subs.size(), body.size()) << car;
        for (std::size_t i = 0; i < body.size(); ++i) {
            EXPECT_EQ(subs[i].kind, body[i].kind) << car << " " << i;
            EXPECT_EQ(subs[i].blend, body[i].blend) << car << " " << i;
            // A surface without a texture has a negative index. The cast turns that into a huge
            // number, and at() then throws instead of reading outside the list.
            EXPECT_EQ(model->scene.textures.at(static_cast<std::size_t>(subs[i].textureIndex)).name, body[i].texture);
        }
        EXPECT_EQ(model->meshes.at(0).submeshes.at(0).kind, SurfaceKind::CandyCoat) << "the reduced body is painted";
    }
    for (const char* part : {"STOCK_B_L.qvt", "STOCK_B_R.qvt", "RIM_05_L.qvt", "RIM_05_R.qvt", "Car_DiskBrake_01.QVT",
                             "Car_LicensePlate_01.QVT"}) {
        const auto model = loadModel(f.cache, part);
        ASSERT_TRUE(model) << part;
        for (const RenderMesh& mesh : model->meshes) {
            for (const Submesh& s : mesh.submeshes) EXPECT_TRUE(s.textured && s.texture != 0) << part;
        }
    }
    const auto light = loadModel(f.cache, "Car_BrakeLight_01.qvt");
    ASSERT_TRUE(light);
    EXPECT_TRUE(light->meshes.at(0).hasVertexColors);
    // 3 is additive, so the lamp's vertex colours are added to what is behind it.
    EXPECT_EQ(light->meshes[0].submeshes.at(0).blend, 3);
    const auto* lamp = f.renderer.mesh(light->meshes[0].handle);
    EXPECT_EQ(lamp->vertices.at(0).color, (Bytes4{255, 31, 15, 255}));
    const auto flame = loadModel(f.cache, "FX_TAILPIPEFLAME_01.QVT");
    ASSERT_TRUE(flame);
    // The flame is both coloured by its vertices and animated, so an instance of it needs a
    // dynamic mesh that keeps these colours.
    EXPECT_TRUE(flame->meshes.at(0).hasVertexColors && flame->meshes[0].animated);
    EXPECT_EQ(flame->meshes[0].submeshes.at(0).blend, 3);
    EXPECT_EQ(flame->animationLength, 6);
    const auto shadow = loadModel(f.cache, "Car_Shadow.QVT");
    ASSERT_TRUE(shadow);
    // 4 multiplies: the shadow's texture darkens the ground already drawn, so it needs a texture
    // that was really found.
    EXPECT_EQ(shadow->meshes.at(0).submeshes.at(0).blend, 4);
    EXPECT_NE(shadow->meshes[0].submeshes[0].texture, 0u);
}

}  // namespace
}  // namespace tvx::scene
