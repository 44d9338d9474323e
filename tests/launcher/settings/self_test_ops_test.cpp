// The launcher's self-test operations called through the registry on a
// context of our own (no renderer): their messages, refusals and files.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "devtools/context.h"
#include "devtools/registry.h"
#include "launcher/self_test_ops.h"
#include "launcher_fixtures.h"
#include "sample_cd.h"
#include "sample_game.h"
#include "temp_dir.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs operations by name, as a script would, on one context. The launcher that launcher_open
// creates stays for the later steps of the same test, so the order of the steps matters.
class LauncherOps : public ::testing::Test {
protected:
    LauncherOps() {
        // The registry is shared by the whole process while a fixture is made for each test, so a
        // static makes the registration happen once.
        static const bool registered = [] {
            registerSelfTestOps();
            return true;
        }();
        (void)registered;
        // Settings, saves and imported games go below the output folder; the sources of an import
        // are looked up in the input folder.
        context.outputDir = out.path();
        context.inputDir = in.path();
        context.backend = "none";
    }

    // An unknown name becomes a failed result instead of a call through null. Exceptions from an
    // operation pass through, which the tests for refused paths and wrong types rely on.
    devtools::StepResult step(const std::string& name, const json& args = json::object()) {
        const devtools::OpFunction* op = devtools::findOp(name);
        if (op == nullptr) return {false, "no operation " + name};
        return (*op)(context, args);
    }
    // Compares the whole message, since these texts are what a script gets to see.
    void expectStep(const std::string& name, const json& args, bool ok, const std::string& message) {
        const devtools::StepResult r = step(name, args);
        EXPECT_EQ(r.ok, ok) << name << " " << args.dump() << ": " << r.message;
        EXPECT_EQ(r.message, message) << name << " " << args.dump();
    }

    tvx::test::TempDir out, in;
    devtools::Context context;
};

TEST_F(LauncherOps, EveryOperationNeedsTheLauncherFirst) {
    for (const char* name : {"launcher_set", "launcher_cycle", "launcher_click", "launcher_key", "launcher_activate",
                             "launcher_import_cd", "launcher_import", "launcher_expect", "launcher_expect_file",
                             "launcher_reload"}) {
        // The arguments are empty, so this also shows that the launcher is looked for before any
        // argument is checked.
        expectStep(name, json::object(), false, "launcher_open first");
    }
}

TEST_F(LauncherOps, FieldsKeysAndClicks) {
    const std::string folder = (out / "launcher_test").string();
    expectStep("launcher_open", {{"game_dir", false}}, true, "settings in " + folder + "; game dir not set");
    // Setting and cycling report the display text, here Vulkan and later 60 fps. launcher_expect
    // reports and compares the stored value text, so the same limit reads as 60 there.
    expectStep("launcher_set", {{"field", "renderer"}, {"value", "vulkan"}}, true, "renderer = Vulkan");
    expectStep("launcher_set", {{"field", "renderer"}, {"value", "metal"}}, false, "renderer = 'metal' rejected");
    // An action takes no value, and a missing one is printed as an empty text.
    expectStep("launcher_set", {{"field", "launch"}}, false, "launch = '' rejected");
    expectStep("launcher_set", {{"field", "nope"}}, false, "unknown launcher field 'nope'");
    expectStep("launcher_cycle", {{"field", "launch"}}, false, "not a choice field");
    // Zero steps are allowed and just report the present value. One step back from Vulkan is then
    // OpenGL.
    expectStep("launcher_cycle", {{"field", "renderer"}, {"times", 0}}, true, "renderer = Vulkan");
    expectStep("launcher_cycle", {{"field", "renderer"}, {"dir", -1}}, true, "renderer = OpenGL");
    expectStep("launcher_set", {{"field", "fps_limit"}, {"value", 60}}, true, "fps_limit = 60 fps");
    expectStep("launcher_expect", {{"field", "fps_limit"}, {"value", 60}}, true, "fps_limit = 60");
    // Without a value to compare with, launcher_expect succeeds and reports what is there.
    expectStep("launcher_expect", {{"field", "game_dir"}}, true, "game_dir = ");
    // With neither a field nor a position the click goes to -1,-1, where there is no row.
    expectStep("launcher_click", json::object(), false, "nothing at -1,-1");
    // The first click steps vsync forward and the second, on its minus box, steps it back, so it
    // ends on again. Both also leave the selection on vsync, from which the key steps below start.
    expectStep("launcher_click", {{"field", "vsync"}}, true, "click 376,223");
    expectStep("launcher_click", {{"field", "vsync"}, {"minus", true}}, true, "click 190,223");
    expectStep("launcher_expect", {{"field", "vsync"}, {"value", "on"}}, true, "vsync = on");
    expectStep("launcher_key", {{"key", "Bogus"}}, false, "unknown key Bogus");
    expectStep("launcher_key", {{"key", "Tab"}, {"times", 0}}, true, "Tab -> selected vsync");
    expectStep("launcher_key", {{"key", "Up"}, {"times", 3}}, true, "Up -> selected renderer");
    // A refused launch is still a successful step: ok says that the action ran, and the message
    // carries the result and the status. The status text stays on after quit because quitting sets
    // none.
    expectStep("launcher_activate", {{"field", "launch"}}, true, "result none Choose a valid game folder first");
    expectStep("launcher_activate", {{"field", "quit"}}, true, "result quit Choose a valid game folder first");
    expectStep("launcher_expect", {{"result", "quit"}}, true, "result quit");
    expectStep("launcher_expect", {{"result", "launch"}}, false, "result quit, want launch");
    // An argument of the wrong type is thrown to the caller, not turned into a failed step.
    EXPECT_THROW(step("launcher_cycle", {{"field", "renderer"}, {"times", "x"}}), json::type_error);

    // The files hold what was set; numbers compare within 0.0001.
    expectStep("launcher_expect_file", {{"pointer", "/audio/music"}, {"equals", 0.8}}, true,
               "settings.json/audio/music = 0.800000011920929");
    // A number never equals a boolean here, so 1 does not pass for true.
    expectStep("launcher_expect_file", {{"pointer", "/renderer/msaa"}, {"equals", true}}, false,
               "settings.json/renderer/msaa is 1, want true");
    expectStep("launcher_expect_file", {{"pointer", "/nope"}, {"equals", 1}}, false, "settings.json has no /nope");
    expectStep("launcher_expect_file", {{"file", "SETTINGS.CFG"}, {"option", 2}}, true, "SETTINGS.CFG option 2 = 0");
    expectStep("launcher_reload", json::object(), true, "all launcher values persisted");

    // A second open starts again from the defaults in an emptied folder.
    expectStep("launcher_open", {{"game_dir", false}}, true, "settings in " + folder + "; game dir not set");
    expectStep("launcher_expect", {{"field", "renderer"}, {"value", "auto"}}, true, "renderer = auto");
    EXPECT_FALSE(fs::exists(out / "launcher_test" / "settings.json"));
    expectStep("launcher_open", {{"dir", ""}}, false, "refused:  is not a folder below the output folder");
    // A path that climbs out of the output folder is thrown as an exception, while the refusal
    // just above comes back as an ordinary failed step.
    EXPECT_THROW(step("launcher_open", {{"dir", "../x"}}), devtools::PathRefused);
}

