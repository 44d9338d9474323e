// The shared drawing cases on the Vulkan back end, with the validation layer
// on. Any message of the layer fails the run: each test runs in a process of
// its own under ctest, so the check at the end of the run names the test.

#include <gtest/gtest.h>

#include "render/backend.h"
#include "render/vk/vk_renderer.h"
#include "scene_cases.h"

namespace tvx::test {
namespace {

BackendCase vulkan() {
    return {"vulkan", render::Backend::Vulkan,
            [](SDL_Window* window, const render::InitOptions& options, std::string& error) {
                render::InitOptions validated = options;
                validated.validation = true;
                return render::createBackendRenderer(render::Backend::Vulkan, window, validated, error);
            }};
}

INSTANTIATE_TEST_SUITE_P(Vulkan, SceneTest, ::testing::Values(vulkan()), backendCaseName);

class NoValidationMessages : public ::testing::Environment {
public:
    void TearDown() override {
        EXPECT_EQ(render::vk::validationMessageCount(), 0u) << "the Vulkan validation layer reported problems";
    }
};

const auto* const kNoValidationMessages = ::testing::AddGlobalTestEnvironment(new NoValidationMessages);

}  // namespace
}  // namespace tvx::test
