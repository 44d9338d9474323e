// Models of the sample game, in the chunked container format: car bodies at
// the archive's top level under the names the car list gives (upper case,
// ".QVT"), the part models beside them, and their textures below "Images".
// Measures are in the race's units (a unit is about 2.56 m): a car is about
// 1.6 long, 0.8 wide and 0.63 high, its wheels 0.27 across.
//
// The scene draws no material colour: a surface shows its texture times its
// vertex colour, and the candy-coat surfaces (texture names holding
// "CANDYCOAT_") take the paint. So the car bodies colour themselves through
// textures: the paint panels carry a candy-coat texture that is transparent
// where the paint shows and opaque on seams, lamps and stripes; glass, trim,
// grille, bumpers (a "CHROMEEFFECT_" part), tyres, rims, brakes and plate
// have textures of their own. The brake lights and the tail-pipe flames glow
// additively by their vertex colours, and the ground shadow darkens what is
// below it (ZERO/SRC_COLOR).

#include "models.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "image_writer.h"
#include "mesh_shapes.h"

namespace tvx::sampledata {

namespace {

using qvt::Float2;
using qvt::Float3;
using qvt::Float4;
using qvt::MeshData;
using qvt::ModelBuilder;
using qvt::Transform;
using qvt::UInt3;

// Cosine and sine of k x 22.5 degrees, k = 0 to 15.
struct Turn {
    float c, s;
};
constexpr std::array<Turn, 16> circle() {
    constexpr float q[5] = {1.0f, 0.9238795f, 0.70710678f, 0.38268343f, 0.0f};
    std::array<Turn, 16> out{};
    for (int k = 0; k < 16; ++k) {
        const int quadrant = k / 4, i = k % 4;
        const float c = q[i], s = q[4 - i];
        const Turn t[4] = {{c, s}, {-s, c}, {-c, -s}, {s, -c}};
        out[static_cast<std::size_t>(k)] = t[quadrant];
    }
    return out;
}
constexpr std::array<Turn, 16> kCircle = circle();

struct CarStyle {
    std::string name;       // model name, upper case
    Float4 paint;           // the paint material's colour
    Rgba stripe;            // the racing stripes of the candy-coat texture
    float halfWidth, halfLength, sill, shoulder, roof;  // body measures
    float cabinFront, cabinBack;                        // cabin's z extent
    float headlightX, headlightY;  // the right headlight's centre (body frame)
    bool lampPods;                 // headlights in pods on the wings, else in the front panel
};

// Car A is a hot rod with its headlights in pods on the wings, where the
// race's headlight table puts them: (0.147, 0.42, 0.742) in the model.
const CarStyle kCarA{"CARA_01", {0.78f, 0.08f, 0.06f, 1}, {240, 240, 236}, 0.36f, 0.775f, 0.09f, 0.34f, 0.56f,
                     0.08f, -0.4f, 0.147f, 0.4f, true};
const CarStyle kCarB{"CARB_02", {0.1f, 0.3f, 0.8f, 1}, {26, 26, 30}, 0.38f, 0.82f, 0.09f, 0.33f, 0.54f,
                     0.12f, -0.46f, 0.26f, 0.27f, false};
// Car C, the pace car and the multiplayer test peer's car: a green estate
// with a long roof and cream stripes.
const CarStyle kCarC{"CARB_01", {0.1f, 0.55f, 0.2f, 1}, {236, 226, 190}, 0.37f, 0.8f, 0.09f, 0.33f, 0.56f,
                     0.1f, -0.62f, 0.25f, 0.27f, false};

constexpr float kWheelRadius = 0.135f;
constexpr float kWheelHalfWidth = 0.05f;
constexpr float kRideHeight = 0.02f;  // the body node above the car's origin
constexpr float kWheelY = kWheelRadius - kRideHeight;  // wheel centres in the body's frame
constexpr float kArchRadius = 0.16f;
constexpr float kHeadlightZ = 0.742f;  // car A's; the light nodes of both cars sit this far from the front

float axleOf(const CarStyle& s) { return s.halfLength - 0.29f; }
float grilleHalfWidth(const CarStyle& s) { return s.halfWidth - 0.2f; }
float grilleTop(const CarStyle& s) { return s.lampPods ? s.shoulder - 0.04f : s.headlightY - 0.05f; }

std::string candyCoatName(const CarStyle& s) { return "CANDYCOAT_" + s.name + ".TGA"; }

// The candy-coat texture is an atlas of four parts: the sides across the top,
// the front and the back below them, the top (bonnet, boot and roof) at the
// bottom.
constexpr int kAtlas = 128;
constexpr UvRect kSideUv{0, 0, 1, 48.0f / kAtlas};
constexpr UvRect kFrontUv{0, 48.0f / kAtlas, 0.5f, 96.0f / kAtlas};
constexpr UvRect kBackUv{0.5f, 48.0f / kAtlas, 1, 96.0f / kAtlas};
constexpr UvRect kTopUv{0, 96.0f / kAtlas, 1, 1};

// The paint panels of a box: the sides, front, back and top parts of the
// atlas, each face's picture upright.
std::array<FaceLook, 6> paintLooks(std::uint32_t paint, std::uint32_t candy) {
    const auto look = [&](const UvRect& uv, bool turned) { return FaceLook{paint, kOpaqueShader, candy, uv, turned}; };
    return {look(kSideUv, true), look(kSideUv, false), look(kTopUv, false),
            look(kTopUv, false), look(kFrontUv, false), look(kBackUv, true)};
}

std::array<FaceLook, 6> sameLooks(std::uint32_t material, std::uint32_t shader, std::uint32_t texture) {
    std::array<FaceLook, 6> out;
    out.fill({material, shader, texture, {}, false});
    return out;
}

struct CarLooks {
    std::uint32_t candy, glassTexture, trimTexture, grilleTexture, chromeTexture, lampTexture;
    std::uint32_t paint, glass, trim;
};

// The body: paint panels, glass cabin with a painted roof, rear wing, an
// alpha-tested grille in the front's dark opening and chrome bumpers.
MeshData bodyMesh(const CarStyle& s, const CarLooks& k) {
    const float w = s.halfWidth, l = s.halfLength;
    MeshData body;
    addTexturedBox(body, {-w, s.sill, -l}, {w, s.shoulder, l}, paintLooks(k.paint, k.candy));
    std::array<FaceLook, 6> cabin = sameLooks(k.glass, kGlassShader, k.glassTexture);
    cabin[0].turned = true;
    cabin[5].turned = true;
    cabin[2] = paintLooks(k.paint, k.candy)[2];  // the roof
    cabin[3] = cabin[2];
    addTexturedBox(body, {-w + 0.05f, s.shoulder, s.cabinBack}, {w - 0.05f, s.roof, s.cabinFront}, cabin);
    const auto trim = sameLooks(k.trim, kOpaqueShader, k.trimTexture);
    addTexturedBox(body, {-w + 0.02f, s.shoulder + 0.1f, -l}, {w - 0.02f, s.shoulder + 0.12f, -l + 0.12f}, trim);
    for (const float x : {-w + 0.1f, w - 0.14f}) {
        addTexturedBox(body, {x, s.shoulder, -l + 0.04f}, {x + 0.04f, s.shoulder + 0.1f, -l + 0.08f}, trim);
    }
    const float grille = grilleHalfWidth(s);
    addTexturedBox(body, {-grille, s.sill + 0.05f, l}, {grille, grilleTop(s), l + 0.006f},
                   sameLooks(k.trim, kAlphaTestShader, k.grilleTexture));
    const auto chrome = sameLooks(k.trim, kOpaqueShader, k.chromeTexture);
    addTexturedBox(body, {-w - 0.008f, s.sill - 0.016f, l - 0.02f}, {w + 0.008f, s.sill + 0.04f, l + 0.028f}, chrome);
    addTexturedBox(body, {-w - 0.008f, s.sill - 0.016f, -l - 0.028f}, {w + 0.008f, s.sill + 0.04f, -l + 0.02f},
                   chrome);
    if (s.lampPods) {
        std::array<FaceLook, 6> pod = chrome;
        pod[4].texture = k.lampTexture;  // the lamp looks forward (+z)
        for (const float x : {-s.headlightX, s.headlightX}) {
            addTexturedBox(body, {x - 0.045f, s.shoulder, kHeadlightZ - 0.1f},
                           {x + 0.045f, 2 * s.headlightY - s.shoulder, kHeadlightZ + 0.003f}, pod);
        }
    }
    body.texture = k.candy;
    body.material = k.paint;
    body.shader = kOpaqueShader;
    return body;
}

std::vector<qvt::Chunk> carChunks(const CarStyle& s) {
    ModelBuilder b;
    CarLooks k{};
    k.candy = b.texture(candyCoatName(s));
    const std::uint32_t envTexture = b.texture("CANDYCOAT_01.TGA");
    k.glassTexture = b.texture("GLASS_01.TGA");
    k.trimTexture = b.texture("TRIM_01.TGA");
    k.grilleTexture = b.texture("GRILLE_01.TGA");
    k.chromeTexture = b.texture("CHROMEEFFECT_01.TGA");
    if (s.lampPods) k.lampTexture = b.texture("HEADLAMP_01.TGA");
    k.paint = b.material("PAINT", {{0.2f, 0.2f, 0.2f, 1}, s.paint, {1, 1, 1, 1}, std::nullopt, 1.0, 40.0, true});
    k.glass = b.material("GLASS", {{0.05f, 0.05f, 0.05f, 1}, {0.15f, 0.2f, 0.25f, 1}, {1, 1, 1, 1}, std::nullopt, 0.6,
                                   80.0, false});
    k.trim = b.material("TRIM", {{0.02f, 0.02f, 0.02f, 1}, {0.05f, 0.05f, 0.05f, 1}, {0.3f, 0.3f, 0.3f, 1},
                                 std::nullopt, 1.0, 10.0, false});
    // The body node comes before the root in the file; the scene puts the
    // root first all the same.
    Transform bodyAt = qvt::translation({0, kRideHeight, 0});
    const std::uint32_t bodyNode = b.add(qvt::makeChunk(qvt::kNode, "BODY"));
    const std::uint32_t root = b.root(s.name, {0.55f, 0.6f, 0.7f}, {0.1f, 0.12f, 0.2f});
    qvt::Block bodyBlock;
    bodyBlock.fields = qvt::transformFields(bodyAt);
    // Two fields of the types that carry a pair of elements of their value
    // type (here 4-byte integers and 64-bit floats) and a word; nothing reads
    // them, but the fields after them must still be found.
    Bytes low, high, lowDouble, highDouble;
    qvt::put32(low, 0);
    qvt::put32(high, 255);
    qvt::putDouble(lowDouble, 0.0);
    qvt::putDouble(highDouble, 1.0);
    bodyBlock.fields.push_back(qvt::pairField("ShadeLimits", qvt::kPair + qvt::kInt, low, high, 1));
    bodyBlock.fields.push_back(qvt::pairField("BlendLimits", qvt::kPair + qvt::kDouble, lowDouble, highDouble, 0));
    bodyBlock.fields.push_back(qvt::refField("Parent", root));
    b.chunk(bodyNode).params = bodyBlock;

    const float w = s.halfWidth, l = s.halfLength;
    MeshData body = bodyMesh(s, k);
    body.passCount = 2;
    body.extra = {qvt::intField("ShaderPass2", 0x0000A11B), qvt::refField("TexturePass2Stage1", envTexture)};

    // Far away: one painted box.
    MeshData lod;
    addTexturedBox(lod, {-w, s.sill, -l}, {w, s.roof, l}, paintLooks(k.paint, k.candy));
    lod.texture = k.candy;
    lod.material = k.paint;
    lod.shader = kOpaqueShader;
    const std::uint32_t lodMesh = b.mesh(s.name + "_BODY_LOD1", lod);
    body.lods = {lodMesh, 0, 0, 0};
    const std::uint32_t bodyMesh = b.mesh(s.name + "_BODY", body);
    b.instance("BODY_MESH", bodyNode, bodyMesh, Transform{});

    // Wheels, brake lights, exhausts and plate, relative to the body node.
    const float axle = axleOf(s), track = w - 0.04f;
    b.node("TIRE_FRONT_LEFT", bodyNode, qvt::translation({-track, kWheelY, axle}));
    b.node("TIRE_FRONT_RIGHT", bodyNode, qvt::translation({track, kWheelY, axle}));
    b.node("TIRE_BACK_LEFT", bodyNode, qvt::translation({-track, kWheelY, -axle}));
    b.node("TIRE_BACK_RIGHT", bodyNode, qvt::translation({track, kWheelY, -axle}));
    b.node("BRAKELIGHT_01", bodyNode, qvt::translation({-w + 0.08f, s.shoulder - 0.05f, -l}));
    b.node("BRAKELIGHT_02", bodyNode, qvt::translation({w - 0.08f, s.shoulder - 0.05f, -l}));
    b.node("BOOST_NODE_01", bodyNode, qvt::translation({-0.14f, s.sill + 0.02f, -l - 0.028f}));
    b.node("BOOST_NODE_02", bodyNode, qvt::translation({0.14f, s.sill + 0.02f, -l - 0.028f}));
    b.node("LICENSEPLATE_01", bodyNode, qvt::translation({0, s.sill + 0.08f, -l - 0.004f}));
    qvt::LightData headlight;
    headlight.diffuse = {1, 0.95f, 0.8f};
    headlight.spotDirection = {0, -0.1f, 1};
    headlight.intensity = 1.5f;
    headlight.spotAngle = 0.5f;
    headlight.safeRange = 12;
    headlight.farAttenuationEnd = 16;
    headlight.spot = true;
    const float lampZ = kHeadlightZ - (kCarA.halfLength - l);
    b.light("HEADLIGHT_LEFT", bodyNode, qvt::translation({-s.headlightX, s.headlightY, lampZ}), headlight);
    b.light("HEADLIGHT_RIGHT", bodyNode, qvt::translation({s.headlightX, s.headlightY, lampZ}), headlight);

    // The antenna sways back and forth once a second (30 frames).
    const Float3 antennaAt{-w + 0.08f, s.roof, s.cabinBack + 0.04f};
    const std::uint32_t antenna = b.node("ANTENNA", bodyNode, qvt::translation(antennaAt));
    b.animate(antenna, {{0, qvt::rotationX(0.96f, 0.28f, antennaAt)},
                        {15, qvt::rotationX(0.96f, -0.28f, antennaAt)},
                        {30, qvt::rotationX(0.96f, 0.28f, antennaAt)}});
    b.chunk(antenna).animationValue = 30;
    MeshData rod = texturedBox({-0.004f, 0, -0.004f}, {0.004f, 0.24f, 0.004f}, k.trim, k.trimTexture);
    rod.clipFar = 24.0;
    const std::uint32_t rodMesh = b.mesh(s.name + "_ANTENNA", rod);
    b.instance("ANTENNA_MESH", antenna, rodMesh, Transform{});

    // The fog chunk's values belong to the level; the model only carries it.
    qvt::Block fog;
    fog.fields = {qvt::doubleField("FogStart", 20.0), qvt::doubleField("FogEnd", 160.0)};
    b.add(qvt::makeChunk(qvt::kFog, "FOG", fog));
    return b.chunks();
}

// Where a disc's texture coordinates lie: a circle of the texture.
struct UvDisc {
    float u, v, radius;
};

// A disc of 16 rim vertices around a centre vertex, normal along +x or -x,
// with texture coordinates of its own.
void addCap(MeshData& m, float x, float radius, bool facesPlusX, std::uint32_t shadeKey, std::uint32_t material,
            std::uint32_t texture, const UvDisc& uv) {
    const std::uint32_t centre = vertexCount(m);
    const auto uvCentre = static_cast<std::uint32_t>(m.uvs.size());
    m.positions.push_back({x, 0, 0});
    m.uvs.push_back({uv.u, uv.v});
    for (const Turn& t : kCircle) {
        m.positions.push_back({x, radius * t.c, radius * t.s});
        m.uvs.push_back({uv.u + uv.radius * t.c, uv.v - uv.radius * t.s});
    }
    for (std::uint32_t i = 0; i < 17; ++i) {
        m.shadeIndices.push_back(shadeKey);
        m.vertexMaterials.push_back(material);
    }
    for (std::uint32_t k = 0; k < 16; ++k) {
        const std::uint32_t a = 1 + k, b = 1 + (k + 1) % 16;
        const UInt3 t = facesPlusX ? UInt3{0, a, b} : UInt3{0, b, a};
        m.triangles.push_back({centre + t[0], centre + t[1], centre + t[2]});
        m.uvIndices.push_back({uvCentre + t[0], uvCentre + t[1], uvCentre + t[2]});
        m.polyTextures.push_back(texture);
    }
}

MeshData wheelMesh(bool right, std::uint32_t tire, std::uint32_t rim, std::uint32_t rimTexture,
                   std::uint32_t tireTexture) {
    MeshData m;
    // The tread: two rings whose vertices at one angle share a smoothing key,
    // so the tyre looks round. Its texture coordinates run four times round
    // the top half of the tyre texture; the ring of coordinates closes on
    // itself with a 17th entry, so the seam does not run back across it.
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? -kWheelHalfWidth : kWheelHalfWidth;
        for (std::uint32_t k = 0; k < 16; ++k) {
            const Turn& t = kCircle[k];
            m.positions.push_back({x, kWheelRadius * t.c, kWheelRadius * t.s});
            m.shadeIndices.push_back(k);
            m.vertexMaterials.push_back(tire);
        }
        for (std::uint32_t k = 0; k <= 16; ++k) m.uvs.push_back({static_cast<float>(k) / 4, side == 0 ? 0.0f : 0.5f});
    }
    for (std::uint32_t k = 0; k < 16; ++k) {
        const std::uint32_t j = (k + 1) % 16;
        const std::uint32_t a = k, b = 16 + k, c = 16 + j, d = j;
        const std::uint32_t ua = k, ub = 17 + k, uc = 18 + k, ud = k + 1;
        m.triangles.push_back({a, d, c});
        m.uvIndices.push_back({ua, ud, uc});
        m.triangles.push_back({a, c, b});
        m.uvIndices.push_back({ua, uc, ub});
        m.polyTextures.push_back(tireTexture);
        m.polyTextures.push_back(tireTexture);
    }
    // The rim on the outside, the tyre's wall (the plain lower half of the
    // tyre texture) on the inside.
    const float outer = right ? kWheelHalfWidth : -kWheelHalfWidth;
    addCap(m, outer, kWheelRadius * 0.72f, right, 100, rim, rimTexture, {0.5f, 0.5f, 0.5f});
    addCap(m, -outer, kWheelRadius * 0.9f, !right, 101, tire, tireTexture, {0.5f, 0.75f, 0.2f});
    m.shader = kOpaqueShader;
    return m;
}

// A rim set: the wheel models of the left and right wheels, named
// "<set>_L" and "<set>_R", with the set's rim texture.
std::vector<qvt::Chunk> rimChunks(const std::string& set, const std::string& rimImage, bool right) {
    const std::string name = set + (right ? "_R" : "_L");
    ModelBuilder b;
    const std::uint32_t root = b.root(name, {0, 0, 0}, {0, 0, 0});
    const std::uint32_t rimTexture = b.texture(rimImage);
    const std::uint32_t tireTexture = b.texture("TIRE_01.TGA");
    const std::uint32_t tire = b.material("TIRE", {{0.02f, 0.02f, 0.02f, 1}, {0.08f, 0.08f, 0.08f, 1}, {0.1f, 0.1f, 0.1f, 1}, std::nullopt, 1.0, 5.0, false});
    const std::uint32_t rim = b.material("RIM", {{0.2f, 0.2f, 0.2f, 1}, {0.8f, 0.8f, 0.85f, 1}, {1, 1, 1, 1}, std::nullopt, 1.0, 60.0, true});
    const std::uint32_t mesh = b.mesh(name, wheelMesh(right, tire, rim, rimTexture, tireTexture));
    b.instance("WHEEL", root, mesh, Transform{});
    return b.chunks();
}

const CarStyle& styleOf(const std::string& car) {
    for (const CarStyle* s : {&kCarA, &kCarB, &kCarC}) {
        if (s->name == car) return *s;
    }
    throw std::invalid_argument("no sample car body " + car);
}

}  // namespace

