// torvex --self-test under Xvfb on the sample game, both back ends with
// validation on: the scene view's pictures against their references, a
// scene that survives back-end swaps, the display operations on the menus
// and on a scene, and the failures of both kinds of operation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "core/image.h"
#include "devtools/frame_capture.h"
#include "sample_game_suite.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ChildFolders;
using test::ChildResult;
using test::contains;

const fs::path kSceneScenarios = fs::path(TVX_SOURCE_DIR) / "tests" / "scene" / "scenarios";
const fs::path kAppScenarios = fs::path(TVX_SOURCE_DIR) / "tests" / "app" / "scenarios";
// The scene view's pictures; each back end's reference within this of the other's.
const char* const kPictures[] = {"empty", "strip_chase", "strip_start", "strip_replay1",
                                 "car_b_candy", "car_a_parts", "wheel", "smoke"};
constexpr double kBackEndRmse = 3.0;

class DisplayScenarios : public test::WindowedGameSuite {
protected:
    // torvex --self-test with validation in `folders` (its working folder
    // is where screenshots go).
    static ChildResult selfTest(const ChildFolders& folders, const fs::path& scenario, bool withGame = true) {
        std::vector<std::string> args = {"--self-test", scenario.string(), "--validation"};
        std::map<std::string, std::optional<std::string>> env;
        if (withGame) {
            args.insert(args.begin(), {"--game-dir", gameDir().string()});
        } else {
            env["TVX_GAME_DIR"] = "";
        }
        return test::runChild(TVX_TORVEX_EXE, args, folders, env, 600);
    }
};

std::optional<core::Image> load(const fs::path& path) {
    std::string error;
    auto image = core::loadImageFile(path, error);
    EXPECT_TRUE(image) << error;
    return image;
}

