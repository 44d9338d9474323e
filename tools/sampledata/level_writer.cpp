/*
 * Builds the chunks of levels and effect packages on top of the model builder, together with the
 * byte layouts packed inside their fields. The id helpers turn values into unnamed fields; the
 * builder methods gather those into a Block, add it as a chunk and return its id, which callers
 * pass on as a reference, so a chunk is made before whatever refers to it. Entity methods also
 * record their id in entities_, and finish() writes that list into the root chosen by levelRoot or
 * packageRoot. Collision surfaces are written apart from this, in the order header, tree, ledges,
 * size word, and their bytes are then handed to physicsObject.
 */
#include "level_writer.h"
#include "byte_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tvx::sampledata::qvt {

namespace {

// Copies the object representation, so T must be trivially copyable and its size becomes the
// length of the field's value: 4 bytes for an int32, 8 for a double.
template <class T>
Bytes bytesOf(const T& value) {
    Bytes out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T));  // little-endian hosts only
    return out;
}

// The type code and the length of `value` must agree; nothing here checks one against the other.
Field valueField(std::uint32_t memberId, std::uint32_t typeCode, const Bytes& value) {
    Field f = idField(memberId, typeCode);
    f.attributes.push_back(valueAttribute(value));
    return f;
}

// A binary tree with n leaves has 2n - 1 nodes, so 3 leaves take 5 * 28 = 140 bytes. `leaves` must
// be at least 1, or the subtraction wraps.
std::uint32_t treeBytes(std::size_t leaves) { return static_cast<std::uint32_t>(2 * leaves - 1) * kLedgeNodeSize; }

// Writes the subtree of ledges [first, last) at the end of `out`; the leaf
// offsets are patched once the ledges have their places.
void writeTree(std::size_t first, std::size_t last, Bytes& out, SurfaceLayout& layout) {
    // Kept as an offset, not a pointer, because the recursive calls grow `out` and may move its
    // storage.
    const auto node = static_cast<std::uint32_t>(out.size());
    layout.nodes.push_back(node);
    // The zero fill matters: a leaf keeps 0 in its first word, where an inner node holds the
    // distance to its right child.
    out.resize(out.size() + kLedgeNodeSize, 0);
    if (last - first == 1) {
        layout.leaves[first] = node;
        return;
    }
    // Rounds up, so the left half takes the odd ledge and neither half is ever empty: 3 ledges
    // split into 2 and 1.
    const std::size_t middle = first + (last - first + 1) / 2;
    // The right child's distance from this node is known before either child is written. With 3
    // ledges the root at 48 stores 28 + 3 * 28 = 112, and the right leaf does land at 160. This
    // holds only while the left subtree is written first and takes exactly treeBytes.
    patch32(out, node, kLedgeNodeSize + treeBytes(middle - first));
    writeTree(first, middle, out, layout);
    writeTree(middle, last, out, layout);
}

// Triangles and points both take 16 bytes, so a floor of 2 triangles and 4 points makes 16 + 32 +
// 64 = 112 bytes. Corners index this ledge's own points, and the triangle count has to fit in 16
// bits.
void writeLedge(const SurfaceLedge& ledge, Bytes& out) {
    const auto triangles = static_cast<std::uint32_t>(ledge.triangles.size());
    put32(out, 16 + 16 * triangles);  // the points follow the triangles
    put32(out, 0);
    put32(out, 0);
    put16(out, static_cast<std::uint16_t>(triangles));
    put16(out, 0);
    for (const UInt3& t : ledge.triangles) {
        // The material sits in the top byte; staying within 0 to 127 leaves the word's highest bit
        // clear.
        put32(out, ledge.material << 24);
        for (const std::uint32_t corner : t) put32(out, corner);
    }
    for (const Float3& p : ledge.points) {
        for (const float v : p) putFloat(out, v);
        // Pads each point from 12 to 16 bytes.
        put32(out, 0);
    }
}

}  // namespace

Field idField(std::uint32_t memberId, std::uint32_t typeCode) {
    Field f;
    f.typeCode = typeCode;
    f.memberId = memberId;
    return f;
}