std::vector<qvt::Chunk> carBodyChunks() { return carChunks(kCarA); }

std::vector<qvt::Chunk> wheelChunks(bool right) { return rimChunks("STOCK_B", "STOCK_B.TGA", right); }

namespace {

Bytes diskBrakeModel() {
    ModelBuilder b;
    const std::uint32_t root = b.root("Car_DiskBrake_01", {0, 0, 0}, {0, 0, 0});
    const std::uint32_t diskTexture = b.texture("DISK_01.TGA");
    const std::uint32_t caliperTexture = b.texture("CALIPER_01.TGA");
    const std::uint32_t steel = b.material("STEEL", {{0.2f, 0.2f, 0.2f, 1}, {0.55f, 0.55f, 0.58f, 1}, {1, 1, 1, 1}, std::nullopt, 1.0, 30.0, false});
    const std::uint32_t caliper = b.material("CALIPER", {{0.2f, 0.05f, 0.05f, 1}, {0.85f, 0.7f, 0.1f, 1}, {1, 1, 1, 1}, std::nullopt, 1.0, 20.0, false});
    MeshData disk;
    addCap(disk, 0.006f, 0.094f, true, 0, steel, diskTexture, {0.5f, 0.5f, 0.5f});
    addCap(disk, -0.006f, 0.094f, false, 1, steel, diskTexture, {0.5f, 0.5f, 0.5f});
    disk.polyTextures.clear();
    disk.texture = diskTexture;
    disk.shader = kOpaqueShader;
    const std::uint32_t diskMesh = b.mesh("DISK", disk);
    b.instance("DISK", root, diskMesh, Transform{});
    const std::uint32_t caliperMesh =
        b.mesh("CALIPER", texturedBox({-0.016f, 0.047f, -0.024f}, {0.016f, 0.1f, 0.024f}, caliper, caliperTexture));
    b.instance("CALIPER", root, caliperMesh, Transform{});
    return b.write();
}

// Glowing red, added to what is behind it (not dimmed at night).
Bytes brakeLightModel() {
    ModelBuilder b;
    const std::uint32_t root = b.root("Car_BrakeLight_01", {0, 0, 0}, {0, 0, 0});
    qvt::MaterialData red{{0.3f, 0, 0, 1}, {1, 0.1f, 0.05f, 1}, {0, 0, 0, 1}, Float4{1, 0.1f, 0.05f, 1}, 1.0, 0, false};
    const std::uint32_t glow = b.material("BRAKE_GLOW", red);
    MeshData lamp = plainBox({-0.047f, -0.02f, -0.008f}, {0.047f, 0.02f, 0.0f}, glow);
    lamp.colors.assign(lamp.positions.size(), Float4{1, 0.12f, 0.06f, 1});
    lamp.shader = kAdditiveShader & ~0x8000u;
    const std::uint32_t mesh = b.mesh("BRAKELIGHT", lamp);
    b.instance("BRAKELIGHT", root, mesh, Transform{});
    return b.write();
}

// A soft dark patch under the car, multiplied into the ground.
Bytes shadowModel() {
    ModelBuilder b;
    const std::uint32_t root = b.root("Car_Shadow", {0, 0, 0}, {0, 0, 0});
    const std::uint32_t texture = b.texture("CAR_SHADOW.TGA");
    const std::uint32_t dark = b.material("SHADOW", {{0, 0, 0, 1}, {0.3f, 0.3f, 0.3f, 1}, {0, 0, 0, 1}, std::nullopt, 1.0, 0, false});
    constexpr float kHalfX = 0.46f, kHalfZ = 0.9f, kY = 0.008f;
    const MeshData m = texturedQuad({{{-kHalfX, kY, -kHalfZ}, {-kHalfX, kY, kHalfZ}, {kHalfX, kY, kHalfZ}, {kHalfX, kY, -kHalfZ}}},
                                    texture, dark, kModulateShader, {1, 1, 1, 1});
    b.instance("SHADOW", root, b.mesh("SHADOW", m), Transform{});
    return b.write();
}

Bytes licensePlateModel() {
    ModelBuilder b;
    const std::uint32_t root = b.root("Car_LicensePlate_01", {0, 0, 0}, {0, 0, 0});
    const std::uint32_t texture = b.texture("LICENSEPLATE_01.TGA");
    const std::uint32_t plate = b.material("PLATE", {{0.3f, 0.3f, 0.3f, 1}, {1, 1, 1, 1}, {0.2f, 0.2f, 0.2f, 1}, std::nullopt, 1.0, 10.0, false});
    std::array<FaceLook, 6> looks = sameLooks(plate, kOpaqueShader, texture);
    looks[5].turned = true;  // the back face shows the plate upright
    MeshData m;
    addBox(m, {-0.07f, -0.025f, -0.004f}, {0.07f, 0.025f, 0}, looks);
    m.polyShaders.clear();
    m.texture = texture;
    m.material = plate;
    m.shader = kOpaqueShader;
    b.instance("PLATE", root, b.mesh("PLATE", m), Transform{});
    return b.write();
}

// Two crossed quads along -z (out of the tail pipe), glowing from white-hot
// to orange; their length flickers through three keys in 6 frames, looping.
Bytes tailpipeFlameModel() {
    ModelBuilder b;
    const std::uint32_t root = b.root("FX_TAILPIPEFLAME_01", {0, 0, 0}, {0, 0, 0});
    const std::uint32_t fire = b.material("FLAME", {{0, 0, 0, 1}, {1, 0.6f, 0.2f, 1}, {0, 0, 0, 1}, Float4{1, 0.6f, 0.2f, 1}, 1.0, 0, false});
    const auto corners = [](float length) {
        return std::vector<Float3>{{0, -0.024f, 0},     {0, 0.024f, 0},     {0, 0.008f, -length},     {0, -0.008f, -length},
                                   {-0.024f, 0, 0},     {0.024f, 0, 0},     {0.008f, 0, -length},     {-0.008f, 0, -length}};
    };
    MeshData m;
    m.positions = corners(0.22f);
    m.triangles = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}};
    const Float4 hot{1, 0.92f, 0.7f, 1}, tip{0.9f, 0.3f, 0.05f, 1};
    m.colors = {hot, hot, tip, tip, hot, hot, tip, tip};
    m.material = fire;
    m.shader = kAdditiveShader & ~0x8000u;
    m.backFaces = true;
    const std::uint32_t mesh = b.mesh("FLAME", m);
    for (const auto& [time, length] : {std::pair{0.0, 0.22f}, {3.0, 0.3f}, {6.0, 0.22f}}) {
        qvt::Block key;
        key.fields = {qvt::vec3Array("VertexLoc", corners(length))};
        b.chunk(mesh).keys.push_back({time, key});
    }
    b.chunk(mesh).animationValue = 6;
    b.instance("FLAME", root, mesh, Transform{});
    return b.write();
}

