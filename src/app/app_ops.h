#pragma once
// The application's own self-test operations: window-focus and key events
// pushed through SDL, a status line of the renderer, window, menus and race
// with checks, the paced frame rate, the renderers' validation messages, the
// focus-loss check of a running race, and the frame-capture request this
// build cannot serve.

#include <nlohmann/json_fwd.hpp>

#include "devtools/context.h"

namespace tvx::app {

class GameApp;
class Session;

// Keeps the run's application (none without one) for the operations and
// registers them: the ten display operations (display_ops.h), then
// "app_focus", "expect_validation_clean", "renderdoc_capture", "app_key",
// "app_expect", "app_frame_rate" and "app_focus_event", in that order.
void registerAppOps(GameApp* app);

// The application the operations act on; none outside a self-test run.
GameApp* selfTestApp();

// The run's application session when it has an open window, else none.
Session* sessionWithWindow(const devtools::Context& context);

devtools::StepResult opFocusEvent(devtools::Context& context, const nlohmann::json& step);
devtools::StepResult opKey(devtools::Context& context, const nlohmann::json& step);
devtools::StepResult opExpect(devtools::Context& context, const nlohmann::json& step);
devtools::StepResult opFrameRate(devtools::Context& context, const nlohmann::json& step);
devtools::StepResult opExpectValidationClean(devtools::Context& context, const nlohmann::json& step);
devtools::StepResult opRenderdocCapture(devtools::Context& context, const nlohmann::json& step);
// "app_focus" (focus_check.cpp): pause, audio, mouse confinement and race
// progress across a loss of the window focus; needs a running race.
devtools::StepResult opFocus(devtools::Context& context, const nlohmann::json& step);

}  // namespace tvx::app
