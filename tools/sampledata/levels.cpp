// Levels and effect packages of the sample game, in the chunked container
// format: the drag strip below "levels" under the name the dragstrip races
// load, the tyre-smoke package below "pkg", and its particle model at the
// archive's top level beside the other models. Coordinates: x across the
// strip (lane 0 at +x), y up, z down the strip, in the race's units (a
// quarter mile is 157.087 units, so a unit is about 2.56 m). Animation keys
// count frames, 30 a second.
//
// The strip is pre-lit: every surface carries its colour as vertex colours
// (the level's time of day tints them), lit by a directional sun that casts
// the shadows; the lamp heads and the start-tree lamps glow additively.

#include "levels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "image_writer.h"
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

// The lanes lie where the race expects them at the dragstrip (it reads a
// lane's offset as the negated x of its start marker: -1.6775 and 2.29), and
// the strip is laid out around the line between them.
constexpr float kCentre = (kLane0X + kLane1X) / 2;
constexpr float kHalfAsphalt = 4.4f;
constexpr float kEdgeLine = 3.9f;  // inner edge of the side lines, from the centre line
constexpr float kLineWidth = 0.06f;
constexpr float kAsphaltBack = -24, kAsphaltEnd = 211;
constexpr float kGrassSide = 650, kGrassBack = -600, kGrassEnd = 900;
constexpr float kRampLength = 8, kRampHeight = 0.8f, kPlatformLength = 6;
constexpr float kLampSide = 5.2f;  // lamp posts from the centre line
constexpr float kCos45 = 0.70710678f;
constexpr float kPitchCos = 0.99026807f, kPitchSin = 0.13917310f;  // 8 degrees down

// Pre-lit colours.
constexpr Float4 kAsphalt{0.27f, 0.27f, 0.29f, 1}, kGrass{0.3f, 0.5f, 0.22f, 1}, kPaint{0.93f, 0.93f, 0.89f, 1};
constexpr Float4 kBlack{0.06f, 0.06f, 0.06f, 1}, kConcrete{0.6f, 0.6f, 0.57f, 1}, kMetal{0.42f, 0.43f, 0.46f, 1};
constexpr Float4 kLampGlow{1, 0.86f, 0.55f, 1}, kAmber{1, 0.6f, 0.05f, 1}, kGreen{0.1f, 1, 0.2f, 1};
constexpr Float4 kTreeBody{0.1f, 0.1f, 0.1f, 1}, kBanner{0.85f, 0.12f, 0.1f, 1};
constexpr Float4 kSkyTop{0.3f, 0.5f, 0.84f, 1}, kSkyHorizon{0.76f, 0.83f, 0.93f, 1};
constexpr Float4 kConeOrange{1, 0.42f, 0.08f, 1};

// Untextured words: opaque with the vertex colour, and additive without
// depth writes (glowing lamps: the time of day does not dim them).
constexpr std::uint32_t kPlainWord = kUntexturedShader;
constexpr std::uint32_t kGlowWord = kAdditiveShader & ~0x8000u;

// Heading (about y) then pitch (about x, positive looks down): the camera's
// z column is where it looks.
Transform view(float yawCos, float yawSin, const Float3& at) {
    const float c = yawCos, s = yawSin, cp = kPitchCos, sp = kPitchSin;
    return {{c, 0, -s}, {sp * s, cp, sp * c}, {cp * s, -sp, cp * c}, at};
}

// Gives the vertices added since `from` the colour.
void colour(MeshData& m, std::size_t from, const Float4& c) {
    m.colors.resize(from, c);
    m.colors.resize(m.positions.size(), c);
}

void quad(MeshData& m, float x0, float z0, float x1, float z1, float y, std::uint32_t material, const Float4& c) {
    const std::size_t from = m.positions.size();
    addGroundQuad(m, x0, z0, x1, z1, y, material);
    colour(m, from, c);
}

