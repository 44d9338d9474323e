#version 450
// 2D canvas quads: window-pixel positions to clip space. Bindings, the
// VULKAN branches and the clip-space rules are described in docs/RENDERING.

#ifdef VULKAN
#define BIND(s, b, g) set = s, binding = b
layout(push_constant) uniform SpritePC { vec4 target; } pc;
#else
#define BIND(s, b, g) binding = g
layout(BIND(0, 0, 2), std140) uniform SpritePC { vec4 target; } pc;
#endif

layout(location = 0) in vec2 inPosition;
layout(location = 1) in vec2 inUv;
layout(location = 2) in vec4 inColor;

layout(location = 0) out vec2 vUv;
layout(location = 1) out vec4 vColor;
// The batch's switches (sharp filter, alpha test) for the fragment stage's
// branches: lavapipe specialises a stage on the push constants its branch
// conditions read, again at every batch.
layout(location = 2) flat out vec2 vModes;

void main() {
    vUv = inUv;
    vColor = inColor;
    vModes = pc.target.wz;
    vec4 p = vec4(inPosition.x / pc.target.x * 2.0 - 1.0, 1.0 - inPosition.y / pc.target.y * 2.0, 0.0, 1.0);
#ifdef VULKAN
    p.y = -p.y;
#endif
    gl_Position = p;
}
