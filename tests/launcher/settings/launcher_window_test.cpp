// The launcher window through a recording renderer: layout and keys,
// clicks and the wheel, the fallback text, the dialogs through the seam
// (answered from another thread, as SDL may) and the CD import worker.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "launcher/dialogs.h"
#include "launcher/launcher.h"
#include "launcher/launcher_model.h"
#include "launcher_fixtures.h"
#include "recording_renderer.h"
#include "sample_cd.h"
#include "sample_game.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "ui/sprite_cache.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;
using tvx::test::TempDir;

// Records every dialog request; answers it on another thread when asked.
struct ScriptedDialogs {
    std::vector<DialogRequest> requests;
    ScriptedDialogs() {
        // The seam is global and the stored function captures this object, so the destructor must
        // take it out again before another test shows a dialog.
        dialogSeam().showDialog = [this](const DialogRequest& r) { requests.push_back(r); };
    }
    ~ScriptedDialogs() { resetDialogSeam(); }
    // Replies to the latest request, so there must be one. A path arrives as a null-terminated
    // list of one, nullopt as a null list. The join means that the callback has returned, but the
    // launcher acts on the answer only in its next draw.
    void answer(std::optional<std::string> path) {
        // A copy, so that the reply does not depend on the vector staying as it is.
        const DialogRequest r = requests.back();
        std::thread([r, path] {
            const char* list[] = {path ? path->c_str() : nullptr, nullptr};
            r.callback(r.userdata, path ? list : nullptr, -1);
        }).join();
    }
};

// Members are destroyed from the last to the first: the launcher goes before the model, dialogs
// and renderer it uses, and the model before its settings.
struct LauncherFixture : ::testing::Test {
    TempDir dir;
    core::Settings settings;
    tvx::test::RecordingRenderer renderer;
    ScriptedDialogs dialogs;
    std::unique_ptr<Model> model;
    std::unique_ptr<Launcher> launcher;

    void open(std::optional<fs::path> game = std::nullopt) {
        // The old launcher refers to the old model, which the next line destroys, so it has to go
        // first.
        launcher.reset();
        model = loadLauncherModel(&settings, {dir / "settings.json", dir / "saves", dir / "input.json"}, game);
        launcher = std::make_unique<Launcher>(*model);
        launcher->setRenderer(&renderer);
    }
    void draw() { launcher->draw(960, 720); }
    // Text drawn in the fallback font is cached under its own wording, so the cache tells what was
    // drawn.
    bool drewText(const std::string& text) const { return launcher->sprites->entries.contains("#ltext:" + text); }
    // No focus becomes -1, since 0 is a real field.
    std::int32_t fieldOfFocus() const { return launcher->focusedField().value_or(-1); }
    const Launcher::Row& rowOf(int field) {
        // The hover call brings the rows up to date, so that a test can ask for one before any
        // draw. The returned reference points into launcher->rows and lasts only as long as that
        // element does.
        launcher->hoverAt(0, 0);
        for (const Launcher::Row& row : launcher->rows) {
            if (row.field == field) return row;
        }
        throw std::runtime_error("no row");
    }
    // Polls until the import has been applied, drawing as the loop does.
    void waitForImport() {
        // Gives up after 6000 waits of 10 ms, at least a minute. Drawing is part of the wait: the
        // worker's result is taken over there, and import would otherwise stay set.
        for (int i = 0; i < 6000 && launcher->import; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            draw();
        }
        ASSERT_FALSE(launcher->import);
    }
};

TEST_F(LauncherFixture, KeysWalkTheRowsInLayoutOrder) {
    open();
    // With nothing focused, Up enters from the end, at quit.
    launcher->keyDown(SDLK_UP);
    EXPECT_EQ(fieldOfFocus(), kQuit);
    launcher->focus = -1;
    // The walk follows the screen, not the numbers: the actions 23 and 22 sit beside the game
    // folder and come right after 0. All 29 fields appear once, and the next Tab wraps to the
    // start.
    const int order[] = {0, 23, 22, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                         16, 17, 18, 19, 20, 21, 24, 25, 26, 27, 28};
    for (const int field : order) {
        launcher->keyDown(SDLK_TAB);
        EXPECT_EQ(fieldOfFocus(), field);
    }
    launcher->keyDown(SDLK_TAB);
    EXPECT_EQ(fieldOfFocus(), kGameDir);

    // Enter without a usable folder refuses to launch, in the error colour.
    launcher->focus = -1;
    launcher->keyDown(SDLK_RETURN);
    EXPECT_EQ(launcher->result, kResultRunning);
    EXPECT_EQ(launcher->status, "Choose a valid game folder first");
    EXPECT_TRUE(launcher->statusIsError);
    launcher->keyDown(SDLK_ESCAPE);
    EXPECT_EQ(launcher->result, kResultQuit);
}

