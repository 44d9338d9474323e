// The launcher entry in a window of SDL's offscreen driver with a recording
// renderer, driven by queued key events: what it saves, and what it leaves.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/settings.h"
#include "input/input_config.h"
#include "launcher/launcher.h"
#include "launcher/launcher_entry.h"
#include "platform/display.h"
#include "recording_renderer.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;
using tvx::test::readFile;
using tvx::test::writeFile;

// Stands in for real back ends: the first callable does nothing, and the second hands out a
// RecordingRenderer that reports the requested back end. It leaves the window and the error string
// alone, so starting a renderer here does not fail by itself.
app::BackendStarter recordingBackends() {
    return {[](render::Backend, const render::InitOptions&) {},
            [](render::Backend backend, SDL_Window*, const render::InitOptions&,
               std::string&) -> std::unique_ptr<render::IRenderer> {
                return std::make_unique<tvx::test::RecordingRenderer>("recorder", nullptr, backend);
            }};
}

// Fills SDL's queue before the launcher runs, so the entry reads the whole sequence from there.
// Only the type, the key and its down flag are set; every other field stays zero.
void queueKeys(std::initializer_list<SDL_Keycode> keys) {
    for (const SDL_Keycode key : keys) {
        SDL_Event event{};
        event.type = SDL_EVENT_KEY_DOWN;
        event.key.key = key;
        event.key.down = true;
        ASSERT_TRUE(SDL_PushEvent(&event)) << SDL_GetError();
    }
}

// Members initialize in declaration order, so `dir` has to stay first: the environment values and
// both paths are built from it. The variables are set before SetUp runs, which is how
// platform::init already sees the offscreen video driver.
struct EntryFixture : ::testing::Test {
    tvx::test::TempDir dir;
    tvx::test::ScopedEnv local{"LOCALAPPDATA", (dir / "local").string()};
    tvx::test::ScopedEnv config{"APPDATA", (dir / "roaming").string()};
    tvx::test::ScopedEnv video{"SDL_VIDEO_DRIVER", "offscreen"};
    fs::path settingsFile = dir / "settings.json";
    fs::path inputFile = dir / "roaming" / "torvex" / "input.json";

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(platform::init(error)) << error;
        // Drops whatever initialization queued, so a test's own keys come first. Tests must
        // therefore queue their keys after SetUp, as a flush would discard them.
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    }
    void TearDown() override { platform::shutdown(); }
};

// Up from no focus goes to QUIT, five more to the controller row (23);
// Right steps it. Six Downs wrap to the game folder row, six more reach
// VSync (row 6); Right turns it off. Escape quits.
constexpr std::initializer_list<SDL_Keycode> kChanges = {
    SDLK_UP,   SDLK_UP,   SDLK_UP,   SDLK_UP,   SDLK_UP,   SDLK_UP,   SDLK_RIGHT,
    SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN,
    SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RIGHT,
    SDLK_ESCAPE};

TEST_F(EntryFixture, ChangesAreSavedAndQuitStartsNothing) {
    queueKeys(kChanges);
    EXPECT_EQ(runLauncherEntry(settingsFile, std::nullopt, recordingBackends()), kResultQuit);
    core::Settings stored;
    std::string error;
    // No settings file exists before the run, so a successful load already shows that the launcher
    // wrote one.
    ASSERT_TRUE(core::loadSettingsJson(settingsFile, stored, error)) << error;
    EXPECT_FALSE(stored.renderer.vsync);
    EXPECT_EQ(stored.display.width, 1024) << "the launcher's own 960 x 720 window is not saved";
    input::InputConfig input;
    ASSERT_TRUE(input::loadInputConfig(inputFile, input, error)) << error;
    EXPECT_EQ(input.controller, 1) << "keyboard only -> joystick";
}

TEST_F(EntryFixture, UnreadableSettingsAndBindingsStayAsTheyWere) {
    // The comma after 1600 makes this invalid JSON, and the bindings below break off after a key.
    // The same key sequence as in the test above is then played, so both settings would change if
    // they were written.
    const std::string badSettings = R"({"display": {"width": 1600,}})";
    const std::string badInput = "{ \"controller\": ";
    writeFile(settingsFile, badSettings);
    writeFile(inputFile, badInput);
    queueKeys(kChanges);
    EXPECT_EQ(runLauncherEntry(settingsFile, std::nullopt, recordingBackends()), kResultQuit);
    EXPECT_EQ(readFile(settingsFile), badSettings);
    EXPECT_EQ(readFile(inputFile), badInput);
    // The settings record is still written, so the two untouched files do not merely mean that
    // nothing was saved.
    EXPECT_TRUE(fs::exists(dir / "local" / "torvex" / "saves" / "SETTINGS.CFG"));
}

}  // namespace
}  // namespace tvx::launcher
