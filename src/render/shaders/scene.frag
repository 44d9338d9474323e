#version 450
// Lit 3D geometry: base and second texture, alpha test, sun with a filtered
// shadow map, ambient, point lights, specular, environment map, time-of-day
// tint, headlights and fog. The order of these steps and the meaning of every
// uniform are described in docs/RENDERING.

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

layout(BIND(0, 1, 3)) uniform sampler2DShadow shadowMap;
layout(BIND(1, 1, 0)) uniform sampler2D baseTex;
layout(BIND(1, 2, 1)) uniform sampler2D secondTex;
layout(BIND(1, 3, 2)) uniform sampler2D envTex;

layout(location = 0) in vec3 vWorldPos;
layout(location = 1) in vec3 vNormal;
layout(location = 2) in vec2 vUv0;
layout(location = 3) in vec2 vUv1;
layout(location = 4) in vec4 vColor;
layout(location = 5) in float vViewDepth;
layout(location = 6) in vec2 vEnvCoord;
layout(location = 7) flat in ivec2 vLightCounts;  // point and spot lights (scene.vert)
// Copies of the uniforms that branches depend on (scene.vert says why):
// branch conditions read these, never the uniform blocks.
layout(location = 8) flat in ivec4 vFlags0;
layout(location = 9) flat in ivec4 vFlags1;
layout(location = 10) flat in vec4 vSwitches;
layout(location = 11) flat in vec2 vFrameSwitches;

layout(location = 0) out vec4 outColor;

#ifdef VULKAN
// On Vulkan each scene pipeline is made for the switches it draws with
// (specialisation constants, src/render/vk/vk_choices.h), so the compiler
// drops every branch they rule out: lavapipe's code runs both sides of a
// branch on the flat copies above, dead ones included (the shadow filter of
// an unlit wall, for one). Values the pipeline does not depend on are 0.
layout(constant_id = 0) const bool kLit = false;           // flags0.y
layout(constant_id = 1) const bool kFogged = false;        // flags0.z, fog on
layout(constant_id = 2) const int kBlend = 0;              // flags0.w
layout(constant_id = 3) const bool kSecond = false;        // flags1.x
layout(constant_id = 4) const bool kDecal = false;         // flags1.y
layout(constant_id = 5) const bool kEnv = false;           // flags1.z
layout(constant_id = 6) const bool kReceive = false;       // flags1.w
layout(constant_id = 7) const int kMipMode = 0;            // params2.z
layout(constant_id = 8) const bool kPrelit = false;        // params2.w
layout(constant_id = 9) const bool kEnvLerp = false;       // params.z
layout(constant_id = 10) const bool kStrength = false;     // tint.w above 0
layout(constant_id = 11) const bool kShadowValid = false;  // sunColor.w
#define LIT kLit
#define FOGGED kFogged
#define BLEND kBlend
#define SECOND_TEX kSecond
#define DECAL kDecal
#define ENV_MAP kEnv
#define RECEIVES kReceive
#define MIP_MODE kMipMode
#define PRELIT kPrelit
#define ENV_LERP kEnvLerp
#define STRENGTH kStrength
#define SHADOW_VALID kShadowValid
#else
#define LIT (vFlags0.y != 0)
#define FOGGED (vFlags0.z != 0 && vFrameSwitches.y > 0.5)
#define BLEND vFlags0.w
#define SECOND_TEX (vFlags1.x != 0)
#define DECAL (vFlags1.y != 0)
#define ENV_MAP (vFlags1.z != 0)
#define RECEIVES (vFlags1.w != 0)
#define MIP_MODE int(vSwitches.x + 0.5)
#define PRELIT (vSwitches.y > 0.5)
#define ENV_LERP (vSwitches.z > 0.5)
#define STRENGTH (vSwitches.w > 0.0)
#define SHADOW_VALID (vFrameSwitches.x >= 0.5)
#endif

const int kAdditive = 3;
const int kModulate = 4;

// Mip filter 0 samples as the sampler filters; 1 takes the nearest level of
// the computed level of detail plus the bias; 2 always the minimum level.
vec4 sampleMip(sampler2D s, vec2 uv) {
    int mode = MIP_MODE;
    if (mode == 0) return texture(s, uv);
    float lod = draw.params2.y;
    if (mode == 1) lod = max(floor(textureQueryLod(s, uv).y + draw.params2.x + 0.5), draw.params2.y);
    return textureLod(s, uv, lod);
}

// 1 for fully lit.
float sunShadow(vec3 N, vec3 L) {
    if (!SHADOW_VALID || !RECEIVES) return 1.0;
    float ndl = clamp(dot(N, L), 0.0, 1.0);
    float texelW = frame.shadowParams.z;
    vec4 c = frame.lightViewProj * vec4(vWorldPos + N * texelW, 1.0);
    vec3 p = c.xyz / c.w * 0.5 + 0.5;
#ifdef VULKAN
    p.y = 1.0 - p.y;
#endif
    if (any(lessThan(p, vec3(0.0))) || any(greaterThan(p, vec3(1.0)))) return 1.0;
    float tanT = clamp(sqrt(1.0 - ndl * ndl) / max(ndl, 0.001), 0.0, 6.0);
    float bias = texelW * (1.0 + 2.5 * tanT) * frame.shadowParams.y;
    // The filter is sixteen bilinear comparisons one texel apart, at offsets
    // of -1.5 to 1.5 texels (frame.shadowParams.x is one texel). Together
    // they weigh the 5x5 texels from t0 by (1 - f), 1, 1, 1, f along each
    // axis; nine gathers of 2x2 comparisons, taken at texel corners, read
    // those texels with 36 fetches where the comparisons take 64.
    vec2 u = p.xy / frame.shadowParams.x - 2.0;
    vec2 t0 = floor(u);
    vec2 f = u - t0;
    vec3 wx = vec3(1.0 - f.x, 1.0, f.x);
    vec3 wy = vec3(1.0 - f.y, 1.0, f.y);
    float ref = p.z - bias;
    float s = 0.0;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            // (x0, y1), (x1, y1), (x1, y0), (x0, y0); the right-hand and the
            // upper texels of the last column and row are outside the filter
            vec4 g = textureGather(shadowMap, (t0 + vec2(2 * i + 1, 2 * j + 1)) * frame.shadowParams.x, ref);
            float x1 = i < 2 ? 1.0 : 0.0;
            float y1 = j < 2 ? 1.0 : 0.0;
            s += wy[j] * (g.w * wx[i] + g.z * x1) + y1 * (g.x * wx[i] + g.y * x1);
        }
    }
    vec2 e = abs(p.xy - 0.5) * 2.0;
    return mix(s / 16.0, 1.0, smoothstep(0.9, 1.0, max(e.x, e.y)));
}

