// The C++ images of the uniform blocks must match the blocks as the shader
// compiler lays them out, in both the OpenGL and the Vulkan variant. The
// constants come from the compiler's reflection of the linked programs; a
// member missing on either side, moved, or a size that differs stops the build.

#include "render/uniforms.h"

#include "render/shader_layout.h"

namespace tvx::render {
namespace {

#define TVX_FRAME_UBO_MEMBERS(X)                                                                      \
    X(FrameUBO, view) X(FrameUBO, proj) X(FrameUBO, lightViewProj) X(FrameUBO, cameraPos)             \
    X(FrameUBO, ambient) X(FrameUBO, sunDir) X(FrameUBO, sunColor) X(FrameUBO, fogColor)              \
    X(FrameUBO, fogParams) X(FrameUBO, shadowParams) X(FrameUBO, counts) X(FrameUBO, pointPos)        \
    X(FrameUBO, pointColor) X(FrameUBO, tint) X(FrameUBO, spotPos) X(FrameUBO, spotDir)               \
    X(FrameUBO, spotColor)
#define TVX_DRAW_UBO_MEMBERS(X)                                                                      \
    X(DrawUBO, model) X(DrawUBO, normalMat) X(DrawUBO, color) X(DrawUBO, specular) X(DrawUBO, params) \
    X(DrawUBO, flags0) X(DrawUBO, flags1) X(DrawUBO, params2)
#define TVX_SPRITE_PC_MEMBERS(X) X(SpritePC, target)

#define TVX_COUNT_MEMBER(Block, member) +1
#define TVX_CHECK_MEMBER(Block, member)                                                \
    static_assert(offsetof(Block, member) == shader_layout::gl::Block##_##member,     \
                  #Block "." #member ": offset differs from the OpenGL shader");      \
    static_assert(offsetof(Block, member) == shader_layout::vk::Block##_##member,     \
                  #Block "." #member ": offset differs from the Vulkan shader");

#define TVX_CHECK_BLOCK(Block, MEMBERS)                                                         \
    MEMBERS(TVX_CHECK_MEMBER)                                                                  \
    static_assert(sizeof(Block) == shader_layout::gl::Block##_size &&                          \
                      sizeof(Block) == shader_layout::vk::Block##_size,                        \
                  #Block ": size differs from the shaders");                                   \
    static_assert((0 MEMBERS(TVX_COUNT_MEMBER)) == shader_layout::gl::Block##_members &&       \
                      (0 MEMBERS(TVX_COUNT_MEMBER)) == shader_layout::vk::Block##_members,     \
                  #Block ": the shaders declare members the C++ image lacks");

TVX_CHECK_BLOCK(FrameUBO, TVX_FRAME_UBO_MEMBERS)
TVX_CHECK_BLOCK(DrawUBO, TVX_DRAW_UBO_MEMBERS)
TVX_CHECK_BLOCK(SpritePC, TVX_SPRITE_PC_MEMBERS)

}  // namespace
}  // namespace tvx::render
