/*
 * Pure functions that turn scene and sprite data into what a back end uploads or iterates over;
 * they keep no state between calls. Sprites become window-space vertices grouped into batches, and
 * images become mip levels. For 3D, drawOrder sorts the queue, needsShadowPass decides whether a
 * shadow map is worth rendering, and its answer suits the shadowValid argument of makeFrameUbo,
 * which then embeds the matrix from sunViewProj. The numeric blend values (below 2, 2 or 3, and 4)
 * steer ordering, depth and shadow rules alike.
 */
#include "render/frame_building.h"

#include <algorithm>
#include <cmath>

namespace tvx::render {
namespace {

using scene::mat4Multiply;

std::uint32_t packChannel(float value) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

std::uint8_t blendValue(BlendMode mode) { return static_cast<std::uint8_t>(mode); }

Float3 sub(const Float3& a, const Float3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Float3 scale(const Float3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float dot(const Float3& a, const Float3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Float3 cross(const Float3& a, const Float3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Precondition: a has a length above zero, because the length divides.
Float3 normalize(const Float3& a) { return scale(a, 1.0f / std::sqrt(dot(a, a))); }

Float4 extend(const Float3& a, float w) { return {a[0], a[1], a[2], w}; }

float snapToGrid(float value, float grid) { return std::round(value / grid) * grid; }

// View space looks down -z: a point at -near lands at depth -1 and one at -far at +1. With near 0
// and far 200, m[10] is -0.01 and m[14] is -1.
Mat4 orthographic(float left, float right, float bottom, float top, float near, float far) {
    Mat4 m;
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[10] = -2.0f / (far - near);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(far + near) / (far - near);
    return m;
}

// The inverse transpose of the upper-left 3x3 of m (cofactors over the
// determinant) in the upper-left 3x3 of a matrix whose [3][3] is 1.
Mat4 normalMatrix(const Mat4& m) {
    const auto a = [&m](int row, int column) { return m.at(row, column); };
    float cof[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Taking the next two rows and columns cyclically builds the alternating cofactor sign
            // into the index order, so no explicit minus is needed.
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
        }
    }
    const float det = a(0, 0) * cof[0][0] + a(0, 1) * cof[0][1] + a(0, 2) * cof[0][2];
    Mat4 out;
    out.m.fill(0);
    // (M^-1)^T = cofactor matrix / det.
    for (int r = 0; r < 3; ++r) {
        // A scale of (2, 1, 1) has cofactors 1, 2, 2 and determinant 2, giving 0.5, 1, 1. The
        // matrix must be invertible, since det divides.
        for (int c = 0; c < 3; ++c) out[4 * c + r] = cof[r][c] / det;
    }
    out[15] = 1;
    return out;
}

}  // namespace

std::uint32_t packColor(const Color& color) {
    return packChannel(color.r) | packChannel(color.g) << 8 | packChannel(color.b) << 16 |
           packChannel(color.a) << 24;
}

Vec2 canvasToWindow(Vec2 point, Vec2 canvas, const Rect& target) {
    // With a canvas 640 wide and a target at x = 100, 1280 wide, x = 320 maps to 100 + 320 * 1280
    // / 640 = 740. The canvas sides must not be zero.
    return Vec2{static_cast<float>(target.x) + point.x * static_cast<float>(target.w) / canvas.x,
                static_cast<float>(target.y) + point.y * static_cast<float>(target.h) / canvas.y};
}

void appendSpriteQuad(std::vector<SpriteVertex>& vertices, const Sprite& sprite, Vec2 canvas, const Rect& target) {
    const float sx = static_cast<float>(target.w) / canvas.x;
    const float sy = static_cast<float>(target.h) / canvas.y;
    const float tx = static_cast<float>(target.x), ty = static_cast<float>(target.y);
    const float x0 = tx + sprite.x * sx, x1 = tx + (sprite.x + sprite.w) * sx;
    const float y0 = ty + sprite.y * sy, y1 = ty + (sprite.y + sprite.h) * sy;
    const std::uint32_t c = packColor(sprite.tint);
    const float ua = sprite.uvTopLeft[0], va = sprite.uvTopLeft[1];
    const float ub = sprite.uvBottomRight[0], vb = sprite.uvBottomRight[1];
    // Both triangles wind the same way and share the edge from bottom left to top right, so face
    // culling treats them alike.
    vertices.insert(vertices.end(), {SpriteVertex{x0, y0, ua, va, c}, SpriteVertex{x0, y1, ua, vb, c},
                                     SpriteVertex{x1, y0, ub, va, c}, SpriteVertex{x1, y0, ub, va, c},
                                     SpriteVertex{x0, y1, ua, vb, c}, SpriteVertex{x1, y1, ub, vb, c}});
}

void batchSprite(std::vector<SpriteVertex>& vertices, std::vector<SpriteBatch>& batches, const Sprite& sprite,
                 Vec2 canvas, const Rect& target) {
    // Taken before the quad is appended, so it is the index of the quad's first vertex if a new
    // batch starts.
    const auto first = static_cast<std::uint32_t>(vertices.size());
    appendSpriteQuad(vertices, sprite, canvas, target);
    // Only the last batch may grow. Joining an earlier one would change the drawing order of
    // overlapping sprites and break the rule that a batch is one contiguous vertex run.
    if (!batches.empty() && batches.back().texture == sprite.texture && batches.back().mode == sprite.mode) {
        batches.back().vertexCount += 6;
    } else {
        batches.push_back(SpriteBatch{first, 6, sprite.texture, sprite.mode});
    }
}

std::vector<std::vector<std::uint8_t>> buildMipChain(std::uint32_t width, std::uint32_t height,
                                                     std::span<const std::uint8_t> pixels) {
    std::vector<std::vector<std::uint8_t>> levels;
    // Missing pixels or a zero side give an empty chain, and so does a 1x1 image, which has no
    // smaller level.
    if (width == 0 || height == 0 || pixels.size() < std::size_t{width} * height * 4) return levels;
    std::span<const std::uint8_t> source = pixels;
    std::uint32_t w = width, h = height;
    while (w > 1 || h > 1) {
        const std::uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
        std::vector<std::uint8_t> level(std::size_t{nw} * nh * 4);
        const auto texel = [&](std::uint32_t x, std::uint32_t y, int channel) -> std::uint32_t {
            // The clamp matters once a side is down to 1: a 4x1 image reads row 0 twice to make
            // 2x1. For a wider odd side the last column is not read: width 5 gives 2 texels from
            // columns 0 to 3.
            return source[(std::size_t{std::min(y, h - 1)} * w + std::min(x, w - 1)) * 4 + channel];
        };
        for (std::uint32_t j = 0; j < nh; ++j) {
            for (std::uint32_t i = 0; i < nw; ++i) {
                for (int ch = 0; ch < 4; ++ch) {
                    const std::uint32_t sum = texel(2 * i, 2 * j, ch) + texel(2 * i + 1, 2 * j, ch) +
                                              texel(2 * i, 2 * j + 1, ch) + texel(2 * i + 1, 2 * j + 1, ch);
                    // Adding 2 before the shift rounds to nearest: a sum of 6 (average 1.5) gives
                    // 2, a sum of 5 gives 1.
                    level[(std::size_t{j} * nw + i) * 4 + ch] = static_cast<std::uint8_t>((sum + 2) >> 2);
                }
            }
        }
        levels.push_back(std::move(level));
        // The next level is filtered from the stored copy, not the moved-from local. The span
        // stays valid because nothing is pushed until that level has been read.
        source = levels.back();
        w = nw;
        h = nh;
    }
    return levels;
}

std::vector<std::uint32_t> drawOrder(std::span<const DrawItem> queue) {
    std::vector<std::uint32_t> order;
    order.reserve(queue.size());
    // Each pass walks the whole queue, so items within a group keep their queue order.
    const auto append = [&](auto wanted) {
        for (std::uint32_t i = 0; i < queue.size(); ++i) {
            if (wanted(blendValue(queue[i].blend))) order.push_back(i);
        }
    };
    append([](std::uint8_t b) { return b < 2; });
    append([](std::uint8_t b) { return b == 4; });
    const auto blendedStart = static_cast<std::ptrdiff_t>(order.size());
    append([](std::uint8_t b) { return b == 2 || b == 3; });
    // Only the tail from blendedStart is sorted. Stability keeps equal distances in queue order:
    // distances 5, 9, 5 draw as 1, 0, 2.
    std::stable_sort(order.begin() + blendedStart, order.end(), [&queue](std::uint32_t a, std::uint32_t b) {
        return queue[a].sortDistance > queue[b].sortDistance;
    });
    return order;
}

bool writesDepth(BlendMode blend) { return blendValue(blend) < 2; }

// Blend mode and the item's own depth flag must both allow it.
bool castsShadow(const DrawItem& item) { return writesDepth(item.blend) && item.depthWrite != 0; }

bool needsShadowPass(const FrameParams& params, std::span<const DrawItem> queue) {
    // Written as a negated comparison so that a NaN extent is turned away too; the sun colour test
    // below works the same way.
    if (!params.shadows || !(params.shadowExtent > 0)) return false;
    if (!(dot(params.sunColor, params.sunColor) > 0)) return false;
    return std::any_of(queue.begin(), queue.end(), castsShadow);
}

Mat4 sunViewProj(const FrameParams& params) {
    const Float3 d = normalize(params.sunDir);
    const Float3& c = params.shadowCenter;
    const float e = params.shadowExtent;
    // The eye sits 2e back against the sun direction and the depth range is 4e, so the shadow
    // centre lies halfway. For e = 50 the eye is 100 away and depth covers 200.
    const Float3 eye = sub(c, scale(d, 2 * e));
    const Float3 f = normalize(sub(c, eye));
    // A nearly vertical sun is almost parallel to the Y axis and their cross product would shrink
    // towards zero, so Z serves as up instead.
    const Float3 up = std::fabs(d[1]) > 0.99f ? Float3{0, 0, 1} : Float3{0, 1, 0};
    const Float3 s = normalize(cross(f, up));
    const Float3 u = cross(s, f);
    const float texel = 2 * e / static_cast<float>(kShadowMapSize);

    Mat4 view;
    for (int col = 0; col < 3; ++col) {
        const auto i = static_cast<std::size_t>(col);
        view[4 * col + 0] = s[i];
        view[4 * col + 1] = u[i];
        view[4 * col + 2] = -f[i];
    }
    // Moving the view in whole texels keeps shadow edges from shimmering as the centre moves, as
    // long as extent and sun direction stay the same. For e = 50 a texel is 100 / 2048, about
    // 0.049 units.
    view[12] = snapToGrid(-dot(s, eye), texel);
    view[13] = snapToGrid(-dot(u, eye), texel);
    // Positive because the third row holds -f; depth is left unsnapped, as it does not shift the
    // texel grid.
    view[14] = dot(f, eye);
    return mat4Multiply(orthographic(-e, e, -e, e, 0, 4 * e), view);
}

FrameUBO makeFrameUbo(const FrameParams& params, bool shadowValid) {
    FrameUBO ubo{};
    ubo.view = params.view;
    ubo.proj = params.proj;
    ubo.lightViewProj = shadowValid ? sunViewProj(params) : Mat4{};
    ubo.cameraPos = extend(params.cameraPos, 1);
    ubo.ambient = extend(params.ambient, 0);
    ubo.sunDir = extend(normalize(params.sunDir), 0);
    // The w component carries the shadow flag, matching whether lightViewProj holds a real sun
    // matrix.
    ubo.sunColor = extend(params.sunColor, shadowValid ? 1.0f : 0.0f);
    ubo.fogColor = extend(params.fogColor, 1);
    ubo.fogParams = {params.fogStart, params.fogEnd, params.fogStart < params.fogEnd ? 1.0f : 0.0f, 0};
    // The floor keeps the reciprocal below finite when shadows are off and the extent is 0.
    const float extent = std::max(params.shadowExtent, 0.001f);
    const auto mapSize = static_cast<float>(kShadowMapSize);
    // Texel size in map coordinates, the reciprocal of the 4e depth range used by sunViewProj, and
    // the world size of one texel.
    ubo.shadowParams = {1.0f / mapSize, 1.0f / (4 * extent), 2 * extent / mapSize, 0};
    // Lights past the block's array size are dropped from the end of the list; unused slots stay
    // zero.
    const std::size_t points = std::min(params.pointLights.size(), kMaxPointLights);
    const std::size_t spots = std::min(params.spotLights.size(), kMaxSpotLights);
    ubo.counts = {static_cast<std::int32_t>(points), static_cast<std::int32_t>(spots), 0, 0};
    for (std::size_t i = 0; i < points; ++i) {
        const PointLight& light = params.pointLights[i];
        ubo.pointPos[i] = extend(light.position, light.range);
        ubo.pointColor[i] = extend(light.color, 0);
    }
    ubo.tint = params.tint;
    for (std::size_t i = 0; i < spots; ++i) {
        const SpotLight& light = params.spotLights[i];
        ubo.spotPos[i] = extend(light.position, light.range);
        ubo.spotDir[i] = extend(normalize(light.direction), light.cosOuter);
        ubo.spotColor[i] = extend(light.color, light.cosInner);
    }
    return ubo;
}

DrawUBO makeDrawUbo(const DrawItem& item) {
    DrawUBO ubo{};
    ubo.model = item.model;
    ubo.normalMat = normalMatrix(item.model);
    ubo.color = {item.color.r, item.color.g, item.color.b, item.color.a};
    ubo.specular = item.specular;
    ubo.params = {item.envAmount, item.alphaRef, item.envMode == kEnvReflectionLerp ? 1.0f : 0.0f, 0};
    const std::int32_t blend = blendValue(item.blend);
    ubo.flags0 = {blend == 1 ? 1 : 0, item.lit, item.fog, blend};
    // Lit items always receive shadows. Unlit ones do so by the same condition as castsShadow:
    // blend 1 passes its depthWrite on, blend 2 gets 0.
    const std::int32_t receive = item.lit != 0 ? 1 : (blend < 2 ? item.depthWrite : 0);
    ubo.flags1 = {item.secondTexture != 0 ? 1 : 0, item.decalBlend, item.envTexture != 0 ? 1 : 0, receive};
    ubo.params2 = {item.mipBias, item.minMipLevel, static_cast<float>(item.mipFilter),
                   static_cast<float>(item.vertexColorLit)};
    return ubo;
}

}  // namespace tvx::render
