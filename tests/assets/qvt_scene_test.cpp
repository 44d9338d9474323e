// Model scenes: the sample car against its golden description, every build
// failure, and the node, light, matrix and track rules.

#include "assets/qvt_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "models.h"
#include "qvt_fixtures.h"

namespace tvx::assets {
namespace {

namespace qvt = sampledata::qvt;
using sampledata::Bytes;
using test::buildScene;
using test::chunk;
using test::rawValueField;

std::string vec(const Float3& v) { return fmt::format("({:g}, {:g}, {:g})", v[0], v[1], v[2]); }

// Looks only at the first 12 elements, because the translation sits in 12 to 14. The comparison is
// exact, so the slightest scale or turn makes placement print the rotation.
bool isIdentityRotation(const Mat4& m) {
    const Mat4 id;
    for (int i = 0; i < 12; ++i) {
        if (m[i] != id[i]) return false;
    }
    return true;
}

// The rotation is printed column by column, three numbers each; elements 3, 7 and 11 are left out.
// Nodes that are merely moved stay short, which keeps the golden text readable.
std::string placement(const Mat4& m) {
    std::string out = fmt::format("at ({:g}, {:g}, {:g})", m[12], m[13], m[14]);
    if (!isIdentityRotation(m)) {
        out += fmt::format(" rot [{:g} {:g} {:g} | {:g} {:g} {:g} | {:g} {:g} {:g}]", m[0], m[1], m[2], m[4], m[5], m[6],
                           m[8], m[9], m[10]);
    }
    return out;
}

// Everything a reader of the scene relies on, one line per record.
std::string describe(const QvtScene& s) {
    std::string out;
    for (std::size_t i = 0; i < s.nodes.size(); ++i) {
        const QvtNode& n = s.nodes[i];
        out += fmt::format("node {} {} {} parent {}", i, n.name, qvtClassName(n.classId), n.parent);
        // -1 means no mesh, so the part is left out for plain nodes and lights.
        if (n.mesh >= 0) out += fmt::format(" mesh {}", n.mesh);
        out += " world " + placement(nodeWorldMatrix(s.nodes, static_cast<std::int32_t>(i)));
        if (!n.track.empty()) {
            // The sampled matrix is local while the one before it is in world space. For ANTENNA
            // that gives y 0.56 here and 0.58 there, since its parent BODY adds 0.02.
            out += fmt::format(" keys {}, local at frame 7.5 ", n.track.size()) + placement(sampleMatrixTrack(n, 7.5));
        }
        if (n.light) {
            out += fmt::format(" light diffuse {} intensity {:g} spot {} range {:g}", vec(n.light->diffuse),
                               n.light->intensity, n.light->spotEnabled, n.light->safeRange);
        }
        out += "\n";
    }
    for (const QvtMesh& m : s.meshes) {
        out += fmt::format("mesh {} vertices {} triangles {} passes {} texture {} material {} lods {} {} {} {}\n",
                           m.name, m.vertexLoc.size(), m.polyVertex.size(), m.passCount, m.texture, m.material,
                           m.lodMeshes[0], m.lodMeshes[1], m.lodMeshes[2], m.lodMeshes[3]);
    }
    for (const QvtMaterial& m : s.materials) {
        out += fmt::format("material {} diffuse ({:g}, {:g}, {:g}, {:g}) opacity {:g}\n", m.name, m.diffuse[0],
                           m.diffuse[1], m.diffuse[2], m.diffuse[3], m.opacity);
    }
    for (const QvtTexture& t : s.textures) out += fmt::format("texture {}\n", t.name);
    out += fmt::format("fog {} background {}\n", vec(s.fogColor), vec(s.backgroundColor));
    // Warnings come last and in the order they were raised, so a change in that order fails the
    // test too.
    for (const std::string& w : s.warnings) out += "warning " + w + "\n";
    return out;
}

TEST(QvtScene, SampleCarMatchesItsDescription) {
    std::string error;
    // Indices in the golden text are positions in the scene's own lists, not chunk ids.
    // CARA_01_BODY_LOD1 is mesh 0 and CARA_01_BODY is mesh 1, so "lods 0" refers back to the first
    // and BODY_MESH shows "mesh 1". Adding or moving a chunk in the sample car can therefore shift
    // numbers on many lines.
    const auto scene = buildScene(sampledata::carBodyChunks(), error);
    ASSERT_TRUE(scene) << error;
    EXPECT_EQ(describe(*scene), R"(node 0 CARA_01 zrHierController parent -1 world at (0, 0, 0)
node 1 BODY zrNode parent 0 world at (0, 0.02, 0)
node 2 BODY_MESH zrModelInstance parent 1 mesh 1 world at (0, 0.02, 0)
node 3 TIRE_FRONT_LEFT zrNode parent 1 world at (-0.32, 0.135, 0.485)
node 4 TIRE_FRONT_RIGHT zrNode parent 1 world at (0.32, 0.135, 0.485)
node 5 TIRE_BACK_LEFT zrNode parent 1 world at (-0.32, 0.135, -0.485)
node 6 TIRE_BACK_RIGHT zrNode parent 1 world at (0.32, 0.135, -0.485)
node 7 BRAKELIGHT_01 zrNode parent 1 world at (-0.28, 0.31, -0.775)
node 8 BRAKELIGHT_02 zrNode parent 1 world at (0.28, 0.31, -0.775)
node 9 BOOST_NODE_01 zrNode parent 1 world at (-0.14, 0.13, -0.803)
node 10 BOOST_NODE_02 zrNode parent 1 world at (0.14, 0.13, -0.803)
node 11 LICENSEPLATE_01 zrNode parent 1 world at (0, 0.19, -0.779)
node 12 HEADLIGHT_LEFT srLight parent 1 world at (-0.147, 0.42, 0.742) light diffuse (1, 0.95, 0.8) intensity 1.5 spot true range 12
node 13 HEADLIGHT_RIGHT srLight parent 1 world at (0.147, 0.42, 0.742) light diffuse (1, 0.95, 0.8) intensity 1.5 spot true range 12
node 14 ANTENNA zrNode parent 1 world at (-0.28, 0.58, -0.36) keys 3, local at frame 7.5 at (-0.28, 0.56, -0.36) rot [1 0 0 | 0 0.96 0 | 0 0 0.96]
node 15 ANTENNA_MESH zrModelInstance parent 14 mesh 2 world at (-0.28, 0.58, -0.36)
mesh CARA_01_BODY_LOD1 vertices 24 triangles 12 passes 1 texture 0 material 0 lods -1 -1 -1 -1
mesh CARA_01_BODY vertices 240 triangles 120 passes 2 texture 0 material 0 lods 0 -1 -1 -1
mesh CARA_01_ANTENNA vertices 24 triangles 12 passes 1 texture 3 material 2 lods -1 -1 -1 -1
material PAINT diffuse (0.78, 0.08, 0.06, 1) opacity 1
material GLASS diffuse (0.15, 0.2, 0.25, 1) opacity 0.6
material TRIM diffuse (0.05, 0.05, 0.05, 1) opacity 1
texture CANDYCOAT_CARA_01.TGA
texture CANDYCOAT_01.TGA
texture GLASS_01.TGA
texture TRIM_01.TGA
texture GRILLE_01.TGA
texture CHROMEEFFECT_01.TGA
texture HEADLAMP_01.TGA
fog (0.55, 0.6, 0.7) background (0.1, 0.12, 0.2)
warning chunk 0x1e 'FOG' has unhandled class 0x20001
warning mesh 'CARA_01_BODY' has 2 passes; only pass 1 is modelled
)");
}

// A root (id 1) and one mesh chunk (id 2, "M") of three vertices.
std::vector<qvt::Chunk> meshFile(const qvt::MeshData& mesh, std::vector<qvt::Key> keys = {}) {
    // The mesh is the second entry of the result, and a test that changes it afterwards reaches it
    // as chunks[1]. The id 2 and the name "M" appear in the expected messages as mesh 0x2 'M'.
    qvt::Chunk m = chunk(2, qvt::kMeshModel, "M", qvt::meshBlock(mesh));
    m.keys = std::move(keys);
    return {chunk(1, qvt::kHierController, "root"), m};
}

// A mesh that builds without error. Failure cases change one array of it, so the message can be
// traced to that change. Texture coordinates have index triples of their own, one per triangle.
qvt::MeshData triangle() {
    qvt::MeshData m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.triangles = {{0, 1, 2}};
    m.uvs = {{0, 0}, {1, 0}, {0, 1}};
    m.uvIndices = {{0, 1, 2}};
    return m;
}

// An empty list is left out and not written as an array of length 0, so vertexKey({}, {}) is a key
// without fields. The time keeps its default.
qvt::Key vertexKey(std::vector<qvt::Float3> positions, std::vector<qvt::Float2> uvs) {
    qvt::Key k;
    if (!positions.empty()) k.params.fields.push_back(qvt::vec3Array("VertexLoc", positions));
    if (!uvs.empty()) k.params.fields.push_back(qvt::vec2Array("VertexTexCoordsPass1Stage1", uvs));
    return k;
}

TEST(QvtScene, EveryBuildFailureHasItsMessage) {
    struct Case {
        const char* what;
        std::vector<qvt::Chunk> chunks;
        std::string message;
    };
    // Applies the change to a fresh triangle on each call, so cases cannot affect one another.
    const auto mesh = [](auto change) {
        qvt::MeshData m = triangle();
        change(m);
        return meshFile(m);
    };
    // With no vertices even index 0 is out of range.
    qvt::MeshData noPositions;
    noPositions.triangles = {{0, 0, 0}};
    // One index triple for coordinates against no triangles: the counts differ, and that is
    // reported before the indices are looked at.
    qvt::MeshData uvWithoutTriangles;
    uvWithoutTriangles.uvIndices = {{0, 0, 0}};
    qvt::MeshData bad = triangle();
    bad.triangles = {{0, 1, 3}};
    // This file has two faults, a corner index 3 on three vertices and no root. The mesh message
    // is expected, which fixes the order: meshes are checked before the root is missed.
    const std::vector<qvt::Chunk> badMeshWithoutRoot = {chunk(3, qvt::kNode, "n"),
                                                        chunk(2, qvt::kMeshModel, "M", qvt::meshBlock(bad))};

    const std::vector<Case> cases = {
        {"two roots", {chunk(1, qvt::kHierController, "a"), chunk(2, qvt::kHierController, "b")},
         "more than one zrHierController"},
        {"no chunks at all", {chunk(1, 0x30000, "x", std::nullopt)}, "no zrHierController root chunk"},
        {"root without a block", {chunk(1, qvt::kHierController, "a", std::nullopt), chunk(2, qvt::kNode, "n")},
         "no zrHierController root chunk"},
        {"mesh error before the missing root", badMeshWithoutRoot, "mesh 0x2 'M': PolyVertex index out of range"},
        {"corner past the vertices", mesh([](qvt::MeshData& m) { m.triangles = {{0, 1, 3}}; }),
         "mesh 0x2 'M': PolyVertex index out of range"},
        {"negative corner", mesh([](qvt::MeshData& m) { m.triangles = {{0, 0xFFFFFFFF, 2}}; }),
         "mesh 0x2 'M': PolyVertex index out of range"},
        {"triangles without positions", meshFile(noPositions), "mesh 0x2 'M': PolyVertex index out of range"},
        {"uv triangles without triangles", meshFile(uvWithoutTriangles),
         "mesh 0x2 'M': PolyUVIndex count != polygon count"},
        {"uv index past the coordinates", mesh([](qvt::MeshData& m) { m.uvIndices = {{0, 1, 3}}; }),
         "mesh 0x2 'M': PolyUVIndex out of range"},
        {"uv indices without coordinates", mesh([](qvt::MeshData& m) { m.uvs.clear(); }),
         "mesh 0x2 'M': PolyUVIndex out of range"},
        {"lit colours", mesh([](qvt::MeshData& m) { m.litColors = {{1, 1, 1}}; }),
         "mesh 0x2 'M': VertexDIG count != vertex count"},
        {"colours", mesh([](qvt::MeshData& m) { m.colors = {{1, 1, 1, 1}}; }),
         "mesh 0x2 'M': VertexDCG count != vertex count"},
        {"smoothing keys", mesh([](qvt::MeshData& m) { m.shadeIndices = {0, 0, 0, 0}; }),
         "mesh 0x2 'M': VertexShadeIndex count != vertex count"},
        {"vertex materials", mesh([](qvt::MeshData& m) { m.vertexMaterials = {0, 0}; }),
         "mesh 0x2 'M': VertexMaterial count != vertex count"},
        {"triangle textures", mesh([](qvt::MeshData& m) { m.polyTextures = {0, 0}; }),
         "mesh 0x2 'M': PolyTexture count != polygon count"},
        {"triangle shaders", mesh([](qvt::MeshData& m) { m.polyShaders = {1, 2}; }),
         "mesh 0x2 'M': PolyShader count != polygon count"},
        {"key positions", meshFile(triangle(), {vertexKey({{0, 0, 0}}, {})}),
         "mesh 0x2 'M': animation key array size mismatch"},
        {"key coordinates", meshFile(triangle(), {vertexKey({}, {{0, 0}, {1, 1}})}),
         "mesh 0x2 'M': animation key array size mismatch"},
    };
    for (const Case& c : cases) {
        std::string error = "untouched";
        // buildScene reports parse errors through the same string, so comparing the full text also
        // proves that the file parsed and failed only while the scene was built.
        EXPECT_FALSE(buildScene(c.chunks, error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
}

TEST(QvtScene, MeshFieldsLevelsOfDetailAndKeys) {
    qvt::MeshData m = triangle();
    m.passCount = 2;
    m.shader = 0x851B;
    // The ids become indices into the scene's meshes: 2 gives 0, an unset 0 gives -1, and 5 gives
    // -1 as it names a material. LODMODEL4 below also refers to mesh 2, yet leaves no trace in the
    // four entries.
    m.lods = {2, 0, 5, 0};  // mesh 2 itself; 5 is a material
    m.clipFar = 120.0;
    m.extra = {qvt::refField("LODMODEL4", 2), qvt::floatField("SortBias", 0.25f), qvt::intField("SortEnabled", 1)};
    // The first key sets nothing and the second moves the triangle to z = 1 without giving
    // coordinates.
    std::vector<qvt::Chunk> chunks = meshFile(m, {vertexKey({}, {}), vertexKey({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {})});
    chunks[1].animationValue = 12.0;
    chunks.push_back(chunk(5, qvt::kMaterial, "X", std::nullopt));
    // 100 value bytes hold eight positions.
    qvt::MeshData odd;
    Bytes run;
    qvt::put32(run, 100);
    run.resize(104, 0);
    // Type 16 carries its own length word, so it can hold a size that is no multiple of 12. The
    // field is found by its name whatever its type code; 100 / 12 gives 8 positions and the last 4
    // bytes are ignored.
    odd.extra = {rawValueField(16, {})};
    odd.extra[0].attributes = {qvt::nameAttribute("VertexLoc"), {210, run}};
    chunks.push_back(chunk(6, qvt::kMeshModel, "odd", qvt::meshBlock(odd)));

    std::string error;
    const auto scene = buildScene(chunks, error);
    ASSERT_TRUE(scene) << error;
    const QvtMesh& mesh = scene->meshes.at(0);
    EXPECT_EQ(mesh.id, 2u);
    EXPECT_EQ(mesh.passCount, 2u);
    EXPECT_EQ(mesh.shader, 0x851Bu);
    EXPECT_EQ(mesh.lodMeshes, (std::array<std::int32_t, 4>{0, -1, -1, -1}));
    EXPECT_EQ(mesh.clipFarOverride, 120.0);
    EXPECT_EQ(mesh.sortBias, 0.25f);
    EXPECT_TRUE(mesh.sortEnabled);
    EXPECT_TRUE(mesh.frontFacesEnabled);
    EXPECT_EQ(mesh.animationValue, 12.0);
    ASSERT_EQ(mesh.keys.size(), 2u);  // a key that sets nothing is kept
    EXPECT_TRUE(mesh.keys[0].positions.empty());
    EXPECT_EQ(mesh.keys[1].positions.at(2), (Float3{0, 1, 1}));
    EXPECT_EQ(scene->meshes.at(1).vertexLoc.size(), 8u);
    // The level of detail that names a material adds no warning of its own.
    EXPECT_EQ(scene->warnings, (std::vector<std::string>{"mesh 'M' has 2 passes; only pass 1 is modelled"}));
    EXPECT_EQ(scene->materials.at(0).id, 0u);  // no block: defaults, not even its id
}

TEST(QvtScene, MaterialsAndTheirKeys) {
    qvt::Block look;
    look.fields = {qvt::vec4Field("Ambient", {0.1f, 0.2f, 0.3f, 1}), rawValueField(qvt::kVec3, Bytes(12, 0)),
                   qvt::doubleField("Opacity", 0.75), qvt::intField("EnvironmentMappingOn", 1)};
    // Diffuse is written as three floats where the material reads four. The field exists, so the
    // result is all zeros and not the white that the "Plain" material gets for lacking it.
    look.fields[1].attributes.insert(look.fields[1].attributes.begin(), qvt::nameAttribute("Diffuse"));
    qvt::Chunk material = chunk(2, qvt::kMaterial, "Paint", look);
    qvt::Block opacityOnly, diffuseOnly, neither;
    opacityOnly.fields = {qvt::doubleField("Opacity", 0.5)};
    diffuseOnly.fields = {qvt::vec4Field("Diffuse", {1, 0, 0, 1})};
    neither.fields = {qvt::intField("Other", 3)};
    // The key at 5 sets neither colour nor opacity and is dropped, unlike an empty mesh key. Each
    // kept key starts from the one before: the first takes its diffuse from the material, the
    // second keeps opacity 0.5 from the first and does not return to the material's 0.75.
    material.keys = {{0, opacityOnly}, {5, neither}, {10, diffuseOnly}};
    material.animationValue = 20;
    std::string error;
    const auto scene = buildScene({chunk(1, qvt::kHierController, "root"), material,
                                   chunk(3, qvt::kMaterial, "Plain")},
                                  error);
    ASSERT_TRUE(scene) << error;
    const QvtMaterial& m = scene->materials.at(0);
    EXPECT_EQ(m.name, "Paint");
    EXPECT_EQ(m.ambient, (Float4{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(m.diffuse, (Float4{0, 0, 0, 0}));  // 12 value bytes are too few
    EXPECT_EQ(m.opacity, 0.75);
    EXPECT_TRUE(m.environmentMapping);
    EXPECT_EQ(m.animationValue, 20);
    ASSERT_EQ(m.keys.size(), 2u);
    EXPECT_EQ(m.keys[0].time, 0);
    EXPECT_EQ(m.keys[0].diffuse, (Float4{0, 0, 0, 0}));
    EXPECT_EQ(m.keys[0].opacity, 0.5);
    EXPECT_EQ(m.keys[1].diffuse, (Float4{1, 0, 0, 1}));
    EXPECT_EQ(m.keys[1].opacity, 0.5);
    const QvtMaterial& plain = scene->materials.at(1);
    EXPECT_EQ(plain.diffuse, (Float4{1, 1, 1, 1}));
    EXPECT_EQ(plain.opacity, 1.0);
}

TEST(QvtScene, NodesLightsAndInstances) {
    qvt::ModelBuilder b;
    const std::uint32_t tex = b.texture("T.TGA");
    // The parent id 3 does not exist yet when this node is added, so parents must be resolved
    // after all nodes are known. The assertion on root further down guards this number against a
    // changed order of calls.
    const std::uint32_t node = b.node("early", 3, qvt::translation({1, 2, 3}));  // parent: the root below
    const std::uint32_t root = b.root("root", {0.5f, 0.5f, 0.5f}, {0, 0, 0});
    qvt::Block empty;
    const std::uint32_t light = b.add(qvt::makeChunk(qvt::kLight, "lamp", empty));
    qvt::Block shortDiffuse;
    // Eight bytes are too few for a Float3. As with materials, a short Diffuse reads as zeros,
    // while the lamp above has no such field and gets white.
    shortDiffuse.fields = {rawValueField(qvt::kVec2, Bytes(8, 0))};
    shortDiffuse.fields[0].attributes.insert(shortDiffuse.fields[0].attributes.begin(), qvt::nameAttribute("Diffuse"));
    const std::uint32_t dim = b.add(qvt::makeChunk(qvt::kLight, "dim", shortDiffuse));
    qvt::Block inst;
    inst.fields = {rawValueField(qvt::kInt, Bytes(4, 0)), qvt::refField("Parent", tex), qvt::intField("Alignment", 1),
                   qvt::doubleField("AlignAngle", 0.5), qvt::intField("ExclusionMask", 6)};
    // An int under the name of a rotation column is too short as well, so column 0 of the instance
    // matrix becomes zero. The columns without a field keep their identity values.
    inst.fields[0].attributes.insert(inst.fields[0].attributes.begin(), qvt::nameAttribute("LocalRotCol0"));
    const std::uint32_t instance = b.add(qvt::makeChunk(qvt::kModelInstance, "inst", inst));
    qvt::Block detail;
    // Both parent fields are present and name different nodes, to show which one counts. Id 99
    // belongs to no chunk, so the mesh becomes -1 without an error.
    detail.fields = {qvt::refField("Parent", root), qvt::refField("Node", node), qvt::refField("MeshModel", 99)};
    b.add(qvt::makeChunk(qvt::kDetailEntity, "detail", detail));
    b.add(qvt::makeChunk(qvt::kCamera, "nocam", std::nullopt));  // no block: no node
    b.add(qvt::makeChunk(qvt::kScene, "scene", std::nullopt));
    ASSERT_EQ(root, 3u);

    std::string error;
    const auto scene = buildScene(b.chunks(), error);
    ASSERT_TRUE(scene) << error;
    // Root, early, lamp, dim, inst and detail. The root takes index 0 although two chunks come
    // before it in the file; the others keep their file order.
    ASSERT_EQ(scene->nodes.size(), 6u);
    EXPECT_EQ(scene->nodes[0].name, "root");
    EXPECT_EQ(scene->nodes[1].name, "early");
    EXPECT_EQ(scene->nodes[1].parent, 0);
    EXPECT_EQ(scene->nodes[1].localMatrix[13], 2.0f);
    EXPECT_EQ(scene->fogColor, (Float3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(scene->textures.at(0).id, tex);
    EXPECT_EQ(scene->textures.at(0).name, "T.TGA");

    const QvtNode& lamp = scene->nodes[2];
    EXPECT_EQ(lamp.id, light);
    ASSERT_TRUE(lamp.light);
    EXPECT_EQ(lamp.light->diffuse, (Float3{1, 1, 1}));
    EXPECT_EQ(lamp.light->spotDirection, (Float3{0, 0, 1}));
    EXPECT_EQ(lamp.light->intensity, 1.0f);
    EXPECT_EQ(lamp.light->ambient, (Float3{0, 0, 0}));
    EXPECT_EQ(lamp.light->farAttenuationEnd, 0.0);
    EXPECT_EQ(lamp.localMatrix, Mat4{});
    EXPECT_EQ(scene->nodes[3].id, dim);
    EXPECT_EQ(scene->nodes[3].light->diffuse, (Float3{0, 0, 0}));

    const QvtNode& in = scene->nodes[4];
    EXPECT_EQ(in.id, instance);
    EXPECT_EQ(in.parent, -1);  // a texture is no node
    EXPECT_EQ(in.mesh, -1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(in.instanceMatrix[i], 0.0f) << i;
    EXPECT_EQ(in.instanceMatrix[5], 1.0f);
    EXPECT_EQ(in.instanceMatrix[15], 1.0f);
    EXPECT_TRUE(in.aligned);
    EXPECT_EQ(in.alignAngle, 0.5);
    EXPECT_EQ(in.exclusionMask, 6u);

    const QvtNode& d = scene->nodes[5];
    EXPECT_EQ(d.parent, 1);  // "Node" wins over "Parent"
    EXPECT_EQ(d.mesh, -1);
    // Only the scene chunk is reported. The camera without a block is skipped silently, and so are
    // the references that could not be resolved.
    EXPECT_EQ(scene->warnings, (std::vector<std::string>{"chunk 0x9 'scene' has unhandled class 0x20006"}));
}

// Element 12 is the x translation. Products of such matrices add their x values, so the expected
// results can be summed by hand.
Mat4 translated(float x) {
    Mat4 m;
    m[12] = x;
    return m;
}

TEST(QvtScene, WorldMatricesAndTracks) {
    std::vector<QvtNode> nodes(3);
    nodes[0].localMatrix = translated(1);
    nodes[1].localMatrix = translated(10);
    nodes[1].parent = 0;
    nodes[2].localMatrix = translated(100);
    nodes[2].parent = 1;
    // The parents are followed up to the root: 100 + 10 + 1.
    EXPECT_EQ(nodeWorldMatrix(nodes, 2)[12], 111.0f);
    EXPECT_EQ(nodeWorldMatrix(nodes, -1), Mat4{});
    // 3 is one past the last node. Like -1, it gives the identity instead of reading outside the
    // list.
    EXPECT_EQ(nodeWorldMatrix(nodes, 3), Mat4{});
    // Nodes 0 and 1 are now each other's parent. The walk alternates between 10 and 1 and has to
    // stop by its limit: 128 of each make 1408.
    nodes[0].parent = 1;  // a cycle: exactly 256 products
    EXPECT_EQ(nodeWorldMatrix(nodes, 1)[12], 128 * 11.0f);

    QvtNode n;
    n.localMatrix = translated(-5);
    // Without keys the node's own matrix is the answer at any time. Once keys exist it plays no
    // part, and -5 does not appear in the results below.
    EXPECT_EQ(sampleMatrixTrack(n, 3), translated(-5));
    // The keys are unevenly spaced on purpose. Time 15 is halfway from 10 to 20 and gives 1; time
    // 30 is halfway from 20 to 40 and gives 4. Times before the first key or after the last take
    // that key's matrix, with no extrapolation.
    n.track = {{10, translated(0)}, {20, translated(2)}, {40, translated(6)}};
    EXPECT_EQ(sampleMatrixTrack(n, 0), translated(0));
    EXPECT_EQ(sampleMatrixTrack(n, 10), translated(0));
    EXPECT_EQ(sampleMatrixTrack(n, 15), translated(1));
    EXPECT_EQ(sampleMatrixTrack(n, 30), translated(4));
    EXPECT_EQ(sampleMatrixTrack(n, 50), translated(6));
    // A time that is no number stays within the keys.
    EXPECT_TRUE(std::isnan(sampleMatrixTrack(n, std::numeric_limits<double>::quiet_NaN())[12]));
}

TEST(QvtScene, TracksCarryColumnsFromKeyToKey) {
    qvt::Block onlyLocation, nothing;
    onlyLocation.fields = {qvt::vec3Field("LocalLocation", {0, 0, 9}, qvt::kLocationId)};
    qvt::Chunk node = chunk(2, qvt::kNode, "n", qvt::Block{});
    // Cosine 0 and sine 1 make a quarter turn, moved to (1, 1, 1). Element 0 is then 0 where the
    // identity has 1, so a lost rotation is easy to see.
    node.params->fields = qvt::transformFields(qvt::rotationY(0, 1, {1, 1, 1}));
    // A node key without transform fields still yields a track entry. The first one equals the
    // node's matrix, the second replaces only the location column, and the third repeats the
    // second rather than going back to the node.
    node.keys = {{0, nothing}, {1, onlyLocation}, {2, nothing}};
    std::string error;
    const auto scene = buildScene({chunk(1, qvt::kHierController, "root"), node}, error);
    ASSERT_TRUE(scene) << error;
    const QvtNode& n = scene->nodes.at(1);
    ASSERT_EQ(n.track.size(), 3u);
    EXPECT_EQ(n.track[0].matrix, n.localMatrix);
    EXPECT_EQ(n.track[1].matrix[0], 0.0f);  // the rotation stays
    EXPECT_EQ(n.track[1].matrix[14], 9.0f);
    EXPECT_EQ(n.track[2].matrix, n.track[1].matrix);
    // Building the track must not change the node's own matrix, which still has its rotation and
    // its x of 1.
    EXPECT_EQ(n.localMatrix[8], 1.0f);
    EXPECT_EQ(n.localMatrix[12], 1.0f);
}

TEST(QvtScene, FindNodeIsExactAndFirst) {
    std::vector<QvtNode> nodes(4);
    nodes[0].name = "TIRE_FRONT_LEFT";
    nodes[2].name = "TIRE_FRONT_LEFT";
    nodes[3].name = "";
    // Node 1 needs a name too: left empty, it would be the first match for "" instead of node 3.
    nodes[1].name = "a";
    EXPECT_EQ(findNode(nodes, "TIRE_FRONT_LEFT"), &nodes[0]);
    EXPECT_EQ(findNode(nodes, "tire_front_left"), nullptr);
    EXPECT_EQ(findNode(nodes, ""), &nodes[3]);
    EXPECT_EQ(findNode({}, ""), nullptr);
}

TEST(QvtMesh, ShaderWordText) {
    // A zero word still gives the full line, with each field at its lowest value.
    EXPECT_EQ(describeMaterial(0),
              "0x00000000 depth=NEVER color=0 blend=ZERO/ZERO fog=off gradient=off tex=0 detail=0/0,0/0 alphatest=0 "
              "dither=0");
    // Built from shifted parts so each field is visible: 5u << 5 is the destination blend
    // INV_SRC_ALPHA and 2u << 13 the source blend SRC_ALPHA. The four single bits switch on depth
    // writing, colour, fog and the alpha test. Together they make 0x008041bb.
    const std::uint32_t word = 3 | 1u << 3 | 1u << 4 | 2u << 13 | 5u << 5 | 1u << 8 | 1u << 23;
    EXPECT_EQ(describeMaterial(word), fmt::format("0x{:08x} depth=LEQUAL+write color=1 blend=SRC_ALPHA/INV_SRC_ALPHA "
                                                  "fog=on gradient=off tex=0 detail=0/0,0/0 alphatest=1 dither=0",
                                                  word));
    // With all bits set each field is at its maximum. A value that has no name is printed as a
    // number behind a question mark, such as ?7 for the destination blend, so a strange word still
    // gives readable text.
    EXPECT_EQ(describeMaterial(0xFFFFFFFF),
              "0xffffffff depth=ALWAYS+write color=1 blend=INV_SRC_ALPHA/?7 fog=white gradient=?3+2nd tex=1 "
              "detail=15/7,15/7 alphatest=1 dither=1");
}

}  // namespace
}  // namespace tvx::assets
