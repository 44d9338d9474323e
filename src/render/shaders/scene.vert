#version 450
// Lit 3D geometry: world and view positions, normals, and the camera-space
// reflection vector for environment maps (docs/RENDERING).

#ifdef VULKAN
#define BIND(s, b, g) set = s, binding = b
#else
#define BIND(s, b, g) binding = g
#endif

layout(BIND(0, 0, 0), std140) uniform FrameUBO {
    mat4 view;
    mat4 proj;
    mat4 lightViewProj;
    vec4 cameraPos;
    vec4 ambient;
    vec4 sunDir;
    vec4 sunColor;
    vec4 fogColor;
    vec4 fogParams;
    vec4 shadowParams;
    ivec4 counts;
    vec4 pointPos[8];
    vec4 pointColor[8];
    vec4 tint;
    vec4 spotPos[16];
    vec4 spotDir[16];
    vec4 spotColor[16];
} frame;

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

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUv0;
layout(location = 3) in vec2 inUv1;
layout(location = 4) in vec4 inColor;

layout(location = 0) out vec3 vWorldPos;
layout(location = 1) out vec3 vNormal;
layout(location = 2) out vec2 vUv0;
layout(location = 3) out vec2 vUv1;
layout(location = 4) out vec4 vColor;
layout(location = 5) out float vViewDepth;
layout(location = 6) out vec2 vEnvCoord;
// The light counts, for the fragment stage's loops. They travel as a flat
// input rather than being read from FrameUBO there: a driver that specialises
// a stage on the uniform values its loops depend on (lavapipe does) would
// otherwise rebuild the fragment stage for every draw.
layout(location = 7) flat out ivec2 vLightCounts;
// The same holds for every uniform a branch of the fragment stage depends on:
// lavapipe specialises a stage on the uniforms that its branch conditions
// read, again at every draw, so the fragment stage reads these copies of the
// draw's flags and switches, never DrawUBO or FrameUBO, in its conditions.
layout(location = 8) flat out ivec4 vFlags0;  // draw.flags0
layout(location = 9) flat out ivec4 vFlags1;  // draw.flags1
// mip filter (params2.z), pre-lit (params2.w), environment mode (params.z),
// shadow strength on pre-lit surfaces (tint.w)
layout(location = 10) flat out vec4 vSwitches;
// a valid shadow map (sunColor.w), fog on (fogParams.z)
layout(location = 11) flat out vec2 vFrameSwitches;

void main() {
    vec4 world = draw.model * vec4(inPosition, 1.0);
    vec4 viewPos = frame.view * world;
    vWorldPos = world.xyz;
    vNormal = mat3(draw.normalMat) * inNormal;
    vUv0 = inUv0;
    vUv1 = inUv1;
    vColor = inColor;
    vViewDepth = -viewPos.z;
    vec3 n = normalize(vNormal);
    vec3 r = mat3(frame.view) * reflect(normalize(world.xyz - frame.cameraPos.xyz), n);
    vEnvCoord = r.xy;
    vLightCounts = ivec2(min(frame.counts.x, 8), min(frame.counts.y, 16));
    vFlags0 = draw.flags0;
    vFlags1 = draw.flags1;
    vSwitches = vec4(draw.params2.z, draw.params2.w, draw.params.z, frame.tint.w);
    vFrameSwitches = vec2(frame.sunColor.w, frame.fogParams.z);
    vec4 p = frame.proj * viewPos;
#ifdef VULKAN
    p.y = -p.y;
    p.z = (p.z + p.w) * 0.5;
#endif
    gl_Position = p;
}