TEST_F(LauncherOps, ImportsAndTheGameFolder) {
    std::string error;
    ASSERT_TRUE(sampledata::writeSampleCd(sampledata::buildSampleCd(sampledata::buildSampleGame()), in.path(), error))
        << error;
    // Import sources are named relative to the input folder, so the shared game has to appear
    // there. Where links cannot be made it is copied.
    if (!tvx::test::createSymlink(test::sampleGameDir(), in / "game")) {
        fs::copy(test::sampleGameDir(), in / "game", fs::copy_options::recursive);
    }
    const std::string game = test::sampleGameDir().string();
    expectStep("launcher_open", {{"game_dir", game}}, true,
               "settings in " + (out / "launcher_test").string() + "; game dir usable");
    expectStep("launcher_expect_file", {{"pointer", "/gameDir"}, {"equals", game}}, true,
               "settings.json/gameDir = " + json(game).dump());  // the value as JSON writes it
    const devtools::StepResult saves = step("launcher_import", {{"from", "game/wineprefix"}});
    EXPECT_TRUE(saves.ok);
    // Only the saves that were not there yet count; SETTINGS.CFG already exists since the open.
    EXPECT_EQ(saves.message.rfind("Imported 3 files: ", 0), 0u) << saves.message;

    // A timeout of 0 gives up on waiting but does not stop the worker, so the next import is
    // turned away as already running.
    const devtools::StepResult late = step("launcher_import_cd", {{"from", sampledata::kCdImageName}, {"timeout", 0}});
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.message, "import timed out: Importing the game files...");
    expectStep("launcher_import_cd", {{"from", sampledata::kCdImageName}}, false, "import running");
    // Opening again replaces the launcher, and closing the old one waits for its worker. Only
    // after that can an import start.
    expectStep("launcher_open", {{"game_dir", false}}, true,
               "settings in " + (out / "launcher_test").string() + "; game dir not set");
    // Without a dest the import goes to a folder named after the operation. A finished one also
    // becomes the launcher's game folder, as the next step checks.
    const fs::path target = out / "launcher_import_cd";
    expectStep("launcher_import_cd", {{"from", sampledata::kCdImageName}}, true,
               "Game files imported to " + target.string());
    expectStep("launcher_expect", {{"field", "game_dir"}, {"value", target.string()}}, true,
               "game_dir = " + target.string());
    // A destination outside the output folder is thrown, like the climbing path given to
    // launcher_open.
    EXPECT_THROW(step("launcher_import_cd", {{"from", sampledata::kCdImageName}, {"dest", "/tmp/elsewhere"}}),
                 devtools::PathRefused);
    expectStep("launcher_import_cd", {{"from", sampledata::kCdImageName}, {"dest", ""}}, false,
               "refused:  is not a folder below the output folder");
}

}  // namespace
}  // namespace tvx::launcher
