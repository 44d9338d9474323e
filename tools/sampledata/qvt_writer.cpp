/*
 * Builds the container from the inside out: values become attributes, attributes make up named
 * fields, fields form blocks, and blocks go into chunks that are laid end to end before the
 * directory and footer. ModelBuilder sits on top and numbers the chunks as they are added. The ids
 * it returns are what later calls pass as parents, meshes, textures or materials, so a chunk is
 * normally added before those that refer to it. Nothing is encoded until the chunks are written,
 * so they can still be changed or given keys until then.
 */
#include "qvt_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tvx::sampledata::qvt {

namespace {

constexpr std::size_t kNameSize = 128;

// Copies the value's memory as it stands, so T must be trivially copyable and have no padding.
template <class T>
Bytes bytesOf(const T& value) {
    Bytes out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T));  // little-endian hosts only
    return out;
}

// Overload resolution prefers this version for vectors; the one above would copy the vector object
// itself instead of its elements.
template <class T>
Bytes bytesOf(const std::vector<T>& values) {
    Bytes out(values.size() * sizeof(T));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// The count is in elements, not bytes: two Float3 values give type code 111, a count of 2 and 24
// bytes of data.
template <class T>
Field arrayField(const std::string& name, std::uint32_t elementType, const std::vector<T>& values) {
    Field f = field(name, kArray + elementType);
    f.attributes.push_back(arrayAttribute(static_cast<std::uint32_t>(values.size()), bytesOf(values)));
    return f;
}

// The size of one element of a value type code 1 to 15 (0 for 13 and any
// other code).
std::uint32_t elementSize(std::uint32_t typeCode) {
    // Indexed by code minus 1: code 11 reads entry 10, which is 12 bytes, the size of three
    // floats.
    static constexpr std::uint32_t kSizes[15] = {4, 1, 2, 4, 1, 2, 4, 4, 8, 8, 12, 16, 0, 12, 16};
    return typeCode >= 1 && typeCode <= 15 ? kSizes[typeCode - 1] : 0;
}

// Writes no count of its own; refListField stores the count in separate attributes.
Bytes words(const std::vector<std::uint32_t>& values) {
    Bytes out;
    for (const std::uint32_t v : values) put32(out, v);
    return out;
}

}  // namespace

// Nothing records the length of a field or attribute list. Each list ends with a 0 where the next
// tag would stand, so real tags must not be 0. An empty block is still three words: the magic, a
// word count of 0 and the closing 0.
Bytes encodeBlock(const Block& block) {
    Bytes out;
    put32(out, block.magic);
    // The override changes only the stated count; the loop below still writes every word in
    // dwords.
    put32(out, block.wordCount.value_or(static_cast<std::uint32_t>(block.dwords.size())));
    for (const std::uint32_t w : block.dwords) put32(out, w);
    // Each field starts with seven words, by default 4, 4, type code, 1, attr1, 2, member id. Its
    // attributes follow in the order they were added.
    for (const Field& f : block.fields) {
        put32(out, f.memberTag);
        put32(out, f.headerTags[0]);
        put32(out, f.typeCode);
        put32(out, f.headerTags[1]);
        put32(out, f.attr1);
        put32(out, f.headerTags[2]);
        put32(out, f.memberId);
        for (const Attribute& a : f.attributes) {
            put32(out, a.tag);
            out.insert(out.end(), a.payload.begin(), a.payload.end());
        }
        put32(out, 0);
    }
    put32(out, 0);
    return out;
}

// The stored length includes the NUL: "Node" gives 5, then four letters and a 0, nine bytes in
// all.
Attribute nameAttribute(const std::string& name) {
    Attribute a{7, {}};
    // Sized once: besides saving the growth, this keeps GCC 12 at -O3 from a
    // false -Wstringop-overflow on the growth path of the insert below.
    a.payload.reserve(4 + name.size() + 1);
    put32(a.payload, static_cast<std::uint32_t>(name.size() + 1));
    a.payload.insert(a.payload.end(), name.begin(), name.end());
    a.payload.push_back(0);
    return a;
}

