/*
 * Checks the arithmetic that turns sprites, draw items and frame settings into vertices, batches,
 * mip levels, a draw order, matrices and uniform blocks. It runs on plain values, with no window
 * or graphics context set up here. The small helpers at the top build inputs, and matrices are
 * mostly judged by where they send known points. Expected numbers are worked out by hand, so a
 * change of layout, rounding or ordering in the tested functions shows up as a failed comparison.
 */
#include "render/frame_building.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tvx::render {
namespace {

using scene::mat4Multiply;

// Treats p as a column vector: each result component is one matrix row times p. The zero start
// matters because the products are summed in place.
Float4 apply(const Mat4& m, const Float4& p) {
    Float4 out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[static_cast<std::size_t>(r)] += m.at(r, c) * p[static_cast<std::size_t>(c)];
    }
    return out;
}

// Uses an absolute tolerance because many wanted components are 0, where a comparison in units of
// float precision would reject ordinary rounding noise.
void expectNear(const Float4& got, const Float4& want, float tolerance = 1e-5f) {
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

// Relies on a new Mat4 being the identity. Storage is column by column, so elements 12 to 14 are
// the top three entries of the last column.
Mat4 translation(float x, float y, float z) {
    Mat4 m;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

TEST(Mat4Test, IdentityByDefaultAndProductAppliesRightFirst) {
    const Mat4 identity;
    EXPECT_EQ(identity.at(0, 0) + identity.at(1, 1) + identity.at(2, 2) + identity.at(3, 3), 4.0f);
    Mat4 rotate;  // 90 degrees about z: x -> y
    // Elements 0 and 1 are where x goes, (0, 1), and elements 4 and 5 are where y goes, (-1, 0).
    rotate[0] = 0;
    rotate[1] = 1;
    rotate[4] = -1;
    rotate[5] = 0;
    // The point (1, 0, 0) turns to (0, 1, 0) and then moves to (10, 1, 0). With the factors
    // swapped it would end at (0, 11, 0).
    const Mat4 m = mat4Multiply(translation(10, 0, 0), rotate);
    expectNear(apply(m, {1, 0, 0, 1}), {10, 1, 0, 1});  // rotated first, then moved
}

// Red lands in the lowest byte and alpha in the highest. The half case is 0.5 * 255 = 127.5, which
// becomes 128 (0x80).
TEST(PackColorTest, ClampsAndRoundsHalvesUp) {
    EXPECT_EQ(packColor({1.2f, -0.5f, 0.5f, 1.0f}), 0xFF'80'00'FFu);  // bytes 255, 0, 128, 255
    EXPECT_EQ(packColor({0, 0, 0, 0}), 0u);
    // Scaled by 255 these are 1 and 0.499, so red gives 1 and green rounds down to 0.
    EXPECT_EQ(packColor({1.0f / 255, 0.499f / 255, 0, 0}), 0x00'00'00'01u);
}

// The sprite covers the whole 800x600 canvas, so its corners must land on the corners of the
// target: x from 100 to 100 + 1067 = 1167, y from 0 to 800. The two axes scale separately.
TEST(SpriteQuadTest, MapsTheCanvasOntoTheTarget) {
    std::vector<SpriteVertex> vertices;
    Sprite sprite;
    sprite.w = 800;
    sprite.h = 600;
    sprite.uvTopLeft = {0.25f, 0.5f};
    sprite.uvBottomRight = {0.75f, 1.0f};
    sprite.tint = {1, 0, 0, 1};
    appendSpriteQuad(vertices, sprite, {800, 600}, {100, 0, 1067, 800});
    ASSERT_EQ(vertices.size(), 6u);
    // top-left, bottom-left, top-right; top-right, bottom-left, bottom-right
    const float want[6][4] = {{100, 0, 0.25f, 0.5f},    {100, 800, 0.25f, 1.0f}, {1167, 0, 0.75f, 0.5f},
                              {1167, 0, 0.75f, 0.5f},   {100, 800, 0.25f, 1.0f}, {1167, 800, 0.75f, 1.0f}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(vertices[i].x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(vertices[i].y, want[i][1]) << i;
        EXPECT_FLOAT_EQ(vertices[i].u, want[i][2]) << i;
        EXPECT_FLOAT_EQ(vertices[i].v, want[i][3]) << i;
        EXPECT_EQ(vertices[i].color, 0xFF'00'00'FFu) << i;
    }
    // The middle of the canvas goes to the middle of the target: 400 / 800 * 1067 = 533.5 plus the
    // offset of 100, and 300 / 600 * 800 = 400.
    const Vec2 point = canvasToWindow({400, 300}, {800, 600}, {100, 0, 1067, 800});
    EXPECT_FLOAT_EQ(point.x, 100 + 533.5f);
    EXPECT_FLOAT_EQ(point.y, 400);
}

// A sprite extends the last batch only when both its texture and its mode match. Earlier batches
// are not reopened, because that would change the order in which overlapping sprites are painted.
TEST(SpriteBatchTest, JoinsRunsOfOneTextureAndMode) {
    std::vector<SpriteVertex> vertices;
    std::vector<SpriteBatch> batches;
    const std::pair<std::uint32_t, BlendMode> sprites[] = {
        {1, BlendMode::AlphaBlend}, {1, BlendMode::AlphaBlend}, {2, BlendMode::AlphaBlend},
        {2, BlendMode::Additive},   {1, BlendMode::AlphaBlend}, {1, BlendMode::AlphaBlend}};
    for (const auto& [texture, mode] : sprites) {
        Sprite sprite;
        sprite.texture = texture;
        sprite.mode = mode;
        sprite.w = sprite.h = 10;
        batchSprite(vertices, batches, sprite, {800, 600}, {0, 0, 800, 600});
    }
    // Six sprites of six vertices each; batching joins the draws but does not share vertices.
    EXPECT_EQ(vertices.size(), 36u);
    struct Want {
        std::uint32_t first, count, texture;
        BlendMode mode;
    };
    const Want want[] = {{0, 12, 1, BlendMode::AlphaBlend},
                         {12, 6, 2, BlendMode::AlphaBlend},
                         {18, 6, 2, BlendMode::Additive},
                         {24, 12, 1, BlendMode::AlphaBlend}};  // a texture seen before starts a new run
    // Stops here on a wrong count, since the loop below indexes four batches.
    ASSERT_EQ(batches.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(batches[i].firstVertex, want[i].first) << i;
        EXPECT_EQ(batches[i].vertexCount, want[i].count) << i;
        EXPECT_EQ(batches[i].texture, want[i].texture) << i;
        EXPECT_EQ(batches[i].mode, want[i].mode) << i;
    }
}

// Makes one opaque grey pixel per value. Alpha survives the averaging, as (4 * 255 + 2) >> 2 is
// 255 again, so the same helper also builds the wanted levels.
std::vector<std::uint8_t> rgba(std::initializer_list<std::uint8_t> greys) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t g : greys) out.insert(out.end(), {g, g, g, 255});
    return out;
}

TEST(MipChainTest, HalvesDownToOneTexel) {
    // 4x1: 2x1 then 1x1; per channel (a + b + c + d + 2) >> 2 with the row repeated
    const auto wide = buildMipChain(4, 1, rgba({0, 10, 20, 31}));
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[0], rgba({5, 26}));   // (0+10+0+10+2)>>2 = 5, (20+31+20+31+2)>>2 = 26
    EXPECT_EQ(wide[1], rgba({16}));      // (5+26+5+26+2)>>2 = 16

    // 3x3: one 1x1 level from the top-left 2x2; the last row and column are not read
    const auto odd = buildMipChain(3, 3, rgba({1, 2, 200, 3, 5, 200, 200, 200, 200}));
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0], rgba({3}));  // (1+2+3+5+2)>>2

    EXPECT_TRUE(buildMipChain(1, 1, rgba({9})).empty());
    const auto square = buildMipChain(8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 77));
    // The full-size image is not part of the result: the levels are 4x4, 2x2 and 1x1. A flat image
    // keeps its value, as (4 * 77 + 2) >> 2 = 77.
    ASSERT_EQ(square.size(), 3u);
    EXPECT_EQ(square[0].size(), 4u * 4 * 4);
    EXPECT_EQ(square[2], (std::vector<std::uint8_t>{77, 77, 77, 77}));
    // The height halves rounding down, 5 to 2 to 1, while the width stays at 1 instead of dropping
    // to 0.
    const auto tall = buildMipChain(1, 5, std::vector<std::uint8_t>(5 * 4, 1));
    ASSERT_EQ(tall.size(), 2u);  // 1x2, 1x1
    EXPECT_EQ(tall[0].size(), 8u);
    // A 4x4 image needs 64 bytes and only 12 are given.
    EXPECT_TRUE(buildMipChain(4, 4, rgba({1, 2, 3})).empty()) << "too few pixels: no levels";
}

