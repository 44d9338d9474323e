// The game application on the sample game, without a display: SDL's dummy
// video driver, the dummy audio driver and virtual joysticks.

#include "app/game_app.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app_fixtures.h"
#include "core/image.h"
#include "core/log.h"
#include "core/settings.h"
#include "game/text_helpers.h"
#include "input/input_config.h"
#include "log_capture.h"
#include "platform/display.h"
#include "platform/window.h"
#include "race/race_mode.h"
#include "race/race_session.h"
#include "race/race_setup.h"
#include "recording_renderer.h"
#include "save/best_times.h"
#include "save/new_profile.h"
#include "save/profile_manager.h"
#include "scoped_env.h"
#include "ui/menu_system.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using tvx::test::LogCapture;
using tvx::test::readFile;
using tvx::test::TempDir;
using tvx::test::writeFile;

// Runs the game application against one sample game folder and one SDL start shared by the whole
// suite, while each test has its own temporary home, settings and application. A test puts files
// in `home` and values in `settings` first, then calls started(), because init reads them. The
// application keeps using the fixture's `settings`, so later changes reach it too. Events go in
// through handleEvent() and time through frame(); results are read from the log, the files in
// `home` and a recording renderer. `app` is declared last and so is destroyed before the settings
// and the folder it uses.
class GameAppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Set before platform::init, since SDL picks its video driver when its video part starts.
        tvx::test::setEnv("SDL_VIDEO_DRIVER", "dummy");
        std::string error;
        ASSERT_TRUE(platform::init(error)) << error;
        game = std::make_unique<test::SampleGameFolder>();
    }
    static void TearDownTestSuite() {
        // The folder is released while the platform is still up, the reverse of the order in
        // SetUpTestSuite.
        game.reset();
        platform::shutdown();
    }
    // SDL's event queue belongs to the process, so events left by one test, such as a joystick's
    // arrival, would otherwise reach the next test's pump().
    void SetUp() override { SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST); }

    // Builds the application without starting it. A second call constructs the new one before the
    // old one is destroyed, so a test that must not have both alive resets `app` first.
    GameApp& make() {
        app = std::make_unique<GameApp>(game->vfs, settings, game->paths(home.path()));
        return *app;
    }
    // A failed init is recorded but does not end the test, because ASSERT_ macros cannot be used
    // in a function that returns a value. The caller still gets the application and has to check
    // pointers such as menus() itself.
    GameApp& started() {
        GameApp& made = make();
        std::string error;
        EXPECT_TRUE(made.init(error)) << error;
        return made;
    }
    fs::path saves() const { return home / "saves"; }
    // Every pending SDL event to the application.
    void pump() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) app->handleEvent(event);
    }
    // The event is zeroed and carries only its type and window. Tests hand it straight to
    // handleEvent(), so no real focus change is needed and the order of gains and losses is exact.
    static SDL_Event focusEvent(bool gained, SDL_WindowID window) {
        SDL_Event event{};
        event.type = gained ? SDL_EVENT_WINDOW_FOCUS_GAINED : SDL_EVENT_WINDOW_FOCUS_LOST;
        event.window.windowID = window;
        return event;
    }

    static std::unique_ptr<test::SampleGameFolder> game;
    TempDir home;
    core::Settings settings;
    std::unique_ptr<GameApp> app;
};

std::unique_ptr<test::SampleGameFolder> GameAppTest::game;

TEST_F(GameAppTest, AnEmptySaveFolderReachesTheMenusAndTheShutdownSaveWritesFourFiles) {
    GameApp& a = started();
    ASSERT_NE(a.menus(), nullptr);
    EXPECT_EQ(a.menus()->currentId, 0);
    EXPECT_TRUE(a.menus()->titleVideoActive) << "the title video plays first";
    EXPECT_EQ(a.profiles()->count(), 0);
    EXPECT_TRUE(a.audioDevice().isOpen());
    EXPECT_TRUE(fs::is_regular_file(saves() / "SETTINGS.CFG")) << "the record's defaults, written on first start";
    for (const char* name : {"ProfileMaster.cfg", "settings.json"}) EXPECT_FALSE(fs::exists(home / name)) << name;

    a.saveHiScores();
    for (const fs::path& file : {saves() / "ProfileMaster.cfg", saves() / "SETTINGS.CFG", saves() / "HiScores.cfg",
                                 home / "settings.json"}) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
    EXPECT_EQ(readFile(saves() / "HiScores.cfg"), std::string(4, '\0')) << "no best times";
}

