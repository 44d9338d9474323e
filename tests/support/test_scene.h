#pragma once
// Geometry, matrices and the fixed scene that the renderer tests and the
// renderer benchmark draw through IRenderer: a lit cube casting a sun shadow
// on a ground plane lit by a green point light and a spot light, a fogged
// wall far behind, and a 2D overlay of alpha-blended, additive and textured
// sprites on an 800x600 canvas fitted into the window.

#include <array>
#include <cstdint>
#include <vector>

#include "render/renderer.h"

namespace tvx::test {

using render::Float3;
using render::Mat4;

struct MeshData {
    std::vector<render::Vertex> vertices;
    std::vector<std::uint32_t> indices;
};

// A quad around a centre with half-extent vectors u and v; its front face
// (counter-clockwise) looks along u x v, which is also its normal.
void addQuad(MeshData& mesh, Float3 center, Float3 u, Float3 v, std::array<std::uint8_t, 4> color = {255, 255, 255, 255});
MeshData cube(float halfSize);
// A square in the x-z plane facing up (+y).
MeshData groundQuad(float halfSize);
// A rectangle in the x-y plane facing the viewer (+z).
MeshData wallQuad(float halfWidth, float halfHeight);

// RGBA8 checkerboard of two colours, cells of the given size.
std::vector<std::uint8_t> checker(std::uint32_t size, std::uint32_t cell, std::array<std::uint8_t, 4> a,
                                  std::array<std::uint8_t, 4> b);

Mat4 lookAt(Float3 eye, Float3 target, Float3 up);
Mat4 perspective(float fovYRadians, float aspect, float near, float far);
Mat4 translation(Float3 offset);
// The window pixel (top-left origin) a world point lands on.
render::Vec2 projectToWindow(const render::FrameParams& params, Float3 world, std::int32_t width,
                             std::int32_t height);

std::uint32_t createMesh(render::IRenderer& renderer, const MeshData& mesh,
                         render::Topology topology = render::Topology::Triangles, const char* name = "");

// The fixed scene. Its draw calls per frame: 3 casters in the shadow pass, 3
// items in the scene pass and 3 sprite batches (9 calls, 38 triangles).
class TestScene {
public:
    static constexpr std::uint32_t kDrawCalls = 9;
    static constexpr std::uint32_t kTriangles = 38;

    // False when the renderer refused a resource.
    bool create(render::IRenderer& renderer);
    void destroy(render::IRenderer& renderer);
    // One whole frame; false when beginFrame refused it.
    bool drawFrame(render::IRenderer& renderer, std::int32_t width, std::int32_t height) const;

    render::FrameParams frameParams(std::int32_t width, std::int32_t height) const;
    // Places to look at in a picture of the scene.
    static constexpr Float3 kCubeTop{0, 2, 0};
    static constexpr Float3 kInShadow{2, 0, -0.6f};
    static constexpr Float3 kSunlit{-2.5f, 0, 3};
    static constexpr Float3 kUnderPointLight{-5, 0, -3};
    static constexpr Float3 kUnderSpotLight{4, 0, -3};
    static constexpr Float3 kFoggedWall{0, 4, -20};

private:
    std::uint32_t cube_ = 0, ground_ = 0, wall_ = 0;
    std::uint32_t checker_ = 0;
};

}  // namespace tvx::test
