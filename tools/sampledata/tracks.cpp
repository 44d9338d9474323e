// The sample game's race tracks, in the chunked container format below
// "levels": the quarter-mile drag strip of the dragstrip races and the four
// street tracks and the test track that quick races and street races load,
// each with its own length and lanes (the race reads a lane's offset as the
// negated x of its start marker), its own colours, lamps and scenery.
// Coordinates: x across the track, y up, z down the track, in the race's
// units (a quarter mile is 157.087 units, so a unit is about 2.56 m).
// Animation keys count frames, 30 a second.
//
// Every track is pre-lit: its surfaces carry their colours as vertex
// colours (the level's time of day tints them), lit by a directional sun
// that casts the shadows; the lamp heads and the start-tree lamps glow
// additively.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "levels.h"
#include "mesh_shapes.h"

namespace tvx::sampledata {

namespace {

using qvt::Float3;
using qvt::Float4;
using qvt::LevelBuilder;
using qvt::MeshData;
using qvt::SurfaceLedge;
using qvt::Transform;

constexpr float kLineWidth = 0.06f;
constexpr float kGrassSide = 650, kGrassBack = -600, kGrassEnd = 900;
constexpr float kRampLength = 8, kRampHeight = 0.8f, kPlatformLength = 6;
constexpr float kCos45 = 0.70710678f;
constexpr float kPitchCos = 0.99026807f, kPitchSin = 0.13917310f;  // 8 degrees down

// Pre-lit colours shared by every track.
constexpr Float4 kBlack{0.06f, 0.06f, 0.06f, 1}, kConcrete{0.6f, 0.6f, 0.57f, 1}, kMetal{0.42f, 0.43f, 0.46f, 1};
constexpr Float4 kAmber{1, 0.6f, 0.05f, 1}, kGreen{0.1f, 1, 0.2f, 1};
constexpr Float4 kTreeBody{0.1f, 0.1f, 0.1f, 1}, kConeOrange{1, 0.42f, 0.08f, 1};

constexpr std::uint32_t kPlainWord = kUntexturedShader;
constexpr std::uint32_t kGlowWord = kUntexturedGlowShader;

struct Looks {
    std::uint32_t grass, asphalt, paint, concrete, metal, glow, sky;
};

struct TrackStyle;
using Scenery = std::function<void(LevelBuilder&, std::uint32_t strip, const Looks&, const TrackStyle&)>;

// What makes one track look like itself.
struct TrackStyle {
    std::string name;
    float length;          // start line to finish line
    float lane0X, lane1X;  // the start markers
    float startZ = 4;      // the strip node (the start line)
    float halfAsphalt, edgeLine;  // from the centre line: the asphalt's edge, the side lines' inner edge
    float asphaltBack = -24, asphaltEnd;
    bool ramp = false;     // the shutdown ramp at the asphalt's end
    const char* groundName = "GRASS";
    Float4 ground, asphalt, paint, skyTop, skyHorizon, lampGlow, banner;
    Float3 fogColour, background;
    float lampSide, lampFirst = -10, lampStep = 20;
    bool twinLamp = true;  // the post beside lane 1 at z = 10 has two heads
    double fogStart, fogEnd;
    Float3 sunAlong;       // a unit vector: the way the sunlight travels
    Scenery scenery;       // more to look at, beside the track
    float centre() const { return (lane0X + lane1X) / 2; }
};

// Heading (about y) then pitch (about x, positive looks down): the camera's
// z column is where it looks.
Transform view(float yawCos, float yawSin, const Float3& at) {
    const float c = yawCos, s = yawSin, cp = kPitchCos, sp = kPitchSin;
    return {{c, 0, -s}, {sp * s, cp, sp * c}, {cp * s, -sp, cp * c}, at};
}

// With the plain word for its two triangles, so that a mesh can mix quads
// with glowing boxes (withUntexturedShader() drops the words when all are plain).
void quad(MeshData& m, float x0, float z0, float x1, float z1, float y, std::uint32_t material, const Float4& c) {
    const std::size_t from = m.positions.size();
    addGroundQuad(m, x0, z0, x1, z1, y, material);
    colourSince(m, from, c);
    m.polyShaders.resize(m.triangles.size(), kPlainWord);
}

Looks addMaterials(LevelBuilder& b, const TrackStyle& t) {
    const auto plain = [&b](const char* name, Float4 diffuse) {
        const Float4 ambient{diffuse[0] * 0.4f, diffuse[1] * 0.4f, diffuse[2] * 0.4f, 1};
        return b.material(name, {ambient, diffuse, {0.1f, 0.1f, 0.1f, 1}, std::nullopt, 1.0, 5.0, false});
    };
    Looks l{};
    l.grass = plain(t.groundName, t.ground);
    l.asphalt = plain("ASPHALT", t.asphalt);
    l.paint = plain("LINE_PAINT", t.paint);
    l.concrete = plain("CONCRETE", kConcrete);
    l.metal = plain("LAMP_METAL", kMetal);
    l.glow = plain("LAMP_GLOW", t.lampGlow);
    l.sky = plain("SKY", t.skyTop);
    return l;
}

// The ground beside the asphalt, the asphalt, the side lines, the dashed
// centre line, the start line and the chequered finish line, in the strip's
// frame (start line at z = 0).
MeshData groundMesh(const Looks& l, const TrackStyle& t) {
    MeshData m;
    const float centre = t.centre();
    const float left = centre - t.halfAsphalt, right = centre + t.halfAsphalt;
    const float runOff = t.asphaltEnd + (t.ramp ? kRampLength + kPlatformLength : 0);
    quad(m, -kGrassSide, kGrassBack, left, kGrassEnd, -0.01f, l.grass, t.ground);
    quad(m, right, kGrassBack, kGrassSide, kGrassEnd, -0.01f, l.grass, t.ground);
    quad(m, left, kGrassBack, right, t.asphaltBack, -0.01f, l.grass, t.ground);
    quad(m, left, runOff, right, kGrassEnd, -0.01f, l.grass, t.ground);
    quad(m, left, t.asphaltBack, right, t.asphaltEnd, 0, l.asphalt, t.asphalt);
    constexpr float kLineY = 0.004f, kMarkY = 0.005f;
    for (const float side : {-1.0f, 1.0f}) {
        const float inner = centre + side * t.edgeLine, outer = centre + side * (t.edgeLine + kLineWidth);
        quad(m, std::min(inner, outer), -8, std::max(inner, outer), t.length + 40, kLineY, l.paint, t.paint);
    }
    const float half = kLineWidth / 2;
    quad(m, centre - half, -8, centre + half, 0, kLineY, l.paint, t.paint);  // solid through the staging area
    for (float z = 2.5f; z + 1.2f < t.length; z += 3.5f) {
        quad(m, centre - half, z, centre + half, z + 1.2f, kLineY, l.paint, t.paint);
    }
    quad(m, centre - t.edgeLine, -0.05f, centre + t.edgeLine, 0.05f, kMarkY, l.paint, t.paint);
    // The lane numbers' bars behind the start line: one in lane 0, two in lane 1.
    for (const float x : {t.lane0X, t.lane1X - 0.15f, t.lane1X + 0.15f}) {
        quad(m, x - 0.05f, -1.6f, x + 0.05f, -0.6f, kMarkY, l.paint, t.paint);
    }
    constexpr int kSquares = 20;
    const float square = 2 * t.edgeLine / kSquares;
    for (int row = 0; row < 2; ++row) {
        const float z0 = t.length + static_cast<float>(row - 1) * square;
        for (int i = 0; i < kSquares; ++i) {
            const float x0 = centre - t.edgeLine + static_cast<float>(i) * square;
            quad(m, x0, z0, x0 + square, z0 + square, kMarkY, l.paint, (i + row) % 2 ? kBlack : t.paint);
        }
    }
    return withUntexturedShader(std::move(m));
}

// The slope up to the platform, and the platform, starting at z = 0.
MeshData rampMesh(std::uint32_t concrete, const TrackStyle& t) {
    MeshData m;
    const float x0 = t.centre() - t.halfAsphalt, x1 = t.centre() + t.halfAsphalt, top = kRampLength + kPlatformLength;
    m.positions = {{x0, 0, 0}, {x0, kRampHeight, kRampLength}, {x1, kRampHeight, kRampLength}, {x1, 0, 0},
                   {x0, kRampHeight, kRampLength}, {x0, kRampHeight, top}, {x1, kRampHeight, top},
                   {x1, kRampHeight, kRampLength}};
    m.triangles = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}};
    m.vertexMaterials.assign(m.positions.size(), concrete);
    colourSince(m, 0, kConcrete);
    addColouredBox(m, {x0, 0, top}, {x1, kRampHeight, top + 0.12f}, concrete, {0.5f, 0.5f, 0.47f, 1});  // the end wall
    return withUntexturedShader(std::move(m));
}

