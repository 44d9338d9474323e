// Levels and effect packages of the sample game, in the chunked container
// format: the race tracks (tracks.cpp) and the car dealer's showroom below
// "levels", the four smoke packages of the race below "pkg", and their
// particle models at the archive's top level beside the other models. In the
// race's units (a quarter mile is 157.087 units, so a unit is about 2.56 m);
// animation keys count frames, 30 a second.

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
using qvt::Transform;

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

// How a puff of smoke looks over its life.
struct PuffLook {
    std::string name;
    Float4 colour;                   // of its vertices: the texture is white
    double life;                     // frames
    std::array<float, 3> sizes;      // at 0, at `growAt` and at the end
    double growAt;
    std::array<double, 2> opacity;   // at 0 and at `fadeAt`; 0 at the end
    double fadeAt;
};

const PuffLook kTyreSmoke{"FX_SMOKEPUFF_01", {0.78f, 0.78f, 0.76f, 1}, 45, {0.2f, 0.55f, 0.9f}, 20, {0.85, 0.6}, 15};
const PuffLook kPipeSmoke{"FX_SMOKEPUFF_PIPE", {0.62f, 0.66f, 0.74f, 1}, 30, {0.06f, 0.18f, 0.32f}, 12, {0.6, 0.4}, 10};
const PuffLook kBlackSmoke{"FX_SMOKEPUFF_BLACK", {0.1f, 0.1f, 0.1f, 1}, 60, {0.25f, 0.7f, 1.3f}, 25, {0.9, 0.7}, 20};

