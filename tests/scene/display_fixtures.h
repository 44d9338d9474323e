#pragma once
// Fixtures of the scene's pictures: a hidden window and renderer of exactly
// one back end with validation on, and the picture files.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/renderer.h"

namespace tvx::scene::test {

// Opens the application's session with `backend` in a hidden width x height
// window (validation on), runs `draw` on its renderer and expects it to
// succeed without Vulkan validation or OpenGL debug messages.
void drawWithBackend(render::Backend backend, std::int32_t width, std::int32_t height,
                     const std::function<bool(render::IRenderer&, std::string&)>& draw);

// Writes "<name>-<backend>.png" into the working folder.
void writePicture(const std::string& name, render::Backend backend, const std::vector<std::uint8_t>& pixels,
                  std::int32_t width, std::int32_t height);

}  // namespace tvx::scene::test