// Depth writes are on by default, so a test that passes only a blend mode varies nothing else.
DrawItem item(BlendMode blend, float distance = 0, std::uint8_t depthWrite = 1) {
    DrawItem d;
    d.mesh = 1;
    d.blend = blend;
    d.sortDistance = distance;
    d.depthWrite = depthWrite;
    return d;
}

// The result holds indices into the queue, not items. AlphaBlend and Additive share one distance
// sort, which is why the additive item 0 falls between the two alpha-blended items 2 and 6.
TEST(DrawOrderTest, OpaqueThenModulateThenBlendedFarthestFirst) {
    const std::vector<DrawItem> queue = {
        item(BlendMode::Additive, 5),   item(BlendMode::Opaque),        item(BlendMode::AlphaBlend, 10),
        item(BlendMode::Modulate),      item(static_cast<BlendMode>(5)), item(BlendMode::AlphaTest),
        item(BlendMode::AlphaBlend, 5), item(BlendMode::Modulate)};
    // opaque and alpha-tested in queue order, modulate, then 10, 5 (additive), 5 (blend): equal
    // distances keep queue order; blend 5 is never drawn
    EXPECT_EQ(drawOrder(queue), (std::vector<std::uint32_t>{1, 5, 3, 7, 2, 0, 6}));
    EXPECT_TRUE(drawOrder({}).empty());
}