// A puff facing the camera that grows and fades.
Bytes puffModel(const PuffLook& look) {
    qvt::ModelBuilder b;
    const std::uint32_t root = b.root(look.name, {0, 0, 0}, {0, 0, 0});
    const std::uint32_t texture = b.texture("FX_SMOKEPUFF_01.TGA");
    const std::uint32_t smoke = b.material("SMOKE", {{0.3f, 0.3f, 0.3f, 1}, {0.75f, 0.75f, 0.75f, 1}, {0, 0, 0, 1},
                                                     std::nullopt, 0.7, 0, false});
    for (const auto& [time, opacity] :
         {std::pair{0.0, look.opacity[0]}, {look.fadeAt, look.opacity[1]}, {look.life, 0.0}}) {
        qvt::Block key;
        key.fields = {qvt::doubleField("Opacity", opacity)};
        b.chunk(smoke).keys.push_back({time, key});
    }
    b.chunk(smoke).animationValue = look.life;
    const auto scaled = [](float s) { return Transform{{s, 0, 0}, {0, s, 0}, {0, 0, s}, {0, 0, 0}}; };
    const std::uint32_t puff = b.node("PUFF", root, scaled(look.sizes[0]));
    b.animate(puff, {{0, scaled(look.sizes[0])}, {look.growAt, scaled(look.sizes[1])}, {look.life, scaled(look.sizes[2])}});
    b.chunk(puff).animationValue = look.life;
    MeshData m = texturedQuad({{{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}}}, texture, smoke,
                              kGlassShader, look.colour);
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

// A package of one particle system at a node a little above its origin.
std::vector<qvt::Chunk> smokePackage(const std::string& name, const qvt::ParticleData& particles) {
    LevelBuilder b;
    const std::string stem = name.substr(0, name.rfind("_PKG"));
    const std::uint32_t root = b.root(stem, {0, 0, 0}, {0, 0, 0});
    const std::uint32_t emitter = b.node("SMOKE_EMITTER", root, qvt::translation({0, 0.04f, 0}));
    b.packageRoot(name, stem);
    b.particleEntity("SMOKE", emitter, particles);
    return b.finish();
}

qvt::ParticleData particles(const std::string& model, std::uint32_t count, float speed, float tilt, float rise) {
    qvt::ParticleData p;
    p.model = model;
    p.count = count;
    p.interval = 1.5f;  // frames; with steps of a frame or half a frame, a spawn every 2 frames
    p.speed = speed;
    p.spreadTilt = tilt;
    p.spreadTurn = 360;
    p.drag = 0.5f;
    p.acceleration = {0, rise, 0};
    return p;
}

// ---- the showroom ------------------------------------------------------------

constexpr std::uint32_t kPlainWord = kUntexturedShader;
constexpr std::uint32_t kGlowWord = kUntexturedGlowShader;

// Cosine and sine of k x 22.5 degrees (no trigonometry here, so the bytes
// are the same on every machine).
constexpr std::array<std::array<float, 2>, 16> kTurns{{{1, 0}, {0.9238795f, 0.38268343f}, {0.70710678f, 0.70710678f},
                                                       {0.38268343f, 0.9238795f}, {0, 1}, {-0.38268343f, 0.9238795f},
                                                       {-0.70710678f, 0.70710678f}, {-0.9238795f, 0.38268343f}, {-1, 0},
                                                       {-0.9238795f, -0.38268343f}, {-0.70710678f, -0.70710678f},
                                                       {-0.38268343f, -0.9238795f}, {0, -1}, {0.38268343f, -0.9238795f},
                                                       {0.70710678f, -0.70710678f}, {0.9238795f, -0.38268343f}}};

// A round platform: a disc of 16 sides at height y facing up, with a ring
// of another colour round its edge.
void addDisc(MeshData& m, float radius, float y, std::uint32_t material, const Float4& inner, const Float4& ring) {
    const auto centre = static_cast<std::uint32_t>(m.positions.size());
    m.positions.push_back({0, y, 0});
    for (const auto& t : kTurns) m.positions.push_back({radius * 0.9f * t[0], y, radius * 0.9f * t[1]});
    for (const auto& t : kTurns) m.positions.push_back({radius * t[0], y, radius * t[1]});
    for (const auto& t : kTurns) m.positions.push_back({radius * t[0], 0, radius * t[1]});
    for (std::uint32_t k = 0; k < 16; ++k) {
        const std::uint32_t a = centre + 1 + k, b = centre + 1 + (k + 1) % 16;
        m.triangles.push_back({centre, b, a});
        m.triangles.push_back({a, b + 16, a + 16});
        m.triangles.push_back({a, b, b + 16});
        m.triangles.push_back({a + 16, b + 32, a + 32});
        m.triangles.push_back({a + 16, b + 16, b + 32});
    }
    m.vertexMaterials.resize(m.positions.size(), material);
    m.colors.resize(centre + 17, inner);
    m.colors.resize(m.positions.size(), ring);
}

// The car dealer's showroom: a tiled floor with a turntable in the middle
// (the car stands on SPAWNPOINT01), walls with bright windows and posters,
// ceiling lamps as point lights (the lighting tables have no row for it, so
// they are all its light).
std::vector<qvt::Chunk> showroomChunks() {
    LevelBuilder b;
    const std::string level = "AUTOSALES";
    const std::uint32_t root = b.root(level, {0.2f, 0.2f, 0.22f}, {0.16f, 0.17f, 0.2f});
    const auto plain = [&b](const char* name, Float4 diffuse) {
        return b.material(name, {{diffuse[0] * 0.4f, diffuse[1] * 0.4f, diffuse[2] * 0.4f, 1}, diffuse,
                                 {0.1f, 0.1f, 0.1f, 1}, std::nullopt, 1.0, 5.0, false});
    };
    const std::uint32_t floor = plain("FLOOR_TILES", {0.85f, 0.85f, 0.82f, 1});
    const std::uint32_t wall = plain("WALLS", {0.9f, 0.88f, 0.82f, 1});
    const std::uint32_t glow = plain("GLOW", {1, 1, 0.95f, 1});
    const std::uint32_t metal = plain("METAL", {0.4f, 0.42f, 0.45f, 1});

    constexpr float kHalf = 7, kHeight = 3.2f, kTile = 0.7f;
    MeshData room;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) {
            const float x0 = -kHalf + static_cast<float>(i) * kTile, z0 = -kHalf + static_cast<float>(j) * kTile;
            const std::size_t from = room.positions.size();
            addGroundQuad(room, x0, z0, x0 + kTile, z0 + kTile, 0, floor);
            colourSince(room, from, (i + j) % 2 ? Float4{0.82f, 0.82f, 0.8f, 1} : Float4{0.28f, 0.29f, 0.33f, 1});
            room.polyShaders.resize(room.triangles.size(), kPlainWord);
        }
    }
    const Float4 wallColour{0.86f, 0.84f, 0.78f, 1}, ceiling{0.7f, 0.7f, 0.68f, 1};
    addColouredBox(room, {-kHalf - 0.2f, 0, -kHalf - 0.2f}, {kHalf + 0.2f, kHeight, -kHalf}, wall, wallColour);
    addColouredBox(room, {-kHalf - 0.2f, 0, kHalf}, {kHalf + 0.2f, kHeight, kHalf + 0.2f}, wall, wallColour);
    addColouredBox(room, {-kHalf - 0.2f, 0, -kHalf}, {-kHalf, kHeight, kHalf}, wall, wallColour);
    addColouredBox(room, {kHalf, 0, -kHalf}, {kHalf + 0.2f, kHeight, kHalf}, wall, wallColour);
    addColouredBox(room, {-kHalf - 0.2f, kHeight, -kHalf - 0.2f}, {kHalf + 0.2f, kHeight + 0.2f, kHalf + 0.2f}, wall, ceiling);
    // Windows on the far wall, posters on the side walls, a skirting board.
    for (const float x : {-5.0f, -1.7f, 1.7f}) {
        addColouredBox(room, {x, 0.6f, kHalf - 0.02f}, {x + 3.0f, 2.6f, kHalf}, glow, {0.75f, 0.86f, 0.98f, 1}, kGlowWord);
    }
    const Float4 posters[3] = {{0.8f, 0.12f, 0.1f, 1}, {0.1f, 0.3f, 0.75f, 1}, {0.95f, 0.7f, 0.1f, 1}};
    for (int i = 0; i < 3; ++i) {
        const float z = -4.5f + 3.5f * static_cast<float>(i);
        addColouredBox(room, {-kHalf, 1.0f, z}, {-kHalf + 0.02f, 2.4f, z + 2.0f}, wall, posters[i]);
        addColouredBox(room, {kHalf - 0.02f, 1.0f, z}, {kHalf, 2.4f, z + 2.0f}, wall, posters[2 - i]);
    }
    for (const float side : {-1.0f, 1.0f}) {
        addColouredBox(room, {-kHalf, 0, side * kHalf - 0.03f}, {kHalf, 0.12f, side * kHalf + 0.03f}, metal,
                    {0.2f, 0.2f, 0.22f, 1});
    }
    // The ceiling lamps, drawn glowing.
    for (const float x : {-3.5f, 3.5f}) {
        for (const float z : {-3.5f, 3.5f}) {
            addColouredBox(room, {x - 0.5f, kHeight - 0.06f, z - 0.5f}, {x + 0.5f, kHeight, z + 0.5f}, glow,
                        {1, 0.97f, 0.9f, 1}, kGlowWord);
        }
    }
    MeshData turntable;
    addDisc(turntable, 1.4f, 0.04f, metal, {0.36f, 0.37f, 0.4f, 1}, {0.75f, 0.75f, 0.78f, 1});

    const std::uint32_t hall = b.node("SHOWROOM", root, Transform{});
    b.instance("ROOM", hall, b.mesh("ROOM", withUntexturedShader(room)), Transform{});
    b.instance("TURNTABLE", hall, b.mesh("TURNTABLE", withUntexturedShader(turntable)), Transform{});
    b.node("SPAWNPOINT01", hall, qvt::translation({0, 0.04f, 0}));
    qvt::LightData lamp;
    lamp.diffuse = {1, 0.96f, 0.9f};
    lamp.intensity = 0.8f;
    lamp.safeRange = 9;
    lamp.farAttenuationEnd = 10;
    for (const float x : {-3.5f, 3.5f}) {
        for (const float z : {-3.5f, 3.5f}) {
            b.light(fmt::format("CEILING_LAMP_{}{}", x < 0 ? 'L' : 'R', z < 0 ? 'B' : 'F'), hall,
                    qvt::translation({x, kHeight - 0.3f, z}), lamp);
        }
    }

    b.levelRoot(level, 1);
    const qvt::CameraData lens{0.05, 100, -0.7, 0.7, -0.5, 0.5, 1};
    const std::uint32_t corner = b.camera("SHOWROOM_VIEW", root, qvt::translation({5, 1.6f, -5}), lens);
    b.cameraEntity("CAMERA_CORNER", corner);
    const std::uint32_t asphalt = b.physicsMaterial("FLOOR", 1.0, 0.15);
    const qvt::SurfaceLedge ground{{{-kHalf, 0, -kHalf}, {-kHalf, 0, kHalf}, {kHalf, 0, kHalf}, {kHalf, 0, -kHalf}},
                                   {{0, 1, 2}, {0, 2, 3}},
                                   1};
    const std::uint32_t object = b.physicsObject("FLOOR_COLLISION", Transform{},
                                                 qvt::writeCompactSurface({ground}).bytes, {asphalt, true, false, 1.0});
    b.physicsEntity("FLOOR", object, "FLOOR");
    b.environment("PHYSICS", {0, -3.826f, 0});
    return b.finish();
}

}  // namespace

