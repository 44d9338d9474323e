#include "render/shaders.h"

#include <gtest/gtest.h>

#include <string>

namespace tvx::render {
namespace {

// The sources are compiled, linked and validated by the build; here: the
// program sees all six, as text and as SPIR-V 1.6 with a "main" entry point.
TEST(ShadersTest, SixStagesAsTextAndSpirv) {
    const auto shaders = allShaders();
    ASSERT_EQ(shaders.size(), 6u);
    const std::pair<std::string_view, std::span<const std::uint32_t>> named[] = {
        {spriteVertexShader, spriteVertexSpirv}, {spriteFragmentShader, spriteFragmentSpirv},
        {shadowVertexShader, shadowVertexSpirv}, {shadowFragmentShader, shadowFragmentSpirv},
        {sceneVertexShader, sceneVertexSpirv},   {sceneFragmentShader, sceneFragmentSpirv}};
    const char* files[] = {"sprite.vert", "sprite.frag", "shadow.vert", "shadow.frag", "scene.vert", "scene.frag"};
    for (std::size_t i = 0; i < 6; ++i) {
        const ShaderSource& shader = shaders[i];
        SCOPED_TRACE(shader.file);
        EXPECT_STREQ(shader.file, files[i]);
        EXPECT_EQ(shader.glsl, named[i].first);
        EXPECT_EQ(shader.spirv.data(), named[i].second.data());
        EXPECT_EQ(shader.glsl.substr(0, 13), "#version 450\n");
        EXPECT_NE(shader.glsl.find("#define BIND(s, b, g) binding = g"), std::string_view::npos);
        ASSERT_GT(shader.spirv.size(), 5u);
        EXPECT_EQ(shader.spirv[0], 0x07230203u) << "SPIR-V magic";
        EXPECT_EQ(shader.spirv[1], 0x00010600u) << "SPIR-V 1.6";
        const std::string bytes(reinterpret_cast<const char*>(shader.spirv.data()), shader.spirv.size_bytes());
        EXPECT_NE(bytes.find(std::string("main\0", 5)), std::string::npos);
    }
}

}  // namespace
}  // namespace tvx::render