TEST(ShadowPassTest, NeedsSunExtentAndACaster) {
    // One caster is enough, even beside an item that casts nothing.
    const std::vector<DrawItem> casters = {item(BlendMode::AlphaBlend), item(BlendMode::Opaque)};
    const std::vector<DrawItem> none = {item(BlendMode::AlphaBlend), item(BlendMode::Additive),
                                        item(BlendMode::Opaque, 0, 0)};
    FrameParams params;
    EXPECT_TRUE(needsShadowPass(params, casters));
    EXPECT_FALSE(needsShadowPass(params, none)) << "blended items and items without depth writes cast nothing";
    EXPECT_FALSE(needsShadowPass(params, {}));
    params.shadows = false;
    EXPECT_FALSE(needsShadowPass(params, casters));
    // The parameters are reset before each further case, so that just one condition is missing at
    // a time.
    params = FrameParams{};
    params.sunColor = {0, 0, 0};
    EXPECT_FALSE(needsShadowPass(params, casters));
    params = FrameParams{};
    params.shadowExtent = 0;
    EXPECT_FALSE(needsShadowPass(params, casters));

    EXPECT_TRUE(castsShadow(item(BlendMode::AlphaTest)));
    EXPECT_FALSE(castsShadow(item(BlendMode::Modulate)));
    EXPECT_TRUE(writesDepth(BlendMode::Opaque));
    EXPECT_FALSE(writesDepth(BlendMode::AlphaBlend));
}

// The view is a box around the centre reaching one extent to each side, with the eye two extents
// back along the sun's direction. Depth therefore runs over four extents, from -1 at the eye to 1
// at the far plane, with the centre at 0.
TEST(SunViewProjTest, LooksAlongTheSunAtTheCentre) {
    FrameParams params;  // sun straight down, extent 25, centre at the origin
    const Mat4 m = sunViewProj(params);
    const float e = params.shadowExtent;
    expectNear(apply(m, {0, 0, 0, 1}), {0, 0, 0, 1});        // the centre is mid-depth
    expectNear(apply(m, {0, 2 * e, 0, 1}), {0, 0, -1, 1});   // the eye: near plane
    expectNear(apply(m, {0, -2 * e, 0, 1}), {0, 0, 1, 1});   // far plane at 4e
    expectNear(apply(m, {0, 0, e, 1}), {0, 1, 0, 1});        // straight down, up is +z
    expectNear(apply(m, {-e, 0, 0, 1}), {1, 0, 0, 1});       // side = forward x up = -x

    // This direction has length √2, so the matrix must not depend on being given a unit vector.
    params.sunDir = {1, -1, 0};
    params.shadowCenter = {0, 0, 0};
    const Mat4 slanted = sunViewProj(params);
    expectNear(apply(slanted, {0, 0, 0, 1}), {0, 0, 0, 1});
    const Float4 above = apply(slanted, {0, 10, 0, 1});
    EXPECT_GT(above[1], 0) << "up (0, 1, 0) stays up on screen for a slanted sun";
}

