/*
 * Builds boxes and quads by appending to the parallel arrays of a MeshData. The box functions all
 * go through addFaces, which writes per-vertex and per-triangle entries; the whole-mesh builders
 * then clear the lists they replace with one value for the mesh. Each added shape numbers its
 * corners from the vertex count at its start, so shapes can follow one another in one mesh.
 */
#include "mesh_shapes.h"

#include <algorithm>

namespace tvx::sampledata {

using qvt::Float3;
using qvt::Float4;
using qvt::MeshData;
using qvt::UInt3;

std::array<FaceLook, 6> allFaces(std::uint32_t material, std::uint32_t shader) {
    FaceLook look;
    look.material = material;
    look.shader = shader;
    std::array<FaceLook, 6> out;
    out.fill(look);
    return out;
}

namespace {

void addFaces(MeshData& m, const Float3& lo, const Float3& hi, const std::array<FaceLook, 6>& looks,
              bool perTriangleTexture) {
    // Outward normal axis and sign, then the two tangents u x v = normal.
    struct Face {
        int axis, sign, u, v;
    };
    // The order of u and v sets the winding: y x z is +x for the first face, z x y is -x for the
    // second. Swapping a pair would turn that face inside out.
    constexpr Face kFaces[6] = {{0, 1, 1, 2}, {0, -1, 2, 1}, {1, 1, 2, 0}, {1, -1, 0, 2}, {2, 1, 0, 1}, {2, -1, 1, 0}};
    constexpr float kCornerU[4] = {-1, 1, 1, -1}, kCornerV[4] = {-1, -1, 1, 1};
    for (int f = 0; f < 6; ++f) {
        const Face& face = kFaces[f];
        const std::uint32_t base = vertexCount(m);
        for (int k = 0; k < 4; ++k) {
            Float3 p{};
            for (std::size_t a = 0; a < 3; ++a) p[a] = (lo[a] + hi[a]) / 2;
            const auto pick = [&](int axis, float side) {
                const auto i = static_cast<std::size_t>(axis);
                p[i] = side < 0 ? lo[i] : hi[i];
            };
            pick(face.axis, static_cast<float>(face.sign));
            pick(face.u, kCornerU[k]);
            pick(face.v, kCornerV[k]);
            m.positions.push_back(p);
            const FaceLook& look = looks[static_cast<std::size_t>(f)];
            // On the +x face u is y and v is z, so the picture's width runs up the face unless
            // turned swaps the two.
            const float across = look.turned ? kCornerV[k] : kCornerU[k];
            const float up = look.turned ? kCornerU[k] : kCornerV[k];
            // Texture v grows downwards, so the lower corners take v1.
            m.uvs.push_back({across < 0 ? look.uv.u0 : look.uv.u1, up < 0 ? look.uv.v1 : look.uv.v0});
            m.vertexMaterials.push_back(look.material);
        }
        for (const UInt3& t : {UInt3{base, base + 1, base + 2}, UInt3{base, base + 2, base + 3}}) {
            m.triangles.push_back(t);
            // The corner numbers serve as texture coordinate numbers too, which holds only if the
            // mesh had as many uvs as positions before this box.
            m.uvIndices.push_back(t);
            m.polyShaders.push_back(looks[static_cast<std::size_t>(f)].shader);
            if (perTriangleTexture) m.polyTextures.push_back(looks[static_cast<std::size_t>(f)].texture);
        }
    }
}

}  // namespace

void addBox(MeshData& m, const Float3& lo, const Float3& hi, const std::array<FaceLook, 6>& looks) {
    addFaces(m, lo, hi, looks, false);
}

void addTexturedBox(MeshData& m, const Float3& lo, const Float3& hi, const std::array<FaceLook, 6>& looks) {
    addFaces(m, lo, hi, looks, true);
}

// The 24 corners and 12 triangles stay; material and shader word move from the lists to the mesh.
MeshData plainBox(const Float3& lo, const Float3& hi, std::uint32_t material) {
    MeshData m;
    addBox(m, lo, hi, allFaces(material));
    m.uvs.clear();
    m.uvIndices.clear();
    m.polyShaders.clear();
    m.vertexMaterials.clear();
    m.material = material;
    m.shader = kUntexturedShader;
    return m;
}

MeshData texturedBox(const Float3& lo, const Float3& hi, std::uint32_t material, std::uint32_t texture) {
    MeshData m;
    // No face is turned, so the picture lies on its side on the +x and -z faces.
    addBox(m, lo, hi, allFaces(material));
    m.polyShaders.clear();
    m.vertexMaterials.clear();
    m.material = material;
    m.texture = texture;
    m.shader = kOpaqueShader;
    return m;
}

MeshData texturedQuad(const std::array<Float3, 4>& corners, std::uint32_t texture, std::uint32_t material,
                      std::uint32_t shader, const qvt::Float4& colour) {
    MeshData m;
    m.positions.assign(corners.begin(), corners.end());
    m.uvs = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    m.triangles = {{0, 1, 2}, {0, 2, 3}};
    m.uvIndices = m.triangles;
    m.colors.assign(4, colour);
    m.texture = texture;
    m.material = material;
    m.shader = shader;
    return m;
}

void addGroundQuad(MeshData& m, float x0, float z0, float x1, float z1, float y, std::uint32_t material) {
    const std::uint32_t base = vertexCount(m);
    for (const Float3& p : {Float3{x0, y, z0}, Float3{x0, y, z1}, Float3{x1, y, z1}, Float3{x1, y, z0}}) {
        m.positions.push_back(p);
        m.vertexMaterials.push_back(material);
    }
    // Wound so that (p1 - p0) x (p2 - p0) points up.
    m.triangles.push_back({base, base + 1, base + 2});
    m.triangles.push_back({base, base + 2, base + 3});
}

void colourSince(MeshData& m, std::size_t from, const Float4& c) {
    // Cuts off colours past from, or fills a gap before it, since resize writes only new elements.
    // With 32 positions, from 8 and no colours yet, the first 8 vertices get c as well.
    m.colors.resize(from, c);
    m.colors.resize(m.positions.size(), c);
}

void addColouredBox(MeshData& m, const Float3& lo, const Float3& hi, std::uint32_t material, const Float4& c,
                    std::uint32_t shader) {
    // Must be read before addBox adds its 24 corners.
    const std::size_t from = m.positions.size();
    addBox(m, lo, hi, allFaces(material, shader));
    colourSince(m, from, c);
    // Empties the coordinates of the whole mesh, including those of shapes added earlier.
    m.uvs.clear();
    m.uvIndices.clear();
}

MeshData withUntexturedShader(MeshData m) {
    m.shader = kUntexturedShader;
    // One differing word keeps the whole list, as its entries match the triangles by position.
    if (std::all_of(m.polyShaders.begin(), m.polyShaders.end(),
                    [](std::uint32_t w) { return w == kUntexturedShader; })) {
        m.polyShaders.clear();
    }
    return m;
}

}  // namespace tvx::sampledata