Field idInt(std::uint32_t memberId, std::int32_t value) { return valueField(memberId, kInt, bytesOf(value)); }
// Float arguments widen to double here, so members held as float, such as a sound's volume, are
// still stored in 8 bytes.
Field idDouble(std::uint32_t memberId, double value) { return valueField(memberId, kDouble, bytesOf(value)); }
Field idVec3(std::uint32_t memberId, const Float3& value) { return valueField(memberId, kVec3, bytesOf(value)); }

Field idBytes(std::uint32_t memberId, const Bytes& value) {
    Field f = idField(memberId, kByteRun);
    // The payload is a 32-bit length followed by the bytes themselves.
    Attribute run{210, {}};
    put32(run.payload, static_cast<std::uint32_t>(value.size()));
    run.payload.insert(run.payload.end(), value.begin(), value.end());
    f.attributes.push_back(std::move(run));
    return f;
}

Field idText(std::uint32_t memberId, const std::string& value) {
    Bytes bytes(value.begin(), value.end());
    // The NUL is counted in the run's length: "SMOKE" is stored as length 6, and an empty text as
    // length 1.
    bytes.push_back(0);
    return idBytes(memberId, bytes);
}

Field idRef(std::uint32_t memberId, std::uint32_t chunkId) {
    // Reuses the named form and drops its first attribute, so this depends on refField putting the
    // name first. idRefList depends on refListField in the same way.
    Field f = refField("", chunkId);
    f.attributes.erase(f.attributes.begin());  // no name
    f.memberId = memberId;
    return f;
}

Field idRefList(std::uint32_t memberId, const std::vector<std::uint32_t>& chunkIds) {
    Field f = refListField("", chunkIds);
    f.attributes.erase(f.attributes.begin());
    f.memberId = memberId;
    return f;
}

// Overwrites four existing bytes, lowest first, and never grows the buffer. at() throws when the
// range runs past the end, though bytes before that point have then already been changed.
void patch32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// --- compact collision surfaces -------------------------------------------

