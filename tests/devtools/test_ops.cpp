#include "test_ops.h"

#include <stdexcept>

#include "devtools/registry.h"

namespace tvx::devtools::test {

using nlohmann::json;

void registerTestOps() {
    registerOp("test_pass", [](Context&, const json& step) {
        return StepResult{true, step.value("say", std::string())};
    });
    registerOp("test_fail", [](Context&, const json& step) {
        return StepResult{false, step.value("say", std::string("nope"))};
    });
    registerOp("test_throw", [](Context&, const json& step) -> StepResult {
        throw std::runtime_error(step.value("what", std::string("boom")));
    });
    registerOp("test_args", [](Context&, const json& step) {
        return StepResult{true, std::to_string(step.at("count").get<int>())};
    });
    registerOp("test_paint", [](Context& context, const json& step) {
        context.lastFrame.assign(16, step.at("value").get<std::uint8_t>());
        context.lastWidth = 2;
        context.lastHeight = 2;
        return StepResult{true, "painted"};
    });
    registerOp("test_fail_on", [](Context& context, const json& step) {
        const bool fail = context.backend == step.at("backend").get<std::string>();
        return StepResult{!fail, fail ? "failed on " + context.backend : std::string()};
    });
}

BackendFactory fakeFactory(std::string refuse, std::string reason) {
    return [refuse, reason](render::Backend backend, const WindowConfig&,
                            std::string& error) -> std::unique_ptr<BackendSession> {
        const std::string name = backend == render::Backend::Vulkan ? "vulkan" : "opengl";
        if (name == refuse) {
            error = reason;
            return nullptr;
        }
        return std::make_unique<FakeSession>(backend);
    };
}

void drawGrey(render::IRenderer& renderer, float grey) {
    if (!renderer.beginFrame({grey, grey, grey, 1.0f})) return;
    renderer.endFrame();
}

}  // namespace tvx::devtools::test