// A box of one colour and shader word, without texture coordinates.
void box(MeshData& m, const Float3& lo, const Float3& hi, std::uint32_t material, const Float4& c,
         std::uint32_t word = kPlainWord) {
    const std::size_t from = m.positions.size();
    addBox(m, lo, hi, allFaces(material, word));
    colour(m, from, c);
    m.uvs.clear();
    m.uvIndices.clear();
}

MeshData finished(MeshData m) {
    m.shader = kPlainWord;
    if (std::all_of(m.polyShaders.begin(), m.polyShaders.end(), [](std::uint32_t w) { return w == kPlainWord; })) {
        m.polyShaders.clear();
    }
    return m;
}

struct Looks {
    std::uint32_t grass, asphalt, paint, concrete, metal, glow, sky;
};

Looks addMaterials(LevelBuilder& b) {
    const auto plain = [&b](const char* name, Float4 diffuse) {
        const Float4 ambient{diffuse[0] * 0.4f, diffuse[1] * 0.4f, diffuse[2] * 0.4f, 1};
        return b.material(name, {ambient, diffuse, {0.1f, 0.1f, 0.1f, 1}, std::nullopt, 1.0, 5.0, false});
    };
    Looks l{};
    l.grass = plain("GRASS", kGrass);
    l.asphalt = plain("ASPHALT", kAsphalt);
    l.paint = plain("LINE_PAINT", kPaint);
    l.concrete = plain("CONCRETE", kConcrete);
    l.metal = plain("LAMP_METAL", kMetal);
    l.glow = plain("LAMP_GLOW", kLampGlow);
    l.sky = plain("SKY", kSkyTop);
    return l;
}

// Grass, asphalt, the side lines, the dashed centre line, the start line and
// the chequered finish line, in the strip's frame (start line at z = 0).
MeshData groundMesh(const Looks& l) {
    MeshData m;
    const float left = kCentre - kHalfAsphalt, right = kCentre + kHalfAsphalt;
    quad(m, -kGrassSide, kGrassBack, left, kGrassEnd, -0.01f, l.grass, kGrass);
    quad(m, right, kGrassBack, kGrassSide, kGrassEnd, -0.01f, l.grass, kGrass);
    quad(m, left, kGrassBack, right, kAsphaltBack, -0.01f, l.grass, kGrass);
    quad(m, left, kAsphaltEnd + kRampLength + kPlatformLength, right, kGrassEnd, -0.01f, l.grass, kGrass);
    quad(m, left, kAsphaltBack, right, kAsphaltEnd, 0, l.asphalt, kAsphalt);
    constexpr float kLineY = 0.004f, kMarkY = 0.005f;
    for (const float side : {-1.0f, 1.0f}) {
        const float inner = kCentre + side * kEdgeLine, outer = kCentre + side * (kEdgeLine + kLineWidth);
        quad(m, std::min(inner, outer), -8, std::max(inner, outer), kQuarterMile + 40, kLineY, l.paint, kPaint);
    }
    const float half = kLineWidth / 2;
    quad(m, kCentre - half, -8, kCentre + half, 0, kLineY, l.paint, kPaint);  // solid through the staging area
    for (float z = 2.5f; z + 1.2f < kQuarterMile; z += 3.5f) {
        quad(m, kCentre - half, z, kCentre + half, z + 1.2f, kLineY, l.paint, kPaint);
    }
    quad(m, kCentre - kEdgeLine, -0.05f, kCentre + kEdgeLine, 0.05f, kMarkY, l.paint, kPaint);
    // The lane numbers' bars behind the start line: one in lane 0, two in lane 1.
    for (const float x : {kLane0X, kLane1X - 0.15f, kLane1X + 0.15f}) {
        quad(m, x - 0.05f, -1.6f, x + 0.05f, -0.6f, kMarkY, l.paint, kPaint);
    }
    constexpr int kSquares = 20;
    const float square = 2 * kEdgeLine / kSquares;
    for (int row = 0; row < 2; ++row) {
        const float z0 = kQuarterMile + static_cast<float>(row - 1) * square;
        for (int i = 0; i < kSquares; ++i) {
            const float x0 = kCentre - kEdgeLine + static_cast<float>(i) * square;
            quad(m, x0, z0, x0 + square, z0 + square, kMarkY, l.paint, (i + row) % 2 ? kBlack : kPaint);
        }
    }
    return finished(std::move(m));
}

