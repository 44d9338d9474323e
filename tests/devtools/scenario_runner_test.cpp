/*
 * Runs scenario files through runScenario with fake back ends and checks what a caller can
 * observe: exit code, console text, error log and JSON report. The helper run gathers these into
 * an Outcome, with times and the data folder replaced by fixed marks so that they can be compared
 * with golden files. The remaining tests look at the order of the hooks, the separation between
 * runs and a report that cannot be written. Console capture and the log file belong to the whole
 * process, so each must be closed before its text is read.
 */
#include "devtools/scenario_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "core/log.h"
#include "core/vfs.h"
#include "devtools/registry.h"
#include "temp_dir.h"
#include "test_ops.h"

namespace tvx::devtools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tvx::test::readTextFile;
using tvx::test::TempDir;

// The build passes in this folder, which holds scenarios/ and golden/.
const fs::path kData = TVX_DEVTOOLS_TEST_DATA;

// What run installs as back end factory: one that opens both back ends, one that refuses Vulkan
// with a message, or nothing at all.
enum class Factory { Fake, RefuseVulkan, None };

struct Outcome {
    int code = 0;
    std::string out;     // standard output
    std::string log;     // error lines, time stamps checked and removed
    std::string report;  // empty when none was written
};

// Step times vary: their format is checked and the number replaced.
std::string normaliseTimes(std::string text) {
    // The console format needs exactly one decimal: "(12.3 ms)" becomes "(<ms> ms)", while "(12
    // ms)" stays as it is and then fails the golden comparison. The report's number may also be
    // whole or have an exponent, so its pattern accepts those.
    static const std::regex line(R"(\(([0-9]+\.[0-9]) ms\))");
    static const std::regex record(R"("ms": [0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
    text = std::regex_replace(text, line, "(<ms> ms)");
    return std::regex_replace(text, record, "\"ms\": <ms>");
}

// Turns "12:34:56.789 [error] text" into "text". A line without that prefix fails the test, so no
// line of another level or shape may be in the log.
std::string logLines(const std::string& text) {
    static const std::regex stamp(R"(^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} \[error\] )");
    std::string out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        EXPECT_TRUE(std::regex_search(l, stamp)) << l;
        out += std::regex_replace(l, stamp, "") + "\n";
    }
    return out;
}

std::string replaceText(std::string text, const std::string& from, const std::string& to) {
    return replaceAll(std::move(text), from, to);
}

// Runs one scenario in a fresh folder and collects its traces. The folder is temporary, so log and
// report are read into strings before returning.
Outcome run(const fs::path& scenario, bool withGame, Factory factory) {
    test::registerTestOps();
    TempDir dir;
    core::Vfs vfs;
    Context base;
    // A null Vfs is how the runner learns that there is no game data.
    base.vfs = withGame ? &vfs : nullptr;
    RunnerOptions options;
    if (factory == Factory::Fake) options.openBackend = test::fakeFactory();
    if (factory == Factory::RefuseVulkan) options.openBackend = test::fakeFactory("vulkan", "no Vulkan here");

    // Opened ahead of the run and closed before torvex.log is read, so that the complete text is
    // in the file.
    core::openLogFile({core::LogLevel::Error, dir.path(), 1, false});
    testing::internal::CaptureStdout();
    Outcome outcome;
    outcome.code = runScenario(scenario, dir / "report.json", base, options);
    outcome.out = normaliseTimes(testing::internal::GetCapturedStdout());
    core::closeLogFile();
    // Messages may name the scenario's full path; putting <data> in its place keeps the golden
    // files independent of where the sources lie.
    outcome.log = replaceText(logLines(readTextFile(dir / "torvex.log")), kData.string(), "<data>");
    if (fs::exists(dir / "report.json")) outcome.report = normaliseTimes(readTextFile(dir / "report.json"));
    return outcome;
}

