/*
 * Feeds JSON steps to the input self-test ops and compares the ok flag and message that come back.
 * State stays in the Context between steps, so the order of injecting, ticking and expecting
 * decides each result. The ops make their own input system unless a test lends one through the
 * services, and the last test runs them from a scenario file.
 */
#include "input/self_test_ops.h"

#include <gtest/gtest.h>

#include "devtools/registry.h"
#include "devtools/scenario_runner.h"
#include "input/input_system.h"
#include "temp_dir.h"

namespace tvx::input {
namespace {

using devtools::Context;
using devtools::StepResult;
using nlohmann::json;

// Registers on each call, so a test does not depend on another having run first. The result of
// findOp is dereferenced at once, so the step must name a registered op.
StepResult call(Context& context, const json& step) {
    registerSelfTestOps();
    return (*devtools::findOp(step.at("op").get<std::string>()))(context, step);
}

void expectStep(Context& context, const json& step, bool ok, const std::string& message) {
    const StepResult r = call(context, step);
    EXPECT_EQ(r.ok, ok) << step.dump();
    EXPECT_EQ(r.message, message) << step.dump();
}

TEST(InputSelfTestOpsTest, StandAloneSystemInjectTickExpect) {
    Context context;
    // Nothing has ticked yet, so the value reads 0 against the default expectation of 1.
    expectStep(context, {{"op", "input_expect"}, {"action", "Accelerate"}}, false, "Accelerate: expected 1, got 0");
    ASSERT_EQ(context.state.count("input"), 1u) << "made on first use";
    const void* made = context.state.at("input").get();

    expectStep(context, {{"op", "input_inject"}, {"action", "Brake"}}, true, "Brake = 1 for 1 ticks");
    expectStep(context, {{"op", "input_inject"}, {"action", "Accelerate"}, {"value", 0.5004}, {"ticks", 2}}, true,
               "Accelerate = 0.5004 for 2 ticks");
    expectStep(context, {{"op", "input_tick"}}, true, "tick 1");
    expectStep(context, {{"op", "input_expect"}, {"action", "Brake"}}, true, "Brake = 1");
    // 0.5004 is 0.0004 away from 0.5 and passes without a stated tolerance; in the next test
    // 0.502, which is 0.002 away, fails. The default has to stay between the two.
    expectStep(context, {{"op", "input_expect"}, {"action", "Accelerate"}, {"value", 0.5}}, true,
               "Accelerate = 0.5004");
    // Three ticks after the first give 4, and Brake, injected for a single tick, is back at 0.
    expectStep(context, {{"op", "input_tick"}, {"n", 3}}, true, "tick 4");
    expectStep(context, {{"op", "input_expect"}, {"action", "Brake"}, {"value", 0}}, true, "Brake = 0");
    expectStep(context, {{"op", "input_tick"}, {"n", -2}}, true, "tick 4");
    EXPECT_EQ(context.state.at("input").get(), made) << "one system for the whole run";
}

TEST(InputSelfTestOpsTest, RefusalsAndTolerance) {
    Context context;
    expectStep(context, {{"op", "input_inject"}, {"action", "Brake"}, {"ticks", 0}}, false, "ticks must be >= 1");
    expectStep(context, {{"op", "input_tick"}}, true, "tick 1");
    // The refused injection did nothing.
    expectStep(context, {{"op", "input_expect"}, {"action", "Brake"}, {"value", 0}}, true, "Brake = 0");
    // Action names are case-sensitive, and a missing action gets the same message as an unknown
    // one.
    for (const json& step : {json{{"op", "input_inject"}, {"action", "accelerate"}}, json{{"op", "input_inject"}},
                             json{{"op", "input_expect"}, {"action", "Nitro"}}}) {
        expectStep(context, step, false, "unknown action");
    }
    expectStep(context, {{"op", "input_inject"}, {"action", "Accelerate"}, {"value", 0.502}}, true,
               "Accelerate = 0.502 for 1 ticks");
    call(context, {{"op", "input_tick"}});
    expectStep(context, {{"op", "input_expect"}, {"action", "Accelerate"}, {"value", 0.5}}, false,
               "Accelerate: expected 0.5, got 0.502");
    expectStep(context, {{"op", "input_expect"}, {"action", "Accelerate"}, {"value", 0.5}, {"tolerance", 0.01}}, true,
               "Accelerate = 0.502");
    // A value of the wrong JSON type throws instead of returning a failed step.
    EXPECT_THROW(call(context, {{"op", "input_inject"}, {"action", 3}}), json::type_error);
    EXPECT_THROW(call(context, {{"op", "input_tick"}, {"n", "two"}}), json::type_error);
}

TEST(InputSelfTestOpsTest, LentSystemReceivesTheInjections) {
    InputSystem game(InputConfig(), InputTuning{});
    Context context;
    // The Context holds a bare pointer, so the system is declared first and outlives it.
    context.services[typeid(InputSystem)] = &game;
    expectStep(context, {{"op", "input_inject"}, {"action", "MenuAccept"}, {"ticks", 1}}, true,
               "MenuAccept = 1 for 1 ticks");
    expectStep(context, {{"op", "input_tick"}}, true, "tick 1");
    EXPECT_EQ(game.current[Action::MenuAccept], 1.0f);
    EXPECT_TRUE(context.state.empty()) << "no stand-alone system";
}

TEST(InputSelfTestOpsTest, PassInAScenario) {
    registerSelfTestOps();
    test::TempDir dir;
    // The injection covers two ticks: 0.25 is still there after tick 2 and gone after tick 3.
    test::writeFile(dir / "input.json", std::string(R"({"name": "input", "requires_game": false, "steps": [
        {"op": "input_inject", "action": "SteerLeft", "value": 0.25, "ticks": 2},
        {"op": "input_tick", "n": 2},
        {"op": "input_expect", "action": "SteerLeft", "value": 0.25},
        {"op": "input_tick"},
        {"op": "input_expect", "action": "SteerLeft", "value": 0}]})"));
    Context base;
    testing::internal::CaptureStdout();
    const int code = devtools::runScenario(dir / "input.json", std::nullopt, base, {});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    // Steps are numbered from 1, so #3 is the first input_expect.
    EXPECT_NE(out.find("[PASS] input/none #3 input_expect ("), std::string::npos) << out;
    EXPECT_NE(out.find("SELFTEST PASSED input\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace tvx::input