// The slope up to the platform, and the platform, starting at z = 0.
MeshData rampMesh(std::uint32_t concrete) {
    MeshData m;
    const float x0 = kCentre - kHalfAsphalt, x1 = kCentre + kHalfAsphalt, top = kRampLength + kPlatformLength;
    m.positions = {{x0, 0, 0}, {x0, kRampHeight, kRampLength}, {x1, kRampHeight, kRampLength}, {x1, 0, 0},
                   {x0, kRampHeight, kRampLength}, {x0, kRampHeight, top}, {x1, kRampHeight, top},
                   {x1, kRampHeight, kRampLength}};
    m.triangles = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}};
    m.vertexMaterials.assign(m.positions.size(), concrete);
    colour(m, 0, kConcrete);
    box(m, {x0, 0, top}, {x1, kRampHeight, top + 0.12f}, concrete, {0.5f, 0.5f, 0.47f, 1});  // the end wall
    return finished(std::move(m));
}

// A lamp post with its lantern on top: the lantern is the highest part, and
// the pole's top meets it, so the post has one head.
MeshData singleLamp(const Looks& l) {
    MeshData m;
    box(m, {-0.04f, 0, -0.04f}, {0.04f, 2.4f, 0.04f}, l.metal, kMetal);
    box(m, {-0.12f, 2.4f, -0.12f}, {0.12f, 2.62f, 0.12f}, l.glow, kLampGlow, kGlowWord);
    box(m, {-0.14f, 2.62f, -0.14f}, {0.14f, 2.64f, 0.14f}, l.metal, kMetal);  // the cap
    return finished(std::move(m));
}

// A post with a cross bar and a lantern on a stem at each end: two heads,
// 1.4 apart; the pole and the bar stay more than 0.35 below the lanterns.
MeshData doubleLamp(const Looks& l) {
    MeshData m;
    box(m, {-0.05f, 0, -0.05f}, {0.05f, 2.0f, 0.05f}, l.metal, kMetal);
    box(m, {-0.75f, 1.95f, -0.03f}, {0.75f, 2.0f, 0.03f}, l.metal, kMetal);
    for (const float x : {-0.7f, 0.7f}) {
        box(m, {x - 0.025f, 2.0f, -0.025f}, {x + 0.025f, 2.4f, 0.025f}, l.metal, kMetal);
        box(m, {x - 0.12f, 2.4f, -0.12f}, {x + 0.12f, 2.62f, 0.12f}, l.glow, kLampGlow, kGlowWord);
        box(m, {x - 0.14f, 2.62f, -0.14f}, {x + 0.14f, 2.64f, 0.14f}, l.metal, kMetal);
    }
    return finished(std::move(m));
}

// The sky box, seen from inside: horizon colour below, deep blue above.
MeshData skyMesh(const Looks& l) {
    MeshData m;
    box(m, {-700, -40, -600}, {700, 350, 900}, l.sky, kSkyTop);
    for (std::size_t i = 0; i < m.positions.size(); ++i) m.colors[i] = m.positions[i][1] < 0 ? kSkyHorizon : kSkyTop;
    m.backFaces = true;
    return finished(std::move(m));
}

// Traffic cones either side of the staging area: a detail entity, so they
// take the sun's shading over their pre-lit colours.
MeshData conesMesh(const Looks& l) {
    MeshData m;
    for (const float z : {-20.0f, -16.0f, -12.0f, -8.0f}) {
        for (const float x : {kCentre - kEdgeLine + 0.25f, kCentre + kEdgeLine - 0.25f}) {
            box(m, {x - 0.09f, 0, z - 0.09f}, {x + 0.09f, 0.03f, z + 0.09f}, l.concrete, kConeOrange);
            box(m, {x - 0.06f, 0.03f, z - 0.06f}, {x + 0.06f, 0.2f, z + 0.06f}, l.concrete, kConeOrange);
            box(m, {x - 0.062f, 0.11f, z - 0.062f}, {x + 0.062f, 0.15f, z + 0.062f}, l.paint, kPaint);
        }
    }
    return finished(std::move(m));
}