// A lamp post with its lantern on top: the lantern is the highest part, and
// the pole's top meets it, so the post has one head.
MeshData singleLamp(const Looks& l, const TrackStyle& t) {
    MeshData m;
    addColouredBox(m, {-0.04f, 0, -0.04f}, {0.04f, 2.4f, 0.04f}, l.metal, kMetal);
    addColouredBox(m, {-0.12f, 2.4f, -0.12f}, {0.12f, 2.62f, 0.12f}, l.glow, t.lampGlow, kGlowWord);
    addColouredBox(m, {-0.14f, 2.62f, -0.14f}, {0.14f, 2.64f, 0.14f}, l.metal, kMetal);  // the cap
    return withUntexturedShader(std::move(m));
}

// A post with a cross bar and a lantern on a stem at each end: two heads,
// 1.4 apart; the pole and the bar stay more than 0.35 below the lanterns.
MeshData doubleLamp(const Looks& l, const TrackStyle& t) {
    MeshData m;
    addColouredBox(m, {-0.05f, 0, -0.05f}, {0.05f, 2.0f, 0.05f}, l.metal, kMetal);
    addColouredBox(m, {-0.75f, 1.95f, -0.03f}, {0.75f, 2.0f, 0.03f}, l.metal, kMetal);
    for (const float x : {-0.7f, 0.7f}) {
        addColouredBox(m, {x - 0.025f, 2.0f, -0.025f}, {x + 0.025f, 2.4f, 0.025f}, l.metal, kMetal);
        addColouredBox(m, {x - 0.12f, 2.4f, -0.12f}, {x + 0.12f, 2.62f, 0.12f}, l.glow, t.lampGlow, kGlowWord);
        addColouredBox(m, {x - 0.14f, 2.62f, -0.14f}, {x + 0.14f, 2.64f, 0.14f}, l.metal, kMetal);
    }
    return withUntexturedShader(std::move(m));
}