// Moving the shadow centre in whole texels keeps shadow edges from crawling as it follows the
// view. With an extent of 25 and a map of 2048, a texel is 50 / 2048, about 0.024 units; shifts of
// 0.3 and 0.7 texel round to 0 and 1.
TEST(SunViewProjTest, SnapsTheCentreToTheTexelGrid) {
    FrameParams params;
    const float texel = 2 * params.shadowExtent / kShadowMapSize;
    params.shadowCenter = {0.3f * texel, 0, 0};
    EXPECT_EQ(sunViewProj(params), sunViewProj(FrameParams{})) << "less than half a texel: no change";
    params.shadowCenter = {0.7f * texel, 0, 0};
    // a whole texel of shift: the origin moves by one texel of clip space (2 / 2048)
    const Float4 origin = apply(sunViewProj(params), {0, 0, 0, 1});
    // Without the snap the shift would be 0.7 texel, about 0.00068 and not 0.00098, well outside
    // the tolerance. The sign is dropped because it depends on which way the side axis points.
    EXPECT_NEAR(std::fabs(origin[0]), 2.0f / kShadowMapSize, 1e-6f);
    EXPECT_NEAR(origin[1], 0, 1e-6f);
}

TEST(FrameUboTest, ShadowFogAndLights) {
    FrameParams params;
    params.view = translation(1, 2, 3);
    params.sunDir = {0, -2, 0};
    params.sunColor = {0.5f, 0.6f, 0.7f};
    // One light more than the block holds of each kind, 9 for 8 and 17 for 16, with positions and
    // ranges that differ by index so the last kept entry can be recognised.
    for (int i = 0; i < 9; ++i) params.pointLights.push_back({{float(i), 0, 0}, {1, 1, 1}, 10.0f + i});
    for (int i = 0; i < 17; ++i) params.spotLights.push_back({{0, float(i), 0}, {0, 0, -3}, {1, 0, 0}, 5, 0.9f, 0.8f});

    const FrameUBO off = makeFrameUbo(params, false);
    EXPECT_EQ(off.view, params.view);
    EXPECT_EQ(off.lightViewProj, Mat4{}) << "identity without a shadow map";
    EXPECT_EQ(off.sunColor, (Float4{0.5f, 0.6f, 0.7f, 0}));
    // The direction given has length 2 and is stored normalised.
    EXPECT_EQ(off.sunDir, (Float4{0, -1, 0, 0}));
    EXPECT_EQ(off.fogParams, (Float4{1e9f, 1e9f, 0, 0})) << "the default frame has no fog";
    EXPECT_EQ(off.cameraPos[3], 1.0f);
    EXPECT_EQ(off.counts, (Int4{8, 16, 0, 0})) << "nine point lights: the first eight count";
    // The fourth component carries the light's range: 10 + 7 = 17 for the eighth light.
    EXPECT_EQ(off.pointPos[7], (Float4{7, 0, 0, 17}));
    EXPECT_EQ(off.pointColor[7], (Float4{1, 1, 1, 0}));
    EXPECT_EQ(off.spotPos[15], (Float4{0, 15, 0, 5}));
    // The spot direction is normalised too. Its fourth component takes the last value of the
    // light, 0.8, and the colour's takes the one before it, 0.9.
    EXPECT_EQ(off.spotDir[15], (Float4{0, 0, -1, 0.8f}));
    EXPECT_EQ(off.spotColor[15], (Float4{1, 0, 0, 0.9f}));
    EXPECT_EQ(off.tint, (Float4{1, 1, 1, 0}));
    const float e = 25;
    // In order: one texel as a fraction of the map, one over the depth range of 4e = 100, and the
    // width of a texel in world units, 50 / 2048.
    EXPECT_EQ(off.shadowParams, (Float4{1.0f / 2048, 1.0f / (4 * e), 2 * e / 2048, 0}));

    const FrameUBO on = makeFrameUbo(params, true);
    // With a shadow map, the block must carry the same matrix that sunViewProj gives, and the
    // fourth component of the sun colour turns to 1.
    EXPECT_EQ(on.lightViewProj, sunViewProj(params));
    EXPECT_EQ(on.sunColor[3], 1.0f);

    FrameParams fog;
    fog.fogStart = 10;
    fog.fogEnd = 50;
    // An extent of 0 would mean dividing by zero; with the raised value the result is 1 / 0.004 =
    // 250.
    fog.shadowExtent = 0;
    const FrameUBO foggy = makeFrameUbo(fog, false);
    EXPECT_EQ(foggy.fogParams, (Float4{10, 50, 1, 0}));
    EXPECT_EQ(foggy.shadowParams[1], 1.0f / (4 * 0.001f)) << "the extent is raised to 0.001";
    EXPECT_EQ(foggy.counts, (Int4{0, 0, 0, 0}));
    EXPECT_EQ(foggy.pointPos[0], (Float4{0, 0, 0, 0})) << "entries beyond the counts are zero";
}