// The payload carries no length, so the element's size has to match the type code of the field
// that holds it.
Attribute valueAttribute(const Bytes& element) { return {200, element}; }

// The count is written as given and not compared with the size of the elements.
Attribute arrayAttribute(std::uint32_t count, const Bytes& elements) {
    Attribute a{302, {}};
    a.payload.reserve(4 + elements.size());  // as in nameAttribute
    put32(a.payload, count);
    a.payload.insert(a.payload.end(), elements.begin(), elements.end());
    return a;
}

Attribute wordAttribute(std::uint32_t tag, std::uint32_t value) {
    Attribute a{tag, {}};
    put32(a.payload, value);
    return a;
}

// The common start of the named fields: the name is always the first attribute, and callers append
// the value after it.
Field field(const std::string& name, std::uint32_t typeCode, std::uint32_t memberId) {
    Field f;
    f.typeCode = typeCode;
    f.memberId = memberId;
    f.attributes.push_back(nameAttribute(name));
    return f;
}

Field intField(const std::string& name, std::int32_t value) {
    Field f = field(name, kInt);
    f.attributes.push_back(valueAttribute(bytesOf(value)));
    return f;
}

Field floatField(const std::string& name, float value) {
    Field f = field(name, kFloat);
    f.attributes.push_back(valueAttribute(bytesOf(value)));
    return f;
}

// The parameter's C++ type sets the payload size and the code only labels it, so the two must
// change together: here 8 bytes under kDouble, in floatField 4 bytes under kFloat.
Field doubleField(const std::string& name, double value) {
    Field f = field(name, kDouble);
    f.attributes.push_back(valueAttribute(bytesOf(value)));
    return f;
}

Field vec3Field(const std::string& name, const Float3& value, std::uint32_t memberId) {
    Field f = field(name, kVec3, memberId);
    f.attributes.push_back(valueAttribute(bytesOf(value)));
    return f;
}

Field vec4Field(const std::string& name, const Float4& value) {
    Field f = field(name, kVec4);
    f.attributes.push_back(valueAttribute(bytesOf(value)));
    return f;
}

Field vec2Array(const std::string& name, const std::vector<Float2>& values) { return arrayField(name, kVec2, values); }
Field vec3Array(const std::string& name, const std::vector<Float3>& values) { return arrayField(name, kVec3, values); }
Field vec4Array(const std::string& name, const std::vector<Float4>& values) { return arrayField(name, kVec4, values); }
Field int3Array(const std::string& name, const std::vector<UInt3>& values) { return arrayField(name, kInt3, values); }
// Shares kInt with intField, though the values here are unsigned; both take 4 bytes per element.
Field intArray(const std::string& name, const std::vector<std::uint32_t>& values) {
    return arrayField(name, kInt, values);
}

Field pairField(const std::string& name, std::uint32_t typeCode, const Bytes& attr400, const Bytes& attr401,
                std::uint32_t attr402) {
    // Checked first so that the size lookup below gets a code from 1 to 9, each of which has a
    // nonzero size. Type 207, for example, needs 4-byte elements and 209 needs 8-byte ones.
    if (typeCode <= kPair || typeCode > kPair + 9) throw std::invalid_argument("not a pair type code");
    const std::uint32_t size = elementSize(typeCode - kPair);
    if (attr400.size() != size || attr401.size() != size) {
        throw std::invalid_argument(name + ": elements of type " + std::to_string(typeCode) + " are " +
                                    std::to_string(size) + " bytes");
    }
    Field f = field(name, typeCode);
    f.attributes.push_back({400, attr400});
    f.attributes.push_back({401, attr401});
    f.attributes.push_back(wordAttribute(402, attr402));
    return f;
}

// Tag 502 holds the chunk id here, but the number of slots in a reference list.
Field refField(const std::string& name, std::uint32_t chunkId) {
    Field f = field(name, kReference);
    f.attributes.push_back(wordAttribute(502, chunkId));
    return f;
}