// The sky box, seen from inside: horizon colour below, the sky's above.
MeshData skyMesh(const Looks& l, const TrackStyle& t) {
    MeshData m;
    addColouredBox(m, {-700, -40, -600}, {700, 350, 900}, l.sky, t.skyTop);
    for (std::size_t i = 0; i < m.positions.size(); ++i) m.colors[i] = m.positions[i][1] < 0 ? t.skyHorizon : t.skyTop;
    m.backFaces = true;
    return withUntexturedShader(std::move(m));
}

// Traffic cones either side of the staging area: a detail entity, so they
// take the sun's shading over their pre-lit colours.
MeshData conesMesh(const Looks& l, const TrackStyle& t) {
    MeshData m;
    for (const float z : {-20.0f, -16.0f, -12.0f, -8.0f}) {
        for (const float x : {t.centre() - t.edgeLine + 0.25f, t.centre() + t.edgeLine - 0.25f}) {
            addColouredBox(m, {x - 0.09f, 0, z - 0.09f}, {x + 0.09f, 0.03f, z + 0.09f}, l.concrete, kConeOrange);
            addColouredBox(m, {x - 0.06f, 0.03f, z - 0.06f}, {x + 0.06f, 0.2f, z + 0.06f}, l.concrete, kConeOrange);
            addColouredBox(m, {x - 0.062f, 0.11f, z - 0.062f}, {x + 0.062f, 0.15f, z + 0.062f}, l.paint, t.paint);
        }
    }
    return withUntexturedShader(std::move(m));
}

SurfaceLedge flatLedge(float x0, float z0, float x1, float z1, float y, std::uint32_t material) {
    return {{{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}}, {{0, 1, 2}, {0, 2, 3}}, material};
}

// Collision material indices of the surfaces.
constexpr std::uint32_t kAsphaltSurface = 1, kGrassSurface = 2, kConcreteSurface = 3;

qvt::SurfaceLayout groundSurfaceOf(const TrackStyle& t) {
    constexpr float kSide = 160, kBack = -160, kEnd = 400;
    const float left = t.centre() - t.halfAsphalt, right = t.centre() + t.halfAsphalt;
    return qvt::writeCompactSurface({flatLedge(-kSide, kBack, left, kEnd, 0, kGrassSurface),
                                     flatLedge(left, t.asphaltBack, right, t.asphaltEnd, 0, kAsphaltSurface),
                                     flatLedge(right, kBack, kSide, kEnd, 0, kGrassSurface)});
}

qvt::SurfaceLayout rampSurfaceOf(const TrackStyle& t) {
    const float x0 = t.centre() - t.halfAsphalt, x1 = t.centre() + t.halfAsphalt, top = kRampLength + kPlatformLength;
    SurfaceLedge slope{{{x0, 0, 0}, {x0, kRampHeight, kRampLength}, {x1, kRampHeight, kRampLength}, {x1, 0, 0}},
                       {{0, 1, 2}, {0, 2, 3}},
                       kConcreteSurface};
    return qvt::writeCompactSurface({slope, flatLedge(x0, kRampLength, x1, top, kRampHeight, kConcreteSurface)});
}

void addCameras(LevelBuilder& b, std::uint32_t root, const TrackStyle& t) {
    // The fly-over before the start: four seconds round the cars at the
    // start line, ending behind them.
    const Float3 centre{t.centre(), 1.2f, t.startZ};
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
    const float finish = t.startZ + t.length;
    const Float3 endAt{t.centre() + 3.2f, 1.0f, finish + 8};
    const std::uint32_t end = b.camera("ENDCAM", root, view(-kCos45, -kCos45, endAt), lens);
    b.animate(end, {{0, view(-kCos45, -kCos45, endAt)},
                    {180, view(-kCos45, -kCos45, {endAt[0], 1.4f, finish + 24})}});
    b.chunk(end).animationValue = 180;
    // Trackside cameras for the replay, on lane 0's side looking across.
    const std::pair<const char*, float> trackside[] = {
        {"CAMERA_START", t.startZ - 1}, {"CAMERA_HALF", t.startZ + 80}, {"CAMERA_FINISH", finish}};
    for (const auto& [name, z] : trackside) {
        const std::uint32_t camera =
            b.camera(std::string(name) + "_VIEW", root, view(0, -1, {t.centre() + 5.0f, 0.8f, z}), lens);
        b.cameraEntity(name, camera);
    }
}