TEST_F(LauncherFixture, ClicksAndTheWheelStepValues) {
    open();
    settings.renderer.backend = "opengl";
    // The renderers run auto, opengl, vulkan. From opengl a right click gives auto, the minus box
    // then wraps back to vulkan, and the label wraps forward to auto.
    const Launcher::Row& row = rowOf(kRenderer);
    EXPECT_TRUE(launcher->clickAt(row.rect.x + 300, row.rect.y + 5, true));
    EXPECT_EQ(settings.renderer.backend, "auto") << "a right click steps back";
    EXPECT_TRUE(launcher->clickAt(row.minus.x + 2, row.minus.y + 2, false));
    EXPECT_EQ(settings.renderer.backend, "vulkan") << "the minus box steps back";
    EXPECT_TRUE(launcher->clickAt(row.rect.x + 4, row.rect.y + 4, false));
    EXPECT_EQ(settings.renderer.backend, "auto") << "the label steps forward";
    EXPECT_FALSE(launcher->clickAt(5, 5, false));

    // Zeroed, so the wheel amount is 0, which counts as a step back. Over the game folder, which
    // has no choices, the same event changes nothing.
    SDL_Event wheel{};
    wheel.type = SDL_EVENT_MOUSE_WHEEL;
    launcher->hover = 0;  // the game folder row
    launcher->handleEvent(wheel);
    EXPECT_EQ(settings.renderer.backend, "auto");
    launcher->hover = 3;  // the renderer
    launcher->handleEvent(wheel);
    EXPECT_EQ(settings.renderer.backend, "vulkan") << "a wheel amount of 0 steps back";

    // The game folder row opens the folder dialog, once.
    EXPECT_TRUE(launcher->clickAt(30, 60, false));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::OpenFolder);
    launcher->status = "kept";
    launcher->statusIsError = true;
    // The first dialog is still unanswered, so no second one is requested. The status text
    // survives the attempt, but its error colour does not.
    launcher->activate(kImportCd);
    EXPECT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(launcher->status, "kept");
    EXPECT_FALSE(launcher->statusIsError);
    dialogs.answer(std::string());
    draw();
    EXPECT_EQ(launcher->status, "") << "a cancel empties the status";
}

TEST_F(LauncherFixture, FallbackTextWithoutAGameFolder) {
    tvx::test::ScopedEnv home("HOME", "/nowhere");
    settings.display.width = 1024;
    model.reset();
    open();
    model->controllerNames = {"Pad A", "Wheel B", "Stick C"};
    draw();
    // The large font comes out of the game folder; without one the text is drawn in fixed cells,
    // 14 units wide for large text and 9 for small.
    EXPECT_FALSE(launcher->largeFont);
    EXPECT_TRUE(drewText("No game folder found: Browse to your install, or Import ISO/ZIP"));
    EXPECT_TRUE(drewText("(not set)"));
    EXPECT_TRUE(drewText("Connected: Pad A (+2)"));
    EXPECT_EQ(launcher->textWidth("LAUNCH", false), 6 * 14);
    EXPECT_EQ(launcher->textWidth("LAUNCH", true), 6 * 9);
    const std::size_t textures = renderer.liveTextures();
    draw();
    EXPECT_EQ(renderer.liveTextures(), textures) << "a steady frame makes no texture";

    // A 40-byte folder keeps its last 35 bytes in the 344 units of its row.
    const std::string folder = "/" + std::string(39, 'd');
    model->gameDir = folder;
    draw();
    EXPECT_TRUE(drewText("..." + folder.substr(5)));
}

