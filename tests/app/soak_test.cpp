// The long session of bench/scenarios/soak.json, shortened: the menus, the
// five races before its memory mark (two quick races, a career's first day
// with a shop visit and a street race, a dragstrip event's qualifying run and
// first stage), the event's last two stages, and the back-end swaps before
// the mark and before the check, each back end in a process of its own.
// Both samples are taken just after a swap, when the renderer's own pools
// start afresh, with the menus' images given back (they load each image
// once and keep it), and the scenario bounds the growth of the bytes the
// allocations hold between them, which no scheduling changes (no time and no
// resident set is bounded). In the sanitizer build the process also runs the
// leak check at its exit: its libraries stay loaded to the end, so what the
// graphics drivers keep until then is still reachable, and the rest of
// others' leaks is suppressed by library; what is left is ours. The whole
// session is run by hand (see the README).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "sample_game.h"
#include "sample_game_suite.h"
#include "temp_dir.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ChildFolders;
using test::ChildResult;
using test::contains;

const fs::path kSoak = fs::path(TVX_SOURCE_DIR) / "bench" / "scenarios" / "soak.json";
constexpr double kTimeoutSeconds = 2400;

// The repeats of the short session, by name.
const std::map<std::string, std::int64_t> kShortRepeats = {{"career days", 0}, {"rounds", 1}, {"quick races", 0}};

// Sets the count of every repeat named in `times`; the number of repeats set.
int setRepeats(json& steps, const std::map<std::string, std::int64_t>& times) {
    int set = 0;
    for (json& step : steps) {
        if (step.at("op") != "repeat") continue;
        if (const auto it = times.find(step.value("name", std::string())); it != times.end()) {
            step["times"] = it->second;
            ++set;
        }
        set += setRepeats(step.at("steps"), times);
    }
    return set;
}

// The variables that turn the sanitizer build's leak check on for the child
// (the test runner turns it off for the display tests), with the libraries
// kept loaded and the drivers' leaks suppressed; none in another build.
std::map<std::string, std::optional<std::string>> leakCheckEnvironment() {
#if defined(TVX_KEEP_LIBRARIES)
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {{"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=1"},
            {"LSAN_OPTIONS", "suppressions=" + (fs::path(TVX_SOURCE_DIR) / "tests" / "support" / "lsan_drivers.supp").string()},
            {"LD_PRELOAD", std::string(TVX_ASAN_RUNTIME) + ":" + TVX_KEEP_LIBRARIES}};
#else
    return {};
#endif
}

class Soak : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sampledata::writeSampleGame(sampledata::buildSampleGame(), game.path(), error)) << error;
    }

    test::TempDir game, dir;
};

TEST_P(Soak, AShortSessionHoldsItsMemoryAndLeaksNothing) {
    json scenario = json::parse(test::readFile(kSoak));
    scenario["renderer"] = GetParam();
    ASSERT_EQ(setRepeats(scenario.at("steps"), kShortRepeats), static_cast<int>(kShortRepeats.size()))
        << "the soak's repeats are named as here";
    test::writeFile(dir / "soak.json", scenario.dump(1));

    test::PrivateDisplay display;
    std::string error;
    ASSERT_TRUE(display.start(error)) << error;
    std::map<std::string, std::optional<std::string>> env = leakCheckEnvironment();
    env["DISPLAY"] = display.name();
    const ChildFolders folders(dir / "run");
    const ChildResult r = test::runChild(
        TVX_TORVEX_EXE, {"--game-dir", game.path().string(), "--self-test", (dir / "soak.json").string()}, folders,
        env, kTimeoutSeconds);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string run = fmt::format("soak/{} #", GetParam());
    EXPECT_TRUE(contains(r.out, "memory_check (")) << r.out;
    EXPECT_TRUE(contains(r.out, " | since 'five races': held ")) << r.out;
    EXPECT_FALSE(contains(r.out, "[FAIL] " + run)) << r.out;
    EXPECT_TRUE(contains(r.out, "SELFTEST PASSED soak\n")) << r.out;
    EXPECT_FALSE(contains(r.err, "LeakSanitizer")) << r.err;
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, Soak, ::testing::Values("opengl", "vulkan"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace tvx::app