// The start-light tree between the lanes: three amber lights and the green.
void addStartTree(LevelBuilder& b, std::uint32_t strip, const Looks& l, const TrackStyle& t) {
    const std::uint32_t tree = b.node("START_TREE", strip, qvt::translation({t.centre(), 0, 0.4f}));
    MeshData body;
    addColouredBox(body, {-0.025f, 0, -0.025f}, {0.025f, 0.47f, 0.025f}, l.metal, kMetal);
    addColouredBox(body, {-0.06f, 0.47f, -0.04f}, {0.06f, 0.94f, 0.04f}, l.metal, kTreeBody);
    b.instance("START_TREE_BODY", tree, b.mesh("START_TREE", withUntexturedShader(body)), Transform{});
    const auto lampMesh = [&](const char* name, const Float4& c) {
        MeshData m;
        addColouredBox(m, {-0.04f, -0.04f, -0.052f}, {0.04f, 0.04f, -0.04f}, l.glow, c, kGlowWord);
        m = withUntexturedShader(std::move(m));
        m.shader = kGlowWord;
        m.polyShaders.clear();
        return b.mesh(name, m);
    };
    const std::uint32_t amber = lampMesh("TREE_LAMP_AMBER", kAmber);
    const std::uint32_t green = lampMesh("TREE_LAMP_GREEN", kGreen);
    const std::uint32_t sound = b.sound("STARTLINE_SOUND", qvt::translation({t.centre(), 0.7f, t.startZ + 0.4f}),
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

// Lamp posts on both sides from behind the staging area to the finish and
// a little beyond; on the drag strip the one beside lane 1 at z = 10 has two
// heads.
void addLamps(LevelBuilder& b, std::uint32_t strip, const Looks& l, const TrackStyle& t) {
    const std::uint32_t single = b.mesh("LAMPPOST", singleLamp(l, t));
    const std::uint32_t twin = t.twinLamp ? b.mesh("LAMPPOST_DOUBLE", doubleLamp(l, t)) : 0;
    int n = 0;
    for (float z = t.lampFirst; z <= t.length + 13; z += t.lampStep) {
        for (const float side : {1.0f, -1.0f}) {
            // (not "0" + std::to_string: GCC 12 at -O3 reports a false -Wrestrict there)
            const std::string number = fmt::format("{:02}", ++n);
            const bool twinHeads = t.twinLamp && side < 0 && z == 10;
            const Transform at = qvt::translation({t.centre() + side * t.lampSide, 0, z});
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
// its node's z axis.
void addSun(LevelBuilder& b, std::uint32_t root, const TrackStyle& t) {
    const Float3& a = t.sunAlong;
    // Two axes at right angles to the direction; the first lies flat.
    const float flat = std::max(0.0001f, a[0] * a[0] + a[2] * a[2]);
    const float inv = 1 / std::sqrt(flat);
    const Float3 x{a[2] * inv, 0, -a[0] * inv};
    const Float3 y{a[1] * x[2] - a[2] * x[1], a[2] * x[0] - a[0] * x[2], a[0] * x[1] - a[1] * x[0]};
    const Transform at = t.name == kDragStripName
                             ? Transform{{0.6f, 0, 0.8f}, {-0.64f, 0.6f, 0.48f}, a, {288, 480, -216}}
                             : Transform{x, y, a, {-600 * a[0], -600 * a[1], -600 * a[2]}};
    qvt::LightData sun;
    sun.diffuse = {1, 0.96f, 0.88f};
    sun.intensity = 0.9f;
    sun.directional = true;
    b.light("SUN", root, at, sun);
}

void addCollision(LevelBuilder& b, const TrackStyle& t) {
    const std::uint32_t asphalt = b.physicsMaterial("ASPHALT", 1.0, 0.15);
    const std::uint32_t concrete = b.physicsMaterial("CONCRETE", 0.9, 0.2);
    const std::uint32_t ground = b.physicsObject("GROUND_COLLISION", qvt::translation({0, 0, t.startZ}),
                                                 groundSurfaceOf(t).bytes, {asphalt, true, false, 1.0});
    const std::uint32_t ramp =
        t.ramp ? b.physicsObject("RAMP_COLLISION", qvt::translation({0, 0, t.startZ + t.asphaltEnd}),
                                 rampSurfaceOf(t).bytes, {concrete, true, false, 1.0})
               : 0;
    b.physicsEntity("GROUND", ground, "ASPHALT");
    if (ramp) b.physicsEntity("RAMP", ramp, "CONCRETE");
    // Inside the grass (leaf -2) or outside it (leaf -3), in world coordinates.
    constexpr float kClipSide = 160, kClipBack = -160, kClipEnd = 400;
    qvt::ClipTreeData clip;
    clip.planes = {{0, 1, 0, 0, -kClipSide},
                   {0, -1, 0, 0, -kClipSide},
                   {0, 0, 0, 1, t.startZ + kClipBack},
                   {0, 0, 0, -1, -(t.startZ + kClipEnd)}};
    clip.nodes = {{0, 1, -3}, {1, 2, -3}, {2, 3, -3}, {3, -2, -3}};
    clip.valueF001 = 4;
    clip.vectorF002 = {-kClipSide, -1, t.startZ + kClipBack};
    clip.vectorF003 = {kClipSide, 8, t.startZ + kClipEnd};
    b.clipEntity("STRIP_CLIPPER", b.clipTree("STRIP_CLIP", clip));
}

std::vector<qvt::Chunk> trackChunks(const TrackStyle& t) {
    LevelBuilder b;
    const std::string& level = t.name;
    const std::uint32_t root = b.root(level, t.fogColour, t.background);
    const Looks l = addMaterials(b, t);

    const std::uint32_t strip = b.node("STRIP", root, qvt::translation({0, 0, t.startZ}));
    b.instance("GROUND", strip, b.mesh("GROUND", groundMesh(l, t)), Transform{});
    b.node("SPAWNPOINT01", strip, qvt::translation({t.lane0X, 0, 0}));
    b.node("SPAWNPOINT02", strip, qvt::translation({t.lane1X, 0, 0}));
    const std::uint32_t staging = b.node("STAGING", strip, qvt::translation({t.centre(), 0, -4}));
    const std::uint32_t finish = b.node("FINISH_LINE_NEW_" + level, strip, qvt::translation({0, 0, t.length}));
    const float post = t.halfAsphalt + 0.25f;
    MeshData gantry;
    for (const float x : {t.centre() - post, t.centre() + post}) {
        addColouredBox(gantry, {x - 0.08f, 0, -0.08f}, {x + 0.08f, 2.0f, 0.08f}, l.metal, kMetal);
    }
    addColouredBox(gantry, {t.centre() - post, 1.7f, -0.04f}, {t.centre() + post, 2.0f, 0.04f}, l.paint, t.banner);
    b.instance("FINISH_GANTRY", finish, b.mesh("FINISH_GANTRY", withUntexturedShader(gantry)), Transform{});
    // Instances take their node's placement; the mesh placement stays identity.
    if (t.ramp) {
        const std::uint32_t rampAt = b.node("RAMP", strip, qvt::translation({0, 0, t.asphaltEnd}));
        b.instance("SHUTDOWN_RAMP", rampAt, b.mesh("SHUTDOWN_RAMP", rampMesh(l.concrete, t)), Transform{});
    }
    addLamps(b, strip, l, t);
    if (t.scenery) t.scenery(b, strip, l, t);
    addSun(b, root, t);
    b.instance("SKYBOX_" + level, root, b.mesh("SKYBOX", skyMesh(l, t)), Transform{});
    const std::uint32_t cones = b.mesh("STAGING_CONES", conesMesh(l, t));

    b.levelRoot(level, 1);
    addCameras(b, root, t);
    addStartTree(b, strip, l, t);
    b.entity(qvt::kZoneEntity, "STAGING_ZONE", staging);
    b.entity(qvt::kEntity, "FINISH_LINE", finish);
    b.detailEntity("STAGING_CONES", strip, cones, Transform{});
    addCollision(b, t);
    b.environment("PHYSICS", {0, -3.826f, 0});  // 9.8 m/s/s
    b.fog("FOG", 1.0, t.fogStart, t.fogEnd);
    return b.finish();
}

// ---- scenery ---------------------------------------------------------------

// Adds one mesh of scenery under the strip.
void addProp(LevelBuilder& b, std::uint32_t strip, const std::string& name, MeshData m) {
    b.instance(name, strip, b.mesh(name, withUntexturedShader(std::move(m))), Transform{});
}

// The test track: tyre stacks and red and white barrier blocks along both
// sides, and a timing board over lane 1's side at the start.
void testTrackScenery(LevelBuilder& b, std::uint32_t strip, const Looks& l, const TrackStyle& t) {
    MeshData m;
    const Float4 red{0.8f, 0.1f, 0.08f, 1}, white{0.92f, 0.92f, 0.9f, 1}, rubber{0.08f, 0.08f, 0.09f, 1};
    int i = 0;
    for (float z = -12; z < t.length + 30; z += 2.5f, ++i) {
        for (const float side : {-1.0f, 1.0f}) {
            const float x = t.centre() + side * (t.halfAsphalt + 0.45f);
            addColouredBox(m, {x - 0.15f, 0, z}, {x + 0.15f, 0.3f, z + 2.4f}, l.concrete, i % 2 ? red : white);
        }
    }
    for (float z = 20; z < t.length; z += 40) {
        for (const float side : {-1.0f, 1.0f}) {
            const float x = t.centre() + side * (t.halfAsphalt + 1.2f);
            for (int level = 0; level < 4; ++level) {
                const float y = 0.09f * static_cast<float>(level);
                addColouredBox(m, {x - 0.16f, y, z - 0.16f}, {x + 0.16f, y + 0.085f, z + 0.16f}, l.concrete, rubber);
            }
        }
    }
    const float bx = t.centre() - t.halfAsphalt - 2.2f;
    addColouredBox(m, {bx - 0.05f, 0, 1.9f}, {bx + 0.05f, 2.2f, 2.0f}, l.metal, kMetal);
    addColouredBox(m, {bx - 1.0f, 2.2f, 1.9f}, {bx + 1.0f, 2.9f, 2.0f}, l.metal, {0.05f, 0.05f, 0.06f, 1});
    addColouredBox(m, {bx - 0.9f, 2.35f, 1.88f}, {bx + 0.9f, 2.75f, 1.9f}, l.glow, {1, 0.55f, 0.05f, 1}, kGlowWord);
    addProp(b, strip, "TEST_BARRIERS", std::move(m));
}

// The lakefront: a low wall and the lake on lane 0's side, a row of trees on
// the other.
void lakefrontScenery(LevelBuilder& b, std::uint32_t strip, const Looks& l, const TrackStyle& t) {
    MeshData wall, water, trees;
    const float wallX = t.centre() + t.halfAsphalt + 0.6f;
    addColouredBox(wall, {wallX, 0, -30}, {wallX + 0.3f, 0.35f, t.length + 60}, l.concrete, {0.72f, 0.7f, 0.64f, 1});
    quad(water, wallX + 0.3f, -500, 640, 800, -0.005f, l.paint, {0.12f, 0.32f, 0.52f, 1});
    for (float z = -60; z < 400; z += 37) quad(water, wallX + 4, z, 640, z + 1.5f, 0, l.paint, {0.3f, 0.5f, 0.68f, 1});
    int i = 0;
    for (float z = -20; z < t.length + 40; z += 9, ++i) {
        const float x = t.centre() - t.halfAsphalt - 3.5f - static_cast<float>(i % 3);
        const float h = 2.2f + 0.4f * static_cast<float>(i % 4);
        addColouredBox(trees, {x - 0.12f, 0, z - 0.12f}, {x + 0.12f, h * 0.45f, z + 0.12f}, l.concrete, {0.36f, 0.24f, 0.14f, 1});
        addColouredBox(trees, {x - 0.9f, h * 0.45f, z - 0.9f}, {x + 0.9f, h, z + 0.9f}, l.grass,
            i % 2 ? Float4{0.16f, 0.42f, 0.16f, 1} : Float4{0.22f, 0.5f, 0.2f, 1});
    }
    addProp(b, strip, "LAKE_WALL", std::move(wall));
    addProp(b, strip, "LAKE_WATER", std::move(water));
    addProp(b, strip, "LAKE_TREES", std::move(trees));
}

// The docks: rows of shipping containers in four colours on both sides and
// two gantry cranes.
void docksScenery(LevelBuilder& b, std::uint32_t strip, const Looks& l, const TrackStyle& t) {
    MeshData boxes, cranes;
    const Float4 colours[4] = {{0.7f, 0.16f, 0.1f, 1}, {0.12f, 0.3f, 0.6f, 1}, {0.18f, 0.45f, 0.22f, 1},
                               {0.85f, 0.5f, 0.1f, 1}};
    int i = 0;
    for (float z = -30; z < t.length + 40; z += 2.6f, ++i) {
        for (const float side : {-1.0f, 1.0f}) {
            const float x = t.centre() + side * (t.halfAsphalt + 1.6f);
            const int stack = 1 + (i * 7 + (side > 0 ? 3 : 0)) % 3;
            for (int level = 0; level < stack; ++level) {
                const float y = 1.0f * static_cast<float>(level);
                addColouredBox(boxes, {x - 0.95f, y, z}, {x + 0.95f, y + 0.98f, z + 2.45f}, l.concrete,
                    colours[(i + level + (side > 0 ? 1 : 0)) % 4]);
            }
        }
    }
    const Float4 yellow{0.9f, 0.72f, 0.1f, 1};
    for (const float z : {40.0f, 110.0f}) {
        for (const float x : {t.centre() - t.halfAsphalt - 4.0f, t.centre() + t.halfAsphalt + 4.0f}) {
            addColouredBox(cranes, {x - 0.2f, 0, z - 0.2f}, {x + 0.2f, 9.0f, z + 0.2f}, l.metal, yellow);
            addColouredBox(cranes, {x - 0.2f, 0, z + 3.8f}, {x + 0.2f, 9.0f, z + 4.2f}, l.metal, yellow);
        }
        addColouredBox(cranes, {t.centre() - t.halfAsphalt - 4.3f, 9.0f, z - 0.3f},
            {t.centre() + t.halfAsphalt + 4.3f, 9.6f, z + 4.3f}, l.metal, yellow);
    }
    addProp(b, strip, "DOCK_CONTAINERS", std::move(boxes));
    addProp(b, strip, "DOCK_CRANES", std::move(cranes));
}

// The old town: brick houses of differing heights along both pavements,
// with lit windows in rows.
void oldTownScenery(LevelBuilder& b, std::uint32_t strip, const Looks& l, const TrackStyle& t) {
    MeshData houses, windows;
    const Float4 bricks[3] = {{0.55f, 0.26f, 0.18f, 1}, {0.62f, 0.5f, 0.36f, 1}, {0.45f, 0.3f, 0.26f, 1}};
    int i = 0;
    for (float z = -30; z < t.length + 50; z += 6, ++i) {
        for (const float side : {-1.0f, 1.0f}) {
            const float inner = t.centre() + side * (t.halfAsphalt + 1.4f);
            const float outer = inner + side * 4.0f;
            const float h = 3.0f + static_cast<float>((i * 5 + (side > 0 ? 2 : 0)) % 4);
            addColouredBox(houses, {std::min(inner, outer), 0, z}, {std::max(inner, outer), h, z + 5.8f}, l.concrete,
                bricks[(i + (side > 0 ? 1 : 0)) % 3]);
            for (float y = 1.0f; y + 0.6f < h; y += 1.2f) {
                for (float wz = z + 0.8f; wz + 0.6f < z + 5.8f; wz += 1.6f) {
                    addColouredBox(windows, {inner - side * 0.01f - 0.01f, y, wz}, {inner - side * 0.01f + 0.01f, y + 0.6f, wz + 0.6f},
                        l.glow, {0.9f, 0.75f, 0.4f, 1}, kGlowWord);
                }
            }
        }
    }
    addProp(b, strip, "TOWN_HOUSES", std::move(houses));
    addProp(b, strip, "TOWN_WINDOWS", std::move(windows));
}

// The airfield: a wide runway shoulder, hangars and a control tower on lane
// 1's side, a windsock on lane 0's.
void airfieldScenery(LevelBuilder& b, std::uint32_t strip, const Looks& l, const TrackStyle& t) {
    MeshData field;
    const float left = t.centre() - t.halfAsphalt, right = t.centre() + t.halfAsphalt;
    quad(field, left - 6, -60, left, t.length + 80, -0.005f, l.asphalt, {0.36f, 0.36f, 0.38f, 1});
    quad(field, right, -60, right + 6, t.length + 80, -0.005f, l.asphalt, {0.36f, 0.36f, 0.38f, 1});
    for (float z = 0; z < t.length + 60; z += 12) {
        quad(field, left - 5.5f, z, left - 5.3f, z + 6, 0, l.paint, {0.95f, 0.78f, 0.1f, 1});
    }
    const Float4 hangar{0.55f, 0.58f, 0.6f, 1}, door{0.3f, 0.32f, 0.36f, 1};
    for (const float z : {30.0f, 70.0f, 110.0f}) {
        addColouredBox(field, {left - 26, 0, z}, {left - 12, 6, z + 24}, l.concrete, hangar);
        addColouredBox(field, {left - 12.05f, 0.2f, z + 3}, {left - 11.95f, 5, z + 21}, l.concrete, door);
    }
    addColouredBox(field, {left - 18, 0, -20}, {left - 15, 9, -17}, l.concrete, {0.8f, 0.8f, 0.78f, 1});
    addColouredBox(field, {left - 18.5f, 9, -20.5f}, {left - 14.5f, 10.5f, -16.5f}, l.glow, {0.4f, 0.7f, 0.9f, 1}, kGlowWord);
    addColouredBox(field, {right + 8, 0, 60}, {right + 8.08f, 3, 60.08f}, l.metal, kMetal);
    addColouredBox(field, {right + 8.08f, 2.5f, 60}, {right + 9.2f, 2.8f, 60.1f}, l.paint, {1, 0.45f, 0.05f, 1});
    addProp(b, strip, "AIRFIELD", std::move(field));
}

// ---- the tracks ------------------------------------------------------------

TrackStyle dragStrip() {
    TrackStyle t;
    t.name = kDragStripName;
    t.length = kQuarterMile;
    t.lane0X = kLane0X;
    t.lane1X = kLane1X;
    t.startZ = kDragStripStartZ;
    t.halfAsphalt = 4.4f;
    t.edgeLine = 3.9f;
    t.asphaltEnd = 211;
    t.ramp = true;
    t.ground = {0.3f, 0.5f, 0.22f, 1};
    t.asphalt = {0.27f, 0.27f, 0.29f, 1};
    t.paint = {0.93f, 0.93f, 0.89f, 1};
    t.skyTop = {0.3f, 0.5f, 0.84f, 1};
    t.skyHorizon = {0.76f, 0.83f, 0.93f, 1};
    t.lampGlow = {1, 0.86f, 0.55f, 1};
    t.banner = {0.85f, 0.12f, 0.1f, 1};
    t.fogColour = {0.66f, 0.72f, 0.8f};
    t.background = {0.47f, 0.64f, 0.88f};
    t.lampSide = 5.2f;
    t.fogStart = 40;
    t.fogEnd = 200;
    t.sunAlong = {-0.48f, -0.8f, 0.36f};
    return t;
}

// A street track: narrower than the strip, its lanes where the race's table
// of stock tracks puts them, no shutdown ramp and no double lamp.
TrackStyle streetTrack(std::string name, float length, float lane0X, float lane1X) {
    TrackStyle t = dragStrip();
    t.name = std::move(name);
    t.length = length;
    t.lane0X = lane0X;
    t.lane1X = lane1X;
    t.halfAsphalt = 2.9f;
    t.edgeLine = 2.45f;
    t.asphaltEnd = length + 60;
    t.ramp = false;
    t.twinLamp = false;
    return t;
}

std::vector<TrackStyle> otherTracks() {
    std::vector<TrackStyle> tracks;
    TrackStyle test = streetTrack("TRACK_TEST_00", 157.48f, 1.1643f, -1.227f);
    test.groundName = "CONCRETE_PAD";
    test.ground = {0.52f, 0.52f, 0.5f, 1};
    test.asphalt = {0.36f, 0.36f, 0.37f, 1};
    test.paint = {0.98f, 0.85f, 0.1f, 1};
    test.skyTop = {0.62f, 0.66f, 0.72f, 1};
    test.skyHorizon = {0.85f, 0.86f, 0.88f, 1};
    test.banner = {0.1f, 0.1f, 0.12f, 1};
    test.fogColour = {0.8f, 0.8f, 0.82f};
    test.background = {0.75f, 0.77f, 0.8f};
    test.lampSide = 4.4f;
    test.lampStep = 40;
    test.fogStart = 30;
    test.fogEnd = 160;
    test.sunAlong = {0.3f, -0.9f, 0.316f};
    test.scenery = testTrackScenery;
    tracks.push_back(std::move(test));

    TrackStyle lake = streetTrack("TRACK_01", 157.48f, 0.8292f, -1.1616f);
    lake.ground = {0.36f, 0.55f, 0.26f, 1};
    lake.asphalt = {0.24f, 0.24f, 0.27f, 1};
    lake.skyTop = {0.32f, 0.42f, 0.72f, 1};
    lake.skyHorizon = {0.98f, 0.7f, 0.45f, 1};
    lake.lampGlow = {0.85f, 0.92f, 1, 1};
    lake.banner = {0.1f, 0.35f, 0.75f, 1};
    lake.fogColour = {0.9f, 0.72f, 0.58f};
    lake.background = {0.95f, 0.68f, 0.48f};
    lake.lampSide = 3.4f;
    lake.fogStart = 50;
    lake.fogEnd = 220;
    lake.sunAlong = {-0.6f, -0.5f, -0.624f};
    lake.scenery = lakefrontScenery;
    tracks.push_back(std::move(lake));

    TrackStyle docks = streetTrack("TRACK_02", 164.715f, 0.9424f, -1.1616f);
    docks.groundName = "DOCK_CONCRETE";
    docks.ground = {0.42f, 0.42f, 0.42f, 1};
    docks.asphalt = {0.2f, 0.2f, 0.22f, 1};
    docks.paint = {0.9f, 0.9f, 0.85f, 1};
    docks.skyTop = {0.2f, 0.24f, 0.36f, 1};
    docks.skyHorizon = {0.6f, 0.5f, 0.5f, 1};
    docks.lampGlow = {1, 0.62f, 0.2f, 1};
    docks.banner = {0.9f, 0.72f, 0.1f, 1};
    docks.fogColour = {0.5f, 0.48f, 0.52f};
    docks.background = {0.4f, 0.38f, 0.45f};
    docks.lampSide = 3.3f;
    docks.lampStep = 16;
    docks.fogStart = 25;
    docks.fogEnd = 150;
    docks.sunAlong = {0.55f, -0.7f, -0.456f};
    docks.scenery = docksScenery;
    tracks.push_back(std::move(docks));

    TrackStyle town = streetTrack("TRACK_03", 164.57f, 1.0553f, -1.1616f);
    town.groundName = "PAVEMENT";
    town.ground = {0.58f, 0.55f, 0.5f, 1};
    town.asphalt = {0.33f, 0.28f, 0.25f, 1};
    town.paint = {0.95f, 0.92f, 0.8f, 1};
    town.skyTop = {0.45f, 0.55f, 0.75f, 1};
    town.skyHorizon = {0.92f, 0.86f, 0.72f, 1};
    town.lampGlow = {1, 0.8f, 0.45f, 1};
    town.banner = {0.2f, 0.5f, 0.25f, 1};
    town.fogColour = {0.85f, 0.8f, 0.7f};
    town.background = {0.8f, 0.78f, 0.7f};
    town.lampSide = 3.6f;
    town.lampStep = 15;
    town.fogStart = 35;
    town.fogEnd = 180;
    town.sunAlong = {-0.2f, -0.85f, 0.487f};
    town.scenery = oldTownScenery;
    tracks.push_back(std::move(town));

    TrackStyle air = streetTrack("TRACK_04", 157.48f, 0.9743f, -1.1616f);
    air.ground = {0.42f, 0.6f, 0.3f, 1};
    air.asphalt = {0.3f, 0.3f, 0.32f, 1};
    air.paint = {0.96f, 0.96f, 0.96f, 1};
    air.skyTop = {0.25f, 0.55f, 0.95f, 1};
    air.skyHorizon = {0.82f, 0.9f, 0.98f, 1};
    air.banner = {0.95f, 0.45f, 0.05f, 1};
    air.fogColour = {0.78f, 0.85f, 0.95f};
    air.background = {0.55f, 0.75f, 0.98f};
    air.lampSide = 4.0f;
    air.lampStep = 30;
    air.fogStart = 60;
    air.fogEnd = 260;
    air.sunAlong = {0.4f, -0.75f, 0.527f};
    air.scenery = airfieldScenery;
    tracks.push_back(std::move(air));
    return tracks;
}

}  // namespace

qvt::SurfaceLayout groundSurface() { return groundSurfaceOf(dragStrip()); }
qvt::SurfaceLayout rampSurface() { return rampSurfaceOf(dragStrip()); }
std::vector<qvt::Chunk> dragStripChunks() { return trackChunks(dragStrip()); }

std::vector<TrackFile> trackFiles() {
    std::vector<TrackFile> out;
    for (const TrackStyle& t : otherTracks()) {
        out.push_back({t.name, t.length, t.lane0X, t.lane1X, trackChunks(t)});
    }
    return out;
}

}  // namespace tvx::sampledata