TEST_F(GameAppTest, WithoutGameDataInitFailsAndTheShutdownSaveWritesNothing) {
    core::Vfs empty;
    GameApp bare(empty, settings, game->paths(home.path()));
    std::string error;
    EXPECT_FALSE(bare.init(error));
    // rfind from position 0 matches at the very start or not at all, so this checks a prefix and
    // leaves the reason after it free.
    EXPECT_EQ(error.rfind("game data: ", 0), 0u) << error;
    EXPECT_EQ(bare.menus(), nullptr);
    bare.saveHiScores();
    EXPECT_TRUE(fs::is_directory(saves())) << "made before the data is read";
    EXPECT_TRUE(fs::is_empty(saves()));
    EXPECT_FALSE(fs::exists(home / "settings.json"));
}

TEST_F(GameAppTest, TheCurrentProfileIsLoadedIntoTheCareer) {
    game::GameData data;
    std::string error;
    ASSERT_TRUE(game::GameData::load(data, game->vfs, error)) << error;
    // Both profiles are on disk before the application starts, so it is init that has to find
    // them. The one made last is the current one: index 1 of 2, counted from zero.
    ASSERT_TRUE(save::createNewProfile(data, 7, saves(), "Ann").ok);
    ASSERT_TRUE(save::createNewProfile(data, 7, saves(), "Bob").ok);
    LogCapture log;
    GameApp& a = started();
    EXPECT_EQ(a.profiles()->count(), 2);
    EXPECT_EQ(a.profiles()->current(), 1);
    EXPECT_TRUE(a.profiles()->careerHasSlot());
    EXPECT_EQ(game::stringFromCharField(a.career()->state.name), "Bob");
    EXPECT_EQ(log.count("could not be loaded"), 0) << log.text();
}

TEST_F(GameAppTest, RecordFilesThatCannotBeReadAreNeverWrittenOver) {
    // A folder in a file's place cannot be read: it stands for a file the
    // player cannot lose.
    for (const char* name : {"SETTINGS.CFG", "HiScores.cfg"}) fs::create_directories(saves() / name / "keep");
    // Cut off in the middle, so it can be read but does not parse. The exact text is compared at
    // the end to show that the file was left alone.
    writeFile(home / "input.json", std::string("{\"bindings\": "));
    LogCapture log;
    GameApp& a = started();
    // Changes a value so that there is something to save; entry 13 is the effects switch that the
    // sound test below sets.
    a.settingsBlob().cycle(13, true);
    a.menus()->saveSettings();  // as an option change or a race start does
    a.saveHiScores();
    const std::string text = log.text();
    for (const char* name : {"SETTINGS.CFG", "HiScores.cfg"}) {
        EXPECT_TRUE(fs::is_directory(saves() / name / "keep")) << name;
    }
    EXPECT_EQ(readFile(home / "input.json"), "{\"bindings\": ");
    EXPECT_EQ(a.menus()->inputPath, fs::path()) << "the controls screen writes nothing";
    // Two saves follow the failed read, one from the menus and one at shutdown, yet each message
    // is expected only once.
    EXPECT_EQ(log.count("changes to SETTINGS.CFG are not saved"), 1) << text;
    EXPECT_EQ(log.count("best times are not saved"), 1) << text;
    EXPECT_EQ(log.count("changes to " + (home / "input.json").string() + " are not saved"), 1) << text;
    EXPECT_EQ(log.count("cannot write"), 0) << "nothing tried to write them:\n" << text;
    // One unreadable file holds back only its own saves; the rest of the shutdown save still goes
    // through.
    EXPECT_TRUE(fs::is_regular_file(saves() / "ProfileMaster.cfg"));
    EXPECT_TRUE(fs::is_regular_file(home / "settings.json"));
}