// The pixel of a measure on a span of `size` pixels from `first` that covers
// the measures lo to hi.
int pixelOf(float value, float lo, float hi, int first, int size) {
    return first + static_cast<int>((value - lo) / (hi - lo) * static_cast<float>(size) + 0.5f);
}

// One part of the atlas and the measures of the car it covers: across its
// width from aLo to aHi, down its height from bTop to bBottom.
struct AtlasPart {
    int x, y, w, h;         // pixels
    float aLo, aHi;         // measures across
    float bBottom, bTop;    // measures up
};

void fillPart(Canvas& c, const AtlasPart& p, float a0, float a1, float b0, float b1, Rgba colour) {
    const int x0 = pixelOf(a0, p.aLo, p.aHi, p.x, p.w), x1 = pixelOf(a1, p.aLo, p.aHi, p.x, p.w);
    const int y0 = pixelOf(b1, p.bTop, p.bBottom, p.y, p.h), y1 = pixelOf(b0, p.bTop, p.bBottom, p.y, p.h);
    c.fillRect(x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1), colour);
}

// A lamp: a light face inside a thin dark rim.
void lampPart(Canvas& c, const AtlasPart& p, float a, float b, float halfA, float halfB, Rgba light) {
    fillPart(c, p, a - halfA, a + halfA, b - halfB, b + halfB, {60, 60, 58});
    fillPart(c, p, a - halfA + 0.006f, a + halfA - 0.006f, b - halfB + 0.006f, b + halfB - 0.006f, light);
}

