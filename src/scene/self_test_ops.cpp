#include "scene/self_test_ops.h"

#include <memory>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "devtools/registry.h"
#include "render/renderer.h"
#include "scene/asset_cache.h"
#include "scene/scene_view.h"

namespace tvx::scene {

using devtools::StepResult;
using nlohmann::json;

namespace {

constexpr const char* kStateKey = "scene_view";
// What frames show once the view they were drawing is gone.
constexpr render::Color kNoScene{0.35f, 0.38f, 0.42f, 1};

// The view shown by the steps after a "scene_view" step; the view goes
// before the cache it was built from.
struct ViewState {
    std::unique_ptr<AssetCache> cache;
    std::unique_ptr<SceneView> view;
};

SceneViewOptions readOptions(const json& step) {
    SceneViewOptions o;
    o.level = step.value("level", std::string());
    o.car = step.value("car", std::string());
    o.model = step.value("model", std::string());
    o.pkg = step.value("pkg", std::string());
    o.rims = step.value("rims", std::string());
    o.camera = step.value("camera", std::string());
    if (const auto color = step.find("color"); color != step.end() && color->is_array() && color->size() == 3) {
        o.paint.r = (*color)[0].get<float>();
        o.paint.g = (*color)[1].get<float>();
        o.paint.b = (*color)[2].get<float>();
    }
    o.paint.gloss = step.value("gloss", 1);
    o.paint.decal = step.value("decal", -1);
    o.lod = step.value("lod", 0);
    o.yaw = step.value("yaw", 215.0f);
    o.pitch = step.value("pitch", 12.0f);
    o.dist = step.value("dist", 0.0f);
    o.time = step.value("time", 0.0f);
    o.brake = step.value("brake", false);
    o.flames = step.value("flames", false);
    o.disks = step.value("disks", false);
    o.lowTextureDetail = step.value("texture_detail", std::string("high")) == "low";
    return o;
}

// Draws the view over the whole frame the back end presents. It does not own
// the view: the run's named state does, so the view and its textures never
// outlive the session's renderer. Once the view is gone (a later step
// failed) it presents cleared frames, never a stale scene.
class DrawHook {
public:
    DrawHook(std::weak_ptr<ViewState> state, std::function<void()> pump)
        : state_(std::move(state)), pump_(std::move(pump)) {}

    void operator()(render::IRenderer& renderer) {
        if (pump_) pump_();
        const std::shared_ptr<ViewState> state = state_.lock();
        if (!state || !state->view) {
            if (renderer.beginFrame(kNoScene)) renderer.endFrame();
            return;
        }
        std::int32_t w = 0, h = 0;
        if (renderer.readback(pixels_, w, h) && w > 0 && h > 0) {
            state->view->renderFrame(renderer, w, h);
            return;
        }
        if (renderer.beginFrame(state->view->clearColor())) renderer.endFrame();
        if (renderer.readback(pixels_, w, h)) state->view->renderFrame(renderer, w, h);
    }

private:
    std::weak_ptr<ViewState> state_;
    std::function<void()> pump_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace

void registerSelfTestOps() { devtools::registerOp("scene_view", opSceneView); }

StepResult opSceneView(devtools::Context& context, const json& step) {
    if (!context.vfs) return {false, "no game data mounted"};
    if (!context.renderer) return {false, "scene_view needs a renderer"};
    const SceneViewOptions options = readOptions(step);

    auto state = std::make_shared<ViewState>();
    context.state.erase(kStateKey);
    state->cache = std::make_unique<AssetCache>(context.renderer, context.vfs);
    std::string error;
    state->view = SceneView::setup(*state->cache, options, error);
    if (!state->view) return {false, error};
    context.state[kStateKey] = state;
    context.drawFrame = DrawHook(state, context.pumpEvents);
    return {true, fmt::format("level '{}' car '{}' model '{}'", options.level, options.car, options.model)};
}

}  // namespace tvx::scene