// Ids of 0 keep their slot, so positions in the list still match the caller's. For ids 5, 0, 7
// both counts are 3, the slots are 0, 1, 2, the used flags 1, 0, 1 and the ids 5, 0, 7.
Field refListField(const std::string& name, const std::vector<std::uint32_t>& chunkIds) {
    Field f = field(name, kReferenceList);
    std::vector<std::uint32_t> slots, used;
    for (std::uint32_t i = 0; i < chunkIds.size(); ++i) {
        slots.push_back(i);
        used.push_back(chunkIds[i] != 0 ? 1 : 0);
    }
    const auto count = static_cast<std::uint32_t>(chunkIds.size());
    f.attributes.push_back(wordAttribute(502, count));
    f.attributes.push_back(wordAttribute(503, count));
    f.attributes.push_back({504, words(slots)});
    f.attributes.push_back({505, words(used)});
    f.attributes.push_back({506, words(chunkIds)});
    return f;
}

// The rotation columns keep their identity defaults.
Transform translation(const Float3& at) {
    Transform t;
    t.location = at;
    return t;
}

// The braces fill col0, col1, col2 and the location in that order. With c = 0 and s = 1, col1 is
// (0, 0, 1) and col2 is (0, -1, 0). The caller must pass c and s with c*c + s*s = 1, or the
// columns also scale.
Transform rotationX(float c, float s, const Float3& at) { return {{1, 0, 0}, {0, c, s}, {0, -s, c}, at}; }

// The minus sign is in col0 here: with c = 0 and s = 1, col0 is (0, 0, -1) and col2 is (1, 0, 0).
Transform rotationY(float c, float s, const Float3& at) { return {{c, 0, -s}, {0, 1, 0}, {s, 0, c}, at}; }

// Used both for a node's own block and for its animation keys, so the two carry the same fields
// and member ids.
std::vector<Field> transformFields(const Transform& t) {
    return {vec3Field("LocalRotCol0", t.col0, kRotationColumnId), vec3Field("LocalRotCol1", t.col1, kRotationColumnId + 1),
            vec3Field("LocalRotCol2", t.col2, kRotationColumnId + 2), vec3Field("LocalLocation", t.location, kLocationId)};
}

Chunk makeChunk(std::uint32_t classId, std::string name, std::optional<Block> params) {
    Chunk c;
    c.classId = classId;
    c.name = std::move(name);
    c.params = std::move(params);
    return c;
}

// The layout depends on what is set: a body replaces everything after the name, no params leaves
// only the name, and otherwise the block, animation header and keys follow.
Bytes encodeChunk(const Chunk& chunk) {
    // A name of 128 bytes or more fills the whole slot and leaves no NUL at its end.
    Bytes out(chunk.name.begin(), chunk.name.begin() + static_cast<std::ptrdiff_t>(std::min(chunk.name.size(), kNameSize)));
    out.resize(kNameSize, 0);
    if (chunk.body) {
        out.insert(out.end(), chunk.body->begin(), chunk.body->end());
        return out;
    }
    // Keys are dropped here too: a chunk without params writes neither an animation header nor its
    // keys.
    if (!chunk.params) return out;
    const Bytes block = encodeBlock(*chunk.params);
    out.insert(out.end(), block.begin(), block.end());
    // Written even when there are no keys, in which case the key count is 0.
    put32(out, chunk.animationMagic);
    putDouble(out, chunk.animationValue);
    put32(out, chunk.keyCount.value_or(static_cast<std::uint32_t>(chunk.keys.size())));
    for (const Key& key : chunk.keys) {
        putDouble(out, key.time);
        // Each key holds a complete block with its own magic and closing 0, placed right after its
        // time.
        const Bytes keyBlock = encodeBlock(key.params);
        out.insert(out.end(), keyBlock.begin(), keyBlock.end());
    }
    return out;
}