void outline(Canvas& c, const AtlasPart& p, Rgba seam) { c.strokeRect(p.x, p.y, p.w, p.h, 1, seam); }

struct Atlas {
    AtlasPart side, front, back, top;
};

Atlas atlasOf(const CarStyle& s) {
    const float w = s.halfWidth, l = s.halfLength;
    return {{0, 0, kAtlas, 48, -l, l, s.sill, s.shoulder},
            {0, 48, 64, 48, -w, w, s.sill, s.shoulder},
            {64, 48, 64, 48, -w, w, s.sill, s.shoulder},
            {0, 96, kAtlas, 32, -l, l, -w, w}};
}

// Panels of the atlas: the sides, front, back and top, each up to its
// outline.
void forEachPanel(const Atlas& a, const auto& paint) {
    for (const AtlasPart* p : {&a.side, &a.front, &a.back, &a.top}) paint(*p);
}

// What every paint texture of a body shows over the paint: wheel arches,
// sill, seams and door handle, marker lamps, head, tail and reversing lamps,
// the grille opening and the plate recess. `stripes` adds the racing stripes
// of the body's own candy-coat texture.
void drawBodyDetails(Canvas& c, const CarStyle& s, bool stripes) {
    const Rgba seam{46, 46, 50}, dark{16, 16, 18}, headlamp{252, 248, 222}, taillamp{205, 22, 16};
    const float w = s.halfWidth, l = s.halfLength, axle = axleOf(s);
    const Atlas a = atlasOf(s);

    for (const float z : {-axle, axle}) {
        for (int y = 0; y < a.side.h; ++y) {
            for (int x = 0; x < a.side.w; ++x) {
                const float mz = -l + (static_cast<float>(x) + 0.5f) / static_cast<float>(a.side.w) * 2 * l;
                const float my = s.shoulder - (static_cast<float>(y) + 0.5f) / static_cast<float>(a.side.h) *
                                                  (s.shoulder - s.sill);
                const float dz = mz - z, dy = my - kWheelY;
                if (dz * dz + dy * dy < kArchRadius * kArchRadius) c.set(a.side.x + x, a.side.y + y, dark);
            }
        }
    }
    fillPart(c, a.side, -l, l, s.sill, s.sill + 0.02f, {36, 36, 40});
    if (stripes) fillPart(c, a.side, -l, l, s.shoulder - 0.025f, s.shoulder - 0.016f, s.stripe);
    for (const float z : {s.cabinFront + 0.04f, s.cabinBack + 0.08f}) {
        fillPart(c, a.side, z, z + 0.008f, s.sill + 0.02f, s.shoulder, seam);
    }
    fillPart(c, a.side, s.cabinBack + 0.12f, s.cabinBack + 0.18f, s.shoulder - 0.055f, s.shoulder - 0.044f,
             {175, 175, 180});
    fillPart(c, a.side, l - 0.08f, l - 0.03f, s.shoulder - 0.065f, s.shoulder - 0.045f, {255, 150, 20});
    fillPart(c, a.side, -l + 0.03f, -l + 0.08f, s.shoulder - 0.065f, s.shoulder - 0.045f, {200, 30, 20});

    // Front: headlights, and the dark grille opening below or between them.
    fillPart(c, a.front, -grilleHalfWidth(s), grilleHalfWidth(s), s.sill + 0.05f, grilleTop(s), dark);
    if (!s.lampPods) {
        for (const float x : {-s.headlightX, s.headlightX}) lampPart(c, a.front, x, s.headlightY, 0.06f, 0.028f, headlamp);
    }

    // Back: tail lamps (under the brake lights), reversing lamps, plate recess.
    for (const float x : {-w + 0.08f, w - 0.08f}) lampPart(c, a.back, x, s.shoulder - 0.05f, 0.055f, 0.025f, taillamp);
    for (const float x : {-w + 0.17f, w - 0.17f}) {
        lampPart(c, a.back, x, s.shoulder - 0.05f, 0.025f, 0.016f, {235, 235, 235});
    }
    fillPart(c, a.back, -0.105f, 0.105f, s.sill + 0.05f, s.sill + 0.11f, {34, 34, 38});

    // Top: two stripes down the length, bonnet and boot seams.
    if (stripes) {
        for (const float x : {-0.08f, 0.03f}) fillPart(c, a.top, -l, l, x, x + 0.05f, s.stripe);
    }
    for (const float z : {s.cabinFront + 0.016f, s.cabinBack - 0.024f}) fillPart(c, a.top, z, z + 0.008f, -w, w, seam);
    forEachPanel(a, [&](const AtlasPart& p) { outline(c, p, seam); });
}