// Compares with golden/<name><suffix>; an absent golden file means the text
// must be empty. TVX_UPDATE_GOLDEN=1 rewrites the files instead.
void expectGolden(const std::string& name, const std::string& suffix, const std::string& actual) {
    const fs::path file = kData / "golden" / (name + suffix);
    if (std::getenv("TVX_UPDATE_GOLDEN")) {
        std::error_code ec;
        // The error code overload is used because a golden file that is already absent is no
        // problem here.
        if (actual.empty()) fs::remove(file, ec);
        else tvx::test::writeFile(file, actual);
        // Nothing is compared in this mode, so a passing update run says nothing about the output
        // being right.
        return;
    }
    const std::string expected = fs::exists(file) ? readTextFile(file) : std::string();
    EXPECT_EQ(actual, expected) << name << suffix;
}

struct GoldenCase {
    const char* scenario;  // file in scenarios/, also the name of its golden files
    bool withGame;
    Factory factory;
    int code;
};

TEST(ScenarioRunnerTest, ConsoleReportAndLogMatchGoldenFiles) {
    // The codes seen here: 0 for a pass, 1 when a step or back end failed, 2 when the scenario
    // cannot be used (bad JSON, an unknown op, no such file) and 77 when it needs game data and
    // there is none.
    const GoldenCase cases[] = {
        {"passing", false, Factory::Fake, 0},
        {"both_backends", true, Factory::Fake, 1},
        {"throwing", false, Factory::Fake, 1},
        {"json_error", true, Factory::Fake, 1},
        {"unknown_op", true, Factory::Fake, 2},
        {"missing_op", true, Factory::Fake, 2},
        {"bad_json", true, Factory::Fake, 2},
        {"bad_renderer", true, Factory::Fake, 2},
        {"bad_type", true, Factory::Fake, 2},
        {"needs_game", false, Factory::Fake, 77},
        {"no_vulkan", true, Factory::RefuseVulkan, 1},
        {"no_frames", true, Factory::Fake, 1},
        {"identical", true, Factory::Fake, 0},
        {"utf8", false, Factory::Fake, 1},
        {"absent", true, Factory::Fake, 2},
    };
    for (const GoldenCase& c : cases) {
        // The loop goes on after a mismatch, so failures carry the scenario's name.
        SCOPED_TRACE(c.scenario);
        // (named with "/" as the golden files show it)
        const Outcome o = run(kData.string() + "/scenarios/" + c.scenario + ".json", c.withGame, c.factory);
        EXPECT_EQ(o.code, c.code);
        expectGolden(c.scenario, ".out", o.out);
        expectGolden(c.scenario, ".log", o.log);
        expectGolden(c.scenario, ".report.json", o.report);
    }
}

TEST(ScenarioRunnerTest, EmptyScenarioWithGameDataPasses) {
    // The same file that ends with 77 in the golden cases. With a Vfs it passes even without
    // steps, and the report still lists one run under the back end name "none".
    const Outcome o = run(kData / "scenarios/needs_game.json", true, Factory::Fake);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "SELFTEST PASSED needs_game\n");
    EXPECT_EQ(o.report, "{\n  \"name\": \"needs_game\",\n  \"ok\": true,\n  \"renderer\": \"none\",\n  \"runs\": [\n"
                        "    {\n      \"backend\": \"none\",\n      \"ok\": true,\n      \"steps\": []\n    }\n  ]\n}\n");
}

TEST(ScenarioRunnerTest, NoFactoryFailsTheRun) {
    // Here openBackend stays empty. The runner has to report that as a failed run rather than call
    // an empty function.
    const Outcome o = run(kData / "scenarios/json_error.json", true, Factory::None);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "[FAIL] json error/opengl: cannot open backend: no backend factory\nSELFTEST FAILED json error\n");
}