// The directory is collected separately because offsets are known only as chunks are appended. Two
// chunks with nothing but a name get the ranges 0 to 128 and 128 to 256, with the end exclusive.
// Ids are written as they are, with no check for duplicates.
Bytes writeQvt(const std::vector<Chunk>& chunks, const FileOptions& options) {
    Bytes out, directory;
    for (const Chunk& chunk : chunks) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        const Bytes data = encodeChunk(chunk);
        out.insert(out.end(), data.begin(), data.end());
        put32(directory, chunk.id);
        put32(directory, chunk.classId);
        // Overrides change only the directory entry; the chunk's data stays where it was written.
        put32(directory, chunk.offset.value_or(offset));
        put32(directory, chunk.end.value_or(static_cast<std::uint32_t>(out.size())));
    }
    out.insert(out.end(), directory.begin(), directory.end());
    // The size and magic come last, so a reader can start at the end of the file and step back to
    // the directory.
    put32(out, options.directorySize.value_or(static_cast<std::uint32_t>(directory.size())));
    put32(out, options.footerMagic.value_or(kFileMagic));
    return out;
}

// --- records --------------------------------------------------------------

Block meshBlock(const MeshData& m) {
    Block b;
    auto& f = b.fields;
    if (!m.positions.empty()) f.push_back(vec3Array("VertexLoc", m.positions));
    if (!m.triangles.empty()) f.push_back(int3Array("PolyVertex", m.triangles));
    if (!m.uvIndices.empty()) f.push_back(int3Array("PolyUVIndexPass1", m.uvIndices));
    if (!m.uvs.empty()) f.push_back(vec2Array("VertexTexCoordsPass1Stage1", m.uvs));
    if (!m.litColors.empty()) f.push_back(vec3Array("VertexDIGPass1", m.litColors));
    if (!m.colors.empty()) f.push_back(vec4Array("VertexDCGPass1", m.colors));
    if (!m.shadeIndices.empty()) f.push_back(intArray("VertexShadeIndex", m.shadeIndices));
    // Optional values are written whenever set, even if 0, whereas an id of 0 below means no
    // reference and leaves the field out.
    if (m.passCount) f.push_back(intField("PassCount", static_cast<std::int32_t>(*m.passCount)));
    if (m.shader) f.push_back(intField("ShaderPass1", static_cast<std::int32_t>(*m.shader)));
    if (!m.polyShaders.empty()) f.push_back(intArray("PolyShaderPass1", m.polyShaders));
    if (m.texture) f.push_back(refField("TexturePass1Stage1", m.texture));
    // Only an empty list is left out; one made up entirely of zero ids is still written, with its
    // slots unused.
    if (!m.polyTextures.empty()) f.push_back(refListField("PolyTexturePass1Stage1", m.polyTextures));
    if (m.material) f.push_back(refField("MaterialPass1Front", m.material));
    if (!m.vertexMaterials.empty()) f.push_back(refListField("VertexMaterialPass1Front", m.vertexMaterials));
    f.push_back(intField("FrontFacesEnabled", 1));
    f.push_back(intField("BackFacesEnabled", m.backFaces ? 1 : 0));
    // The name uses the slot's index, so gaps keep their level: lods of 0, 8, 0, 0 write only
    // LODMODEL1.
    for (std::size_t i = 0; i < m.lods.size(); ++i) {
        if (m.lods[i]) f.push_back(refField("LODMODEL" + std::to_string(i), m.lods[i]));
    }
    if (m.clipFar) f.push_back(doubleField("CLIPFAROVERRIDE", *m.clipFar));
    // Extra fields are appended without a check for names already written above.
    f.insert(f.end(), m.extra.begin(), m.extra.end());
    return b;
}

Block materialBlock(const MaterialData& m) {
    Block b;
    b.fields = {vec4Field("Ambient", m.ambient), vec4Field("Diffuse", m.diffuse), vec4Field("Specular", m.specular),
                doubleField("Opacity", m.opacity), doubleField("Shininess", m.shininess),
                intField("EnvironmentMappingOn", m.environmentMapping ? 1 : 0)};
    // Left out unless set, so a material without an emissive colour differs from one with a black
    // one.
    if (m.emissive) b.fields.push_back(vec4Field("Emissive", *m.emissive));
    return b;
}