SurfaceLedge flatLedge(float x0, float z0, float x1, float z1, float y, std::uint32_t material) {
    return {{{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}}, {{0, 1, 2}, {0, 2, 3}}, material};
}

// Collision material indices of the surfaces.
constexpr std::uint32_t kAsphaltSurface = 1, kGrassSurface = 2, kConcreteSurface = 3;

void addCameras(LevelBuilder& b, std::uint32_t root) {
    // The fly-over before the start: four seconds round the cars at the
    // start line, ending behind them.
    const Float3 centre{kCentre, 1.2f, kDragStripStartZ};
    constexpr float r = 5.5f;
    const auto around = [&](float c, float s) { return Float3{centre[0] - r * s, centre[1], centre[2] - r * c}; };
    const qvt::CameraData lens{0.05, 800, -0.7, 0.7, -0.5, 0.5, 1};
    const std::uint32_t start = b.camera("STARTCAM", root, view(-1, 0, around(-1, 0)), lens);
    b.animate(start, {{0, view(-1, 0, around(-1, 0))},
                      {30, view(-kCos45, -kCos45, around(-kCos45, -kCos45))},
                      {60, view(0, -1, around(0, -1))},
                      {90, view(kCos45, -kCos45, around(kCos45, -kCos45))},
                      {120, view(1, 0, around(1, 0))}});
    b.chunk(start).animationValue = 120;
    // After the finish: beside the shutdown area looking back up the strip.
    const float finish = kDragStripStartZ + kQuarterMile;
    const Float3 endAt{kCentre + 3.2f, 1.0f, finish + 8};
    const std::uint32_t end = b.camera("ENDCAM", root, view(-kCos45, -kCos45, endAt), lens);
    b.animate(end, {{0, view(-kCos45, -kCos45, endAt)},
                    {180, view(-kCos45, -kCos45, {endAt[0], 1.4f, finish + 24})}});
    b.chunk(end).animationValue = 180;
    // Trackside cameras for the replay, on lane 0's side looking across.
    const std::pair<const char*, float> trackside[] = {
        {"CAMERA_START", kDragStripStartZ - 1}, {"CAMERA_HALF", kDragStripStartZ + 80}, {"CAMERA_FINISH", finish}};
    for (const auto& [name, z] : trackside) {
        const std::uint32_t camera =
            b.camera(std::string(name) + "_VIEW", root, view(0, -1, {kCentre + 5.0f, 0.8f, z}), lens);
        b.cameraEntity(name, camera);
    }
}

// The start-light tree between the lanes: three amber lights and the green.
void addStartTree(LevelBuilder& b, std::uint32_t strip, const Looks& l) {
    const std::uint32_t tree = b.node("START_TREE", strip, qvt::translation({kCentre, 0, 0.4f}));
    MeshData body;
    box(body, {-0.025f, 0, -0.025f}, {0.025f, 0.47f, 0.025f}, l.metal, kMetal);
    box(body, {-0.06f, 0.47f, -0.04f}, {0.06f, 0.94f, 0.04f}, l.metal, kTreeBody);
    b.instance("START_TREE_BODY", tree, b.mesh("START_TREE", finished(body)), Transform{});
    const auto lampMesh = [&](const char* name, const Float4& c) {
        MeshData m;
        box(m, {-0.04f, -0.04f, -0.052f}, {0.04f, 0.04f, -0.04f}, l.glow, c, kGlowWord);
        m = finished(std::move(m));
        m.shader = kGlowWord;
        m.polyShaders.clear();
        return b.mesh(name, m);
    };
    const std::uint32_t amber = lampMesh("TREE_LAMP_AMBER", kAmber);
    const std::uint32_t green = lampMesh("TREE_LAMP_GREEN", kGreen);
    const std::uint32_t sound = b.sound("STARTLINE_SOUND", qvt::translation({kCentre, 0.7f, kDragStripStartZ + 0.4f}),
                                        {"Start_GO.WAV", 0.8f, 16.0, 0});
    b.entity(qvt::kQvtEntity, "START_TREE", tree, {qvt::idText(0x5101, "START_TREE")});
    const std::pair<const char*, float> lights[] = {{"3", 0.84f}, {"2", 0.72f}, {"1", 0.6f}, {"GO", 0.49f}};
    for (const auto& [which, y] : lights) {
        const std::string suffix = which;
        const std::uint32_t node = b.node("TREE_LIGHT_" + suffix, tree, qvt::translation({0, y, 0}));
        b.instance("TREE_LAMP_" + suffix, node, suffix == "GO" ? green : amber, Transform{});
        b.entity(qvt::kGraphicEntity, "RACE_" + suffix, node);
    }
    b.soundEntity("START_BEEP", tree, sound);
}

