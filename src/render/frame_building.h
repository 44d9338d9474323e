#pragma once
// The rules both back ends build their frames by: colour packing, sprite
// quads and batches, mip chains, the draw order of a 3D flush, the sun shadow
// pass and its matrix, and the contents of the uniform blocks.

#include <cstdint>
#include <span>
#include <vector>

#include "render/types.h"
#include "render/uniforms.h"

namespace tvx::render {

// The vertex of the 2D batch (locations 0 to 2).
struct SpriteVertex {
    float x = 0, y = 0;  // window pixels, top-left origin
    float u = 0, v = 0;
    std::uint32_t color = 0;  // bytes R, G, B, A from the least significant up
};
static_assert(sizeof(SpriteVertex) == 20);

// A run of consecutive sprites of one texture and mode.
struct SpriteBatch {
    std::uint32_t firstVertex = 0;
    std::uint32_t vertexCount = 0;  // a multiple of 6
    std::uint32_t texture = 0;
    BlendMode mode = BlendMode::AlphaBlend;
};

// The sun shadow map is a square of this many texels a side.
inline constexpr std::uint32_t kShadowMapSize = 2048;

// Each channel clamped to 0..1, times 255, rounded (halves away from zero);
// R in the lowest byte.
std::uint32_t packColor(const Color& color);

Vec2 canvasToWindow(Vec2 point, Vec2 canvas, const Rect& target);

// Appends the six vertices (two triangles) of the sprite mapped from the
// canvas onto the target rectangle.
void appendSpriteQuad(std::vector<SpriteVertex>& vertices, const Sprite& sprite, Vec2 canvas, const Rect& target);

// Appends the sprite's quad and extends the last batch when it has the same
// texture and mode, else starts a new one.
void batchSprite(std::vector<SpriteVertex>& vertices, std::vector<SpriteBatch>& batches, const Sprite& sprite,
                 Vec2 canvas, const Rect& target);

// Levels 1, 2, ... down to 1x1 of an RGBA8 image; each texel averages a 2x2
// block of the level above (indices clamped at the last column and row).
std::vector<std::vector<std::uint8_t>> buildMipChain(std::uint32_t width, std::uint32_t height,
                                                     std::span<const std::uint8_t> pixels);

// Indexes into the queue in drawing order: opaque and alpha-tested items,
// then modulating ones, then blended and additive ones farthest first; blend
// values above Modulate are left out.
std::vector<std::uint32_t> drawOrder(std::span<const DrawItem> queue);

bool writesDepth(BlendMode blend);
bool castsShadow(const DrawItem& item);
bool needsShadowPass(const FrameParams& params, std::span<const DrawItem> queue);

// World space to the sun's shadow clip space (orthographic, OpenGL depth).
Mat4 sunViewProj(const FrameParams& params);

FrameUBO makeFrameUbo(const FrameParams& params, bool shadowValid);
DrawUBO makeDrawUbo(const DrawItem& item);

}  // namespace tvx::render
