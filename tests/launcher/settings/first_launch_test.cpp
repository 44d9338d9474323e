// The first-launch picker with its boxes and dialogs answered through the
// seam (dialog answers come from another thread, as SDL may give them).

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <deque>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "launcher/dialogs.h"
#include "launcher/first_launch.h"
#include "launcher/game_import.h"
#include "launcher_fixtures.h"
#include "log_capture.h"
#include "sample_cd.h"
#include "sample_game.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;
using tvx::test::TempDir;

// The player's answers, in order: a button id for a box, a path (none for a
// cancel) for a dialog.
struct Script {
    // Running out makes the box report failure, so a picker that asks more often than the script
    // expects does not wait for an answer.
    std::deque<int> buttons;
    // An empty queue answers like a cancel.
    std::deque<std::optional<std::string>> paths;
    std::vector<std::string> messages;
    std::vector<DialogKind> dialogs;

    // The seam's functions keep `this`, so a Script must stay where it was built until its
    // destructor resets the seam.
    Script() {
        dialogSeam().showMessageBox = [this](const SDL_MessageBoxData& box, int& id) {
            // Recorded before the answer is looked up, so a box that gets no answer is counted
            // too.
            messages.emplace_back(box.message);
            if (buttons.empty()) return false;
            id = buttons.front();
            buttons.pop_front();
            return true;
        };
        dialogSeam().showDialog = [this](const DialogRequest& r) {
            dialogs.push_back(r.kind);
            std::optional<std::string> path = paths.empty() ? std::nullopt : paths.front();
            if (!paths.empty()) paths.pop_front();
            // Kept and joined, not detached: under Wine a thread that is
            // detached as soon as it is made now and then never runs.
            answering.emplace_back([r, path] {
                // SDL passes a null-terminated list, and a cancel is a list whose first entry is
                // already null. The thread holds its own copies of the request and the path
                // because showDialog has returned by the time it runs.
                const char* list[] = {path ? path->c_str() : nullptr, nullptr};
                r.callback(r.userdata, list, 0);
            });
        };
    }
    ~Script() {
        // Joined before the seam is reset, so no answer is still on its way when the test ends;
        // destroying a thread that can be joined would end the program.
        for (std::thread& t : answering) t.join();
        resetDialogSeam();
    }
    std::vector<std::thread> answering;
};

struct PickerFixture : ::testing::Test {
    // Comes first because the environment value and the settings path are built from it.
    TempDir dir;
    tvx::test::ScopedEnv data{"LOCALAPPDATA", (dir / "local").string()};
    tvx::test::ScopedEnv video{"SDL_VIDEO_DRIVER", "dummy"};  // SDL starts without a display
    core::Settings settings;
    fs::path settingsFile = dir / "settings.json";
    Script script;
    std::optional<fs::path> pick() { return runFirstLaunch(settings, settingsFile); }
};

TEST_F(PickerFixture, EscapeQuitsWithoutADialog) {
    // Button 0 ends the picker without a folder; the single message shows that no further box
    // follows.
    script.buttons = {0};
    EXPECT_FALSE(pick());
    EXPECT_TRUE(script.dialogs.empty());
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].rfind("The original Torvex: Velmorine game files were not found.", 0), 0u);
    EXPECT_NE(script.messages[0].find(defaultImportDir().string() + "."), std::string::npos);
}

TEST_F(PickerFixture, AFolderIsCheckedAndRemembered) {
    // An unusable folder, a cancel (back to the intro), then the game.
    settings.renderer.backend = "vulkan";  // this run's command line, say
    // The first 1 opens the folder dialog, which answers with the empty folder. The second, on the
    // box that rejects it, opens the dialog again, and the cancel leads back to the intro. The
    // third opens it once more for the sample game. That makes three boxes: intro, rejection,
    // intro.
    script.buttons = {1, 1, 1};
    script.paths = {(dir / "empty").string(), std::nullopt, test::sampleGameDir().string()};
    fs::create_directories(dir / "empty");
    const std::optional<fs::path> folder = pick();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, test::sampleGameDir());
    ASSERT_EQ(script.messages.size(), 3u);
    EXPECT_EQ(script.messages[1].rfind("The selected folder is not a usable Torvex installation:\n\n" +
                                           (dir / "empty").string() + "\n\nERROR: resource.qrx not found",
                                       0),
              0u)
        << script.messages[1];
    EXPECT_EQ(script.messages[2], script.messages[0]) << "a cancel brings back the intro";
    EXPECT_EQ(settings.gameDir, test::sampleGameDir().string());
    // Read back from the file, since `settings` in memory also carries the "vulkan" override and
    // could not show what was written.
    core::Settings stored;
    std::string error;
    ASSERT_TRUE(core::loadSettingsJson(settingsFile, stored, error)) << error;
    EXPECT_EQ(stored.gameDir, test::sampleGameDir().string());
    EXPECT_EQ(stored.renderer.backend, "auto") << "no override is written";
}

TEST_F(PickerFixture, AnImageIsImportedIntoTheDefaultFolder) {
    TempDir cd;
    std::string error;
    ASSERT_TRUE(sampledata::writeSampleCd(sampledata::buildSampleCd(sampledata::buildSampleGame()), cd.path(), error))
        << error;
    // A failing import is shown; "Quit" on the confirmation imports nothing.
    script.buttons = {2, 1, 2, 0};
    script.paths = {(dir / "missing.iso").string(), (cd / sampledata::kCdImageName).string()};
    EXPECT_FALSE(pick());
    ASSERT_EQ(script.messages.size(), 4u);
    EXPECT_EQ(script.messages[2].rfind("The import failed:\n\n", 0), 0u) << script.messages[2];
    EXPECT_FALSE(fs::exists(defaultImportDir() / "resource.qrx"));

    // A second run with the same script object: the intro, then a confirmation that is accepted.
    // Messages and dialogs of the first run are still in the lists, hence back() below.
    script.buttons = {2, 1};
    script.paths = {(cd / sampledata::kCdImageName).string()};
    const std::optional<fs::path> folder = pick();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, defaultImportDir());
    EXPECT_TRUE(fs::exists(defaultImportDir() / "resource.qrx"));
    EXPECT_EQ(script.dialogs.back(), DialogKind::OpenFile);
    core::Settings stored;
    ASSERT_TRUE(core::loadSettingsJson(settingsFile, stored, error)) << error;
    EXPECT_EQ(stored.gameDir, defaultImportDir().string());
}

TEST_F(PickerFixture, AnUnreadableSettingsFileIsLeftAlone) {
    // The comma before the closing brace makes this invalid JSON, as a slip in hand editing would.
    const std::string typo = R"({"display": {"width": 1600,}})";
    tvx::test::writeFile(settingsFile, typo);
    tvx::test::LogCapture log;
    script.buttons = {1};
    script.paths = {test::sampleGameDir().string()};
    // The chosen folder still counts for this run; only remembering it is given up, because saving
    // would replace the player's file with one that lacks their edits.
    ASSERT_TRUE(pick());
    EXPECT_EQ(tvx::test::readFile(settingsFile), typo);
    const std::string text = log.text();
    EXPECT_NE(text.find("first launch: game folder not remembered: "), std::string::npos) << text;
    // The log must not claim a save next to the warning that there was none.
    EXPECT_EQ(text.find("saved to"), std::string::npos) << text;
}

}  // namespace
}  // namespace tvx::launcher
