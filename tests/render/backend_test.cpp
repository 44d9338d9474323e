/*
 * Checks the name and window flags given for each backend, and that a value outside the enum (200)
 * gets the same answers as OpenGL.
 */
#include "render/backend.h"

#include <gtest/gtest.h>

namespace tvx::render {
namespace {

TEST(Backend, NamesAndWindowFlags) {
    EXPECT_EQ(backendName(Backend::OpenGL), "opengl");
    EXPECT_EQ(backendName(Backend::Vulkan), "vulkan");
    EXPECT_EQ(backendName(static_cast<Backend>(200)), "opengl");
    EXPECT_EQ(backendWindowFlags(Backend::OpenGL), 0x2u);
    EXPECT_EQ(backendWindowFlags(Backend::Vulkan), 0x10000000u);
    EXPECT_EQ(backendWindowFlags(static_cast<Backend>(200)), 0x2u);
}

}  // namespace
}  // namespace tvx::render
