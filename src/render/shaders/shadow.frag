#version 450
// Sun shadow map: only alpha-tested casters discard; depth is the output.

#ifdef VULKAN
#define BIND(s, b, g) set = s, binding = b
#else
#define BIND(s, b, g) binding = g
#endif

layout(BIND(1, 0, 1), std140) uniform DrawUBO {
    mat4 model;
    mat4 normalMat;
    vec4 color;
    vec4 specular;
    vec4 params;
    ivec4 flags0;
    ivec4 flags1;
    vec4 params2;
} draw;

layout(BIND(1, 1, 0)) uniform sampler2D baseTex;

layout(location = 0) in vec2 vUv0;
layout(location = 1) in float vAlpha;
layout(location = 2) flat in int vAlphaTest;  // draw.flags0.x (shadow.vert)

void main() {
    if (vAlphaTest != 0 && texture(baseTex, vUv0).a * vAlpha < draw.params.y) discard;
}