vec3 spotLight(vec3 N) {
    vec3 sum = vec3(0.0);
    for (int i = 0; i < vLightCounts.y; ++i) {
        vec3 d = frame.spotPos[i].xyz - vWorldPos;
        float dist = length(d);
        vec3 L = d / max(dist, 0.0001);
        float att = clamp(1.0 - dist / frame.spotPos[i].w, 0.0, 1.0);
        float cone = smoothstep(frame.spotDir[i].w, frame.spotColor[i].w, dot(-L, frame.spotDir[i].xyz));
        sum += frame.spotColor[i].rgb * att * att * cone * max(dot(N, L), 0.0);
    }
    return sum;
}

void main() {
    vec4 tex = sampleMip(baseTex, vUv0) * draw.color;
    vec4 base = tex * vColor;
    if (SECOND_TEX) {
        vec4 s = sampleMip(secondTex, vUv1);
        if (!DECAL) {
            tex *= s;
            base *= s;
        } else {
            base.rgb = mix(base.rgb, s.rgb, s.a);
        }
    }
    if (BLEND == 1 && base.a < draw.params.y) discard;

    vec3 N = normalize(vNormal);
    if (!gl_FrontFacing) N = -N;
    vec3 V = normalize(frame.cameraPos.xyz - vWorldPos);
    vec3 rgb = base.rgb;
    // The sun's shadow term, taken once for the lighting and for the shadow
    // on pre-lit surfaces (both look along the same sun direction), and only
    // where one of them uses it.
    vec3 L = -frame.sunDir.xyz;
    float ndl = dot(N, L);
    int blend = BLEND;
    bool tinted = blend != kAdditive && blend != kModulate && RECEIVES && STRENGTH;
    bool sunLit = LIT && ndl > 0.0 && !STRENGTH;
    float sun = tinted || sunLit ? sunShadow(N, L) : 1.0;

    if (LIT) {
        float power = max(draw.specular.w, 1.0);
        vec3 diffuse = frame.ambient.rgb;
        vec3 highlight = vec3(0.0);
        if (ndl > 0.0) {
            float sh = STRENGTH ? 1.0 : sun;
            diffuse += frame.sunColor.rgb * ndl * sh;
            highlight += frame.sunColor.rgb * pow(max(dot(N, normalize(L + V)), 0.0), power) * sh;
        }
        for (int i = 0; i < vLightCounts.x; ++i) {
            vec3 d = frame.pointPos[i].xyz - vWorldPos;
            float dist = length(d);
            vec3 Lp = d / max(dist, 0.0001);
            float att = clamp(1.0 - dist / frame.pointPos[i].w, 0.0, 1.0);
            att *= att;
            float nl = dot(N, Lp);
            if (nl > 0.0) {
                diffuse += frame.pointColor[i].rgb * att * nl;
                highlight += frame.pointColor[i].rgb * att * pow(max(dot(N, normalize(Lp + V)), 0.0), power);
            }
        }
        if (PRELIT) {
            rgb = tex.rgb * min(vColor.rgb * (1.0 + diffuse - frame.ambient.rgb), vec3(1.0));
        } else {
            rgb = rgb * min(diffuse, vec3(1.0));
        }
        rgb += draw.specular.rgb * highlight;
    }

    if (ENV_MAP) {
        if (ENV_LERP) {
            rgb = mix(rgb, textureLod(envTex, vEnvCoord, 0.0).rgb, draw.params.x);
        } else {
            vec3 R = mat3(frame.view) * reflect(-V, N);
            float m = max(2.0 * sqrt(R.x * R.x + R.y * R.y + (R.z + 1.0) * (R.z + 1.0)), 0.00001);
            rgb += textureLod(envTex, vec2(R.x / m + 0.5, 0.5 - R.y / m), 0.0).rgb * draw.params.x;
        }
    }

    if (blend != kAdditive && blend != kModulate) {
        if (!LIT || PRELIT) rgb *= frame.tint.rgb;
        if (RECEIVES && STRENGTH) {
            rgb *= 1.0 - frame.tint.w * (1.0 - sun);
        }
        if (RECEIVES && vLightCounts.y > 0) rgb += base.rgb * spotLight(N);
    }

    if (FOGGED) {
        float f = clamp((frame.fogParams.y - vViewDepth) / (frame.fogParams.y - frame.fogParams.x), 0.0, 1.0);
        if (blend == kAdditive) {
            rgb *= f;
        } else if (blend == kModulate) {
            rgb = mix(vec3(1.0), rgb, f);
        } else {
            rgb = mix(frame.fogColor.rgb, rgb, f);
        }
    }
    outColor = vec4(rgb, base.a);
}
