#pragma once
// Every value that crosses the renderer interface. Handles of textures and
// meshes are 1-based numbers of the implementation that issued them; 0 is
// "none" and the failure result of a create. Matrices are column-major with
// OpenGL clip conventions; window rectangles are pixels, top-left origin.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "scene/mat4.h"

namespace tvx::render {

using scene::Mat4;
using Float2 = std::array<float, 2>;
using Float3 = std::array<float, 3>;
using Float4 = std::array<float, 4>;

// The vertex of every mesh, shared with the GPU (locations 0 to 4).
struct Vertex {
    Float3 position{};
    Float3 normal{};
    Float2 uv0{};
    Float2 uv1{};
    std::array<std::uint8_t, 4> color{255, 255, 255, 255};  // RGBA, unsigned normalised
};
static_assert(sizeof(Vertex) == 44);
static_assert(offsetof(Vertex, position) == 0 && offsetof(Vertex, normal) == 12 && offsetof(Vertex, uv0) == 24 &&
              offsetof(Vertex, uv1) == 32 && offsetof(Vertex, color) == 40);

struct Rect {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

// A point, or a width and height.
struct Vec2 {
    float x = 0, y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

enum class TextureFilter : std::uint8_t { Nearest = 0, Linear = 1, Trilinear = 2 };
enum class TextureWrap : std::uint8_t { Repeat = 0, Clamp = 1, Mirror = 2 };
// Any other value draws as a triangle list.
enum class Topology : std::uint8_t { Triangles = 0, TriangleStrip = 1, Lines = 2 };
// Draw items with a value above Modulate are never drawn.
enum class BlendMode : std::uint8_t { Opaque = 0, AlphaTest = 1, AlphaBlend = 2, Additive = 3, Modulate = 4 };
// Front faces wind counter-clockwise in normalised device coordinates (y up).
enum class CullMode : std::uint8_t { None = 0, Back = 1, Front = 2 };
enum class Backend : std::uint8_t { OpenGL = 0, Vulkan = 1 };

struct TextureDesc {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t reserved = 0;  // always 0; kept, never interpreted
    TextureFilter filter = TextureFilter::Trilinear;
    TextureWrap wrapU = TextureWrap::Repeat;
    TextureWrap wrapV = TextureWrap::Repeat;
    bool mipmaps = true;                  // build the full chain down to 1x1
    std::span<const std::uint8_t> pixels; // RGBA8 rows, top row first
    std::string name;                     // debug label
};

struct MeshDesc {
    std::span<const Vertex> vertices;
    std::span<const std::uint32_t> indices;  // empty: drawn in vertex order
    Topology topology = Topology::Triangles;
    bool dynamic = false;
    std::string name;
};

// DrawItem::envMode
inline constexpr std::uint8_t kEnvSphereMap = 0;
inline constexpr std::uint8_t kEnvReflectionLerp = 1;
// DrawItem::mipFilter
inline constexpr std::uint8_t kMipLinear = 0;
inline constexpr std::uint8_t kMipPoint = 1;
inline constexpr std::uint8_t kMipNone = 2;

struct DrawItem {
    std::uint32_t mesh = 0;           // 0 draws nothing
    std::uint32_t firstIndex = 0;     // first index, or first vertex without indices
    std::uint32_t indexCount = 0;     // 0: up to the end; cut to the end
    std::uint32_t baseTexture = 0;    // 0 or a dead handle samples white
    std::uint32_t secondTexture = 0;  // non-zero enables the second stage (uv1)
    std::uint32_t envTexture = 0;     // non-zero enables environment mapping
    Color color{1, 1, 1, 1};
    Float4 specular{0, 0, 0, 1};      // rgb and power (below 1 counts as 1)
    float envAmount = 0;
    std::uint8_t envMode = kEnvSphereMap;
    float alphaRef = 0.5f;
    BlendMode blend = BlendMode::Opaque;
    CullMode cull = CullMode::Back;
    std::uint8_t depthTest = 1;       // 1: less-or-equal; 0: always
    std::uint8_t depthWrite = 1;      // only for Opaque and AlphaTest; those are the shadow casters
    std::uint8_t lit = 1;
    std::uint8_t decalBlend = 0;      // 0 multiplies the second texture in, 1 blends it by its alpha
    std::uint8_t fog = 0;
    std::uint8_t vertexColorLit = 0;  // the vertex colour is pre-lit light
    std::uint8_t mipFilter = kMipLinear;
    float mipBias = 0;
    float minMipLevel = 0;
    std::uint8_t anisotropic = 1;
    Mat4 model;
    float sortDistance = 0;           // blended items are drawn farthest first
};

struct PointLight {
    Float3 position{};
    Float3 color{};
    float range = 0;  // the light falls to 0 at this distance
};

// A cone light (the car headlights).
struct SpotLight {
    Float3 position{};
    Float3 direction{0, 0, -1};  // normalised by the renderer
    Float3 color{};
    float range = 0;
    float cosInner = 1;  // half-angle of the full-strength core
    float cosOuter = 0;  // half-angle where the light ends; below cosInner
};

inline constexpr std::size_t kMaxPointLights = 8;
inline constexpr std::size_t kMaxSpotLights = 16;

struct FrameParams {
    Mat4 view;
    Mat4 proj;
    Float3 cameraPos{0, 0, 0};
    Float3 ambient{0.3f, 0.3f, 0.3f};
    Float3 sunDir{0, -1, 0};     // direction sunlight travels; normalised by the renderer
    Float3 sunColor{1, 1, 1};    // all zero: no sun and no shadow map
    std::vector<PointLight> pointLights;  // the first 8 are used
    std::vector<SpotLight> spotLights;    // the first 16 are used
    Float4 tint{1, 1, 1, 0};     // rgb time-of-day tint of pre-lit colours; a shadow strength on them
    Float3 fogColor{0.5f, 0.5f, 0.5f};
    float fogStart = 1e9f;       // fog is on only when fogStart < fogEnd
    float fogEnd = 1e9f;
    bool shadows = true;
    Float3 shadowCenter{0, 0, 0};
    float shadowExtent = 25;     // half the side of the shadow square; 0 or less: none
};

struct Sprite {
    std::uint32_t texture = 0;  // 0 samples white
    float x = 0, y = 0, w = 0, h = 0;  // canvas units, y down
    Float2 uvTopLeft{0, 0};
    Float2 uvBottomRight{1, 1};
    Color tint{1, 1, 1, 1};
    BlendMode mode = BlendMode::AlphaBlend;  // AlphaTest uses the reference 0.5
};

struct RendererInfo {
    std::string device;
    std::string version;
    std::uint32_t maxTextureSize = 0;
    float maxAnisotropy = 1.0f;  // 1: no anisotropic filtering
};

struct FrameStats {
    std::uint32_t drawCalls = 0;  // of the last presented frame
    std::uint32_t triangles = 0;
    double gpuMs = -1;            // -1 while none has been measured
    // Draws of the frame in a state that neither a preparation nor an
    // earlier frame drew in (program, fixed state, mesh kind and the sampling
    // of each texture): each one a shader variant that a driver such as
    // llvmpipe compiles during the frame. Counted by the OpenGL back end;
    // always 0 on the others.
    std::uint32_t unpreparedStates = 0;
};

struct InitOptions {
    bool vsync = true;
    bool validation = false;
    std::int32_t msaa = 1;     // 1 or less: none
    float anisotropy = 1;      // 1 or less: none
    bool sharpUi = false;      // sprites sample with the sharp-bilinear filter
    // The file the Vulkan back end keeps its pipeline cache in between runs;
    // empty: the cache lives only as long as the back end.
    std::filesystem::path pipelineCache;
};

}  // namespace tvx::render
