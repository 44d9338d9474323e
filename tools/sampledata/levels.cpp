// Levels and effect packages of the sample game, in the chunked container
// format: the drag strip below "levels" under the name the dragstrip races
// load, the tyre-smoke package below "pkg", and its particle model at the
// archive's top level beside the other models. Coordinates: x across the
// strip (lane 1 at +x), y up, z down the strip; metres.

#include "levels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "mesh_shapes.h"

namespace tvx::sampledata {

namespace {

using qvt::Float3;
using qvt::Float4;
using qvt::LevelBuilder;
using qvt::MeshData;
using qvt::SurfaceLedge;
using qvt::Transform;
using qvt::UInt3;

constexpr float kHalfAsphalt = 5.0f;
constexpr float kLaneCentre = 2.0f;
constexpr float kEdgeLine = 4.55f;  // inner edge of the side lines
constexpr float kLineWidth = 0.15f;
constexpr float kAsphaltBack = -60, kAsphaltEnd = 540;
constexpr float kGrassSide = 400, kGrassBack = -400, kGrassEnd = 1000;
constexpr float kRampLength = 20, kRampHeight = 2, kPlatformLength = 15;
constexpr float kCos45 = 0.70710678f;
constexpr float kPitchCos = 0.99026807f, kPitchSin = 0.13917310f;  // 8 degrees down

// Heading (about y) then pitch (about x, positive looks down): the camera's
// z column is where it looks.
Transform view(float yawCos, float yawSin, const Float3& at) {
    const float c = yawCos, s = yawSin, cp = kPitchCos, sp = kPitchSin;
    return {{c, 0, -s}, {sp * s, cp, sp * c}, {cp * s, -sp, cp * c}, at};
}

void untextured(MeshData& m) {
    m.uvs.clear();
    m.uvIndices.clear();
    m.polyShaders.clear();
    m.shader = kUntexturedShader;
}

MeshData boxes(const std::vector<std::pair<std::array<Float3, 2>, std::uint32_t>>& parts) {
    MeshData m;
    for (const auto& [corners, material] : parts) addBox(m, corners[0], corners[1], allFaces(material));
    untextured(m);
    return m;
}

struct Looks {
    std::uint32_t grass, asphalt, paint, black, concrete, metal, glow, amber, green, treeBody, sky;
};

Looks addMaterials(LevelBuilder& b) {
    const auto plain = [&b](const char* name, Float4 diffuse, std::optional<Float4> emissive = std::nullopt) {
        const Float4 ambient{diffuse[0] * 0.4f, diffuse[1] * 0.4f, diffuse[2] * 0.4f, 1};
        return b.material(name, {ambient, diffuse, {0.1f, 0.1f, 0.1f, 1}, emissive, 1.0, 5.0, false});
    };
    Looks l{};
    l.grass = plain("GRASS", {0.2f, 0.42f, 0.16f, 1});
    l.asphalt = plain("ASPHALT", {0.16f, 0.16f, 0.17f, 1});
    l.paint = plain("LINE_PAINT", {0.95f, 0.95f, 0.92f, 1});
    l.black = plain("CHEQUER_BLACK", {0.04f, 0.04f, 0.04f, 1});
    l.concrete = plain("CONCRETE", {0.55f, 0.55f, 0.52f, 1});
    l.metal = plain("LAMP_METAL", {0.35f, 0.36f, 0.38f, 1});
    l.glow = plain("LAMP_GLOW", {1, 0.92f, 0.7f, 1}, Float4{1, 0.92f, 0.7f, 1});
    l.amber = plain("TREE_AMBER", {1, 0.6f, 0.05f, 1}, Float4{1, 0.6f, 0.05f, 1});
    l.green = plain("TREE_GREEN", {0.1f, 1, 0.2f, 1}, Float4{0.1f, 1, 0.2f, 1});
    l.treeBody = plain("TREE_BODY", {0.08f, 0.08f, 0.08f, 1});
    l.sky = plain("SKY", {0.47f, 0.64f, 0.88f, 1}, Float4{0.47f, 0.64f, 0.88f, 1});
    return l;
}

// Grass, asphalt, the side lines, the dashed centre line, the start line and
// the chequered finish line, in the strip's frame (start line at z = 0).
MeshData groundMesh(const Looks& l) {
    MeshData m;
    addGroundQuad(m, -kGrassSide, kGrassBack, -kHalfAsphalt, kGrassEnd, -0.02f, l.grass);
    addGroundQuad(m, kHalfAsphalt, kGrassBack, kGrassSide, kGrassEnd, -0.02f, l.grass);
    addGroundQuad(m, -kHalfAsphalt, kGrassBack, kHalfAsphalt, kAsphaltBack, -0.02f, l.grass);
    addGroundQuad(m, -kHalfAsphalt, kAsphaltEnd + kRampLength + kPlatformLength, kHalfAsphalt, kGrassEnd, -0.02f,
                  l.grass);
    addGroundQuad(m, -kHalfAsphalt, kAsphaltBack, kHalfAsphalt, kAsphaltEnd, 0, l.asphalt);
    constexpr float kLineY = 0.01f, kMarkY = 0.012f;
    for (const float side : {-1.0f, 1.0f}) {
        const float inner = side * kEdgeLine, outer = side * (kEdgeLine + kLineWidth);
        addGroundQuad(m, std::min(inner, outer), -20, std::max(inner, outer), kQuarterMile + 100, kLineY, l.paint);
    }
    const float half = kLineWidth / 2;
    addGroundQuad(m, -half, -20, half, 0, kLineY, l.paint);  // solid through the staging area
    for (float z = 6; z + 3 < kQuarterMile; z += 9) addGroundQuad(m, -half, z, half, z + 3, kLineY, l.paint);
    addGroundQuad(m, -kEdgeLine, -0.15f, kEdgeLine, 0.15f, kMarkY, l.paint);
    constexpr int kSquares = 20;
    const float square = 2 * kEdgeLine / kSquares;
    for (int row = 0; row < 2; ++row) {
        const float z0 = kQuarterMile + (row - 1) * square;
        for (int i = 0; i < kSquares; ++i) {
            const float x0 = -kEdgeLine + static_cast<float>(i) * square;
            addGroundQuad(m, x0, z0, x0 + square, z0 + square, kMarkY, (i + row) % 2 ? l.black : l.paint);
        }
    }
    m.shader = kUntexturedShader;
    return m;
}

// The slope up to the platform, and the platform, starting at z = 0.
MeshData rampMesh(std::uint32_t concrete) {
    MeshData m;
    const float w = kHalfAsphalt, top = kRampLength + kPlatformLength;
    m.positions = {{-w, 0, 0}, {-w, kRampHeight, kRampLength}, {w, kRampHeight, kRampLength}, {w, 0, 0},
                   {-w, kRampHeight, kRampLength}, {-w, kRampHeight, top}, {w, kRampHeight, top},
                   {w, kRampHeight, kRampLength}};
    m.triangles = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}};
    m.vertexMaterials.assign(m.positions.size(), concrete);
    addBox(m, {-w, 0, top}, {w, kRampHeight, top + 0.3f}, allFaces(concrete));  // the platform's end wall
    m.uvs.clear();
    m.uvIndices.clear();
    m.polyShaders.clear();
    m.shader = kUntexturedShader;
    return m;
}

