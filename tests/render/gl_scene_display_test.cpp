// The shared drawing cases on the OpenGL back end.

#include "render/backend.h"
#include "scene_cases.h"

namespace tvx::test {
namespace {

BackendCase openGl() {
    return {"opengl", render::Backend::OpenGL,
            [](SDL_Window* window, const render::InitOptions& options, std::string& error) {
                return render::createBackendRenderer(render::Backend::OpenGL, window, options, error);
            }};
}

INSTANTIATE_TEST_SUITE_P(OpenGL, SceneTest, ::testing::Values(openGl()), backendCaseName);

}  // namespace
}  // namespace tvx::test
