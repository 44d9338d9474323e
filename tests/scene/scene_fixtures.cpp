/*
 * Turns the generated files of the sample game into an in-memory archive, and builds small meshes,
 * scenes, cameras and textures for tests that need exact numbers. A mesh from makeMesh, or from
 * triangleOfRadius, which calls it, goes into sceneOf, which hangs each mesh on a node of its own
 * below one root. The vectors handed over are moved or copied into the result, so it owns all it
 * holds.
 */
#include "scene_fixtures.h"

#include <gtest/gtest.h>

#include "image_writer.h"
#include "sample_game.h"

namespace tvx::scene::test {

SampleModels::SampleModels() {
    sampledata::SampleGame game;
    sampledata::addModels(game);
    sampledata::addGameFolder(game);
    for (const sampledata::GameFile& file : game.files) {
        const std::string& p = file.path;
        // The extension is matched in these two spellings alone, and the size check asks for a
        // name in front of it. The "Images" prefix below is case-sensitive too.
        const bool model = p.size() > 4 && (p.ends_with(".QVT") || p.ends_with(".qvt"));
        if (model || p.starts_with("Images")) archive->add(p, file.data);
    }
}

assets::QvtMesh makeMesh(std::vector<Float3> positions, std::vector<UInt3> triangles, std::int32_t texture,
                         std::int32_t material, std::uint32_t shader) {
    assets::QvtMesh m;
    m.name = "M";
    m.vertexLoc = std::move(positions);
    m.polyVertex = std::move(triangles);
    m.texture = texture;
    m.material = material;
    m.shader = shader;
    return m;
}

assets::QvtMesh triangleOfRadius(float r) {
    // (0.6, 0.8) is a unit vector: the corners lie on the circle of radius r,
    // and the box of the three is centred on the origin.
    return makeMesh({{-0.6f * r, -0.8f * r, 0}, {0.6f * r, 0.8f * r, 0}, {0.6f * r, -0.8f * r, 0}}, {{0, 1, 2}});
}

assets::QvtScene sceneOf(std::vector<assets::QvtMesh> meshes, std::vector<std::string> textures,
                         std::vector<assets::QvtMaterial> materials) {
    assets::QvtScene s;
    assets::QvtNode root;
    root.name = "ROOT";
    s.nodes.push_back(root);
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        assets::QvtNode n;
        n.name = "MESH_" + std::to_string(i);
        n.parent = 0;
        n.mesh = static_cast<std::int32_t>(i);
        s.nodes.push_back(n);
    }
    // Moved only now, because the loop above still needs the mesh count.
    s.meshes = std::move(meshes);
    for (const std::string& name : textures) s.textures.push_back({0, name});
    s.materials = std::move(materials);
    return s;
}

Mat4 translation(float x, float y, float z) {
    Mat4 m;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// The context keeps a pointer to the renderer, so the renderer has to outlive it.
DrawContext contextAt(render::IRenderer& renderer, const Float3& eye, const Float3& target) {
    DrawContext c;
    c.renderer = &renderer;
    c.view = Camera::lookAt(eye, target, {0, 1, 0}).view();
    c.cameraPos = eye;
    return c;
}

std::vector<std::uint8_t> solidTga(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return sampledata::encodeTga(sampledata::Canvas(4, 4, {r, g, b, a}));
}

}  // namespace tvx::scene::test