std::vector<qvt::Chunk> peelOutSmokeChunks() {
    LevelBuilder b;
    const std::uint32_t root = b.root("FX_PEELOUTSMOKE_01", {0, 0, 0}, {0, 0, 0});
    const std::uint32_t emitter = b.node("SMOKE_EMITTER", root, qvt::translation({0, 0.04f, 0}));
    b.packageRoot("FX_PEELOUTSMOKE_01_PKG", "FX_PEELOUTSMOKE_01");
    qvt::ParticleData smoke = particles("FX_SMOKEPUFF_01.QVT", 24, 1.4f, 120, 0.8f);
    b.particleEntity("SMOKE", emitter, smoke);
    return b.finish();
}

void addLevels(SampleGame& game) {
    game.add(Place::Archive, std::string("levels\\") + kDragStripName + ".LVL",
             "drag strip of dragstrip races (level, markers, collision, lighting)", qvt::writeQvt(dragStripChunks()));
    for (const TrackFile& track : trackFiles()) {
        game.add(Place::Archive, "levels\\" + track.name + ".LVL",
                 fmt::format("race track of quick and street races, {} long (level)", track.length),
                 qvt::writeQvt(track.chunks));
    }
    game.add(Place::Archive, "levels\\AUTOSALES.LVL", "showroom of the garage's car view (level)",
             qvt::writeQvt(showroomChunks()));
    game.add(Place::Archive, "pkg\\FX_PEELOUTSMOKE_01_PKG.PKG", "tyre smoke at the launch (effect package)",
             qvt::writeQvt(peelOutSmokeChunks()));
    game.add(Place::Archive, "pkg\\FX_TAILPIPEFLAMESMOKE_PKG_01.PKG", "race: tail-pipe smoke of the nitrous (effect package)",
             qvt::writeQvt(smokePackage("FX_TAILPIPEFLAMESMOKE_PKG_01", particles("FX_SMOKEPUFF_PIPE.QVT", 48, 0.7f, 40, 0.4f))));
    game.add(Place::Archive, "pkg\\FX_CAR_SMOKE.PKG", "race: grey car smoke, loaded and never emitted (effect package)",
             qvt::writeQvt(smokePackage("FX_CAR_SMOKE_PKG", particles("FX_SMOKEPUFF_01.QVT", 24, 0.8f, 60, 0.6f))));
    game.add(Place::Archive, "pkg\\E_CAR_SMOKE_BLACK.PKG", "race: black smoke of a blown engine (effect package)",
             qvt::writeQvt(smokePackage("E_CAR_SMOKE_BLACK_PKG", particles("FX_SMOKEPUFF_BLACK.QVT", 24, 1.0f, 30, 1.2f))));
    game.add(Place::Archive, "FX_SMOKEPUFF_01.QVT", "smoke puff of the tyre-smoke package (particle model)",
             puffModel(kTyreSmoke));
    game.add(Place::Archive, "FX_SMOKEPUFF_PIPE.QVT", "bluish puff of the tail-pipe smoke (particle model)",
             puffModel(kPipeSmoke));
    game.add(Place::Archive, "FX_SMOKEPUFF_BLACK.QVT", "black puff of a blown engine (particle model)",
             puffModel(kBlackSmoke));
    game.add(Place::Archive, "Images\\FX_SMOKEPUFF_01.TGA", "soft round smoke puff (particle texture)",
             smokeTexture());
}

}  // namespace tvx::sampledata
