// Models of the sample game, in the chunked container format: car bodies at
// the archive's top level under the names the car list gives (upper case,
// ".QVT"), the part models beside them, and their textures below "Images".

#include "models.h"

#include <array>
#include <cstdint>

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
    std::string texture;    // body texture file
    Float4 paint;
    float halfWidth, halfLength, sill, shoulder, roof;  // body measures in metres
    float cabinFront, cabinBack;                        // cabin's z extent
};

const CarStyle kCarA{"CARA_01", "CARA_01.TGA", {0.78f, 0.08f, 0.06f, 1}, 0.9f, 2.1f, 0.3f, 0.85f, 1.35f, 0.7f, -1.1f};
const CarStyle kCarB{"CARB_02", "CARB_02.TGA", {0.1f, 0.3f, 0.8f, 1}, 0.92f, 2.3f, 0.28f, 0.8f, 1.25f, 0.5f, -1.3f};

constexpr float kWheelRadius = 0.34f;
constexpr float kRideHeight = 0.05f;  // the body node above the car's origin

std::vector<qvt::Chunk> carChunks(const CarStyle& s) {
    ModelBuilder b;
    const std::uint32_t texture = b.texture(s.texture);
    const std::uint32_t envTexture = b.texture("CANDYCOAT_01.TGA");
    const std::uint32_t paint = b.material(
        "PAINT", {{0.2f, 0.2f, 0.2f, 1}, s.paint, {1, 1, 1, 1}, std::nullopt, 1.0, 40.0, true});
    qvt::MaterialData glassLook{{0.05f, 0.05f, 0.05f, 1}, {0.15f, 0.2f, 0.25f, 1}, {1, 1, 1, 1}, std::nullopt, 0.6, 80.0, false};
    const std::uint32_t glass = b.material("GLASS", glassLook);
    const std::uint32_t trim = b.material("TRIM", {{0.02f, 0.02f, 0.02f, 1}, {0.05f, 0.05f, 0.05f, 1}, {0.3f, 0.3f, 0.3f, 1}, std::nullopt, 1.0, 10.0, false});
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
    MeshData body;
    addBox(body, {-w, s.sill, -l}, {w, s.shoulder, l}, allFaces(paint));
    std::array<FaceLook, 6> cabin = allFaces(glass, kGlassShader);
    cabin[2] = {paint, kOpaqueShader};  // the roof
    cabin[3] = {paint, kOpaqueShader};
    addBox(body, {-w + 0.12f, s.shoulder, s.cabinBack}, {w - 0.12f, s.roof, s.cabinFront}, cabin);
    addBox(body, {-w + 0.05f, s.shoulder + 0.25f, -l}, {w - 0.05f, s.shoulder + 0.3f, -l + 0.3f}, allFaces(trim));
    for (const float x : {-w + 0.25f, w - 0.35f}) {
        addBox(body, {x, s.shoulder, -l + 0.1f}, {x + 0.1f, s.shoulder + 0.25f, -l + 0.2f}, allFaces(trim));
    }
    body.texture = texture;
    body.material = paint;
    body.shader = kOpaqueShader;
    body.passCount = 2;
    body.extra = {qvt::intField("ShaderPass2", 0x0000A11B), qvt::refField("TexturePass2Stage1", envTexture)};

    MeshData lod = plainBox({-w, s.sill, -l}, {w, s.roof, l}, paint);
    const std::uint32_t lodMesh = b.mesh(s.name + "_BODY_LOD1", lod);
    body.lods = {lodMesh, 0, 0, 0};
    const std::uint32_t bodyMesh = b.mesh(s.name + "_BODY", body);
    b.instance("BODY_MESH", bodyNode, bodyMesh, Transform{});

    // Wheels, brake lights, exhausts and plate, relative to the body node.
    const float wheelY = kWheelRadius - kRideHeight, axle = l - 0.75f;
    b.node("TIRE_FRONT_LEFT", bodyNode, qvt::translation({-w + 0.1f, wheelY, axle}));
    b.node("TIRE_FRONT_RIGHT", bodyNode, qvt::translation({w - 0.1f, wheelY, axle}));
    b.node("TIRE_BACK_LEFT", bodyNode, qvt::translation({-w + 0.1f, wheelY, -axle}));
    b.node("TIRE_BACK_RIGHT", bodyNode, qvt::translation({w - 0.1f, wheelY, -axle}));
    b.node("BRAKELIGHT_01", bodyNode, qvt::translation({-w + 0.2f, s.shoulder - 0.12f, -l}));
    b.node("BRAKELIGHT_02", bodyNode, qvt::translation({w - 0.2f, s.shoulder - 0.12f, -l}));
    b.node("BOOST_NODE_01", bodyNode, qvt::translation({-0.35f, s.sill + 0.05f, -l - 0.05f}));
    b.node("BOOST_NODE_02", bodyNode, qvt::translation({0.35f, s.sill + 0.05f, -l - 0.05f}));
    b.node("LICENSEPLATE_01", bodyNode, qvt::translation({0, s.sill + 0.2f, -l - 0.01f}));
    qvt::LightData headlight;
    headlight.diffuse = {1, 0.95f, 0.8f};
    headlight.spotDirection = {0, -0.1f, 1};
    headlight.intensity = 1.5f;
    headlight.spotAngle = 0.5f;
    headlight.safeRange = 30;
    headlight.farAttenuationEnd = 40;
    headlight.spot = true;
    b.light("HEADLIGHT_LEFT", bodyNode, qvt::translation({-w + 0.25f, s.shoulder - 0.15f, l}), headlight);
    b.light("HEADLIGHT_RIGHT", bodyNode, qvt::translation({w - 0.25f, s.shoulder - 0.15f, l}), headlight);

    // The antenna sways back and forth once a second (30 frames).
    const Float3 antennaAt{-w + 0.2f, s.roof, s.cabinBack + 0.1f};
    const std::uint32_t antenna = b.node("ANTENNA", bodyNode, qvt::translation(antennaAt));
    b.animate(antenna, {{0, qvt::rotationX(0.96f, 0.28f, antennaAt)},
                        {15, qvt::rotationX(0.96f, -0.28f, antennaAt)},
                        {30, qvt::rotationX(0.96f, 0.28f, antennaAt)}});
    MeshData rod = plainBox({-0.01f, 0, -0.01f}, {0.01f, 0.6f, 0.01f}, trim);
    rod.clipFar = 60.0;
    const std::uint32_t rodMesh = b.mesh(s.name + "_ANTENNA", rod);
    b.instance("ANTENNA_MESH", antenna, rodMesh, Transform{});

    // The fog chunk's values belong to the level; the model only carries it.
    qvt::Block fog;
    fog.fields = {qvt::doubleField("FogStart", 50.0), qvt::doubleField("FogEnd", 400.0)};
    b.add(qvt::makeChunk(qvt::kFog, "FOG", fog));
    return b.chunks();
}

