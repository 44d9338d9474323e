/*
 * Lets scripted self-tests drive the input system by injecting a value, ticking and then checking
 * the result. The steps share one InputSystem per run through inputSystemFor, and an injected
 * value becomes visible to input_expect only after an input_tick.
 */
#include "input/self_test_ops.h"

#include <cmath>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "devtools/registry.h"
#include "input/input_system.h"

namespace tvx::input {

using devtools::StepResult;
using nlohmann::json;

void registerSelfTestOps() {
    devtools::registerOp("input_inject", opInputInject);
    devtools::registerOp("input_tick", opInputTick);
    devtools::registerOp("input_expect", opInputExpect);
}

InputSystem& inputSystemFor(devtools::Context& context) {
    if (InputSystem* lent = context.get<InputSystem>()) return *lent;
    std::shared_ptr<void>& entry = context.state["input"];
    // Created on first use and kept in the run's state, so injections and the tick count carry
    // over between steps. The shared_ptr<void> still destroys it as an InputSystem.
    if (!entry) {
        entry = std::make_shared<InputSystem>(InputConfig(), InputTuning{0.05f, 0.02f, 1.0f});
    }
    return *static_cast<InputSystem*>(entry.get());
}

std::optional<Action> actionArg(const json& step) {
    return actionFromId(step.value("action", std::string()));
}

StepResult opInputInject(devtools::Context& context, const json& step) {
    const std::optional<Action> action = actionArg(step);
    if (!action) return {false, "unknown action"};
    const float value = step.value("value", 1.0f);
    const std::int32_t ticks = step.contains("ticks") ? step.at("ticks").get<std::int32_t>() : 1;
    // InputSystem::inject would take 0 or less as switching the injection off, so such a step is
    // refused here.
    if (ticks < 1) return {false, "ticks must be >= 1"};
    inputSystemFor(context).inject(*action, value, ticks);
    return {true, fmt::format("{} = {} for {} ticks", actionId(*action), value, ticks)};
}

StepResult opInputTick(devtools::Context& context, const json& step) {
    InputSystem& input = inputSystemFor(context);
    const std::int32_t n = step.contains("n") ? step.at("n").get<std::int32_t>() : 1;
    // A count of 0 or less advances nothing, and the step still succeeds.
    for (std::int32_t i = 0; i < n; ++i) input.update();
    return {true, fmt::format("tick {}", input.tickCount)};
}

StepResult opInputExpect(devtools::Context& context, const json& step) {
    const std::optional<Action> action = actionArg(step);
    if (!action) return {false, "unknown action"};
    const float expected = step.value("value", 1.0f);
    // Reads the frame of the last update without advancing the system.
    const float actual = inputSystemFor(context).current[*action];
    const float tolerance = step.contains("tolerance") ? step.at("tolerance").get<float>() : 0.001f;
    // With the default tolerance, 0.9995 passes for an expected 1.0 and 0.99 fails.
    if (std::fabs(actual - expected) > tolerance) {
        return {false, fmt::format("{}: expected {}, got {}", actionId(*action), expected, actual)};
    }
    return {true, fmt::format("{} = {}", actionId(*action), actual)};
}

}  // namespace tvx::input