// The candy-coat atlas of a car body: transparent panels, opaque seams,
// lamps, arches, grille opening and stripes.
Bytes candyCoatTexture(const CarStyle& s) {
    Canvas c(kAtlas, kAtlas, {80, 80, 84, 0});
    drawBodyDetails(c, s, true);
    return encodeTga(c, {32, true, false});
}

// The body's texture for candy paint (gloss level 0): the paint deepens
// towards the bottom of every panel, under a band of pale flake along the
// top, without the racing stripes.
Bytes candyBodyTexture(const CarStyle& s) {
    Canvas c(kAtlas, kAtlas, {0, 0, 0, 0});
    const Atlas a = atlasOf(s);
    forEachPanel(a, [&](const AtlasPart& p) {
        for (int y = 0; y < p.h; ++y) {
            const int depth = 110 * y / std::max(p.h - 1, 1);
            c.fillRect(p.x, p.y + y, p.w, 1, {8, 4, 16, static_cast<std::uint8_t>(depth)});
        }
        c.fillRect(p.x, p.y + 1, p.w, std::max(p.h / 8, 1), {255, 250, 240, 70});
    });
    drawBodyDetails(c, s, false);
    return encodeTga(c, {32, true, false});
}

// A paint-shop decal of a body: its atlas with the decal's art on the
// panels (the paint shows where the art is transparent).
Bytes decalAtlas(const CarStyle& s, int pattern) {
    Canvas c(kAtlas, kAtlas, {0, 0, 0, 0});
    const Atlas a = atlasOf(s);
    const float l = s.halfLength, w = s.halfWidth;
    switch (pattern % 4) {
    case 0:  // flames licking back from the front wheels along both sides and the bonnet
        for (int i = 0; i < 6; ++i) {
            const float z = l - 0.05f - 0.12f * static_cast<float>(i), reach = s.sill + 0.28f - 0.035f * static_cast<float>(i);
            fillPart(c, a.side, z - 0.1f, z, s.sill + 0.03f, reach, {250, static_cast<std::uint8_t>(150 - i * 18), 20});
            fillPart(c, a.side, z - 0.06f, z, s.sill + 0.05f, reach - 0.06f, {255, 230, 60});
        }
        for (int i = 0; i < 4; ++i) {
            const float half = 0.22f - 0.05f * static_cast<float>(i);
            fillPart(c, a.top, l - 0.08f * static_cast<float>(i + 1), l, -half, half, {250, 140, 20});
        }
        break;
    case 1:  // two wide stripes over everything
        for (const float x : {-0.14f, 0.04f}) {
            fillPart(c, a.top, -l, l, x, x + 0.1f, {250, 250, 250});
            fillPart(c, a.front, x, x + 0.1f, s.sill, s.shoulder, {250, 250, 250});
            fillPart(c, a.back, -x - 0.1f, -x, s.sill, s.shoulder, {250, 250, 250});
        }
        fillPart(c, a.side, -l, l, s.sill + 0.06f, s.sill + 0.1f, {250, 250, 250});
        break;
    case 2:  // a star on each door and the bonnet
        for (int i = 0; i < 5; ++i) {
            const float r = 0.1f - 0.02f * static_cast<float>(i);
            const Rgba ink{240, static_cast<std::uint8_t>(200 + 10 * i), 40};
            const float mid = (s.cabinFront + s.cabinBack) / 2, up = (s.sill + s.shoulder) / 2;
            fillPart(c, a.side, mid - r, mid + r, up - 0.01f, up + 0.01f, ink);
            fillPart(c, a.side, mid - 0.01f, mid + 0.01f, up - r, up + r, ink);
            fillPart(c, a.top, l - 0.25f - r, l - 0.25f + r, -0.01f, 0.01f, ink);
            fillPart(c, a.top, l - 0.26f, l - 0.24f, -r, r, ink);
        }
        break;
    default:  // black and white checks along the sills and across the top
        for (int i = 0; i < 16; ++i) {
            const float z = -l + 2 * l * static_cast<float>(i) / 16;
            const Rgba ink = i % 2 ? Rgba{20, 20, 20} : Rgba{240, 240, 240};
            fillPart(c, a.side, z, z + 2 * l / 16, s.sill + 0.02f, s.sill + 0.08f, ink);
            fillPart(c, a.top, z, z + 2 * l / 16, -w, -w + 0.12f, ink);
        }
        break;
    }
    drawBodyDetails(c, s, false);
    return encodeTga(c, {32, true, false});
}

