/*
 * Runs the "repeat" and "memory_check" operations through the operation registry. Each test builds
 * JSON steps, and call() registers the session operations, looks up the step's op by name and runs
 * it on the fixture's Context. The fixture's two counting operations serve as bodies for "repeat",
 * so their shared counter tells how many steps really ran. The memory test passes one Context
 * through a chain of checks, because the later ones refer to the mark set by the first.
 */
#include "devtools/session_ops.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "devtools/registry.h"

namespace tvx::devtools {
namespace {

using nlohmann::json;

json op(const char* name) { return json{{"op", name}}; }

// The step must carry an "op" that names a registered operation, since the lookup's result is
// dereferenced directly.
StepResult call(Context& context, const json& step) {
    registerSessionOps();
    return (*findOp(step.at("op").get<std::string>()))(context, step);
}

// Both count their calls; "count_fail" fails at the fourth of them.
class SessionOpsTest : public ::testing::Test {
protected:
    // The lambdas capture this fixture, so they are registered again for each test and count into
    // its own member.
    void SetUp() override {
        registerOp("count", [this](Context&, const json&) {
            ++calls;
            return StepResult{true, {}};
        });
        registerOp("count_fail", [this](Context&, const json&) {
            ++calls;
            return calls == 4 ? StepResult{false, "fourth"} : StepResult{true, {}};
        });
    }

    Context context;
    int calls = 0;
};

TEST_F(SessionOpsTest, RepeatPlaysItsStepsAndStopsAtTheFirstFailure) {
    const json two = json::array({op("count"), op("count")});
    const StepResult done = call(context, {{"op", "repeat"}, {"name", "laps"}, {"times", 3}, {"steps", two}});
    EXPECT_TRUE(done.ok) << done.message;
    EXPECT_EQ(done.message, "laps 3 times, 2 steps each");
    EXPECT_EQ(calls, 6);

    calls = 0;
    const json nested = json::array({{{"op", "repeat"}, {"times", 2}, {"steps", json::array({op("count")})}}});
    EXPECT_TRUE(call(context, {{"op", "repeat"}, {"times", 2}, {"steps", nested}}).ok);
    EXPECT_EQ(calls, 4);

    calls = 0;
    // The counter runs across both operations: repetition 1 takes calls 1 and 2, repetition 2
    // takes 3 and 4. The failing call is therefore step 2 of repetition 2, and the other three
    // repetitions must not start.
    const json failing = json::array({op("count"), op("count_fail")});
    const StepResult failed = call(context, {{"op", "repeat"}, {"name", "laps"}, {"times", 5}, {"steps", failing}});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, "laps 2 of 5, step 2 count_fail: fourth");
    EXPECT_EQ(calls, 4);

    calls = 0;
    EXPECT_TRUE(call(context, {{"op", "repeat"}, {"times", 0}, {"steps", two}}).ok);
    EXPECT_EQ(calls, 0);
}

TEST_F(SessionOpsTest, RepeatChecksEveryStepBeforeTheFirstRuns) {
    // In the first two cases a good "count" precedes the bad step, so checking while playing would
    // leave calls above 0. The second case hides the bad step in an inner repeat, and the message
    // must quote that innermost step.
    const struct {
        json step;
        std::string message;
    } cases[] = {
        {{{"op", "repeat"}, {"times", 2}, {"steps", json::array({op("count"), op("no_such_op")})}},
         "repeat: unknown or missing op in step {\"op\":\"no_such_op\"}"},
        {{{"op", "repeat"},
          {"times", 2},
          {"steps", json::array({op("count"), {{"op", "repeat"}, {"times", 1}, {"steps", json::array({{{"nop", 1}}})}}})}},
         "repeat: unknown or missing op in step {\"nop\":1}"},
        {{{"op", "repeat"}, {"name", "laps"}, {"times", -1}, {"steps", json::array()}}, "laps: times -1 is below 0"},
        {{{"op", "repeat"}, {"times", 1}, {"steps", op("count")}}, "repeat: steps is not an array"},
    };
    for (const auto& c : cases) {
        const StepResult r = call(context, c.step);
        EXPECT_FALSE(r.ok) << c.step.dump();
        EXPECT_EQ(r.message, c.message) << c.step.dump();
    }
    EXPECT_EQ(calls, 0) << "nothing ran";
}

TEST_F(SessionOpsTest, MemoryCheckBoundsTheGrowthOfTheBytesHeldSinceAMark) {
    const StepResult marked = call(context, {{"op", "memory_check"}, {"mark", "start"}});
    EXPECT_TRUE(marked.ok) << marked.message;
    EXPECT_EQ(marked.message.rfind("held ", 0), 0u) << marked.message;
    EXPECT_NE(marked.message.find(" MB, resident "), std::string::npos) << marked.message;

    // Sixteen blocks of 1 MiB put the growth between the two limits used below, 8 and 64 MB. The
    // search for "held +1" leaves the later digits open, as other allocations may count too.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 16; ++i) blocks.push_back(std::make_unique<char[]>(1u << 20));
    const StepResult over = call(context, {{"op", "memory_check"}, {"from", "start"}, {"max_growth_mb", 8}});
    EXPECT_FALSE(over.ok) << over.message;
    EXPECT_NE(over.message.find(" | since 'start': held +1"), std::string::npos) << over.message;
    EXPECT_NE(over.message.find(" (above 8 MB)"), std::string::npos) << over.message;
    EXPECT_TRUE(call(context, {{"op", "memory_check"}, {"from", "start"}, {"max_growth_mb", 64}}).ok);
    blocks.clear();
    EXPECT_TRUE(call(context, {{"op", "memory_check"}, {"from", "start"}, {"max_growth_mb", 8}}).ok);

    const StepResult unknown = call(context, {{"op", "memory_check"}, {"from", "elsewhere"}});
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.message, "no memory mark 'elsewhere'");
}

}  // namespace
}  // namespace tvx::devtools