// A pole with an arm reaching 2 m towards -x and a lamp head at its end.
MeshData lampMesh(const Looks& l) {
    return boxes({{{{{-0.1f, 0, -0.1f}, {0.1f, 7.7f, 0.1f}}}, l.metal},
                  {{{{-2.2f, 7.7f, -0.08f}, {0.1f, 7.85f, 0.08f}}}, l.metal},
                  {{{{-2.3f, 7.5f, -0.2f}, {-1.7f, 7.7f, 0.2f}}}, l.glow}});
}

SurfaceLedge flatLedge(float x0, float z0, float x1, float z1, float y, std::uint32_t material) {
    return {{{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}}, {{0, 1, 2}, {0, 2, 3}}, material};
}

// Collision material indices of the surfaces.
constexpr std::uint32_t kAsphaltSurface = 1, kGrassSurface = 2, kConcreteSurface = 3;

void addCameras(LevelBuilder& b, std::uint32_t root) {
    // The fly-over before the start: four seconds round the cars at the
    // start line, ending behind them; 30 animation frames a second.
    const Float3 centre{0, 3, kDragStripStartZ};
    constexpr float r = 14;
    const auto around = [&](float c, float s) { return Float3{centre[0] - r * s, centre[1], centre[2] - r * c}; };
    const qvt::CameraData lens{0.1, 2000, -0.7, 0.7, -0.5, 0.5, 1};
    const std::uint32_t start = b.camera("STARTCAM", root, view(-1, 0, around(-1, 0)), lens);
    b.animate(start, {{0, view(-1, 0, around(-1, 0))},
                      {30, view(-kCos45, -kCos45, around(-kCos45, -kCos45))},
                      {60, view(0, -1, around(0, -1))},
                      {90, view(kCos45, -kCos45, around(kCos45, -kCos45))},
                      {120, view(1, 0, around(1, 0))}});
    b.chunk(start).animationValue = 120;
    // After the finish: beside the shutdown area looking back up the strip.
    const float finish = kDragStripStartZ + kQuarterMile;
    const std::uint32_t end = b.camera("ENDCAM", root, view(-kCos45, -kCos45, {8, 2.5f, finish + 20}), lens);
    b.animate(end, {{0, view(-kCos45, -kCos45, {8, 2.5f, finish + 20})},
                    {180, view(-kCos45, -kCos45, {8, 3.5f, finish + 60})}});
    b.chunk(end).animationValue = 180;
    // Trackside cameras for the replay, on the +x side looking across.
    const std::pair<const char*, float> trackside[] = {
        {"CAMERA_START", kDragStripStartZ - 2}, {"CAMERA_HALF", kDragStripStartZ + 200}, {"CAMERA_FINISH", finish}};
    for (const auto& [name, z] : trackside) {
        const std::uint32_t camera = b.camera(std::string(name) + "_VIEW", root, view(0, -1, {9, 2, z}), lens);
        b.cameraEntity(name, camera);
    }
}

