#pragma once
// The application's display operations: the window and renderer of the run
// driven and checked ("display_expect", "display_resize", "display_mode",
// "display_apply", "display_renderer_cycle", "display_minimize"), and the
// picture and pointer checked against the 800x600 menu canvas
// ("display_keep", "display_compare_center", "display_expect_layout",
// "display_mouse").

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "devtools/context.h"

namespace tvx::app {

// Registers the ten, in the order of the application's operation list:
// resize, mode, apply, minimize, keep, expect, compare_center,
// expect_layout, mouse, renderer_cycle.
void registerDisplayOps();

// Draws `frames` frames, reads the last back and checks that its size is the
// window's size in pixels: "{label}: {w}x{h} px".
devtools::StepResult checkFrameMatchesWindow(devtools::Context& context, std::int32_t frames, const std::string& label);

devtools::StepResult opDisplayExpect(devtools::Context& context, const nlohmann::json& step);
devtools::StepResult opDisplayResize(devtools::Context& context, const nlohmann::json& step);
devtools::StepResult opDisplayMode(devtools::Context& context, const nlohmann::json& step);
devtools::StepResult opDisplayApply(devtools::Context& context, const nlohmann::json& step);
devtools::StepResult opDisplayRendererCycle(devtools::Context& context, const nlohmann::json& step);
devtools::StepResult opDisplayMinimize(devtools::Context& context, const nlohmann::json& step);

devtools::StepResult opDisplayKeep(devtools::Context& context, const nlohmann::json& step);
devtools::StepResult opDisplayCompareCenter(devtools::Context& context, const nlohmann::json& step);
devtools::StepResult opDisplayExpectLayout(devtools::Context& context, const nlohmann::json& step);
devtools::StepResult opDisplayMouse(devtools::Context& context, const nlohmann::json& step);

}  // namespace tvx::app