// Lamp posts on both sides every 20 units from behind the staging area to
// the shutdown area; the one beside lane 1 at the start line has two heads.
void addLamps(LevelBuilder& b, std::uint32_t strip, const Looks& l) {
    const std::uint32_t single = b.mesh("LAMPPOST", singleLamp(l));
    const std::uint32_t twin = b.mesh("LAMPPOST_DOUBLE", doubleLamp(l));
    int n = 0;
    for (float z = -10; z <= 170; z += 20) {
        for (const float side : {1.0f, -1.0f}) {
            // (not "0" + std::to_string: GCC 12 at -O3 reports a false -Wrestrict there)
            const std::string number = fmt::format("{:02}", ++n);
            const bool twinHeads = side < 0 && z == 10;
            const Transform at = qvt::translation({kCentre + side * kLampSide, 0, z});
            const std::uint32_t node = b.node("LAMP_" + number, strip, at);
            if (twinHeads) {
                b.instance("STREETLIGHT_DOUBLE_" + number, node, twin, Transform{});
            } else {
                b.instance("LAMPPOST_" + number, node, single, Transform{});
            }
        }
    }
}

// The sun: a directional light far away against its direction, which is
// its node's z axis: sunlight falls steeply from lane 0's side and from
// behind the start line, so the cars' shadows fall ahead of them towards
// lane 1.
void addSun(LevelBuilder& b, std::uint32_t root) {
    const Float3 along{-0.48f, -0.8f, 0.36f};  // a unit vector
    const Transform at{{0.6f, 0, 0.8f}, {-0.64f, 0.6f, 0.48f}, along, {288, 480, -216}};
    qvt::LightData sun;
    sun.diffuse = {1, 0.96f, 0.88f};
    sun.intensity = 0.9f;
    sun.directional = true;
    b.light("SUN", root, at, sun);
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
    constexpr float kClipSide = 160, kClipBack = -160, kClipEnd = 400;
    qvt::ClipTreeData clip;
    clip.planes = {{0, 1, 0, 0, -kClipSide},
                   {0, -1, 0, 0, -kClipSide},
                   {0, 0, 0, 1, kDragStripStartZ + kClipBack},
                   {0, 0, 0, -1, -(kDragStripStartZ + kClipEnd)}};
    clip.nodes = {{0, 1, -3}, {1, 2, -3}, {2, 3, -3}, {3, -2, -3}};
    clip.valueF001 = 4;
    clip.vectorF002 = {-kClipSide, -1, kDragStripStartZ + kClipBack};
    clip.vectorF003 = {kClipSide, 8, kDragStripStartZ + kClipEnd};
    b.clipEntity("STRIP_CLIPPER", b.clipTree("STRIP_CLIP", clip));
}

}  // namespace

qvt::SurfaceLayout groundSurface() {
    constexpr float kSide = 160, kBack = -160, kEnd = 400;
    const float left = kCentre - kHalfAsphalt, right = kCentre + kHalfAsphalt;
    return qvt::writeCompactSurface({flatLedge(-kSide, kBack, left, kEnd, 0, kGrassSurface),
                                     flatLedge(left, kAsphaltBack, right, kAsphaltEnd, 0, kAsphaltSurface),
                                     flatLedge(right, kBack, kSide, kEnd, 0, kGrassSurface)});
}