namespace {

// The common start of root, node, instance and light chunks. A parent of 0 writes no Parent field,
// which is how the root is made.
Block nodeBlock(std::uint32_t parent, const Transform& t) {
    Block b;
    b.fields = transformFields(t);
    if (parent) b.fields.push_back(refField("Parent", parent));
    return b;
}

}  // namespace

// Any id already in the chunk is replaced. Counting from 1 keeps 0 free to mean no chunk in
// references.
std::uint32_t ModelBuilder::add(Chunk chunk) {
    chunk.id = nextId_++;
    chunks_.push_back(std::move(chunk));
    return chunks_.back().id;
}

std::uint32_t ModelBuilder::root(const std::string& name, const Float3& fogColor, const Float3& backgroundColor) {
    Block b = nodeBlock(0, Transform{});
    b.fields.push_back(vec3Field("FogColor", fogColor));
    b.fields.push_back(vec3Field("BackgroundColor", backgroundColor));
    return add(makeChunk(kHierController, name, std::move(b)));
}

std::uint32_t ModelBuilder::node(const std::string& name, std::uint32_t parent, const Transform& t) {
    return add(makeChunk(kNode, name, nodeBlock(parent, t)));
}

// The mesh is stored by id, so several instances can place one mesh chunk with different
// transforms.
std::uint32_t ModelBuilder::instance(const std::string& name, std::uint32_t parent, std::uint32_t mesh,
                                     const Transform& t) {
    Block b = nodeBlock(parent, t);
    b.fields.push_back(refField("Model", mesh));
    return add(makeChunk(kModelInstance, name, std::move(b)));
}

std::uint32_t ModelBuilder::light(const std::string& name, std::uint32_t parent, const Transform& t,
                                  const LightData& l) {
    Block b = nodeBlock(parent, t);
    b.fields.push_back(vec3Field("Diffuse", l.diffuse));
    b.fields.push_back(vec3Field("SpotDirection", l.spotDirection));
    b.fields.push_back(floatField("Intensity", l.intensity));
    b.fields.push_back(floatField("SpotAngle", l.spotAngle));
    b.fields.push_back(floatField("SafeRange", l.safeRange));
    // The only double among the light's values; the numeric fields around it are floats.
    b.fields.push_back(doubleField("FarAttenuationEnd", l.farAttenuationEnd));
    b.fields.push_back(intField("SpotEnabled", l.spot ? 1 : 0));
    b.fields.push_back(intField("DirectionalEnabled", l.directional ? 1 : 0));
    return add(makeChunk(kLight, name, std::move(b)));
}

// The file name is stored as the chunk's name with no block, so it is subject to the 128-byte
// limit.
std::uint32_t ModelBuilder::texture(const std::string& fileName) { return add(makeChunk(kTextureFile, fileName)); }

std::uint32_t ModelBuilder::material(const std::string& name, const MaterialData& m) {
    return add(makeChunk(kMaterial, name, materialBlock(m)));
}

std::uint32_t ModelBuilder::mesh(const std::string& name, const MeshData& m) {
    return add(makeChunk(kMeshModel, name, meshBlock(m)));
}

// Appends to the node's existing keys in the order given, without sorting by time, so callers pass
// them in the order they should be written. An unknown id throws from chunk().
void ModelBuilder::animate(std::uint32_t node, const std::vector<std::pair<double, Transform>>& keys) {
    Chunk& c = chunk(node);
    for (const auto& [time, t] : keys) {
        Block b;
        b.fields = transformFields(t);
        c.keys.push_back({time, std::move(b)});
    }
}

// Searches by id and throws if there is none. The reference points into chunks_, so it must not be
// kept across a later add(), which may move the chunks.
Chunk& ModelBuilder::chunk(std::uint32_t id) {
    for (Chunk& c : chunks_) {
        if (c.id == id) return c;
    }
    throw std::out_of_range("no chunk " + std::to_string(id));
}

}  // namespace tvx::sampledata::qvt