// Tinted glass with a light streak.
Bytes glassTexture() {
    Canvas c(32, 32, {38, 52, 66});
    for (int i = 0; i < 32; ++i) c.fillRect(i, 31 - i - 3, 2, 6, {96, 116, 136});
    return encodeTga(c, {24, false, false});
}

Bytes trimTexture() {
    Canvas c(16, 16, {34, 34, 37});
    for (int y = 0; y < 16; y += 4) c.fillRect(0, y, 16, 1, {46, 46, 50});
    return encodeTga(c, {24, false, false});
}

// Bars with holes between them (alpha 0) and a frame.
Bytes grilleTexture() {
    Canvas c(32, 32, {20, 20, 20, 0});
    for (int y = 0; y < 32; y += 6) c.fillRect(0, y, 32, 2, {172, 174, 180});
    c.fillRect(15, 0, 2, 32, {172, 174, 180});
    c.strokeRect(0, 0, 32, 32, 1, {150, 152, 158});
    return encodeTga(c, {32, false, false});
}

// What chrome reflects. The scene looks it up by the reflection's x and y in
// the camera's frame, wrapping: rows from the top for reflections upwards
// (sky, brightening to a white band), the last rows for reflections slightly
// downwards (dark ground).
Bytes chromeTexture() {
    Canvas c(64, 64, {205, 218, 240});
    const Rgba bands[] = {{215, 226, 245}, {225, 233, 250}, {236, 241, 252}, {246, 248, 255}};
    for (int i = 0; i < 4; ++i) c.fillRect(0, 8 + i * 8, 64, 8, bands[i]);
    c.fillRect(0, 40, 64, 10, {255, 255, 255});
    c.fillRect(0, 50, 64, 6, {104, 96, 88});
    c.fillRect(0, 56, 64, 8, {66, 60, 54});
    return encodeTga(c, {24, false, false});
}