TEST_F(LauncherFixture, BrowseToTheGameAndImportTheSaves) {
    open();
    launcher->activate(kBrowse);
    dialogs.answer((dir / "nothing").string());
    // The answer takes effect in this draw. A folder that fails the check is reported and leaves
    // the launcher without the menu font.
    draw();
    EXPECT_EQ(launcher->status, "Not a usable game folder: " + displayPath((dir / "nothing").string()));
    EXPECT_TRUE(launcher->statusIsError);
    EXPECT_FALSE(launcher->largeFont);

    const fs::path& game = test::sampleGameDir();
    launcher->activate(kBrowse);
    dialogs.answer(game.string());
    draw();
    EXPECT_EQ(launcher->status, "Game folder set: " + displayPath(game.string()));
    EXPECT_FALSE(launcher->statusIsError);
    EXPECT_TRUE(launcher->largeFont) << "the menu font of the new folder";
    EXPECT_EQ(settings.gameDir, game.string());
    // The font arrived while the answer was being applied, so one more full frame is drawn before
    // looking for its letters.
    draw();
    EXPECT_TRUE(launcher->sprites->entries.contains("#lfont_l65")) << "the heading's A in the menu font";

    launcher->activate(kImportSaves);
    dialogs.answer((game / "wineprefix").string());
    draw();
    EXPECT_EQ(launcher->status.rfind("Imported 3 files: ", 0), 0u) << launcher->status;  // SETTINGS.CFG is there already
    EXPECT_TRUE(fs::exists(dir / "saves" / "PlayerProfile00.cfg"));
    // The same prefix has nothing new the second time, and the launcher reports that as an error.
    launcher->activate(kImportSaves);
    dialogs.answer((game / "wineprefix").string());
    draw();
    EXPECT_TRUE(launcher->statusIsError) << launcher->status;

    launcher->keyDown(SDLK_RETURN);
    EXPECT_EQ(launcher->result, kResultLaunch);
}

TEST_F(LauncherFixture, ImportRunsOnTheWorkerWhileTheLauncherDraws) {
    TempDir cdDir;
    std::string error;
    ASSERT_TRUE(sampledata::writeSampleCd(sampledata::buildSampleCd(sampledata::buildSampleGame()), cdDir.path(),
                                          error))
        << error;
    open();
    // Starting succeeds even for a missing image, because the worker is the one to find out. No
    // draw comes before the next call, so the first import still counts as running however fast it
    // failed.
    ASSERT_TRUE(launcher->startImport(dir / "missing.iso", dir / "bad"));
    EXPECT_FALSE(launcher->startImport(dir.path(), dir.path())) << "a second import waits for the first";
    waitForImport();
    EXPECT_EQ(launcher->status.rfind("Import failed: ", 0), 0u) << launcher->status;
    EXPECT_TRUE(launcher->statusIsError);

    const fs::path target = dir / "imported";
    ASSERT_TRUE(launcher->startImport(cdDir.path() / sampledata::kCdImageName, target));
    EXPECT_EQ(launcher->status, "Importing the game files...");
    bool progressSeen = false;
    // Draws every 5 ms to catch the status while it ends in a percentage; the closing message
    // replaces it once the import is done.
    for (int i = 0; i < 6000 && launcher->import; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        draw();
        progressSeen = progressSeen || launcher->status.back() == '%';
    }
    EXPECT_TRUE(progressSeen);
    EXPECT_EQ(launcher->status, "Game files imported to " + displayPath(target.string()));
    EXPECT_EQ(model->valueText(kGameDir), target.string());
    EXPECT_TRUE(launcher->largeFont);

    // Closed during an import: the end waits for it, and the folder stays.
    const fs::path second = dir / "second";
    ASSERT_TRUE(launcher->startImport(cdDir.path() / sampledata::kCdImageName, second));
    launcher.reset();
    // The file is there because the destructor let the worker finish. The result is never applied,
    // since no draw follows, so the model keeps the first import's folder.
    EXPECT_TRUE(fs::exists(second / "resource.qrx"));
    EXPECT_EQ(model->valueText(kGameDir), target.string());
}

}  // namespace
}  // namespace tvx::launcher
