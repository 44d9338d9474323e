/*
 * Turns the parameter blocks of mesh and material chunks into plain records and tests that a
 * mesh's lists agree with each other. A mesh is read in a fixed order: base fields and resolved
 * references, then the index and count checks, then the animation keys, each held against the base
 * lists. Plain fields that a block lacks leave the record's defaults standing, so the records
 * passed in should be fresh ones. The same checks can be run again on a finished mesh, and a
 * separate helper prints a packed shader word as text.
 */
#include "assets/qvt_mesh.h"

#include <fmt/format.h>

namespace tvx::assets {

namespace {

// A missing field leaves `out` alone; on a fresh mesh it stays empty, which the count checks take
// as "not given".
template <class T>
void readArray(const ParamBlock& p, std::string_view name, std::vector<T>& out) {
    if (const ParamField* f = p.findField(name)) out = f->asArray<T>();
}

void readFlag(const ParamBlock& p, std::string_view name, bool& out) {
    if (const ParamField* f = p.findField(name)) out = f->asInt() != 0;
}

// Goes through int32 first, so values from 0x80000000 up turn negative and are refused along with
// those past the end. With a limit of 4, index 3 passes while 4 and 0xFFFFFFFF fail; with a limit
// of 0 a single triangle is enough to fail.
bool anyIndexOutside(const std::vector<UInt3>& triangles, std::size_t limit) {
    for (const UInt3& t : triangles) {
        for (const std::uint32_t i : t) {
            const auto index = static_cast<std::int32_t>(i);
            if (index < 0 || static_cast<std::size_t>(index) >= limit) return true;
        }
    }
    return false;
}

// An empty list counts as absent and passes; a list that is present must match exactly, so 3
// entries against 4 vertices differ.
template <class T>
bool countDiffers(const std::vector<T>& list, std::size_t count) {
    return !list.empty() && list.size() != count;
}

// The first of the mesh's own checks that fails, or null.
const char* meshListFailure(const QvtMesh& m) {
    // buildVertexGroups relies on these tests and indexes the lists without any of its own, so a
    // new per-vertex or per-polygon list needs its check here.
    const std::size_t v = m.vertexLoc.size(), p = m.polyVertex.size();
    if (anyIndexOutside(m.polyVertex, v)) return "PolyVertex index out of range";
    if (countDiffers(m.polyUVIndex, p)) return "PolyUVIndex count != polygon count";
    if (anyIndexOutside(m.polyUVIndex, m.texCoords.size())) return "PolyUVIndex out of range";
    if (countDiffers(m.vertexDIG, v)) return "VertexDIG count != vertex count";
    if (countDiffers(m.vertexDCG, v)) return "VertexDCG count != vertex count";
    if (countDiffers(m.vertexShadeIndex, v)) return "VertexShadeIndex count != vertex count";
    if (countDiffers(m.vertexMaterial, v)) return "VertexMaterial count != vertex count";
    if (countDiffers(m.polyTexture, p)) return "PolyTexture count != polygon count";
    if (countDiffers(m.polyShader, p)) return "PolyShader count != polygon count";
    return nullptr;
}

constexpr const char* kKeyMismatch = "animation key array size mismatch";

// A key may replace positions, texture coordinates, both or neither. Whichever it has must be as
// long as the base list, so the base lists have to be read first.
bool keyFits(const QvtVertexKey& key, const QvtMesh& m) {
    return !countDiffers(key.positions, m.vertexLoc.size()) && !countDiffers(key.texCoords, m.texCoords.size());
}

// The id maps must already hold their final indices, because references become list positions here
// and are not resolved again later.
void readMeshFields(const ParamBlock& p, const QvtIdMaps& maps, QvtMesh& m) {
    readArray(p, "VertexLoc", m.vertexLoc);
    readArray(p, "PolyVertex", m.polyVertex);
    readArray(p, "PolyUVIndexPass1", m.polyUVIndex);
    readArray(p, "VertexTexCoordsPass1Stage1", m.texCoords);
    readArray(p, "VertexDIGPass1", m.vertexDIG);
    readArray(p, "VertexDCGPass1", m.vertexDCG);
    readArray(p, "VertexShadeIndex", m.vertexShadeIndex);
    readArray(p, "PolyShaderPass1", m.polyShader);
    if (const ParamField* f = p.findField("PassCount")) m.passCount = static_cast<std::uint32_t>(f->asInt());
    if (const ParamField* f = p.findField("ShaderPass1")) m.shader = static_cast<std::uint32_t>(f->asInt());
    if (const ParamField* f = p.findField("SortBias")) m.sortBias = f->asFloat();
    readFlag(p, "FrontFacesEnabled", m.frontFacesEnabled);
    readFlag(p, "BackFacesEnabled", m.backFacesEnabled);
    readFlag(p, "UseFrontAsTwoSided", m.useFrontAsTwoSided);
    readFlag(p, "SortEnabled", m.sortEnabled);
    if (const ParamField* f = p.findField("CLIPFAROVERRIDE")) m.clipFarOverride = f->asDouble();

    m.texture = p.refIndex("TexturePass1Stage1", maps.textures);
    m.polyTexture = p.refIndexList("PolyTexturePass1Stage1", maps.textures);
    m.material = p.refIndex("MaterialPass1Front", maps.materials);
    m.vertexMaterial = p.refIndexList("VertexMaterialPass1Front", maps.materials);
    // LODMODEL0 to LODMODEL3 fill slots 0 to 3. A missing field, a zero reference or an id that is
    // no known mesh puts -1 in the slot.
    for (int i = 0; i < 4; ++i) {
        const ParamField* f = p.findField(fmt::format("LODMODEL{}", i));
        const auto it = f && f->ref != 0 ? maps.meshes.find(f->ref) : maps.meshes.end();
        m.lodMeshes[static_cast<std::size_t>(i)] = it == maps.meshes.end() ? -1 : it->second;
    }
}

// A value under 16 bytes gives all zeros instead of keeping the record's default, so a short
// Diffuse replaces opaque white with zero colour and zero alpha.
Float4 colourOf(const ParamField& f) { return f.value.size() >= 16 ? f.asVec4() : Float4{0, 0, 0, 0}; }

}  // namespace

std::string meshCheckFailure(const QvtMesh& mesh) {
    if (const char* failure = meshListFailure(mesh)) return failure;
    for (const QvtVertexKey& key : mesh.keys) {
        if (!keyFits(key, mesh)) return kKeyMismatch;
    }
    return {};
}

// Dereferences the parameter block without a test, so the caller has to skip chunks that have
// none, as fillRecords does. On failure `mesh` stays partly filled.
bool readMeshChunk(const QvtChunk& chunk, const QvtIdMaps& maps, QvtMesh& mesh, std::vector<std::string>& warnings,
                   std::string& error) {
    const auto fail = [&](std::string_view text) {
        error = fmt::format("mesh 0x{:x} '{}': {}", chunk.id, chunk.name, text);
        return false;
    };
    mesh.id = chunk.id;
    mesh.name = chunk.name;
    readMeshFields(*chunk.params, maps, mesh);
    if (mesh.passCount > 1) {
        warnings.push_back(fmt::format("mesh '{}' has {} passes; only pass 1 is modelled", mesh.name, mesh.passCount));
    }
    if (const char* failure = meshListFailure(mesh)) return fail(failure);
    mesh.animationValue = chunk.animationValue;
    mesh.keys.reserve(chunk.keys.size());
    for (const QvtKey& k : chunk.keys) {
        QvtVertexKey key;
        key.time = k.time;
        readArray(k.params, "VertexLoc", key.positions);
        readArray(k.params, "VertexTexCoordsPass1Stage1", key.texCoords);
        if (!keyFits(key, mesh)) return fail(kKeyMismatch);
        mesh.keys.push_back(std::move(key));
    }
    return true;
}

void readMaterialChunk(const QvtChunk& chunk, QvtMaterial& x) {
    x.id = chunk.id;
    x.name = chunk.name;
    const ParamBlock& p = *chunk.params;
    if (const ParamField* f = p.findField("Ambient")) x.ambient = colourOf(*f);
    if (const ParamField* f = p.findField("Diffuse")) x.diffuse = colourOf(*f);
    if (const ParamField* f = p.findField("Emissive")) x.emissive = colourOf(*f);
    if (const ParamField* f = p.findField("Specular")) x.specular = colourOf(*f);
    if (const ParamField* f = p.findField("Opacity")) x.opacity = f->asDouble();
    if (const ParamField* f = p.findField("Shininess")) x.shininess = f->asDouble();
    if (const ParamField* f = p.findField("Translucency")) x.translucency = f->asDouble();
    readFlag(p, "EnvironmentMappingOn", x.environmentMapping);
    x.animationValue = chunk.animationValue;

    // Keys store only what changes, so the last known values are carried along. If the first key
    // sets Opacity 0.5 and the second only Diffuse, the second is stored with its own colour and
    // opacity 0.5.
    Float4 diffuse = x.diffuse;
    double opacity = x.opacity;
    for (const QvtKey& k : chunk.keys) {
        const ParamField* d = k.params.findField("Diffuse");
        const ParamField* o = k.params.findField("Opacity");
        // A key that sets neither value is dropped, so the record can hold fewer keys than the
        // chunk.
        if (!d && !o) continue;
        if (d) diffuse = colourOf(*d);
        if (o) opacity = o->asDouble();
        x.keys.push_back({k.time, diffuse, opacity});
    }
}

std::string describeMaterial(std::uint32_t w) {
    static constexpr const char* kCompare[8] = {"NEVER", "LESS", "EQUAL", "LEQUAL",
                                                "GREATER", "NOTEQUAL", "GEQUAL", "ALWAYS"};
    static constexpr const char* kSecondBlend[8] = {"ZERO", "ONE", "SRC_COLOR", "INV_SRC_COLOR",
                                                    "SRC_ALPHA", "INV_SRC_ALPHA", "?6", "?7"};
    static constexpr const char* kFirstBlend[4] = {"ZERO", "ONE", "SRC_ALPHA", "INV_SRC_ALPHA"};
    static constexpr const char* kFog[4] = {"off", "on", "scale", "white"};
    static constexpr const char* kGradient[4] = {"off", "modulate", "add", "?3"};
    // Shifts a field down and masks it: for 0x0000000B, bits(0, 3) is 3, printed as LEQUAL, and
    // bits(3, 1) is 1, printed as "+write". Each table above has one entry for every value its
    // field can take, so the masked index stays inside it.
    const auto bits = [w](int first, int count) { return (w >> first) & ((1u << count) - 1); };
    return fmt::format("0x{:08x} depth={}{} color={} blend={}/{} fog={} gradient={}{} tex={} detail={}/{},{}/{} "
                       "alphatest={} dither={}",
                       w, kCompare[bits(0, 3)], bits(3, 1) ? "+write" : "", bits(4, 1), kFirstBlend[bits(13, 2)],
                       kSecondBlend[bits(5, 3)], kFog[bits(8, 2)], kGradient[bits(10, 2)], bits(12, 1) ? "+2nd" : "",
                       bits(15, 1), bits(16, 4), bits(20, 3), bits(25, 4), bits(29, 3), bits(23, 1), bits(24, 1));
}

}  // namespace tvx::assets