// Tread blocks on the top half, plain rubber below (the tyre's wall).
Bytes tireTexture() {
    Canvas c(64, 64, {24, 24, 26});
    c.fillRect(0, 0, 64, 32, {40, 40, 42});
    for (int x = 0; x < 64; x += 8) c.fillRect(x, 0, 3, 32, {20, 20, 22});
    c.fillRect(0, 15, 64, 2, {16, 16, 18});
    return encodeTga(c, {24, false, false});
}

// A ventilated steel disc around a dark hub.
Bytes diskTexture() {
    Canvas c(64, 64, {40, 40, 44});
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int dx = x - 32, dy = y - 32, r2 = dx * dx + dy * dy;
            if (r2 < 31 * 31) c.set(x, y, {158, 158, 164});
            if (r2 < 12 * 12) c.set(x, y, {86, 86, 92});
        }
    }
    constexpr int kHoles[8][2] = {{32, 10}, {54, 32}, {32, 54}, {10, 32}, {48, 16}, {48, 48}, {16, 48}, {16, 16}};
    for (const auto& hole : kHoles) c.fillRect(hole[0] - 1, hole[1] - 1, 3, 3, {30, 30, 32});
    return encodeTga(c, {24, false, false});
}

Bytes caliperTexture() {
    Canvas c(16, 16, {222, 176, 26});
    c.strokeRect(0, 0, 16, 16, 1, {150, 110, 10});
    c.fillRect(3, 7, 10, 2, {40, 40, 40});
    return encodeTga(c, {24, false, false});
}

// Five spokes on a silver disc, seen from the outside.
Bytes stockRimTexture() {
    Canvas c(64, 64, {20, 20, 20});
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int dx = x - 32, dy = y - 32, r2 = dx * dx + dy * dy;
            if (r2 < 31 * 31) c.set(x, y, {200, 200, 210});
            if (r2 < 26 * 26) c.set(x, y, {60, 60, 66});
            if (r2 < 7 * 7) c.set(x, y, {220, 220, 230});
        }
    }
    // Spokes: a plus and a cross, drawn as bars.
    c.fillRect(29, 6, 6, 52, {200, 200, 210});
    c.fillRect(6, 29, 52, 6, {200, 200, 210});
    for (int i = -22; i <= 22; ++i) c.fillRect(32 + i - 2, 32 + i - 2, 5, 5, {190, 190, 200});
    return encodeTga(c, {24, false, false});
}

// A gold dish with a ring of eight holes and a polished centre.
Bytes dishRimTexture() {
    Canvas c(64, 64, {20, 20, 20});
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int dx = x - 32, dy = y - 32, r2 = dx * dx + dy * dy;
            if (r2 < 31 * 31) c.set(x, y, {214, 170, 60});
            if (r2 < 27 * 27) c.set(x, y, {186, 142, 44});
            if (r2 < 9 * 9) c.set(x, y, {240, 214, 130});
        }
    }
    constexpr int kHoles[8][2] = {{32, 14}, {45, 19}, {50, 32}, {45, 45}, {32, 50}, {19, 45}, {14, 32}, {19, 19}};
    for (const auto& hole : kHoles) c.fillRect(hole[0] - 3, hole[1] - 3, 7, 7, {30, 26, 20});
    return encodeTga(c, {24, false, false});
}

// Dark in the middle, white (no change) at the edges, falling off smoothly.
Bytes carShadowTexture() {
    Canvas c(32, 64, {255, 255, 255});
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int ex = std::min(x, 31 - x), ey = std::min(y, 63 - y);  // pixels from the edge
            const int edge = std::min(std::min(ex * 255 / 6, ey * 255 / 9), 255);
            const auto v = static_cast<std::uint8_t>(255 - edge * 185 / 255);
            c.set(x, y, {v, v, v});
        }
    }
    return encodeTga(c, {24, false, false});
}