// A disc of `ring` vertices around a centre vertex, normal along +x or -x.
void addCap(MeshData& m, float x, float radius, bool facesPlusX, std::uint32_t shadeKey, std::uint32_t material,
            std::uint32_t texture) {
    const std::uint32_t centre = vertexCount(m);
    m.positions.push_back({x, 0, 0});
    m.uvs.push_back({0.5f, 0.5f});
    for (const Turn& t : kCircle) {
        m.positions.push_back({x, radius * t.c, radius * t.s});
        m.uvs.push_back({0.5f + 0.5f * t.c, 0.5f - 0.5f * t.s});
    }
    for (std::uint32_t i = 0; i < 17; ++i) {
        m.shadeIndices.push_back(shadeKey);
        m.vertexMaterials.push_back(material);
    }
    for (std::uint32_t k = 0; k < 16; ++k) {
        const std::uint32_t a = centre + 1 + k, b = centre + 1 + (k + 1) % 16;
        const UInt3 t = facesPlusX ? UInt3{centre, a, b} : UInt3{centre, b, a};
        m.triangles.push_back(t);
        m.uvIndices.push_back(t);
        m.polyTextures.push_back(texture);
    }
}

MeshData wheelMesh(bool right, std::uint32_t tire, std::uint32_t rim, std::uint32_t rimTexture) {
    constexpr float kHalfWidth = 0.12f;
    MeshData m;
    // The tread: two rings whose vertices at one angle share a smoothing key,
    // so the tyre looks round.
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? -kHalfWidth : kHalfWidth;
        for (std::uint32_t k = 0; k < 16; ++k) {
            const Turn& t = kCircle[k];
            m.positions.push_back({x, kWheelRadius * t.c, kWheelRadius * t.s});
            m.uvs.push_back({0.02f, 0.02f});
            m.shadeIndices.push_back(k);
            m.vertexMaterials.push_back(tire);
        }
    }
    for (std::uint32_t k = 0; k < 16; ++k) {
        const std::uint32_t j = (k + 1) % 16;
        const std::uint32_t a = k, b = 16 + k, c = 16 + j, d = j;
        for (const UInt3& t : {UInt3{a, d, c}, UInt3{a, c, b}}) {
            m.triangles.push_back(t);
            m.uvIndices.push_back(t);
            m.polyTextures.push_back(0);
        }
    }
    // The rim on the outside, the tyre's wall on the inside.
    const float outer = right ? kHalfWidth : -kHalfWidth;
    addCap(m, outer, kWheelRadius * 0.72f, right, 100, rim, rimTexture);
    addCap(m, -outer, kWheelRadius * 0.9f, !right, 101, tire, 0);
    m.shader = kOpaqueShader;
    return m;
}

}  // namespace

std::vector<qvt::Chunk> carBodyChunks() { return carChunks(kCarA); }