qvt::SurfaceLayout rampSurface() {
    const float x0 = kCentre - kHalfAsphalt, x1 = kCentre + kHalfAsphalt, top = kRampLength + kPlatformLength;
    SurfaceLedge slope{{{x0, 0, 0}, {x0, kRampHeight, kRampLength}, {x1, kRampHeight, kRampLength}, {x1, 0, 0}},
                       {{0, 1, 2}, {0, 2, 3}},
                       kConcreteSurface};
    return qvt::writeCompactSurface({slope, flatLedge(x0, kRampLength, x1, top, kRampHeight, kConcreteSurface)});
}

std::vector<qvt::Chunk> dragStripChunks() {
    LevelBuilder b;
    const std::string level = kDragStripName;
    const std::uint32_t root = b.root(level, {0.66f, 0.72f, 0.8f}, {0.47f, 0.64f, 0.88f});
    const Looks l = addMaterials(b);

    const std::uint32_t strip = b.node("STRIP", root, qvt::translation({0, 0, kDragStripStartZ}));
    b.instance("GROUND", strip, b.mesh("GROUND", groundMesh(l)), Transform{});
    b.node("SPAWNPOINT01", strip, qvt::translation({kLane0X, 0, 0}));
    b.node("SPAWNPOINT02", strip, qvt::translation({kLane1X, 0, 0}));
    const std::uint32_t staging = b.node("STAGING", strip, qvt::translation({kCentre, 0, -4}));
    const std::uint32_t finish = b.node("FINISH_LINE_NEW_" + level, strip, qvt::translation({0, 0, kQuarterMile}));
    const float post = kHalfAsphalt + 0.25f;
    MeshData gantry;
    for (const float x : {kCentre - post, kCentre + post}) {
        box(gantry, {x - 0.08f, 0, -0.08f}, {x + 0.08f, 2.0f, 0.08f}, l.metal, kMetal);
    }
    box(gantry, {kCentre - post, 1.7f, -0.04f}, {kCentre + post, 2.0f, 0.04f}, l.paint, kBanner);
    b.instance("FINISH_GANTRY", finish, b.mesh("FINISH_GANTRY", finished(gantry)), Transform{});
    // Instances take their node's placement; the mesh placement stays identity.
    const std::uint32_t rampAt = b.node("RAMP", strip, qvt::translation({0, 0, kAsphaltEnd}));
    b.instance("SHUTDOWN_RAMP", rampAt, b.mesh("SHUTDOWN_RAMP", rampMesh(l.concrete)), Transform{});
    addLamps(b, strip, l);
    addSun(b, root);
    b.instance("SKYBOX_" + level, root, b.mesh("SKYBOX", skyMesh(l)), Transform{});
    const std::uint32_t cones = b.mesh("STAGING_CONES", conesMesh(l));

    b.levelRoot(level, 1);
    addCameras(b, root);
    addStartTree(b, strip, l);
    b.entity(qvt::kZoneEntity, "STAGING_ZONE", staging);
    b.entity(qvt::kEntity, "FINISH_LINE", finish);
    b.detailEntity("STAGING_CONES", strip, cones, Transform{});
    addCollision(b);
    b.environment("PHYSICS", {0, -3.826f, 0});  // 9.8 m/s/s
    b.fog("FOG", 1.0, 40.0, 200.0);
    return b.finish();
}

namespace {

// A soft round puff: white, its alpha falling from the middle to the edge.
Bytes smokeTexture() {
    Canvas c(32, 32, {255, 255, 255, 0});
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int dx = 2 * x - 31, dy = 2 * y - 31, r2 = dx * dx + dy * dy;  // (2r)^2, r up to 31
            if (r2 >= 31 * 31) continue;
            const int fall = 255 - 255 * r2 / (31 * 31);
            c.set(x, y, {255, 255, 255, static_cast<std::uint8_t>(fall * fall / 255)});
        }
    }
    return encodeTga(c);
}

