#pragma once
// Self-test operations that drive the input system without a device:
// "input_inject" forces an action's value for some ticks, "input_tick"
// advances the system, "input_expect" checks an action's current value.

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "devtools/context.h"
#include "input/actions.h"

namespace tvx::input {

class InputSystem;

// Registers "input_inject", "input_tick" and "input_expect".
void registerSelfTestOps();

// The game's input system when the run lends one, otherwise a stand-alone
// system (default bindings) kept in the run's state under "input".
InputSystem& inputSystemFor(devtools::Context& context);

// The step's "action" as an action, or none when it names none of the 19.
std::optional<Action> actionArg(const nlohmann::json& step);

devtools::StepResult opInputInject(devtools::Context& context, const nlohmann::json& step);
devtools::StepResult opInputTick(devtools::Context& context, const nlohmann::json& step);
devtools::StepResult opInputExpect(devtools::Context& context, const nlohmann::json& step);

}  // namespace tvx::input
