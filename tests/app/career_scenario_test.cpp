// The career scenario (tests/career_ui/scenarios/career.json) played by
// torvex --self-test on the sample game on both back ends, as a player goes
// from a new profile through the shops, the calendar, a dragstrip event, the
// test track and a street race to a save and a reload, each back end in a
// process of its own; then every screen's OpenGL picture against its Vulkan
// picture. And the roster sweep on a copy
// of the sample game that keeps one car, in a small window (the sweep of
// every car is run by hand: tests/career_ui/scenarios/roster.json).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "core/image.h"
#include "devtools/frame_capture.h"
#include "sample_game.h"
#include "sample_game_suite.h"
#include "temp_dir.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using test::ChildFolders;
using test::ChildResult;
using test::contains;
using test::TempDir;

const fs::path kScenarios = fs::path(TVX_SOURCE_DIR) / "tests" / "career_ui" / "scenarios";
constexpr double kBackEndRmse = 3.0;  // the self-test run's own limit for "compare_backends"
constexpr double kTimeoutSeconds = 1200;
constexpr const char* kSweptCar = "CarU.ini";  // CARB_02

const char* const kBackEnds[] = {"opengl", "vulkan"};

// The screens of the scenario, by the name of their pictures.
const char* const kPictures[] = {
    "main",
    "profile",
    "shopper_cars",
    "garage",
    "partstore",
    "garage_installed",
    "paintshop",
    "garage_painted",
    "calendar",
    "events",
    "dragstrip",
    "qualifying",
    "dragstrip_qualified",
    "stage1",
    "dragstrip_done",
    "lastminute_test",
    "testtrack",
    "map",
    "racers",
    "lastminute_street",
    "street",
    "stats",
    "profile_saved",
};

std::optional<core::Image> load(const fs::path& path) {
    std::string error;
    auto image = core::loadImageFile(path, error);
    EXPECT_TRUE(image) << path << ": " << error;
    return image;
}

// Each run's window is on an X server of its own, started for that run:
// there no other test's window takes the focus while names are typed, and
// no earlier run's exit resets the server (a client that comes in during
// the reset can wait for ever). The game is written for each test: the
// roster sweep's test takes cars out of it.
class CareerScenario : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sampledata::writeSampleGame(sampledata::buildSampleGame(), game.path(), error)) << error;
    }

    const fs::path& gameDir() const { return game.path(); }

    ChildResult selfTest(const ChildFolders& folders, const fs::path& scenario) const {
        test::PrivateDisplay display;
        if (std::string error; !display.start(error)) return {-1, "", error};
        return test::runChild(TVX_TORVEX_EXE, {"--game-dir", gameDir().string(), "--self-test", scenario.string()},
                              folders, {{"DISPLAY", display.name()}}, kTimeoutSeconds);
    }

    TempDir game;
};

// Each back end plays the scenario in a fresh process with folders of its
// own, from the same start: in one process the second run would find the
// first run's menus (the garage's car turned on from where it was left).
// Menu time goes by the run's fixed step a frame, so the garage's car has
// turned as far on both back ends when a picture is taken.
TEST_F(CareerScenario, PlaysThroughOnBothBackEndsWithPicturesAlike) {
    // The pictures stay in the build's test output for looking at.
    const fs::path out = fs::current_path() / "career-scenario";
    fs::remove_all(out);
    const nlohmann::json scenario = nlohmann::json::parse(test::readFile(kScenarios / "career.json"));
    const TempDir dir;
    std::map<std::string, fs::path> shots;
    for (const char* backend : kBackEnds) {
        SCOPED_TRACE(backend);
        nlohmann::json one = scenario;
        one["renderer"] = backend;
        const fs::path file = dir / fmt::format("career_{}.json", backend);
        test::writeFile(file, one.dump(1));
        const ChildFolders folders(out / backend);
        shots[backend] = folders.cwd / "career-shots";
        const ChildResult r = selfTest(folders, file);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "SELFTEST PASSED career through the screens\n")) << r.out;
        EXPECT_TRUE(contains(r.out, fmt::format("[PASS] career through the screens/{} #", backend))) << r.out;
    }

    for (const char* picture : kPictures) {
        SCOPED_TRACE(picture);
        const auto shot = [&](const char* backend) {
            return load(shots[backend] / fmt::format("{}_{}.png", picture, backend));
        };
        const auto gl = shot("opengl");
        const auto vk = shot("vulkan");
        if (!gl || !vk) continue;
        const devtools::ImageDiff diff =
            devtools::compareImages(gl->pixels, gl->width, gl->height, vk->pixels, vk->width, vk->height);
        EXPECT_TRUE(diff.sameSize);
        EXPECT_LE(diff.rmse, kBackEndRmse) << "largest difference " << diff.maxAbs;
        std::cout << "[ picture  ] " << picture << ", OpenGL and Vulkan: RMSE " << diff.rmse << ", largest difference "
                  << diff.maxAbs << "\n";
    }
}

TEST_F(CareerScenario, RosterSweepOfOneCarPassesOnBothBackEnds) {
    for (const fs::directory_entry& entry : fs::directory_iterator(gameDir() / "cfg" / "Cars")) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name != kSweptCar && entry.path().extension() != ".txt") fs::remove(entry);
    }
    // The sweep's own arguments, in a window small enough for its four
    // races to take a minute or two here.
    nlohmann::json scenario = nlohmann::json::parse(test::readFile(kScenarios / "roster.json"));
    scenario["window"] = {{"width", 160}, {"height", 120}};
    const TempDir dir;
    test::writeFile(dir / "roster.json", scenario.dump(1));

    const fs::path out = fs::current_path() / "roster-sweep";
    fs::remove_all(out);
    const ChildFolders folders(out);
    const ChildResult r = selfTest(folders, dir / "roster.json");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* backend : kBackEnds) {
        SCOPED_TRACE(backend);
        EXPECT_TRUE(contains(r.out, fmt::format("[PASS] roster sweep/{} #1 roster_sweep (", backend))) << r.out;
        for (const char* variant : {"stock", "race", "drag", "top"}) {
            const auto picture = load(folders.cwd / "roster" / backend / fmt::format("CARB_02_{}.png", variant));
            if (picture) {
                EXPECT_EQ(picture->width, 160);
            }
        }
    }
    EXPECT_TRUE(contains(r.out, " ms) 1 cars: CARB_02 CarU.ini test-track ET 23.350 drag-strip ET 23.317 size ")) << r.out;
    EXPECT_TRUE(contains(r.out, " render ok; \n")) << r.out;
    EXPECT_TRUE(contains(r.out, "SELFTEST PASSED roster sweep\n")) << r.out;
}

}  // namespace
}  // namespace tvx::app