// A pale round lamp in a chrome rim.
Bytes headlampTexture() {
    Canvas c(32, 32, {150, 152, 160});
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int dx = 2 * x - 31, dy = 2 * y - 31, r2 = dx * dx + dy * dy;
            if (r2 < 27 * 27) c.set(x, y, {236, 236, 224});
            if (r2 < 20 * 20) c.set(x, y, {252, 250, 232});
        }
    }
    return encodeTga(c, {24, false, false});
}

// A yellow plate with a dark border and characters as blocks.
Bytes licensePlateTexture() {
    Canvas c(64, 32, {242, 206, 46});
    c.strokeRect(0, 0, 64, 32, 2, {30, 30, 30});
    for (int i = 0; i < 6; ++i) {
        const int x = 7 + i * 9 + (i > 2 ? 3 : 0);
        c.fillRect(x, 9, 6, 2, {24, 24, 24});
        c.fillRect(x + (i % 2) * 4, 11, 2, 11, {24, 24, 24});
        c.fillRect(x, 21, 6, 2, {24, 24, 24});
    }
    return encodeTga(c, {24, false, false});
}

}  // namespace

Bytes decalTexture(const std::string& car, int pattern) { return decalAtlas(styleOf(car), pattern); }

void addModels(SampleGame& game) {
    game.add(Place::Archive, "CARA_01.QVT", "car body of car A (car model)", qvt::writeQvt(carChunks(kCarA)));
    game.add(Place::Archive, "CARB_02.QVT", "car body of car B (car model)", qvt::writeQvt(carChunks(kCarB)));
    game.add(Place::Archive, "CARB_01.QVT", "car body of car C, the pace car and the test peer's (car model)",
             qvt::writeQvt(carChunks(kCarC)));
    game.add(Place::Archive, "STOCK_B_L.qvt", "stock rims, left wheels (car model)", qvt::writeQvt(wheelChunks(false)));
    game.add(Place::Archive, "STOCK_B_R.qvt", "stock rims, right wheels (car model)", qvt::writeQvt(wheelChunks(true)));
    game.add(Place::Archive, "RIM_05_L.qvt", "gold dish rims, left wheels (car model)",
             qvt::writeQvt(rimChunks("RIM_05", "RIM_05.TGA", false)));
    game.add(Place::Archive, "RIM_05_R.qvt", "gold dish rims, right wheels (car model)",
             qvt::writeQvt(rimChunks("RIM_05", "RIM_05.TGA", true)));
    // The other rim sets of the tyre list (quick races and opponents roll on
    // any of them), in the stock or the gold rim's texture.
    const char* otherRims[] = {"STOCK_A", "STREET_R1", "STREET_R2", "RADIAL_T1", "RADIAL_T2",
                               "DRAG_S1", "DRAG_S2",   "PRO_SLICK"};
    for (std::size_t i = 0; i < std::size(otherRims); ++i) {
        const std::string set = otherRims[i];
        const std::string texture = i % 2 == 0 ? "STOCK_B.TGA" : "RIM_05.TGA";
        game.add(Place::Archive, set + "_L.qvt", "rims of that tyre, left wheels (car model)",
                 qvt::writeQvt(rimChunks(set, texture, false)));
        game.add(Place::Archive, set + "_R.qvt", "rims of that tyre, right wheels (car model)",
                 qvt::writeQvt(rimChunks(set, texture, true)));
    }
    game.add(Place::Archive, "Car_DiskBrake_01.QVT", "disk brake at each wheel (car model)", diskBrakeModel());
    game.add(Place::Archive, "Car_BrakeLight_01.qvt", "brake lights (car model)", brakeLightModel());
    game.add(Place::Archive, "Car_Shadow.QVT", "ground shadow under each car (car model)", shadowModel());
    game.add(Place::Archive, "Car_LicensePlate_01.QVT", "licence plate (car model)", licensePlateModel());
    game.add(Place::Archive, "FX_TAILPIPEFLAME_01.QVT", "tail-pipe flames of nitrous cars (car model)",
             tailpipeFlameModel());
    for (const CarStyle* s : {&kCarA, &kCarB, &kCarC}) {
        game.add(Place::Archive, "Images\\" + candyCoatName(*s), "candy-coat paint panels of " + s->name + " (model textures)",
                 candyCoatTexture(*s));
    }
    game.add(Place::Archive, "Images\\CandyCoat_CARA_Body.tga", "candy paint of CARA_01, gloss level 0 (car paint)",
             candyBodyTexture(kCarA));
    game.add(Place::Archive, "Images\\CandyCoat_CARB_02_Body.tga", "candy paint of CARB_02, gloss level 0 (car paint)",
             candyBodyTexture(kCarB));
    game.add(Place::Archive, "Images\\CandyCoat_CARB_Body.tga", "candy paint of CARB_01, gloss level 0 (car paint)",
             candyBodyTexture(kCarC));
    game.add(Place::Archive, "Images\\GLASS_01.TGA", "car glass (model textures)", glassTexture());
    game.add(Place::Archive, "Images\\TRIM_01.TGA", "car trim, wing and antenna (model textures)", trimTexture());
    game.add(Place::Archive, "Images\\GRILLE_01.TGA", "alpha-tested car grille (model textures)", grilleTexture());
    game.add(Place::Archive, "Images\\CHROMEEFFECT_01.TGA", "chrome bumpers, drawn as a reflection (model textures)",
             chromeTexture());
    game.add(Place::Archive, "Images\\STOCK_B.TGA", "stock rim texture (model textures)", stockRimTexture());
    game.add(Place::Archive, "Images\\RIM_05.TGA", "gold dish rim texture (model textures)", dishRimTexture());
    game.add(Place::Archive, "Images\\TIRE_01.TGA", "tyre tread and wall (model textures)", tireTexture());
    game.add(Place::Archive, "Images\\DISK_01.TGA", "brake disc (model textures)", diskTexture());
    game.add(Place::Archive, "Images\\CALIPER_01.TGA", "brake caliper (model textures)", caliperTexture());
    game.add(Place::Archive, "Images\\CAR_SHADOW.TGA", "soft ground shadow (model textures)", carShadowTexture());
    game.add(Place::Archive, "Images\\HEADLAMP_01.TGA", "headlamps of car A (model textures)", headlampTexture());
    game.add(Place::Archive, "Images\\LICENSEPLATE_01.TGA", "licence plate (model textures)", licensePlateTexture());
}

}  // namespace tvx::sampledata