// Records what happens in which order while one scenario runs on both back ends, first without
// game data and then with it.
TEST(ScenarioRunnerTest, HooksSessionsAndFreshContexts) {
    test::registerTestOps();
    TempDir dir;
    // Neither a name, a window size nor a word on game data is given, so the defaults for size and
    // game data are checked below.
    tvx::test::writeFile(dir / "s.json", std::string(R"({"renderer": "both", "window": {"hidden": false},
        "steps": [{"op": "ctx_probe"}]})"));

    std::vector<std::string> events;
    std::vector<WindowConfig> windows;
    // The lambda refers to locals of this test, so no other scenario may use ctx_probe.
    registerOp("ctx_probe", [&](Context& context, const json&) {
        events.push_back("step " + context.backend + (context.state.count("mark") ? " sees mark" : "") +
                         " input " + pathText(context.inputDir));
        // Left behind on purpose: if the runs shared their state, the Vulkan step would log "sees
        // mark" and the event list would differ.
        context.state["mark"] = std::make_shared<int>(1);
        EXPECT_NE(context.renderer, nullptr);
        EXPECT_EQ(context.renderer, context.session->renderer());
        EXPECT_TRUE(context.pumpEvents) << "installed by the run-start hook";
        return StepResult{true, {}};
    });
    RunnerOptions options;
    options.openBackend = [&](render::Backend backend, const WindowConfig& window,
                              std::string& error) -> std::unique_ptr<BackendSession> {
        // Noted before the fake factory is called, so "open" comes ahead of the start hook in the
        // list.
        windows.push_back(window);
        events.push_back(std::string("open ") + (backend == render::Backend::Vulkan ? "vulkan" : "opengl"));
        return test::fakeFactory()(backend, window, error);
    };
    options.onRunStart = [&](Context& context) {
        events.push_back("start " + context.backend);
        context.pumpEvents = [] {};
    };
    options.onRunEnd = [&](Context& context) { events.push_back("end " + context.backend); };

    Context base;
    base.vfs = nullptr;
    testing::internal::CaptureStdout();
    const int code = runScenario(dir / "s.json", std::nullopt, base, options);
    testing::internal::GetCapturedStdout();
    // Missing game data is noticed before a back end is opened, which is why no event has been
    // recorded.
    EXPECT_EQ(code, 77) << "needs game data by default";
    EXPECT_TRUE(events.empty());

    core::Vfs vfs;
    base.vfs = &vfs;
    testing::internal::CaptureStdout();
    EXPECT_EQ(runScenario(dir / "s.json", std::nullopt, base, options), 0);
    testing::internal::GetCapturedStdout();
    const std::string input = " input " + dir.path().string();
    // One back end is opened, run and ended before the next one is opened.
    EXPECT_EQ(events, (std::vector<std::string>{"open opengl", "start opengl", "step opengl" + input, "end opengl",
                                                "open vulkan", "start vulkan", "step vulkan" + input, "end vulkan"}));
    // The runner does write the input folder into the caller's context, unlike the state set by
    // the steps.
    EXPECT_EQ(base.inputDir, dir.path()) << "the scenario's folder";
    EXPECT_TRUE(base.state.empty()) << "runs work on copies";
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].width, 1024);
    EXPECT_EQ(windows[0].height, 768);
    EXPECT_FALSE(windows[0].hidden);
}

TEST(ScenarioRunnerTest, UnwritableReportKeepsTheExitCode) {
    test::registerTestOps();
    TempDir dir;
    Context base;
    core::openLogFile({core::LogLevel::Error, dir.path(), 1, false});
    testing::internal::CaptureStdout();
    // The folder "missing" does not exist, and the runner must not create it. The passing scenario
    // needs neither game data nor a back end, so an empty Context and default options will do.
    const fs::path report = dir / "missing/report.json";
    const int code = runScenario(kData / "scenarios/passing.json", report, base, {});
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SELFTEST PASSED passing"), std::string::npos);
    core::closeLogFile();
    EXPECT_EQ(code, 0);
    // The whole log is compared, so this must be the one error of the run.
    EXPECT_EQ(logLines(readTextFile(dir / "torvex.log")), "cannot write self-test report " + report.string() + "\n");
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

}  // namespace
}  // namespace tvx::devtools
