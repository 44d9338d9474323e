#pragma once
// Fixtures of the scene tests: the sample game's models and textures in
// memory, scenes built in code, cameras at a distance, and captured log lines.

#include <cstdint>
#include <string>
#include <vector>

#include "assets/qvt_scene.h"
#include "log_capture.h"
#include "memory_archive.h"
#include "render/types.h"
#include "scene/camera.h"
#include "scene/draw_context.h"

namespace tvx::scene::test {

using assets::Float2;
using assets::UInt3;

// The opaque textured shader word of the sample models (depth LEQUAL with
// write, fog, vertex-colour modulate, source ONE, destination ZERO, texture).
inline constexpr std::uint32_t kOpaqueWord = 0x0000A51B;

// The sample game's model files, their textures and the candy-coat
// environment map, each under the path the sample game gives it.
struct SampleModels : tvx::test::MemoryGame {
    SampleModels();
};

// A mesh over the positions with the triangles, one texture, material and
// shader word for all of them.
assets::QvtMesh makeMesh(std::vector<Float3> positions, std::vector<UInt3> triangles, std::int32_t texture = -1,
                         std::int32_t material = -1, std::uint32_t shader = kOpaqueWord);

// A triangle around the origin in the x-y plane whose bounding sphere has
// the radius given (centre 0).
assets::QvtMesh triangleOfRadius(float radius);

// Node 0 is a root; mesh i sits on model-instance node i + 1 below it.
assets::QvtScene sceneOf(std::vector<assets::QvtMesh> meshes, std::vector<std::string> textures = {},
                         std::vector<assets::QvtMaterial> materials = {});

Mat4 translation(float x, float y, float z);

// A context whose camera sits at `eye` looking at `target`.
DrawContext contextAt(render::IRenderer& renderer, const Float3& eye, const Float3& target = {0, 0, 0});

// A small RGBA TGA file of one colour.
std::vector<std::uint8_t> solidTga(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

using tvx::test::LogCapture;

}  // namespace tvx::scene::test
