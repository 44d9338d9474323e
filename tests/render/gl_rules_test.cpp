/*
 * Checks the rules behind the OpenGL back end that are plain functions: state mapping, texture
 * filters, buffer strides, mesh ranges, triangle counts and start-up messages. The GlRules tests
 * compare results with fixed values and need neither window nor context. The loader test differs
 * in that it changes shared state: loadGlFunctions fills global function pointers, so the test
 * supplies fake addresses, calls none of them and clears them at its end.
 */
#include "render/gl/gl_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "render/gl/gl_functions.h"

namespace tvx::render::gl {
namespace {

TEST(GlRules, TexturesMapToOpenGlState) {
    EXPECT_EQ(glWrapMode(TextureWrap::Repeat), GLenum{GL_REPEAT});
    EXPECT_EQ(glWrapMode(TextureWrap::Clamp), GLenum{GL_CLAMP_TO_EDGE});
    EXPECT_EQ(glWrapMode(TextureWrap::Mirror), GLenum{GL_MIRRORED_REPEAT});
    // Values outside the enum fall back to a usable state: repeat for wrapping, triangles for
    // topology.
    EXPECT_EQ(glWrapMode(static_cast<TextureWrap>(9)), GLenum{GL_REPEAT});
    EXPECT_EQ(glPrimitive(static_cast<Topology>(9)), GLenum{GL_TRIANGLES});
    // The expected key is 0x212601: the factors keep the two wrap modes in hex digits of their own
    // above the low 16 bits.
    EXPECT_EQ(samplerKey(TextureWrap::Clamp, TextureWrap::Mirror), 2u * 0x100000 + 1u * 0x10000 + 0x2601);

    struct Row {
        TextureFilter filter;
        std::uint32_t levels;
        GLenum min, mag;
        bool trilinear;
    };
    const Row rows[] = {
        {TextureFilter::Trilinear, 2, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, true},
        {TextureFilter::Trilinear, 1, GL_LINEAR, GL_LINEAR, false},  // a 1x1 image with mipmaps
        {TextureFilter::Linear, 7, GL_LINEAR, GL_LINEAR, false},      // keeps its levels, samples level 0
        {TextureFilter::Nearest, 1, GL_NEAREST, GL_NEAREST, false},
    };
    for (const Row& row : rows) {
        const TextureFilters f = textureFilters(row.filter, row.levels);
        EXPECT_EQ(f.min, row.min);
        EXPECT_EQ(f.mag, row.mag);
        EXPECT_EQ(f.trilinear, row.trilinear);
    }
    // The second argument is the device's limit and the third the requested value; the smaller one
    // wins, so 16 and 4 give 4. A result of 1 becomes 0, which stands for no anisotropy.
    EXPECT_EQ(textureAnisotropy(true, 8, 16), 8.0f) << "the device's maximum";
    EXPECT_EQ(textureAnisotropy(true, 16, 4), 4.0f);
    EXPECT_EQ(textureAnisotropy(true, 16, 1), 0.0f) << "anisotropy 1: none, and no plain sampler";
    EXPECT_EQ(textureAnisotropy(true, 1, 16), 0.0f) << "a device without it";
    EXPECT_EQ(textureAnisotropy(false, 16, 16), 0.0f) << "only trilinear textures";
}

TEST(GlRules, BlendModes) {
    EXPECT_FALSE(blendState(BlendMode::Opaque).enabled);
    EXPECT_FALSE(blendState(BlendMode::AlphaTest).enabled);
    const BlendState alpha = blendState(BlendMode::AlphaBlend);
    EXPECT_TRUE(alpha.enabled);
    EXPECT_EQ(alpha.source, GLenum{GL_SRC_ALPHA});
    EXPECT_EQ(alpha.destination, GLenum{GL_ONE_MINUS_SRC_ALPHA});
    EXPECT_EQ(blendState(BlendMode::Additive).destination, GLenum{GL_ONE});
    // With these factors the result is source x destination + destination x 0, which multiplies
    // the picture.
    const BlendState modulate = blendState(BlendMode::Modulate);
    EXPECT_EQ(modulate.source, GLenum{GL_DST_COLOR});
    EXPECT_EQ(modulate.destination, GLenum{GL_ZERO});
}

TEST(GlRules, DrawBlockStrideIsAlignedAndHoldsABlock) {
    EXPECT_EQ(drawBlockStride(256), 256u);
    // The stride is the block rounded up to the alignment: 224 is 7 x 32 but no multiple of 64, so
    // an alignment of 64 gives 4 x 64 = 256.
    EXPECT_EQ(drawBlockStride(16), 224u);
    EXPECT_EQ(drawBlockStride(32), 224u);
    EXPECT_EQ(drawBlockStride(64), 256u);
    EXPECT_EQ(drawBlockStride(0), 224u) << "a nonsense alignment still holds a block";
}

TEST(GlRules, MeshRangesAndTriangleCounts) {
    struct Row {
        std::uint32_t meshIndices, meshVertices, firstIndex, indexCount, first, count;
    };
    // A count of 0 means up to the end: 12 - 3 = 9. A count too large is cut: 100 from index 2
    // leaves 10. A start at the end leaves 0, and a mesh without indices is measured by its
    // vertices.
    const Row rows[] = {
        {12, 8, 3, 0, 3, 9},  {12, 8, 12, 0, 12, 0}, {12, 8, 2, 100, 2, 10}, {12, 8, 0, 6, 0, 6},
        {0, 10, 0, 0, 0, 10}, {0, 10, 4, 3, 4, 3},   {0, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        const MeshRange range = meshRange(row.meshIndices, row.meshVertices, row.firstIndex, row.indexCount);
        EXPECT_EQ(range.first, row.first);
        EXPECT_EQ(range.count, row.count) << row.meshIndices << " " << row.firstIndex << " " << row.indexCount;
    }
    // A list drops an incomplete triangle, so 10 vertices still give 3. A strip of n has n - 2,
    // and short strips must give 0 instead of wrapping below zero.
    EXPECT_EQ(trianglesOf(GL_TRIANGLES, 9), 3u);
    EXPECT_EQ(trianglesOf(GL_TRIANGLES, 10), 3u);
    EXPECT_EQ(trianglesOf(GL_TRIANGLE_STRIP, 10), 8u);
    EXPECT_EQ(trianglesOf(GL_TRIANGLE_STRIP, 2), 0u);
    EXPECT_EQ(trianglesOf(GL_LINES, 10), 0u);
}

TEST(GlRules, StartupReportsAnOldVersionBeforeAMissingEntryPoint) {
    EXPECT_EQ(startupFailure(4, 4, "glCreateBuffers"), "OpenGL 4.5 core required, got 4.4");
    EXPECT_EQ(startupFailure(3, 3, nullptr), "OpenGL 4.5 core required, got 3.3");
    EXPECT_EQ(startupFailure(4, 5, "glCreateBuffers"), "OpenGL: driver lacks glCreateBuffers");
    EXPECT_EQ(startupFailure(4, 6, nullptr), "");
    // Anisotropic filtering became part of core OpenGL in 4.6; before that it is an extension.
    EXPECT_FALSE(hasAnisotropyByVersion(4, 5));
    EXPECT_TRUE(hasAnisotropyByVersion(4, 6));
}

TEST(GlFunctions, EveryNameIsTriedAndTheFirstMissingOneIsReported) {
    static int resolved = 0;  // any address will do: nothing is called
    std::vector<std::string> asked;
    const char* missing = loadGlFunctions([&](const char* name) -> void* {
        asked.emplace_back(name);
        const std::string_view n(name);
        return n == "glViewport" || n == "glClear" ? nullptr : &resolved;
    });
    ASSERT_NE(missing, nullptr);
    EXPECT_STREQ(missing, "glClear") << "the first missing in list order";
    ASSERT_EQ(asked.size(), 82u) << "also the names after a miss";
    EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()));
    EXPECT_EQ(asked.front(), "glAttachShader");
    EXPECT_EQ(asked.back(), "glViewport");
    EXPECT_EQ(glClear, nullptr);
    EXPECT_NE(glClearColor, nullptr);

    // A second load overwrites the pointers, including the one left null before.
    EXPECT_EQ(loadGlFunctions([&](const char*) -> void* { return &resolved; }), nullptr);
    EXPECT_NE(glClear, nullptr);
    loadGlFunctions([](const char*) -> void* { return nullptr; });  // leave no stray pointers behind
}

}  // namespace
}  // namespace tvx::render::gl
