#pragma once
// The scene's self-test operation "scene_view": builds a scene view from the
// step's arguments (level, car or model, package, paint, rims, camera) and
// makes it what the following steps draw, so that screenshots and reference
// comparisons of both back ends show that scene.

#include <nlohmann/json_fwd.hpp>

#include "devtools/context.h"

namespace tvx::scene {

// Registers "scene_view".
void registerSelfTestOps();

devtools::StepResult opSceneView(devtools::Context& context, const nlohmann::json& step);

}  // namespace tvx::scene