// The start-light tree between the lanes: three amber lights and the green.
void addStartTree(LevelBuilder& b, std::uint32_t strip, const Looks& l) {
    const std::uint32_t tree = b.node("START_TREE", strip, qvt::translation({0, 0, 1.0f}));
    const std::uint32_t body = b.mesh("START_TREE", boxes({{{{{-0.06f, 0, -0.06f}, {0.06f, 1.2f, 0.06f}}}, l.metal},
                                                          {{{{-0.15f, 1.2f, -0.1f}, {0.15f, 2.4f, 0.1f}}}, l.treeBody}}));
    b.instance("START_TREE_BODY", tree, body, Transform{});
    const std::uint32_t amber = b.mesh("TREE_LAMP_AMBER", plainBox({-0.1f, -0.1f, -0.13f}, {0.1f, 0.1f, -0.1f}, l.amber));
    const std::uint32_t green = b.mesh("TREE_LAMP_GREEN", plainBox({-0.1f, -0.1f, -0.13f}, {0.1f, 0.1f, -0.1f}, l.green));
    const std::uint32_t sound = b.sound("STARTLINE_SOUND", qvt::translation({0, 1.8f, kDragStripStartZ + 1}),
                                        {"Start_GO.WAV", 0.8f, 40.0, 0});
    b.entity(qvt::kQvtEntity, "START_TREE", tree, {qvt::idText(0x5101, "START_TREE")});
    const std::pair<const char*, float> lights[] = {{"3", 2.15f}, {"2", 1.85f}, {"1", 1.55f}, {"GO", 1.25f}};
    for (const auto& [which, y] : lights) {
        const std::string suffix = which;
        const std::uint32_t node = b.node("TREE_LIGHT_" + suffix, tree, qvt::translation({0, y, 0}));
        b.instance("TREE_LAMP_" + suffix, node, suffix == "GO" ? green : amber, Transform{});
        b.entity(qvt::kGraphicEntity, "RACE_" + suffix, node);
    }
    b.soundEntity("START_BEEP", tree, sound);
}

void addCollision(LevelBuilder& b) {
    const std::uint32_t asphalt = b.physicsMaterial("ASPHALT", 1.0, 0.15);
    const std::uint32_t concrete = b.physicsMaterial("CONCRETE", 0.9, 0.2);
    const std::uint32_t ground = b.physicsObject("GROUND_COLLISION", qvt::translation({0, 0, kDragStripStartZ}),
                                                 groundSurface().bytes, {asphalt, true, false, 1.0});
    const std::uint32_t ramp = b.physicsObject("RAMP_COLLISION",
                                               qvt::translation({0, 0, kDragStripStartZ + kAsphaltEnd}),
                                               rampSurface().bytes, {concrete, true, false, 1.0});
    b.physicsEntity("GROUND", ground, "ASPHALT");
    b.physicsEntity("RAMP", ramp, "CONCRETE");
    // Inside the grass (leaf -2) or outside it (leaf -3), in world coordinates.
    qvt::ClipTreeData clip;
    clip.planes = {{0, 1, 0, 0, -kGrassSide},
                   {0, -1, 0, 0, -kGrassSide},
                   {0, 0, 0, 1, kDragStripStartZ + kGrassBack},
                   {0, 0, 0, -1, -(kDragStripStartZ + kGrassEnd)}};
    clip.nodes = {{0, 1, -3}, {1, 2, -3}, {2, 3, -3}, {3, -2, -3}};
    clip.valueF001 = 4;
    clip.vectorF002 = {-kGrassSide, -1, kDragStripStartZ + kGrassBack};
    clip.vectorF003 = {kGrassSide, 20, kDragStripStartZ + kGrassEnd};
    b.clipEntity("STRIP_CLIPPER", b.clipTree("STRIP_CLIP", clip));
}

}  // namespace