// Normals need the inverse transpose to stay perpendicular to surfaces under uneven scaling. For
// the pure scale 2, 4, 8 that is 1/2, 1/4, 1/8.
TEST(DrawUboTest, NormalMatrixAndFlags) {
    DrawItem d;
    d.model = translation(5, 6, 7);
    d.model[0] = 2;
    d.model[5] = 4;
    d.model[10] = 8;
    const DrawUBO scaled = makeDrawUbo(d);
    EXPECT_EQ(scaled.model, d.model);
    Mat4 wantNormal;
    wantNormal[0] = 0.5f;
    wantNormal[5] = 0.25f;
    wantNormal[10] = 0.125f;
    EXPECT_EQ(scaled.normalMat, wantNormal) << "inverse transpose of the 3x3, no translation";

    Mat4 rotate;  // a rotation is its own inverse transpose
    rotate[0] = 0;
    rotate[1] = 1;
    rotate[4] = -1;
    rotate[5] = 0;
    d.model = rotate;
    EXPECT_EQ(makeDrawUbo(d).normalMat, rotate);

    d.blend = BlendMode::AlphaTest;
    d.lit = 0;
    d.fog = 1;
    d.envMode = kEnvReflectionLerp;
    d.envAmount = 0.25f;
    d.alphaRef = 0.75f;
    d.secondTexture = 4;
    d.decalBlend = 1;
    d.mipBias = -0.5f;
    d.minMipLevel = 1;
    d.mipFilter = kMipPoint;
    d.vertexColorLit = 1;
    const DrawUBO u = makeDrawUbo(d);
    EXPECT_EQ(u.params, (Float4{0.25f, 0.75f, 1, 0}));
    EXPECT_EQ(u.flags0, (Int4{1, 0, 1, 1}));
    EXPECT_EQ(u.flags1, (Int4{1, 1, 0, 1})) << "an unlit depth writer receives shadows";
    EXPECT_EQ(u.params2, (Float4{-0.5f, 1, 1, 1}));

    struct Receive {
        BlendMode blend;
        std::uint8_t lit, depthWrite;
        int want;
    };
    // The rows spell out the rule: a lit item receives shadows even when blended and without depth
    // writes, while an unlit one needs both a non-blended mode and depth writes.
    const Receive receive[] = {{BlendMode::AlphaBlend, 1, 0, 1},
                               {BlendMode::Opaque, 0, 1, 1},
                               {BlendMode::Opaque, 0, 0, 0},
                               {BlendMode::AlphaBlend, 0, 1, 0},
                               {BlendMode::Additive, 0, 1, 0}};
    for (const Receive& r : receive) {
        DrawItem x;
        x.blend = r.blend;
        x.lit = r.lit;
        x.depthWrite = r.depthWrite;
        EXPECT_EQ(makeDrawUbo(x).flags1[3], r.want) << int(r.blend) << " lit " << int(r.lit);
    }
}

}  // namespace
}  // namespace tvx::render