SurfaceLayout writeCompactSurface(const std::vector<SurfaceLedge>& ledges, std::uint32_t lowByte) {
    SurfaceLayout layout;
    Bytes& out = layout.bytes;
    Float3 lo{}, hi{};
    lo.fill(std::numeric_limits<float>::max());
    hi.fill(std::numeric_limits<float>::lowest());
    for (const SurfaceLedge& l : ledges) {
        for (const Float3& p : l.points) {
            for (std::size_t a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
        }
    }
    // Without any point the limits are still crossed, and the box collapses to zero. One axis is
    // enough to test, as each point updates all three.
    if (lo[0] > hi[0]) lo = hi = Float3{0, 0, 0};
    for (const float v : lo) putFloat(out, v);
    for (const float v : hi) putFloat(out, v);
    put32(out, 0);
    // The box takes 24 bytes and the zero word 4, which puts this word at offset 28, where
    // fitSurfaceSize expects it.
    put32(out, lowByte & 0xFF);  // the byte size is set at the end
    put32(out, kSurfaceHeaderSize);
    out.resize(kSurfaceHeaderSize, 0);
    layout.leaves.resize(ledges.size());
    // An empty range must not reach writeTree: it never narrows to one ledge, so the recursion
    // would not end. Without ledges the surface is just the header.
    if (!ledges.empty()) writeTree(0, ledges.size(), out, layout);
    for (std::size_t i = 0; i < ledges.size(); ++i) {
        const auto at = static_cast<std::uint32_t>(out.size());
        layout.ledges.push_back(at);
        // A leaf's second word is the distance from the leaf to its ledge. For a single ledge the
        // leaf is at 48 and the ledge at 76, so the word at 52 becomes 28.
        patch32(out, layout.leaves[i] + 4, at - layout.leaves[i]);
        writeLedge(ledges[i], out);
    }
    fitSurfaceSize(out);
    return layout;
}

// The size fills the upper 24 bits, so it must stay below 16 MiB: 188 bytes with a low byte of 0
// give 188 * 256 = 48128. Call it again after changing the length of a finished surface.
void fitSurfaceSize(Bytes& bytes) {
    const std::uint32_t low = bytes.at(28);
    patch32(bytes, 28, static_cast<std::uint32_t>(bytes.size()) << 8 | low);
}

// --- clip trees -------------------------------------------------------------

Bytes clipNodeBytes(const std::vector<ClipNode>& nodes) {
    // Each node takes 12 bytes; the cast keeps the bit pattern of negative values, so -1 becomes
    // four 0xFF bytes.
    Bytes out;
    for (const ClipNode& n : nodes) {
        for (const std::int32_t v : {n.plane, n.front, n.back}) put32(out, static_cast<std::uint32_t>(v));
    }
    return out;
}

Bytes clipPlaneBytes(const std::vector<ClipPlane>& planes) {
    Bytes out;
    for (const ClipPlane& p : planes) {
        put32(out, p.word0);
        for (const float v : {p.a, p.b, p.c, p.d}) putFloat(out, v);
    }
    return out;
}

Block clipTreeBlock(const ClipTreeData& t) {
    Block b;
    // Both counts come from the same vectors as the packed arrays, so they always match them.
    b.fields = {idInt(0xF001, static_cast<std::int32_t>(t.valueF001)), idVec3(0xF002, t.vectorF002),
                idVec3(0xF003, t.vectorF003),
                idInt(0xF004, static_cast<std::int32_t>(t.nodes.size())),
                idBytes(0xF005, clipNodeBytes(t.nodes)),
                idInt(0xF006, static_cast<std::int32_t>(t.planes.size())),
                idBytes(0xF007, clipPlaneBytes(t.planes))};
    return b;
}

// --- entities and their chunks ----------------------------------------------

std::uint32_t LevelBuilder::levelRoot(const std::string& name, std::uint32_t value) {
    // Remembers the root and the member its entity list goes under. Calling levelRoot or
    // packageRoot again moves the list to the newer root.
    Block b;
    b.fields.push_back(idInt(0x5601, static_cast<std::int32_t>(value)));
    root_ = add(makeChunk(kLevelEntity, name, std::move(b)));
    listMember_ = 0x5602;
    return root_;
}

std::uint32_t LevelBuilder::packageRoot(const std::string& name, const std::string& text) {
    Block b;
    b.fields.push_back(idText(0x5B01, text));
    root_ = add(makeChunk(kPackageEntity, name, std::move(b)));
    listMember_ = 0x5B02;
    return root_;
}

std::uint32_t LevelBuilder::entity(std::uint32_t classId, const std::string& name, std::uint32_t node,
                                   std::vector<Field> fields) {
    Block b;
    b.fields.push_back(idText(0x5001, name));
    if (node) b.fields.push_back(idRef(0x5015, node));
    for (Field& f : fields) b.fields.push_back(std::move(f));
    const std::uint32_t id = add(makeChunk(classId, name, std::move(b)));
    entities_.push_back(id);
    return id;
}

std::uint32_t LevelBuilder::camera(const std::string& name, std::uint32_t parent, const Transform& t,
                                   const CameraData& c) {
    Block b;
    b.fields = transformFields(t);
    if (parent) b.fields.push_back(refField("Parent", parent));
    // The window's maximum comes before its minimum on each axis, the reverse of the order in
    // CameraData.
    b.fields.insert(b.fields.end(), {idDouble(0x1701, c.nearClip), idDouble(0x1702, c.farClip),
                                     idDouble(0x1707, c.windowMaxX), idDouble(0x1708, c.windowMinX),
                                     idDouble(0x1709, c.windowMaxY), idDouble(0x170A, c.windowMinY),
                                     idDouble(0x170B, c.windowDistance)});
    return add(makeChunk(kCamera, name, std::move(b)));
}

std::uint32_t LevelBuilder::cameraEntity(const std::string& name, std::uint32_t camera, bool flag) {
    // The camera chunk is referred to twice, as the entity's node and in its own member.
    return entity(kCameraEntity, name, camera, {idRef(0x5C01, camera), idInt(0x5C02, flag ? 1 : 0)});
}

std::uint32_t LevelBuilder::sound(const std::string& name, const Transform& t, const SoundData& s) {
    Block b;
    b.fields = transformFields(t);
    b.fields.insert(b.fields.end(), {idText(0x4002, s.file), idDouble(0x4003, s.volume), idDouble(0x4004, s.range),
                                     idInt(0x4005, static_cast<std::int32_t>(s.flags))});
    return add(makeChunk(kSound3D, name, std::move(b)));
}

std::uint32_t LevelBuilder::soundEntity(const std::string& name, std::uint32_t node, std::uint32_t sound) {
    return entity(kSoundEntity, name, node, {idRef(0x5301, sound)});
}

std::uint32_t LevelBuilder::physicsMaterial(const std::string& name, double value3201, double value3202) {
    Block b;
    b.fields = {idDouble(0x3201, value3201), idDouble(0x3202, value3202)};
    return add(makeChunk(kPhyMaterial, name, std::move(b)));
}

std::uint32_t LevelBuilder::physicsObject(const std::string& name, const Transform& t, const Bytes& surface,
                                          const PhysicsData& p) {
    Block b;
    b.fields = transformFields(t);
    b.fields.insert(b.fields.end(), {idText(0x3101, name), idDouble(0x3104, p.mass), idInt(0x3106, p.collides ? 1 : 0),
                                     idInt(0x310F, p.excluded ? 1 : 0)});
    if (p.material) b.fields.push_back(idRef(0x3108, p.material));
    b.fields.push_back(idBytes(0x3110, surface));
    return add(makeChunk(kPhyRealObject, name, std::move(b)));
}

std::uint32_t LevelBuilder::physicsEntity(const std::string& name, std::uint32_t object, const std::string& text) {
    // Node 0 leaves out member 0x5015; the entity reaches its physics object through 0x5D02 alone.
    return entity(kPhysicsEntity, name, 0, {idRef(0x5D02, object), idText(0x5D04, text)});
}

std::uint32_t LevelBuilder::clipTree(const std::string& name, const ClipTreeData& tree) {
    return add(makeChunk(kClipBsp, name, clipTreeBlock(tree)));
}

std::uint32_t LevelBuilder::clipEntity(const std::string& name, std::uint32_t tree) {
    return entity(kClipEntity, name, 0, {idInt(0x5502, 1), idRef(0x5503, tree)});
}

std::uint32_t LevelBuilder::particleEntity(const std::string& name, std::uint32_t node, const ParticleData& p) {
    return entity(kParticleSystemEntity, name, node,
                  {idText(0x5701, p.model), idInt(0x5702, static_cast<std::int32_t>(p.count)),
                   idDouble(0x5703, p.interval), idDouble(0x5704, p.speed), idVec3(0x5705, p.acceleration),
                   idVec3(0x5706, p.drift), idDouble(0x5707, p.spreadTurn), idDouble(0x5708, p.spreadTilt),
                   idDouble(0x5709, p.drag)});
}

std::uint32_t LevelBuilder::detailEntity(const std::string& name, std::uint32_t parent, std::uint32_t mesh,
                                         const Transform& t) {
    Block b;
    b.fields.push_back(idText(0x5001, name));
    // Held in a variable because begin() and end() must come from the same vector.
    const std::vector<Field> placement = transformFields(t);
    b.fields.insert(b.fields.end(), placement.begin(), placement.end());
    b.fields.push_back(refField("Node", parent));
    b.fields.push_back(refField("MeshModel", mesh));
    const std::uint32_t id = add(makeChunk(kDetailEntity, name, std::move(b)));
    // The self-reference can only be added now, since the id exists only once the chunk has been
    // added. That is also why this doesn't go through entity().
    chunk(id).params->fields.push_back(idRef(0x5015, id));
    entities_.push_back(id);
    return id;
}

std::uint32_t LevelBuilder::environment(const std::string& name, const Float3& gravity) {
    Block b;
    b.fields = {idVec3(0x3001, gravity)};
    return add(makeChunk(kPhyEnvironment, name, std::move(b)));
}

std::uint32_t LevelBuilder::fog(const std::string& name, double value1401, double start, double end) {
    Block b;
    b.fields = {idDouble(0x1401, value1401), idDouble(0x1402, start), idDouble(0x1403, end)};
    return add(makeChunk(kFog, name, std::move(b)));
}

// The list is written here, not as entities arrive, so the root may be made before or after them.
// A root without entities still gets an empty list.
std::vector<Chunk> LevelBuilder::finish() const {
    std::vector<Chunk> out = chunks();
    for (Chunk& c : out) {
        if (c.id == root_ && c.params) c.params->fields.push_back(idRefList(listMember_, entities_));
    }
    return out;
}

}  // namespace tvx::sampledata::qvt