qvt::SurfaceLayout groundSurface() {
    return qvt::writeCompactSurface({flatLedge(-kGrassSide, kGrassBack, -kHalfAsphalt, kGrassEnd, 0, kGrassSurface),
                                     flatLedge(-kHalfAsphalt, kAsphaltBack, kHalfAsphalt, kAsphaltEnd, 0,
                                               kAsphaltSurface),
                                     flatLedge(kHalfAsphalt, kGrassBack, kGrassSide, kGrassEnd, 0, kGrassSurface)});
}

qvt::SurfaceLayout rampSurface() {
    const float w = kHalfAsphalt, top = kRampLength + kPlatformLength;
    SurfaceLedge slope{{{-w, 0, 0}, {-w, kRampHeight, kRampLength}, {w, kRampHeight, kRampLength}, {w, 0, 0}},
                       {{0, 1, 2}, {0, 2, 3}},
                       kConcreteSurface};
    return qvt::writeCompactSurface({slope, flatLedge(-w, kRampLength, w, top, kRampHeight, kConcreteSurface)});
}

std::vector<qvt::Chunk> dragStripChunks() {
    LevelBuilder b;
    const std::string level = kDragStripName;
    const std::uint32_t root = b.root(level, {0.66f, 0.72f, 0.8f}, {0.47f, 0.64f, 0.88f});
    const Looks l = addMaterials(b);

    const std::uint32_t strip = b.node("STRIP", root, qvt::translation({0, 0, kDragStripStartZ}));
    b.instance("GROUND", strip, b.mesh("GROUND", groundMesh(l)), Transform{});
    b.node("SPAWNPOINT01", strip, qvt::translation({kLaneCentre, 0, 0}));
    b.node("SPAWNPOINT02", strip, qvt::translation({-kLaneCentre, 0, 0}));
    const std::uint32_t staging = b.node("STAGING", strip, qvt::translation({0, 0, -10}));
    const std::uint32_t finish = b.node("FINISH_LINE_NEW_" + level, strip, qvt::translation({0, 0, kQuarterMile}));
    const float post = kHalfAsphalt + 0.6f;
    b.instance("FINISH_GANTRY", finish,
               b.mesh("FINISH_GANTRY", boxes({{{{{-post - 0.2f, 0, -0.2f}, {-post + 0.2f, 5.2f, 0.2f}}}, l.metal},
                                              {{{{post - 0.2f, 0, -0.2f}, {post + 0.2f, 5.2f, 0.2f}}}, l.metal},
                                              {{{{-post, 4.4f, -0.1f}, {post, 5.2f, 0.1f}}}, l.paint}})),
               Transform{});
    // Instances take their node's placement; the mesh placement stays identity.
    const std::uint32_t rampAt = b.node("RAMP", strip, qvt::translation({0, 0, kAsphaltEnd}));
    b.instance("SHUTDOWN_RAMP", rampAt, b.mesh("SHUTDOWN_RAMP", rampMesh(l.concrete)), Transform{});
    // Lamp posts on both sides, their arms over the strip.
    const std::uint32_t lamp = b.mesh("LAMPPOST", lampMesh(l));
    qvt::LightData bulb;
    bulb.diffuse = {1, 0.9f, 0.7f};
    bulb.intensity = 1.2f;
    bulb.safeRange = 25;
    bulb.farAttenuationEnd = 30;
    int n = 0;
    for (const float z : {100.0f, 300.0f}) {
        for (const float side : {1.0f, -1.0f}) {
            // (not "0" + std::to_string: GCC 12 at -O3 reports a false -Wrestrict there)
            const std::string number = fmt::format("{:02}", ++n);
            const float x = side * (kHalfAsphalt + 2.5f);
            const Transform at = side > 0 ? qvt::translation({x, 0, z}) : qvt::rotationY(-1, 0, {x, 0, z});
            b.instance("LAMPPOST_" + number, b.node("LAMP_" + number, strip, at), lamp, Transform{});
            b.light("LAMP_LIGHT_" + number, strip, qvt::translation({x - side * 2.0f, 7.4f, z}), bulb);
        }
    }
    const std::uint32_t sky = b.mesh("SKYBOX", [&] {
        MeshData m = plainBox({-1800, -50, -1600}, {1800, 900, 2000}, l.sky);
        m.backFaces = true;  // seen from inside
        return m;
    }());
    b.instance("SKYBOX_" + level, root, sky, Transform{});

    b.levelRoot(level, 1);
    addCameras(b, root);
    addStartTree(b, strip, l);
    b.entity(qvt::kZoneEntity, "STAGING_ZONE", staging);
    b.entity(qvt::kEntity, "FINISH_LINE", finish);
    addCollision(b);
    b.environment("PHYSICS", {0, -9.8f, 0});
    b.fog("FOG", 1.0, 150.0, 1200.0);
    return b.finish();
}

