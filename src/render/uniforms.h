#pragma once
// The uniform blocks of the shaders as the CPU fills them (std140 images).
// Their layout is checked at build time against the compiled shaders.

#include <array>
#include <cstddef>
#include <cstdint>

#include "render/types.h"

namespace tvx::render {

using Int4 = std::array<std::int32_t, 4>;

// One per 3D flush.
struct FrameUBO {
    Mat4 view;
    Mat4 proj;
    Mat4 lightViewProj;
    Float4 cameraPos;     // w 1
    Float4 ambient;       // w 0
    Float4 sunDir;        // normalised, w 0
    Float4 sunColor;      // w 1 when this flush has a valid shadow map
    Float4 fogColor;      // w 1
    Float4 fogParams;     // start, end, 1 when on, 0
    Float4 shadowParams;  // map texel, 1 / depth range, texel in world units, 0
    Int4 counts;          // point lights, spot lights, 0, 0
    std::array<Float4, kMaxPointLights> pointPos;    // xyz, range
    std::array<Float4, kMaxPointLights> pointColor;  // rgb, 0
    Float4 tint;
    std::array<Float4, kMaxSpotLights> spotPos;      // xyz, range
    std::array<Float4, kMaxSpotLights> spotDir;      // normalised xyz, cos outer
    std::array<Float4, kMaxSpotLights> spotColor;    // rgb, cos inner
};

// One per draw item.
struct DrawUBO {
    Mat4 model;
    Mat4 normalMat;  // inverse transpose of the upper 3x3 of model; [3][3] = 1
    Float4 color;
    Float4 specular;  // rgb, power
    Float4 params;    // env amount, alpha ref, 1 for ReflectionLerp, 0
    Int4 flags0;      // alpha test, lit, fog, blend
    Int4 flags1;      // second texture, decal blend, env texture, receives sun shadow
    Float4 params2;   // mip bias, min mip level, mip filter, pre-lit vertex colour
};

// The 2D batch's push constants (Vulkan) or uniform block (OpenGL).
struct SpritePC {
    Float4 target;  // window width, height, alpha test, sharp UI
};

static_assert(sizeof(FrameUBO) == 1360);
static_assert(offsetof(FrameUBO, cameraPos) == 192 && offsetof(FrameUBO, counts) == 304 &&
              offsetof(FrameUBO, pointPos) == 320 && offsetof(FrameUBO, pointColor) == 448 &&
              offsetof(FrameUBO, tint) == 576 && offsetof(FrameUBO, spotPos) == 592 &&
              offsetof(FrameUBO, spotDir) == 848 && offsetof(FrameUBO, spotColor) == 1104);
static_assert(sizeof(DrawUBO) == 224);
static_assert(offsetof(DrawUBO, color) == 128 && offsetof(DrawUBO, flags0) == 176 &&
              offsetof(DrawUBO, params2) == 208);
static_assert(sizeof(SpritePC) == 16);

}  // namespace tvx::render