// A grey puff facing the camera that grows and fades over 45 frames.
Bytes smokePuffModel() {
    qvt::ModelBuilder b;
    const std::uint32_t root = b.root("FX_SMOKEPUFF_01", {0, 0, 0}, {0, 0, 0});
    const std::uint32_t texture = b.texture("FX_SMOKEPUFF_01.TGA");
    const std::uint32_t smoke = b.material("SMOKE", {{0.3f, 0.3f, 0.3f, 1}, {0.75f, 0.75f, 0.75f, 1}, {0, 0, 0, 1},
                                                     std::nullopt, 0.7, 0, false});
    for (const auto& [time, opacity] : {std::pair{0.0, 0.85}, {15.0, 0.6}, {45.0, 0.0}}) {
        qvt::Block key;
        key.fields = {qvt::doubleField("Opacity", opacity)};
        b.chunk(smoke).keys.push_back({time, key});
    }
    b.chunk(smoke).animationValue = 45;
    const auto scaled = [](float s) { return Transform{{s, 0, 0}, {0, s, 0}, {0, 0, s}, {0, 0, 0}}; };
    const std::uint32_t puff = b.node("PUFF", root, scaled(0.2f));
    b.animate(puff, {{0, scaled(0.2f)}, {20, scaled(0.55f)}, {45, scaled(0.9f)}});
    b.chunk(puff).animationValue = 45;
    MeshData m = texturedQuad({{{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}}}, texture, smoke,
                              kGlassShader, {0.78f, 0.78f, 0.76f, 1});
    m.backFaces = true;
    const std::uint32_t mesh = b.mesh("PUFF", m);
    qvt::Block block;
    block.fields = qvt::transformFields(Transform{});
    block.fields.push_back(qvt::refField("Parent", puff));
    block.fields.push_back(qvt::refField("Model", mesh));
    block.fields.push_back(qvt::intField("Alignment", 1));
    b.add(qvt::makeChunk(qvt::kModelInstance, "PUFF_MESH", block));
    return b.write();
}

}  // namespace

std::vector<qvt::Chunk> peelOutSmokeChunks() {
    LevelBuilder b;
    const std::uint32_t root = b.root("FX_PEELOUTSMOKE_01", {0, 0, 0}, {0, 0, 0});
    const std::uint32_t emitter = b.node("SMOKE_EMITTER", root, qvt::translation({0, 0.04f, 0}));
    b.packageRoot("FX_PEELOUTSMOKE_01_PKG", "FX_PEELOUTSMOKE_01");
    qvt::ParticleData smoke;
    smoke.model = "FX_SMOKEPUFF_01.QVT";
    smoke.count = 24;
    smoke.interval = 1.5f;  // frames; with steps of a frame or half a frame, a spawn every 2 frames
    smoke.speed = 1.4f;
    smoke.spreadTilt = 120;
    smoke.spreadTurn = 360;
    smoke.drag = 0.5f;
    smoke.acceleration = {0, 0.8f, 0};
    b.particleEntity("SMOKE", emitter, smoke);
    return b.finish();
}

void addLevels(SampleGame& game) {
    game.add(Place::Archive, std::string("levels\\") + kDragStripName + ".LVL",
             "drag strip of dragstrip races (level, markers, collision, lighting)", qvt::writeQvt(dragStripChunks()));
    game.add(Place::Archive, "pkg\\FX_PEELOUTSMOKE_01_PKG.PKG", "tyre smoke at the launch (effect package)",
             qvt::writeQvt(peelOutSmokeChunks()));
    game.add(Place::Archive, "FX_SMOKEPUFF_01.QVT", "smoke puff of the tyre-smoke package (particle model)",
             smokePuffModel());
    game.add(Place::Archive, "Images\\FX_SMOKEPUFF_01.TGA", "soft round smoke puff (particle texture)",
             smokeTexture());
}

}  // namespace tvx::sampledata