namespace {

// A grey puff that grows and fades over a second and a half.
Bytes smokePuffModel() {
    qvt::ModelBuilder b;
    const std::uint32_t root = b.root("FX_SMOKEPUFF_01", {0, 0, 0}, {0, 0, 0});
    const std::uint32_t smoke = b.material("SMOKE", {{0.3f, 0.3f, 0.3f, 1}, {0.75f, 0.75f, 0.75f, 1}, {0, 0, 0, 1},
                                                     std::nullopt, 0.6, 0, false});
    for (const auto& [time, opacity] : {std::pair{0.0, 0.6}, {1.5, 0.0}}) {
        qvt::Block key;
        key.fields = {qvt::doubleField("Opacity", opacity)};
        b.chunk(smoke).keys.push_back({time, key});
    }
    b.chunk(smoke).animationValue = 1.5;
    const auto scaled = [](float s) { return Transform{{s, 0, 0}, {0, s, 0}, {0, 0, s}, {0, 0, 0}}; };
    const std::uint32_t puff = b.node("PUFF", root, scaled(0.3f));
    b.animate(puff, {{0, scaled(0.3f)}, {0.75, scaled(1.0f)}, {1.5, scaled(1.8f)}});
    b.chunk(puff).animationValue = 1.5;
    MeshData m = plainBox({-0.25f, -0.25f, -0.25f}, {0.25f, 0.25f, 0.25f}, smoke);
    m.shader = kGlassShader & ~0x8000u;
    b.instance("PUFF_MESH", puff, b.mesh("PUFF", m), Transform{});
    return b.write();
}

}  // namespace

std::vector<qvt::Chunk> peelOutSmokeChunks() {
    LevelBuilder b;
    const std::uint32_t root = b.root("FX_PEELOUTSMOKE_01", {0, 0, 0}, {0, 0, 0});
    const std::uint32_t emitter = b.node("SMOKE_EMITTER", root, qvt::translation({0, 0.1f, 0}));
    b.packageRoot("FX_PEELOUTSMOKE_01_PKG", "FX_PEELOUTSMOKE_01");
    qvt::ParticleData smoke;
    smoke.model = "FX_SMOKEPUFF_01.QVT";
    smoke.count = 40;
    smoke.interval = 0.04f;
    smoke.speed = 5;
    smoke.spreadTilt = 40;
    smoke.spreadTurn = 360;
    smoke.drag = 0.5f;
    smoke.acceleration = {0, 30, 0};
    b.particleEntity("SMOKE", emitter, smoke);
    return b.finish();
}

void addLevels(SampleGame& game) {
    game.add(Place::Archive, std::string("levels\\") + kDragStripName + ".LVL",
             "drag strip of dragstrip races (level, markers, collision)", qvt::writeQvt(dragStripChunks()));
    game.add(Place::Archive, "pkg\\FX_PEELOUTSMOKE_01_PKG.PKG", "tyre smoke at the launch (effect package)",
             qvt::writeQvt(peelOutSmokeChunks()));
    game.add(Place::Archive, "FX_SMOKEPUFF_01.QVT", "smoke puff of the tyre-smoke package (particle model)",
             smokePuffModel());
}

}  // namespace tvx::sampledata
