// Render vertices of a mesh: normals, groups by texture, material and shader
// word, sharing of corners, texture coordinates and colour bytes.

#include "assets/vertex_groups.h"

#include <gtest/gtest.h>

#include <cmath>

#include "assets/qvt_scene.h"
#include "models.h"
#include "qvt_fixtures.h"

namespace tvx::assets {
namespace {

using Color = std::array<std::uint8_t, 4>;

// Only positions and triangles are filled in, so the optional per-vertex and per-triangle arrays
// stay empty and the single texture, material and shader set here apply to the whole mesh. A test
// that wants finer data assigns the array afterwards.
QvtMesh mesh(std::vector<Float3> positions, std::vector<UInt3> triangles) {
    QvtMesh m;
    m.vertexLoc = std::move(positions);
    m.polyVertex = std::move(triangles);
    m.texture = 4;
    m.material = 2;
    m.shader = 0x851B;
    return m;
}

// Two triangles sharing the edge between vertices 1 and 2: one in the plane
// z = 0 (face normal (0,0,1), area 1/2), one tilted up to (1,1,1).
QvtMesh hinge() {
    return mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}, {{0, 1, 2}, {1, 3, 2}});
}

void expectNear(const Float3& a, const Float3& b) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-6f) << i;
}

// The length must not be zero, since it is divided by without a check.
Float3 normalised(Float3 v) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / len, v[1] / len, v[2] / len};
}

TEST(VertexGroups, OneTriangle) {
    // Vertices that no triangle uses make no group at all, rather than one group without indices.
    EXPECT_TRUE(buildVertexGroups(mesh({{0, 0, 0}, {1, 0, 0}}, {})).empty());

    const auto groups = buildVertexGroups(mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    ASSERT_EQ(groups.size(), 1u);
    const VertexGroup& g = groups[0];
    EXPECT_EQ(g.texture, 4);
    EXPECT_EQ(g.material, 2);
    EXPECT_EQ(g.shader, 0x851Bu);
    EXPECT_EQ(g.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    ASSERT_EQ(g.vertices.size(), 3u);
    for (const render::Vertex& v : g.vertices) {
        EXPECT_EQ(v.normal, (Float3{0, 0, 1}));
        // A mesh without texture coordinates gets zeros in both sets, and one without colours gets
        // opaque white.
        EXPECT_EQ(v.uv0, (Float2{0, 0}));
        EXPECT_EQ(v.uv1, (Float2{0, 0}));
        EXPECT_EQ(v.color, (Color{255, 255, 255, 255}));
    }
    EXPECT_EQ(g.vertices[2].position, (Float3{0, 1, 0}));

    // The same corners in the opposite winding turn the normal round: (0,1,0) x (1,0,0) =
    // (0,0,-1).
    const auto flipped = buildVertexGroups(mesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}}));
    EXPECT_EQ(flipped.at(0).vertices[0].normal, (Float3{0, 0, -1}));
}

TEST(VertexGroups, NormalsAreAreaWeightedPerSmoothingKey) {
    QvtMesh m = hinge();
    const Float3 first{0, 0, 1};  // |n| = 1
    const Float3 second{-1, -1, 1};  // (1,3,2): (0,1,1) x (-1,1,0), |n| = sqrt 3
    const auto groups = buildVertexGroups(m);
    const auto& v = groups.at(0).vertices;
    ASSERT_EQ(v.size(), 4u);
    expectNear(v[0].normal, first);
    // The cross products are added at full length, which gives the weighting by area: (0,0,1) +
    // (-1,-1,1) = (-1,-1,2), then normalised. Adding unit normals instead would lean the result
    // towards the smaller triangle.
    expectNear(v[1].normal, normalised({first[0] + second[0], first[1] + second[1], first[2] + second[2]}));
    expectNear(v[2].normal, v[1].normal);
    expectNear(v[3].normal, normalised(second));

    m.vertexShadeIndex = {7, 7, 7, 7};  // one key: every corner adds to one sum
    const auto smooth = buildVertexGroups(m);
    // Each triangle adds its normal once per corner, so three times: the sum (-3,-3,6) points the
    // same way as the edge normal above. The outer vertices 0 and 3 are the ones that change.
    const Float3 all = normalised({3 * first[0] + 3 * second[0], 3 * first[1] + 3 * second[1], 3 * first[2] + 3 * second[2]});
    for (const render::Vertex& vertex : smooth.at(0).vertices) expectNear(vertex.normal, all);

    // Only triangles without area: the up vector.
    const auto flat = buildVertexGroups(mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}}));
    EXPECT_EQ(flat.at(0).vertices[0].normal, (Float3{0, 1, 0}));
}

TEST(VertexGroups, GroupsByTextureMaterialAndShader) {
    QvtMesh m = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                     {{0, 1, 2}, {1, 3, 2}, {0, 1, 3}});
    // One entry per triangle, used in place of the mesh's texture 4. Triangles 0 and 2 are not
    // neighbours in the list but still land in one group.
    m.polyTexture = {2, 5, 2};
    const auto groups = buildVertexGroups(m);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].texture, 2);
    EXPECT_EQ(groups[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 1, 3}));
    EXPECT_EQ(groups[0].vertices.size(), 4u);
    EXPECT_EQ(groups[1].texture, 5);
    // Vertex 1 is used by both groups: one render vertex in each.
    EXPECT_EQ(groups[1].vertices.size(), 3u);
    // Vertices are numbered within a group in order of first use, so triangle (1,3,2) puts mesh
    // vertex 1 at index 0.
    EXPECT_EQ(groups[1].vertices[0].position, (Float3{1, 0, 0}));

    m.polyTexture.clear();
    // The first corners are vertices 0, 1 and 0, giving materials 1, 0 and 1. With the shaders
    // below, the keys are (1,9), (0,9) and (1,8), so triangles 0 and 2 part on the shader alone.
    // The groups come in order of first use, not sorted by value.
    m.vertexMaterial = {1, 0, 0, 0};  // the first corner decides
    m.polyShader = {9, 9, 8};
    const auto byMaterial = buildVertexGroups(m);
    ASSERT_EQ(byMaterial.size(), 3u);
    EXPECT_EQ(byMaterial[0].material, 1);
    EXPECT_EQ(byMaterial[0].shader, 9u);
    EXPECT_EQ(byMaterial[1].material, 0);
    EXPECT_EQ(byMaterial[1].shader, 9u);
    EXPECT_EQ(byMaterial[2].material, 1);
    EXPECT_EQ(byMaterial[2].shader, 8u);
    EXPECT_EQ(byMaterial[0].texture, 4);
}

