#version 450
// 2D canvas quads: texture times vertex colour, with the optional sharp
// bilinear filter and the alpha test of the batch (docs/RENDERING).

#ifdef VULKAN
#define BIND(s, b, g) set = s, binding = b
layout(push_constant) uniform SpritePC { vec4 target; } pc;
#else
#define BIND(s, b, g) binding = g
layout(BIND(0, 0, 2), std140) uniform SpritePC { vec4 target; } pc;
#endif

layout(BIND(1, 1, 0)) uniform sampler2D tex;

layout(location = 0) in vec2 vUv;
layout(location = 1) in vec4 vColor;
layout(location = 2) flat in vec2 vModes;  // sharp filter, alpha test (sprite.vert)

layout(location = 0) out vec4 outColor;

#ifdef VULKAN
// Each sprite pipeline is made for its batches' switches (specialisation
// constants, like the scene's): the compiler drops the branch they rule out.
layout(constant_id = 0) const bool kSharp = false;
layout(constant_id = 1) const bool kAlphaTest = false;
#define SHARP kSharp
#define ALPHA_TEST kAlphaTest
#else
#define SHARP (vModes.x > 0.5)
#define ALPHA_TEST (vModes.y > 0.5)
#endif

void main() {
    vec2 uv = vUv;
    if (SHARP) {
        // Nearest texel inside a texel, a linear blend across the one-pixel seam.
        vec2 size = vec2(textureSize(tex, 0));
        vec2 t = uv * size;
        vec2 seam = floor(t + 0.5);
        t = seam + clamp((t - seam) / max(fwidth(t), vec2(0.00001)), -0.5, 0.5);
        uv = t / size;
    }
    vec4 c = texture(tex, uv) * vColor;
    if (ALPHA_TEST && c.a < 0.5) discard;
    outColor = c;
}