TEST_F(GameAppTest, AMalformedBestTimesFileIsReplacedAtShutdown) {
    fs::create_directories(saves());
    // The length is given because the text holds zero bytes; without it the string would end after
    // the first byte. Unlike the folders in the test above, this file can be read, so its bad
    // content counts as no best times and does not block the save.
    writeFile(saves() / "HiScores.cfg", std::string("\x05\0\0\0short", 9));
    GameApp& a = started();
    EXPECT_TRUE(a.bestTimes().empty());
    save::insertBestTime(a.bestTimes(), "ANN", 11.5);
    a.saveHiScores();
    std::vector<save::BestTime> stored;
    ASSERT_TRUE(save::loadHiScoreFile(stored, saves() / "HiScores.cfg"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(save::hiScoreName(stored[0]), "ANN");
}

TEST_F(GameAppTest, TheRecordsSoundLevelsAndTheVolumesSetTheBuses) {
    struct Case {
        const char* name;
        std::int32_t effectsOn, effectsLevel, musicOn, musicLevel;
        float effects, voices, music;
    };
    settings.audio.sfx = 0.5f;
    settings.audio.voice = 0.8f;
    settings.audio.music = 1.0f;
    // Each gain is the volume from the settings times level / 10, or zero when its switch is off.
    // Here effects are 0.5 * 0.6 = 0.3, voices 0.8 * 0.6 = 0.48 and music 1.0 * 1.0. Voices have
    // no entry of their own: they follow the effects switch and level, so the second case silences
    // both in spite of level 9.
    const Case cases[] = {
        {"levels 6 and 10", 1, 6, 1, 10, 0.3f, 0.48f, 1.0f},
        {"effects off silences effects and voice", 0, 9, 1, 4, 0.0f, 0.0f, 0.4f},
        {"music off", 1, 10, 0, 10, 0.5f, 0.8f, 0.0f},
    };
    GameApp& a = started();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.settingsBlob().entry(13).value = c.effectsOn;
        a.settingsBlob().entry(14).value = c.effectsLevel;
        a.settingsBlob().entry(15).value = c.musicOn;
        a.settingsBlob().entry(16).value = c.musicLevel;
        a.applyAudioSettings();
        EXPECT_FLOAT_EQ(a.mixer().busGain(audio::AudioBus::Effects), c.effects);
        EXPECT_FLOAT_EQ(a.mixer().busGain(audio::AudioBus::Voices), c.voices);
        EXPECT_FLOAT_EQ(a.mixer().busGain(audio::AudioBus::Music), c.music);
    }
}

TEST_F(GameAppTest, FocusLossPausesOnlyWhenAskedAndTheGrabFollowsTheFocus) {
    settings.input.confineMouse = true;
    GameApp& a = started();
    SDL_Window* window = SDL_CreateWindow("focus", 64, 64, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    const SDL_WindowID id = SDL_GetWindowID(window);
    tvx::test::RecordingRenderer renderer;
    // The menus only borrow this pointer. The renderer is local to the test and the application
    // outlives it, so the pointer is cleared again before the test ends.
    a.menus()->sprites.renderer = &renderer;
    a.menus()->titleVideoActive = false;

    a.handleEvent(focusEvent(true, id));
    EXPECT_TRUE(platform::mouseGrabRequested(window));
    a.handleEvent(focusEvent(false, id));
    EXPECT_FALSE(platform::mouseGrabRequested(window)) << "released on a loss";
    EXPECT_FALSE(a.paused()) << "pauseOnFocusLoss is off";
    EXPECT_FALSE(a.audioDevice().paused());

    settings.display.pauseOnFocusLoss = true;
    a.handleEvent(focusEvent(true, id));
    a.handleEvent(focusEvent(false, id));
    EXPECT_TRUE(a.paused());
    EXPECT_TRUE(a.audioDevice().paused());
    // Two losses in a row are undone by the single gain further down, so the pause is a state and
    // not a count.
    a.handleEvent(focusEvent(false, id));
    EXPECT_TRUE(a.paused()) << "a second loss changes nothing";
    const std::size_t frames = renderer.frames().size();
    a.frame(1.0 / 60, 640, 480);
    EXPECT_EQ(renderer.frames().size(), frames) << "a paused game draws nothing";

    a.handleEvent(focusEvent(true, id));
    EXPECT_FALSE(a.paused());
    EXPECT_FALSE(a.audioDevice().paused());
    EXPECT_TRUE(platform::mouseGrabRequested(window));
    a.frame(1.0 / 60, 640, 480);
    EXPECT_EQ(renderer.frames().size(), frames + 1);

    settings.input.confineMouse = false;
    a.applySettings();
    EXPECT_FALSE(platform::mouseGrabRequested(window)) << "re-applied to the window of the last focus event";
    a.menus()->sprites.renderer = nullptr;
    SDL_DestroyWindow(window);
}

TEST_F(GameAppTest, ScreenshotsTakeTheFirstFreeNumber) {
    GameApp& a = started();
    tvx::test::RecordingRenderer renderer;
    a.menus()->titleVideoActive = false;
    {
        LogCapture log;
        // The request only sets the picture up; the next frame() takes it. Without a renderer
        // there is nothing to read back, which must end in a log line and not a crash.
        a.requestScreenshot();
        a.frame(1.0 / 60, 640, 480);
        EXPECT_EQ(log.count("[error] screenshot: readback failed"), 1) << "no renderer: " << log.text();
    }
    a.menus()->sprites.renderer = &renderer;
    const fs::path folder = saves() / "ScreenShots";
    fs::create_directories(folder);
    writeFile(folder / "shot0000.png", std::string("mine"));
    // Numbers 0 and 2 are taken, so the gap at 1 has to be found; counting files or going on from
    // the highest number would give 2 or 3.
    writeFile(folder / "shot0002.png", std::string("mine"));
    LogCapture log;
    a.requestScreenshot();
    a.frame(1.0 / 60, 640, 480);
    EXPECT_EQ(log.count("screenshot 640x480 -> " + (folder / "shot0001.png").string()), 1) << log.text();
    std::string error;
    const std::optional<core::Image> shot = core::loadImageFile(folder / "shot0001.png", error);
    ASSERT_TRUE(shot) << error;
    EXPECT_EQ(shot->width, 640);
    EXPECT_EQ(readFile(folder / "shot0002.png"), "mine");
    // With 0 to 2 now in use, a request that was still pending would write number 3 in this frame.
    a.frame(1.0 / 60, 640, 480);
    EXPECT_FALSE(fs::exists(folder / "shot0003.png")) << "one request, one picture";
    a.menus()->sprites.renderer = nullptr;
}

TEST_F(GameAppTest, AQuickRaceRunsInTheFrameAndARaceThatCannotLoadLeavesTheMenus) {
    GameApp& a = started();
    tvx::test::RecordingRenderer renderer;
    a.menus()->sprites.renderer = &renderer;
    a.menus()->titleVideoActive = false;
    EXPECT_FALSE(a.startPendingRace()) << "nothing pending";

    race::RaceSetup broken;
    // The set-up names a level that the game does not have, so the failure comes while the race
    // loads, after the request has been accepted.
    broken.levelFile = "NO_SUCH_TRACK.LVL";
    race::setPendingRaceSetup(broken);
    a.menus()->raceRequested = true;
    {
        LogCapture log;
        a.frame(1.0 / 60, 640, 480);
        EXPECT_EQ(log.count("[error] race: "), 1) << log.text();
        EXPECT_EQ(log.count("[error] ui: race start failed"), 1) << log.text();
        EXPECT_EQ(log.count("not available"), 0) << log.text();
    }
    EXPECT_FALSE(race::hasPendingRaceSetup()) << "the set-up is consumed";
    EXPECT_FALSE(a.raceRunning());

    ASSERT_TRUE(a.menus()->services.quickRace);
    // The service only leaves a set-up pending. The race starts in the next frame that finds
    // raceRequested set, which the test sets by hand.
    EXPECT_TRUE(a.menus()->services.quickRace());
    ASSERT_TRUE(race::hasPendingRaceSetup());
    a.menus()->raceRequested = true;
    a.frame(1.0 / 60, 640, 480);
    ASSERT_TRUE(a.raceRunning());
    EXPECT_EQ(a.race()->session->setup.kind, race::RaceKind::Quick);
    const std::size_t before = renderer.frames().size();
    a.frame(1.0 / 60, 640, 480);
    ASSERT_EQ(renderer.frames().size(), before + 1) << "one race frame";
    EXPECT_FALSE(renderer.frames().back().draws.empty()) << "the race view drew";
    // The starting frame and the one after it have together run a single step.
    EXPECT_EQ(a.race()->stepCount, 1u);
    // The current race mode is global, so the race is ended here, while its renderer still exists,
    // and does not leak into later tests.
    a.endRace();
    EXPECT_EQ(race::currentRaceMode(), nullptr);
    a.menus()->sprites.renderer = nullptr;
}

// A virtual joystick that lives as long as the object.
class VirtualStick {
public:
    VirtualStick(const char* name, int axes, SDL_JoystickType type = SDL_JOYSTICK_TYPE_UNKNOWN) {
        SDL_VirtualJoystickDesc desc;
        // SDL requires this before the other fields are set: it clears the description and fills
        // in its version.
        SDL_INIT_INTERFACE(&desc);
        desc.type = static_cast<Uint16>(type);
        desc.vendor_id = 0x4321;
        // The product number follows the axis count, so sticks with 1 and 2 axes get 0x11 and 0x12
        // and their GUIDs differ.
        desc.product_id = static_cast<Uint16>(0x10 + axes);
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = type == SDL_JOYSTICK_TYPE_GAMEPAD ? SDL_GAMEPAD_BUTTON_COUNT : 4;
        desc.name = name;
        id_ = SDL_AttachVirtualJoystick(&desc);
        EXPECT_NE(id_, 0u) << SDL_GetError();
    }
    ~VirtualStick() { SDL_DetachVirtualJoystick(id_); }
    std::string guid() const {
        // 32 hexadecimal digits and the closing zero.
        char text[33];
        SDL_GUIDToString(SDL_GetJoystickGUIDForID(id_), text, sizeof text);
        return text;
    }

private:
    SDL_JoystickID id_ = 0;
};

// The device texts of every joystick binding; every other binding's must stay empty.
std::vector<std::string> joystickDevices(const input::InputConfig& config) {
    std::vector<std::string> devices;
    for (const auto& list : config.bindings) {
        for (const input::Binding& b : list) {
            const bool joystick = b.kind == input::BindingKind::Joy || b.kind == input::BindingKind::JoyAxis ||
                                  b.kind == input::BindingKind::JoyHat;
            if (joystick) {
                // One entry per binding, repeats included. Without joystick bindings the list is
                // empty and a loop over it checks nothing, which is why the first case below
                // asserts that it is not.
                devices.push_back(b.device);
            } else {
                EXPECT_EQ(b.device, "");
            }
        }
    }
    return devices;
}

TEST_F(GameAppTest, JoystickBindingsTakeTheFirstJoystickWithTwoAxes) {
    {
        VirtualStick pad("Pad", SDL_GAMEPAD_AXIS_COUNT, SDL_JOYSTICK_TYPE_GAMEPAD);
        GameApp& a = started();
        const std::vector<std::string> devices = joystickDevices(a.input().config);
        ASSERT_FALSE(devices.empty());
        for (const std::string& d : devices) EXPECT_EQ(d, "") << "a gamepad is no joystick";
        app.reset();
    }
    {
        GameApp& a = started();
        VirtualStick small("Knob", 1);
        // The application was started before the stick was attached, so it learns of it only
        // through the queued SDL events. A single axis is too few, and the bindings are set to
        // "none"; the two-axis stick that comes later does not change that.
        pump();
        for (const std::string& d : joystickDevices(a.input().config)) EXPECT_EQ(d, "none");
        VirtualStick stick("Stick", 2);
        pump();
        for (const std::string& d : joystickDevices(a.input().config)) EXPECT_EQ(d, "none") << "kept";
        app.reset();
    }
    VirtualStick small("Knob", 1);
    // Both sticks are attached before the start, so init itself chooses, without pump(). It passes
    // over the one-axis device although that was attached first.
    VirtualStick stick("Stick", 2);
    // With equal GUIDs the check below could not tell which stick was chosen.
    ASSERT_NE(small.guid(), stick.guid());
    GameApp& a = started();
    for (const std::string& d : joystickDevices(a.input().config)) EXPECT_EQ(d, stick.guid());
}

}  // namespace
}  // namespace tvx::app
