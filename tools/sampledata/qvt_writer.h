#pragma once
// Writes chunked container files (models; levels and effect packages use the
// same container): chunk data one after the other, then the directory, then
// the footer. Every structural value can be overridden, so that tests build
// damaged files with the same code as the sample game's models.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "byte_writer.h"
#include "zip_writer.h"

namespace tvx::sampledata::qvt {

using Float2 = std::array<float, 2>;
using Float3 = std::array<float, 3>;
using Float4 = std::array<float, 4>;
using UInt3 = std::array<std::uint32_t, 3>;

inline constexpr std::uint32_t kFileMagic = 0xBABEBABE;   // footer and animation block
inline constexpr std::uint32_t kBlockMagic = 0x648D9409;  // parameter block

// Chunk classes.
inline constexpr std::uint32_t kLight = 0x20000;
inline constexpr std::uint32_t kFog = 0x20001;
inline constexpr std::uint32_t kModelInstance = 0x20002;
inline constexpr std::uint32_t kHierController = 0x20003;
inline constexpr std::uint32_t kNode = 0x20004;
inline constexpr std::uint32_t kCamera = 0x20005;
inline constexpr std::uint32_t kScene = 0x20006;
inline constexpr std::uint32_t kMeshModel = 0x20100;
inline constexpr std::uint32_t kMaterial = 0x20200;
inline constexpr std::uint32_t kTextureFile = 0x20300;
inline constexpr std::uint32_t kDetailEntity = 0x50021;

// Field type codes used here (arrays are the code plus 100).
inline constexpr std::uint32_t kInt = 1;       // 4-byte integer or flag
inline constexpr std::uint32_t kFloat = 7;     // 32-bit float
inline constexpr std::uint32_t kDouble = 9;    // 64-bit float
inline constexpr std::uint32_t kVec2 = 10;     // two floats
inline constexpr std::uint32_t kVec3 = 11;     // three floats
inline constexpr std::uint32_t kVec4 = 12;     // four floats
inline constexpr std::uint32_t kInt3 = 14;     // three integers
inline constexpr std::uint32_t kArray = 100;
inline constexpr std::uint32_t kPair = 200;    // 201 to 209: attributes 400 and 401 of the code minus 200
inline constexpr std::uint32_t kReference = 304;
inline constexpr std::uint32_t kReferenceList = 601;

// Member ids of the transform fields.
inline constexpr std::uint32_t kLocationId = 4097;
inline constexpr std::uint32_t kRotationColumnId = 4098;  // columns 0-2: 4098, 4099, 4100

using sampledata::put32;
using sampledata::putDouble;
using sampledata::putFloat;

// One attribute after a field's header: its tag, then the payload as given.
struct Attribute {
    std::uint32_t tag = 0;
    Bytes payload;
};

struct Field {
    std::uint32_t typeCode = 0;
    std::uint32_t attr1 = 0;
    std::uint32_t memberId = 0;
    std::vector<Attribute> attributes;  // the closing tag 0 is written after them
    // Overrides for damaged blocks.
    std::uint32_t memberTag = 4;                     // the word before the field
    std::array<std::uint32_t, 3> headerTags{4, 1, 2};  // tags of type code, attribute 1, member id
};

struct Block {
    std::vector<std::uint32_t> dwords;
    std::vector<Field> fields;
    std::uint32_t magic = kBlockMagic;
    std::optional<std::uint32_t> wordCount;  // written in place of dwords.size()
};

Bytes encodeBlock(const Block& block);

// Attribute payloads.
Attribute nameAttribute(const std::string& name);              // tag 7: length, bytes, NUL
Attribute valueAttribute(const Bytes& element);               // tag 200: one element
Attribute arrayAttribute(std::uint32_t count, const Bytes& elements);  // tag 302
Attribute wordAttribute(std::uint32_t tag, std::uint32_t value);

// Named fields with a value.
Field field(const std::string& name, std::uint32_t typeCode, std::uint32_t memberId = 0);
Field intField(const std::string& name, std::int32_t value);
Field floatField(const std::string& name, float value);
Field doubleField(const std::string& name, double value);
Field vec3Field(const std::string& name, const Float3& value, std::uint32_t memberId = 0);
Field vec4Field(const std::string& name, const Float4& value);
Field vec2Array(const std::string& name, const std::vector<Float2>& values);
Field vec3Array(const std::string& name, const std::vector<Float3>& values);
Field vec4Array(const std::string& name, const std::vector<Float4>& values);
Field int3Array(const std::string& name, const std::vector<UInt3>& values);
Field intArray(const std::string& name, const std::vector<std::uint32_t>& values);
// A field of a type 201 to 209: attributes 400 and 401 of one element each of
// the type (code - 200), then the word 402. Throws std::invalid_argument when
// the code is out of range or an element has another size.
Field pairField(const std::string& name, std::uint32_t typeCode, const Bytes& attr400, const Bytes& attr401,
                std::uint32_t attr402);
// A reference to one chunk (0 for none).
Field refField(const std::string& name, std::uint32_t chunkId);
// A reference list: one slot per id, in use where the id is not 0.
Field refListField(const std::string& name, const std::vector<std::uint32_t>& chunkIds);

// A node transform: three rotation columns and a location.
struct Transform {
    Float3 col0{1, 0, 0};
    Float3 col1{0, 1, 0};
    Float3 col2{0, 0, 1};
    Float3 location{0, 0, 0};
};
Transform translation(const Float3& at);
// Rotations given by the cosine and sine of the angle (no trigonometry here,
// so the bytes are the same on every machine).
Transform rotationX(float cosA, float sinA, const Float3& at = {0, 0, 0});
Transform rotationY(float cosA, float sinA, const Float3& at = {0, 0, 0});
// "LocalRotCol0" to "LocalRotCol2" and "LocalLocation", with the transform
// member ids.
std::vector<Field> transformFields(const Transform& t);

struct Key {
    double time = 0;
    Block params;
};

struct Chunk {
    std::uint32_t id = 0;
    std::uint32_t classId = 0;
    std::string name;               // NUL-padded to 128 bytes; a longer name is cut
    std::optional<Block> params;    // none: the chunk is its name alone
    double animationValue = 0;
    std::vector<Key> keys;
    // Overrides for damaged files.
    std::uint32_t animationMagic = kFileMagic;
    std::optional<std::uint32_t> keyCount;  // written in place of keys.size()
    std::optional<Bytes> body;              // written after the name in place of everything else
    std::optional<std::uint32_t> offset;    // directory values in place of the real ones
    std::optional<std::uint32_t> end;
};

// A chunk of a class with a name and (optionally) a block; id 0.
Chunk makeChunk(std::uint32_t classId, std::string name, std::optional<Block> params = std::nullopt);

// The bytes of one chunk as written: name, then block, animation and keys.
Bytes encodeChunk(const Chunk& chunk);

struct FileOptions {
    std::optional<std::uint32_t> footerMagic;
    std::optional<std::uint32_t> directorySize;
};

Bytes writeQvt(const std::vector<Chunk>& chunks, const FileOptions& options = {});

// Mesh fields of the first pass. Chunk ids name textures, materials and
// other meshes (0 for none); empty lists are left out of the block.
struct MeshData {
    std::vector<Float3> positions;            // VertexLoc
    std::vector<UInt3> triangles;             // PolyVertex
    std::vector<UInt3> uvIndices;             // PolyUVIndexPass1
    std::vector<Float2> uvs;                  // VertexTexCoordsPass1Stage1
    std::vector<Float3> litColors;            // VertexDIGPass1
    std::vector<Float4> colors;               // VertexDCGPass1
    std::vector<std::uint32_t> shadeIndices;  // VertexShadeIndex
    std::optional<std::uint32_t> passCount;
    std::optional<std::uint32_t> shader;      // ShaderPass1
    std::vector<std::uint32_t> polyShaders;   // PolyShaderPass1
    std::uint32_t texture = 0;                // TexturePass1Stage1
    std::vector<std::uint32_t> polyTextures;  // PolyTexturePass1Stage1
    std::uint32_t material = 0;               // MaterialPass1Front
    std::vector<std::uint32_t> vertexMaterials;  // VertexMaterialPass1Front
    std::array<std::uint32_t, 4> lods{};      // LODMODEL0 to LODMODEL3
    std::optional<double> clipFar;            // CLIPFAROVERRIDE
    bool backFaces = false;
    std::vector<Field> extra;                 // further fields (later passes...)
};
Block meshBlock(const MeshData& mesh);

struct MaterialData {
    Float4 ambient{0.2f, 0.2f, 0.2f, 1};
    Float4 diffuse{1, 1, 1, 1};
    Float4 specular{0, 0, 0, 1};
    std::optional<Float4> emissive;
    double opacity = 1.0;
    double shininess = 0;
    bool environmentMapping = false;
};
Block materialBlock(const MaterialData& material);

struct LightData {
    Float3 diffuse{1, 1, 1};
    Float3 spotDirection{0, 0, 1};
    float intensity = 1;
    float spotAngle = 0;
    float safeRange = 0;
    double farAttenuationEnd = 0;
    bool spot = false;
    bool directional = false;
};

// A model under construction: chunks in the order added, ids from 1.
class ModelBuilder {
public:
    std::uint32_t root(const std::string& name, const Float3& fogColor, const Float3& backgroundColor);
    std::uint32_t node(const std::string& name, std::uint32_t parent, const Transform& t);
    std::uint32_t instance(const std::string& name, std::uint32_t parent, std::uint32_t mesh, const Transform& t);
    std::uint32_t light(const std::string& name, std::uint32_t parent, const Transform& t, const LightData& light);
    std::uint32_t texture(const std::string& fileName);
    std::uint32_t material(const std::string& name, const MaterialData& material);
    std::uint32_t mesh(const std::string& name, const MeshData& mesh);
    // Any other chunk; its id is set here.
    std::uint32_t add(Chunk chunk);
    // Keys of a node: each sets the whole transform.
    void animate(std::uint32_t node, const std::vector<std::pair<double, Transform>>& keys);

    Chunk& chunk(std::uint32_t id);
    const std::vector<Chunk>& chunks() const { return chunks_; }
    Bytes write() const { return writeQvt(chunks_); }

private:
    std::vector<Chunk> chunks_;
    std::uint32_t nextId_ = 1;
};

}  // namespace tvx::sampledata::qvt
