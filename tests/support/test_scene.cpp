/*
 * Builds a small fixed scene of a ground, a box, a fogged wall and three sprites, and draws it
 * through the renderer interface. The mesh helpers all go through addQuad, and lookAt and
 * perspective supply the camera matrices. create() must succeed before drawFrame(), which uses the
 * ids it stored, and destroy() gives them back to the same renderer. projectToWindow follows the
 * same matrices, so a test can work out where a world point lands in the picture.
 */
#include "test_scene.h"

#include <cmath>

#include "render/viewport.h"

namespace tvx::test {
namespace {

using render::Vertex;

Float3 sub(Float3 a, Float3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(Float3 a, Float3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Float3 cross(Float3 a, Float3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The vector must not have length zero, as the division has no guard.
Float3 normalize(Float3 a) {
    const float length = std::sqrt(dot(a, a));
    return {a[0] / length, a[1] / length, a[2] / length};
}

constexpr render::Color kSky{0.55f, 0.65f, 0.8f, 1};

render::DrawItem item(std::uint32_t mesh, render::Color color) {
    render::DrawItem draw;
    draw.mesh = mesh;
    draw.color = color;
    return draw;
}

}  // namespace

// Here u and v are half edges, so the quad is twice as wide and high as they are long. Its front
// faces along u x v, and the corners run counter-clockwise seen from there. Parallel or zero edges
// have no normal.
void addQuad(MeshData& mesh, Float3 center, Float3 u, Float3 v, std::array<std::uint8_t, 4> color) {
    // Taken before the corners are added, so that several quads can share a mesh: the second one
    // starts at 4 and gets the indices 4, 5, 6, 4, 6, 7.
    const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    const Float3 normal = normalize(cross(u, v));
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& corner : corners) {
        Vertex vertex;
        for (std::size_t i = 0; i < 3; ++i) vertex.position[i] = center[i] + corner[0] * u[i] + corner[1] * v[i];
        vertex.normal = normal;
        // The texture's v runs down: corner (-1, -1) gets (0, 1) and corner (1, 1) gets (1, 0).
        vertex.uv0 = {(corner[0] + 1) / 2, (1 - corner[1]) / 2};
        vertex.uv1 = vertex.uv0;
        vertex.color = color;
        mesh.vertices.push_back(vertex);
    }
    for (const std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(first + i);
}

// Here h is half the edge, so cube(1) is 2 units wide. Each pair of edges is chosen so that u x v
// points outwards. The faces share no corners, which gives 24 vertices and lets each face keep its
// own flat normal.
MeshData cube(float h) {
    MeshData mesh;
    addQuad(mesh, {h, 0, 0}, {0, 0, -h}, {0, h, 0});
    addQuad(mesh, {-h, 0, 0}, {0, 0, h}, {0, h, 0});
    addQuad(mesh, {0, h, 0}, {h, 0, 0}, {0, 0, -h});
    addQuad(mesh, {0, -h, 0}, {h, 0, 0}, {0, 0, h});
    addQuad(mesh, {0, 0, h}, {h, 0, 0}, {0, h, 0});
    addQuad(mesh, {0, 0, -h}, {-h, 0, 0}, {0, h, 0});
    return mesh;
}

MeshData groundQuad(float h) {
    MeshData mesh;
    // The edge along -z makes the normal point up; with +z it would point down.
    addQuad(mesh, {0, 0, 0}, {h, 0, 0}, {0, 0, -h});
    return mesh;
}

MeshData wallQuad(float halfWidth, float halfHeight) {
    MeshData mesh;
    addQuad(mesh, {0, 0, 0}, {halfWidth, 0, 0}, {0, halfHeight, 0});
    return mesh;
}

std::vector<std::uint8_t> checker(std::uint32_t size, std::uint32_t cell, std::array<std::uint8_t, 4> a,
                                  std::array<std::uint8_t, 4> b) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(std::size_t{size} * size * 4);
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            // With cells of 8, pixel (8, 0) has the sum 1 and takes b, while (8, 8) has 2 and
            // takes a. The cell size must not be 0.
            const auto& c = ((x / cell + y / cell) % 2 == 0) ? a : b;
            pixels.insert(pixels.end(), c.begin(), c.end());
        }
    }
    return pixels;
}

// Builds a view matrix in which the camera looks along -z, with s to the right and u up. The
// direction to the target must not be parallel to up, or s has no length. With the eye at (0, 0,
// 5), the target at the origin and up along y, m[14] is -5, so the origin lies 5 units in front of
// the camera.
Mat4 lookAt(Float3 eye, Float3 target, Float3 up) {
    const Float3 f = normalize(sub(target, eye));
    const Float3 s = normalize(cross(f, up));
    const Float3 u = cross(s, f);
    Mat4 m;
    for (int c = 0; c < 3; ++c) {
        const auto i = static_cast<std::size_t>(c);
        m[4 * c + 0] = s[i];
        m[4 * c + 1] = u[i];
        m[4 * c + 2] = -f[i];
    }
    m[12] = -dot(s, eye);
    m[13] = -dot(u, eye);
    m[14] = dot(f, eye);
    return m;
}

Mat4 perspective(float fovY, float aspect, float near, float far) {
    const float f = 1.0f / std::tan(fovY / 2);
    Mat4 m;
    // Element 15 has to be 0 as well, so that w is -z alone.
    m.m.fill(0);
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (far + near) / (near - far);
    m[11] = -1;
    m[14] = 2 * far * near / (near - far);
    return m;
}

Mat4 translation(Float3 offset) {
    Mat4 m;
    m[12] = offset[0];
    m[13] = offset[1];
    m[14] = offset[2];
    return m;
}

render::Vec2 projectToWindow(const render::FrameParams& params, Float3 world, std::int32_t width,
                             std::int32_t height) {
    const Mat4 viewProj = scene::mat4Multiply(params.proj, params.view);
    float clip[4];
    for (int r = 0; r < 4; ++r) {
        clip[r] = viewProj.at(r, 0) * world[0] + viewProj.at(r, 1) * world[1] + viewProj.at(r, 2) * world[2] +
                  viewProj.at(r, 3);
    }
    // The point must lie in front of the camera, as w is neither tested for zero nor for its sign.
    const float x = clip[0] / clip[3], y = clip[1] / clip[3];
    // Window y runs down, so it is flipped: (0.5, 0.5) in an 800 by 600 window becomes (600, 150).
    return {(x * 0.5f + 0.5f) * static_cast<float>(width), (0.5f - y * 0.5f) * static_cast<float>(height)};
}

std::uint32_t createMesh(render::IRenderer& renderer, const MeshData& mesh, render::Topology topology,
                         const char* name) {
    render::MeshDesc desc;
    desc.vertices = mesh.vertices;
    desc.indices = mesh.indices;
    desc.topology = topology;
    desc.name = name;
    return renderer.createMesh(desc);
}

bool TestScene::create(render::IRenderer& renderer) {
    cube_ = createMesh(renderer, cube(1), render::Topology::Triangles, "cube");
    ground_ = createMesh(renderer, groundQuad(20), render::Topology::Triangles, "ground");
    wall_ = createMesh(renderer, wallQuad(20, 4), render::Topology::Triangles, "wall");
    const auto pixels = checker(64, 8, {250, 250, 250, 255}, {40, 90, 200, 255});
    render::TextureDesc desc;
    desc.width = desc.height = 64;
    desc.pixels = pixels;
    desc.name = "checker";
    checker_ = renderer.createTexture(desc);
    // An id of 0 counts as a failure; all four are tried before this is checked.
    return cube_ != 0 && ground_ != 0 && wall_ != 0 && checker_ != 0;
}

void TestScene::destroy(render::IRenderer& renderer) {
    renderer.destroyMesh(cube_);
    renderer.destroyMesh(ground_);
    renderer.destroyMesh(wall_);
    renderer.destroyTexture(checker_);
    cube_ = ground_ = wall_ = checker_ = 0;
}

render::FrameParams TestScene::frameParams(std::int32_t width, std::int32_t height) const {
    render::FrameParams params;
    params.cameraPos = {0, 7, 11};
    params.view = lookAt(params.cameraPos, {0, 1, -3}, {0, 1, 0});
    // The height must not be 0, since it divides the width here.
    params.proj = perspective(0.96f, static_cast<float>(width) / static_cast<float>(height), 0.5f, 100);
    params.ambient = {0.25f, 0.25f, 0.3f};
    params.sunDir = {0.8f, -1, -0.35f};
    params.sunColor = {0.55f, 0.55f, 0.5f};
    params.pointLights.push_back({{-5, 0.5f, -3}, {0.2f, 1.2f, 0.3f}, 3});
    params.spotLights.push_back({{4, 3, -3}, {0, -1, 0}, {1.2f, 1.0f, 0.6f}, 8, 0.95f, 0.85f});
    // The fog has the colour the frame is cleared to, so a fully fogged surface fades into the
    // background.
    params.fogColor = {kSky.r, kSky.g, kSky.b};
    params.fogStart = 12;
    params.fogEnd = 40;
    params.shadowCenter = {0, 0, 0};
    params.shadowExtent = 12;
    return params;
}

bool TestScene::drawFrame(render::IRenderer& renderer, std::int32_t width, std::int32_t height) const {
    // When the frame cannot begin, nothing is drawn and endFrame is not called.
    if (!renderer.beginFrame(kSky)) return false;
    renderer.setViewport({0, 0, width, height});
    renderer.setFrameParams(frameParams(width, height));

    render::DrawItem ground = item(ground_, {0.78f, 0.78f, 0.76f, 1});
    renderer.draw(ground);
    render::DrawItem box = item(cube_, {1, 0.25f, 0.2f, 1});
    // Lifts the cube by its half edge, so that it stands on the ground instead of being sunk
    // halfway into it.
    box.model = translation({0, 1, 0});
    box.specular = {0.4f, 0.4f, 0.4f, 24};
    renderer.draw(box);
    render::DrawItem wall = item(wall_, {0.25f, 0.3f, 0.75f, 1});
    wall.model = translation(kFoggedWall);
    wall.lit = 0;
    wall.fog = 1;
    renderer.draw(wall);

    // Sprites are placed in an 800 by 600 canvas from here on, whatever the size of the window.
    renderer.beginCanvas({800, 600}, render::fitRect({800, 600}, width, height));
    render::Sprite panel;
    panel.x = 20, panel.y = 20, panel.w = 300, panel.h = 90;
    panel.tint = {0, 0, 0, 0.55f};
    renderer.drawSprite(panel);
    render::Sprite glow;
    glow.x = 40, glow.y = 40, glow.w = 120, glow.h = 50;
    glow.tint = {1, 0.5f, 0.1f, 0.8f};
    // Drawn after the panel and inside its bounds, so the glow adds its light to the darkened
    // area.
    glow.mode = render::BlendMode::Additive;
    renderer.drawSprite(glow);
    render::Sprite badge;
    badge.texture = checker_;
    // Ends at x = 780, which leaves the same margin of 20 at the right as at the top.
    badge.x = 680, badge.y = 20, badge.w = 100, badge.h = 100;
    renderer.drawSprite(badge);
    renderer.endFrame();
    return true;
}

}  // namespace tvx::test