std::vector<qvt::Chunk> wheelChunks(bool right) {
    const std::string name = right ? "STOCK_B_R" : "STOCK_B_L";
    ModelBuilder b;
    const std::uint32_t root = b.root(name, {0, 0, 0}, {0, 0, 0});
    const std::uint32_t rimTexture = b.texture("STOCK_B.TGA");
    const std::uint32_t tire = b.material("TIRE", {{0.02f, 0.02f, 0.02f, 1}, {0.08f, 0.08f, 0.08f, 1}, {0.1f, 0.1f, 0.1f, 1}, std::nullopt, 1.0, 5.0, false});
    const std::uint32_t rim = b.material("RIM", {{0.2f, 0.2f, 0.2f, 1}, {0.8f, 0.8f, 0.85f, 1}, {1, 1, 1, 1}, std::nullopt, 1.0, 60.0, true});
    const std::uint32_t mesh = b.mesh(name, wheelMesh(right, tire, rim, rimTexture));
    b.instance("WHEEL", root, mesh, Transform{});
    return b.chunks();
}

namespace {

Bytes diskBrakeModel() {
    ModelBuilder b;
    const std::uint32_t root = b.root("Car_DiskBrake_01", {0, 0, 0}, {0, 0, 0});
    const std::uint32_t steel = b.material("STEEL", {{0.2f, 0.2f, 0.2f, 1}, {0.55f, 0.55f, 0.58f, 1}, {1, 1, 1, 1}, std::nullopt, 1.0, 30.0, false});
    const std::uint32_t caliper = b.material("CALIPER", {{0.2f, 0.05f, 0.05f, 1}, {0.85f, 0.7f, 0.1f, 1}, {1, 1, 1, 1}, std::nullopt, 1.0, 20.0, false});
    MeshData disk;
    addCap(disk, 0.015f, 0.24f, true, 0, steel, 0);
    addCap(disk, -0.015f, 0.24f, false, 1, steel, 0);
    disk.polyTextures.clear();
    disk.uvs.clear();
    disk.uvIndices.clear();
    disk.shader = kOpaqueShader & ~0x8000u;
    const std::uint32_t diskMesh = b.mesh("DISK", disk);
    b.instance("DISK", root, diskMesh, Transform{});
    const std::uint32_t caliperMesh = b.mesh("CALIPER", plainBox({-0.04f, 0.12f, -0.06f}, {0.04f, 0.26f, 0.06f}, caliper));
    b.instance("CALIPER", root, caliperMesh, Transform{});
    return b.write();
}

Bytes brakeLightModel() {
    ModelBuilder b;
    const std::uint32_t root = b.root("Car_BrakeLight_01", {0, 0, 0}, {0, 0, 0});
    qvt::MaterialData red{{0.3f, 0, 0, 1}, {1, 0.1f, 0.05f, 1}, {0, 0, 0, 1}, Float4{1, 0.1f, 0.05f, 1}, 1.0, 0, false};
    const std::uint32_t glow = b.material("BRAKE_GLOW", red);
    const std::uint32_t mesh = b.mesh("BRAKELIGHT", plainBox({-0.12f, -0.05f, -0.02f}, {0.12f, 0.05f, 0.0f}, glow));
    b.instance("BRAKELIGHT", root, mesh, Transform{});
    return b.write();
}

// Body panels: the paint shows through the light grey (the material tints
// it), with a double racing stripe and a darker sill.
Bytes bodyTexture(Rgba stripe) {
    Canvas c(128, 64, {225, 225, 225});
    c.fillRect(0, 50, 128, 14, {150, 150, 150});
    c.fillRect(0, 22, 128, 6, stripe);
    c.fillRect(0, 32, 128, 6, stripe);
    c.fillRect(0, 0, 128, 1, {170, 170, 170});
    c.fillRect(63, 0, 2, 50, {190, 190, 190});  // the door seam
    return encodeTga(c, {24, true, false});
}

// Five spokes on a silver disc, seen from the outside.
Bytes rimTexture() {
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

}  // namespace

void addModels(SampleGame& game) {
    game.add(Place::Archive, "CARA_01.QVT", "car body of car A (car model)", qvt::writeQvt(carChunks(kCarA)));
    game.add(Place::Archive, "CARB_02.QVT", "car body of car B (car model)", qvt::writeQvt(carChunks(kCarB)));
    game.add(Place::Archive, "STOCK_B_L.qvt", "stock rims, left wheels (car model)", qvt::writeQvt(wheelChunks(false)));
    game.add(Place::Archive, "STOCK_B_R.qvt", "stock rims, right wheels (car model)", qvt::writeQvt(wheelChunks(true)));
    game.add(Place::Archive, "Car_DiskBrake_01.QVT", "disk brake at each wheel (car model)", diskBrakeModel());
    game.add(Place::Archive, "Car_BrakeLight_01.qvt", "brake lights (car model)", brakeLightModel());
    game.add(Place::Archive, "Images\\CARA_01.TGA", "body texture of car A (model textures)", bodyTexture({250, 250, 250}));
    game.add(Place::Archive, "Images\\CARB_02.TGA", "body texture of car B (model textures)", bodyTexture({30, 30, 30}));
    game.add(Place::Archive, "Images\\STOCK_B.TGA", "stock rim texture (model textures)", rimTexture());
}

}  // namespace tvx::sampledata