TEST(VertexGroups, CornersShareVerticesByTexCoordIndex) {
    QvtMesh m = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    m.texCoords = {{0, 0}, {1, 0}, {0, 1}, {0.5f, 0.5f}};
    m.polyUVIndex = {{0, 1, 2}, {3, 1, 2}};  // vertex 1 with coordinates 1 and 3
    const auto groups = buildVertexGroups(m);
    const VertexGroup& g = groups.at(0);
    ASSERT_EQ(g.vertices.size(), 5u);
    // A corner is reused only if both vertex and coordinate index match. Vertex 1 with coordinate
    // 3 becomes index 3, vertex 3 becomes 4, and vertex 2 with coordinate 2 is found again as 2.
    EXPECT_EQ(g.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 2}));
    EXPECT_EQ(g.vertices[3].position, g.vertices[1].position);
    // Splitting a vertex for its coordinates must not split its normal, or a texture seam would
    // show as a crease in the shading.
    EXPECT_EQ(g.vertices[3].normal, g.vertices[1].normal);
    EXPECT_EQ(g.vertices[3].uv0, (Float2{0.5f, 0.5f}));
    EXPECT_EQ(g.vertices[3].uv1, (Float2{0.5f, 0.5f}));
    EXPECT_EQ(g.vertices[1].uv0, (Float2{1, 0}));

    m.polyUVIndex.clear();  // without coordinates every corner of a vertex shares
    const auto shared = buildVertexGroups(m);
    EXPECT_EQ(shared.at(0).vertices.size(), 4u);
    EXPECT_EQ(shared.at(0).indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));
}

TEST(VertexGroups, ColourBytes) {
    QvtMesh m = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // Channels are clamped and rounded: 0.5 * 255 = 127.5 gives 128, 1.2 gives 255, and both -0.1
    // and NaN give 0. Three components carry no alpha, so it is 255.
    m.vertexDIG = {{0.5f, 1.2f, -0.1f}, {0, 0, 0}, {std::nanf(""), 1, 1}};
    auto groups = buildVertexGroups(m);
    EXPECT_EQ(groups.at(0).vertices[0].color, (Color{128, 255, 0, 255}));
    EXPECT_EQ(groups.at(0).vertices[2].color, (Color{0, 255, 255, 255}));
    // vertexDIG is still set, so this shows that vertexDCG wins when both are present, and that
    // its fourth component supplies the alpha.
    m.vertexDCG = {{0.2f, 0.4f, 0.6f, 0.5f}, {0, 0, 0, 0}, {1, 1, 1, 1}};
    groups = buildVertexGroups(m);
    EXPECT_EQ(groups.at(0).vertices[0].color, (Color{51, 102, 153, 128}));
}

TEST(VertexGroups, MeshThatFailsItsChecksGivesNothing) {
    // The triangle names vertices 1 and 2, but there is only one position.
    EXPECT_TRUE(buildVertexGroups(mesh({{0, 0, 0}}, {{0, 1, 2}})).empty());
    QvtMesh m = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // The coordinate indices point into texCoords, which is empty, so the whole mesh is refused
    // even though its triangle is valid.
    m.polyUVIndex = {{0, 1, 2}};
    EXPECT_TRUE(buildVertexGroups(m).empty());
}

TEST(VertexGroups, SampleWheelIsRoundAndFlatSided) {
    std::string error;
    const auto scene = test::buildScene(sampledata::wheelChunks(false), error);
    ASSERT_TRUE(scene) << error;
    const auto groups = buildVertexGroups(scene->meshes.at(0));
    // The tyre (tread and inner wall, both with the tyre texture), then the
    // rim with its own texture.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].texture, 1);
    EXPECT_EQ(groups[0].material, 0);
    EXPECT_EQ(groups[1].texture, 0);
    EXPECT_EQ(groups[1].material, 1);
    // The tread's 32 corners, two of them twice (its texture coordinates
    // close the ring with an entry of their own), then the wall's 17.
    const auto& tyre = groups[0].vertices;
    ASSERT_EQ(tyre.size(), 34u + 17u);
    for (std::size_t i = 0; i < 34; ++i) {
        // The wheel turns about the x axis, so a smooth tread normal is the position's y and z
        // scaled to length 1, with no x part.
        const float radial = std::hypot(tyre[i].position[1], tyre[i].position[2]);
        expectNear(tyre[i].normal, {0, tyre[i].position[1] / radial, tyre[i].position[2] / radial});
    }
    // The wall's normals are purely sideways: its corners do not blend with the tread's, which
    // keeps the edge between them sharp. The split at 34 relies on the tread's vertices coming
    // first.
    for (std::size_t i = 34; i < tyre.size(); ++i) expectNear(tyre[i].normal, {1, 0, 0});
    for (const render::Vertex& v : groups[1].vertices) expectNear(v.normal, {-1, 0, 0});
}

}  // namespace
}  // namespace tvx::assets