TEST_F(DisplayScenarios, SceneViewPicturesMatchTheirReferences) {
    // The screenshots stay in the build's test output for looking at.
    const fs::path out = fs::current_path() / "scene-view";
    fs::remove_all(out);
    const ChildFolders folders(out);
    const ChildResult r = selfTest(folders, kSceneScenarios / "scene_view.json");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "[PASS] scene view/opengl #1 scene_view (")) << r.out;
    EXPECT_TRUE(contains(r.out, " ms) level '' car '' model ''\n")) << r.out;
    EXPECT_TRUE(contains(r.out, " ms) level 'TRACK_DRAG_01.LVL' car 'CARA_01' model ''\n")) << r.out;
    EXPECT_TRUE(contains(r.out, " ms) validation on, messages 0\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "SELFTEST PASSED scene view\n")) << r.out;

    for (const char* picture : kPictures) {
        SCOPED_TRACE(picture);
        const std::string name = picture;
        for (const char* backend : {"opengl", "vulkan"}) {
            EXPECT_TRUE(fs::is_regular_file(folders.cwd / "shots" / (name + "_" + backend + ".png")));
        }
        const auto gl = load(kSceneScenarios / "ref" / (name + "_opengl.png"));
        const auto vk = load(kSceneScenarios / "ref" / (name + "_vulkan.png"));
        ASSERT_TRUE(gl && vk);
        const devtools::ImageDiff diff = devtools::compareImages(gl->pixels, gl->width, gl->height, vk->pixels,
                                                                 vk->width, vk->height);
        EXPECT_TRUE(diff.sameSize);
        EXPECT_LE(diff.rmse, kBackEndRmse);
    }
    // Without a level or a subject only the clear colour shows.
    const auto empty = load(kSceneScenarios / "ref" / "empty_vulkan.png");
    ASSERT_TRUE(empty);
    for (std::size_t i = 0; i < empty->pixels.size(); i += 4) {
        ASSERT_EQ(empty->pixels[i], 89) << i;
        ASSERT_EQ(empty->pixels[i + 1], 97) << i;
        ASSERT_EQ(empty->pixels[i + 2], 107) << i;
    }
}

TEST_F(DisplayScenarios, ASceneSurvivesTwelveBackEndSwaps) {
    json scenario = json::parse(test::readFile(kSceneScenarios / "scene_swaps.json"));
    // The scenario bounds the bytes the allocations hold (4 MB over the ten
    // swaps after the warm ones), which no scheduling changes, and the
    // resident set only loosely (128 MB): what the allocators keep of the
    // old back end in its driver threads' arenas depends on how those
    // threads ran, up to 37 MB under Wine on a busy machine.
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer holds freed blocks back until its quarantine (256 MB by
    // default) is full, so the resident set grows by up to that much more.
    for (json& step : scenario.at("steps")) {
        if (step.contains("max_rss_growth_mb")) {
            step["max_rss_growth_mb"] = step["max_rss_growth_mb"].get<double>() + 256;
        }
    }
#endif
    test::writeFile(dir / "scene_swaps.json", scenario.dump(2));
    fs::create_directories(dir / "ref");
    for (const char* backend : {"opengl", "vulkan"}) {
        const std::string ref = std::string("strip_chase_") + backend + ".png";
        fs::copy_file(kSceneScenarios / "ref" / ref, dir / "ref" / ref);
    }
    const ChildFolders folders(dir / "run");
    const ChildResult r = selfTest(folders, dir / "scene_swaps.json");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* backend : {"opengl", "vulkan"}) {
        SCOPED_TRACE(backend);
        const std::string run = std::string("scene swaps/") + backend;
        const bool gl = std::string(backend) == "opengl";
        EXPECT_TRUE(contains(r.out, std::string(gl ? " ms) VK GL | RSS warm " : " ms) GL VK | RSS warm "))) << r.out;
        EXPECT_TRUE(contains(r.out, std::string(gl ? " ms) VK GL VK GL VK GL VK GL VK GL | RSS warm "
                                                   : " ms) GL VK GL VK GL VK GL VK GL VK | RSS warm ")))
            << r.out;
        EXPECT_TRUE(contains(r.out, "[PASS] " + run + " #7 memory_check (")) << r.out;
    }
    EXPECT_TRUE(contains(r.out, " | since 'warm': held ")) << r.out;
    EXPECT_TRUE(contains(r.out, "), validation messages 0\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "SELFTEST PASSED scene swaps\n")) << r.out;
}

TEST_F(DisplayScenarios, WindowAndRendererChangesOnBothBackEnds) {
    const ChildFolders folders(dir.path());
    const ChildResult r = selfTest(folders, kAppScenarios / "display.json");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* backend : {"opengl", "vulkan"}) {
        SCOPED_TRACE(backend);
        const std::string run = std::string("[PASS] display/") + backend;
        const std::string b = backend;
        for (const std::string& line : std::vector<std::string>{
                 run + " #1 display_expect (",
                 " ms) " + b + " windowed\n",
                 " ms) resize: 800x600 px density 1\n",
                 " ms) resize: 1280x720 px density 1\n",
                 " ms) centre 800x600 at +112+84: rmse ",
                 " ms) 1280x720: canvas rect 960x720+160+0, 0 lit pixels outside, edges lit l ",
                 " ms) window 1280x720 logical (density 1): (160.6,0.6) -> canvas (0,0)\n",
                 " ms) " + b + " borderless\n",
                 " ms) " + b + " fullscreen\n",
                 " ms) windowed: 1024x768 px\n",
                 run + " #14 display_apply (",
                 "ms) " + b + ": 1024x768 px | kept ",
                 " ms) frames skipped while minimized\n",
                 " ms) restored: 1024x768 px\n",
                 " ms) 1024x768 edges lit l 1.00 r 1.00 t 1.00 b 1.00\n",
                 run + " #22 expect_validation_clean (",
             }) {
            EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;
        }
    }
    EXPECT_TRUE(contains(r.out, " ms) vulkan: 1024x768 px | kept ")) << r.out;
    EXPECT_TRUE(contains(r.out, " ms) opengl: 1024x768 px | kept ")) << r.out;
    EXPECT_TRUE(contains(r.out, " textures, ")) << r.out;
    EXPECT_TRUE(contains(r.out, "SELFTEST PASSED display\n")) << r.out;
}

TEST_F(DisplayScenarios, FailuresEndTheRunWithTheirReasons) {
    struct Case {
        json step;
        std::string message;
        bool withGame = true;
    };
    const std::vector<Case> cases = {
        {{{"op", "scene_view"}, {"level", "TRACK_NOPE.LVL"}}, "TRACK_NOPE.LVL: not found"},
        {{{"op", "scene_view"}, {"car", "CARA_01"}, {"rims", "NOPE"}}, "rims NOPE not found"},
        {{{"op", "scene_view"}, {"level", 7}},
         "exception: [json.exception.type_error.302] type must be string, but is number"},
        {{{"op", "scene_view"}}, "no game data mounted", false},
        {{{"op", "display_mode"}, {"mode", "Fullscreen"}}, "bad mode"},
        {{{"op", "display_mouse"}, {"x", 799}, {"y", 599}},
         "window 1024x768 logical (density 1): (1023.4,767.4) -> canvas (767,583)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step.dump());
        const json scenario = {{"name", "refused"},
                               {"renderer", "opengl"},
                               {"requires_game", false},
                               {"steps", json::array({c.step})}};
        test::writeFile(dir / "refused.json", scenario.dump());
        const ChildFolders folders(dir / "run");
        const ChildResult r = selfTest(folders, dir / "refused.json", c.withGame);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "[FAIL] refused/opengl #1 ")) << r.out;
        EXPECT_TRUE(contains(r.out, " ms) " + c.message + "\n")) << r.out;
    }
}

}  // namespace
}  // namespace tvx::app
