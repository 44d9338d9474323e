// The main menu and the options: where each button and key leads, the quick
// race, the multiplayer delay and its no-profile popup, the voice-over, and
// which ways out of the options write "SETTINGS.CFG".

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "builtin_fixture.h"
#include "log_capture.h"
#include "ui/screen_registry.h"
#include "ui/screen_ids.h"

namespace tvx::ui {
namespace {

using audio::UiSoundEvent;
using test::BuiltinTest;
using tvx::test::LogCapture;

// No button has the key 0, which leaves 0 free in the tables below to mean that a key is pressed
// instead.
constexpr std::uint32_t kPlay = 0xFF000000u, kQuickRace = 0xFC000000u, kOptions = 0xF8000000u,
                        kBestTimes = 0xF4000000u, kMultiplayer = 0xF0000000u, kExit = 0xEC000000u,
                        kVoiceTip = 0xE8000000u;

// An event is a letter and a sound number: 'P' with 19 is the voice-over starting and 'S' with 19
// is it stopping.
int countOf(const std::vector<UiSoundEvent>& log, UiSoundEvent event) {
    return static_cast<int>(std::count(log.begin(), log.end(), event));
}

TEST_F(BuiltinTest, TheMenuSystemRegistersItsEightScreens) {
    const std::vector<std::int32_t> ids = registeredScreenIds();
    // The ids are looked up one by one and the list is not compared as a whole, so further
    // registered screens do not fail the test.
    for (const std::int32_t id : {0, 1, 2, 4, 7, 10, 31, 32}) {
        EXPECT_TRUE(std::find(ids.begin(), ids.end(), id) != ids.end()) << id;
    }
    start();
    for (const std::int32_t id : {0, 1, 2, 4, 7, 10, 31, 32}) {
        // The pointer is used on the next lines, so a missing screen has to end the test here.
        ASSERT_NE(menus->screenFor(id), nullptr) << id;
        EXPECT_EQ(menus->screenFor(id)->id, id);
        EXPECT_EQ(menus->screenFor(id)->background, screenBackground(id)) << id;
    }
    EXPECT_EQ(menus->currentId, 0);
    EXPECT_TRUE(menus->missingScreens.empty());
}

TEST_F(BuiltinTest, EachMainMenuButtonAndKeyLeadsWhereItShould) {
    start();
    struct Case {
        const char* what;
        std::uint32_t key;         // a click on this button, or
        SDL_Scancode scancode;     // this key when the button is 0
        std::int32_t screen;       // shown afterwards
        int quits;
    };
    const Case cases[] = {
        {"play", kPlay, SDL_SCANCODE_UNKNOWN, 10, 0},
        {"options", kOptions, SDL_SCANCODE_UNKNOWN, 1, 0},
        {"best times", kBestTimes, SDL_SCANCODE_UNKNOWN, 31, 0},
        {"exit", kExit, SDL_SCANCODE_UNKNOWN, 0, 1},
        {"Enter", 0, SDL_SCANCODE_RETURN, 10, 0},
        {"Esc", 0, SDL_SCANCODE_ESCAPE, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left for another screen or counted a quit, so the starting
        // state is set up anew each time.
        menus->gotoScreen(kMainScreen);
        // A flow of 7 and a record value of 1 differ from what the play button leaves behind, so a
        // value that was never written shows up.
        menus->flowMode = 7;
        record.entry(17).value = 1;
        quits = 0;
        if (c.key != 0) {
            clickOn(c.key);
        } else {
            tap(c.scancode);
        }
        EXPECT_EQ(menus->currentId, c.screen);
        EXPECT_EQ(quits, c.quits);
        if (c.screen == 10) {
            EXPECT_EQ(record.entry(17).value, 0);
            EXPECT_EQ(menus->flowMode, c.key != 0 ? 0 : 7) << "the button starts the career flow, Enter keeps it";
        }
    }
    // The cases above have filled the log, and the count below must cover the voice tip alone.
    sounds.events.clear();
    menus->gotoScreen(kMainScreen);
    clickOn(kVoiceTip);
    EXPECT_EQ(countOf(soundLog(), {'P', 19}), 1) << "the voice tip replays the voice-over";
}

TEST_F(BuiltinTest, QuickRaceNeedsTheRaceModulesService) {
    start();
    {
        // The inner block ends the capture before the services are set, so only this one click is
        // counted.
        LogCapture log;
        clickOn(kQuickRace);
        EXPECT_EQ(log.count("[error] ui: QUICK RACE is NOT YET AVAILABLE (no race module registered services.quickRace)"),
                  1);
    }
    int starts = 0;
    bool built = false;
    // The flag is captured by reference, so setting it later changes the answer without
    // registering the service again.
    menus->services.quickRace = [&] { return built; };
    // The comma expression counts the call and then reports success.
    menus->services.startRace = [&] { return ++starts, true; };
    clickOn(kQuickRace);
    EXPECT_EQ(starts, 0) << "no race when the quick race could not be built";
    built = true;
    clickOn(kQuickRace);
    EXPECT_EQ(starts, 1) << "the race starts at the end of that frame";
    EXPECT_EQ(menus->currentId, 0);
}

TEST_F(BuiltinTest, MultiplayerWithoutACareerShowsTheNoProfilePopup) {
    start();
    clickOn(kMultiplayer);
    frame();
    const auto popup = spritesOf("menu/main/main_noprofile_popup.jpg");
    ASSERT_EQ(popup.size(), 1u);
    EXPECT_EQ((std::pair{popup[0].x, popup[0].y}), (std::pair{212.f, 194.f}));
    // The same click is sent twice: the open popup takes the first one, and the second opens the
    // options.
    clickOn(kOptions);
    EXPECT_EQ(menus->currentId, 0) << "the click only closed the popup";
    frame();
    EXPECT_TRUE(spritesOf("menu/main/main_noprofile_popup.jpg").empty());
    clickOn(kOptions);
    EXPECT_EQ(menus->currentId, 1);
}

class MainMenuCareerTest : public BuiltinTest {
protected:
    MainMenuCareerTest() : BuiltinTest({.career = true}) {}
};

TEST_F(MainMenuCareerTest, MultiplayerNeedsAProfileAndACar) {
    start();
    clickOn(kMultiplayer);
    frame();
    EXPECT_EQ(spritesOf("menu/main/main_noprofile_popup.jpg").size(), 1u) << "a career without a profile";
    // Space closes the popup; while it is open it would take the next click on Multiplayer.
    tap(SDL_SCANCODE_SPACE);

    ASSERT_TRUE(profiles->createProfile("RACER", *career)) << profiles->lastError();
    // An empty car is enough, as long as currentCar is an index into the list.
    career->state.cars.emplace_back();
    career->state.currentCar = 0;
    clickOn(kMultiplayer);
    EXPECT_TRUE(spritesOf("menu/main/main_noprofile_popup.jpg").empty());
    clickOn(kOptions);
    EXPECT_EQ(menus->currentId, 0) << "clicks wait for the delay";
    const auto picture = spritesOf("menu/main/main_multi_popup.jpg");
    ASSERT_EQ(picture.size(), 1u);
    EXPECT_EQ((std::pair{picture[0].x, picture[0].y}), (std::pair{212.f, 194.f}));
    frames(14);  // 0.25 s after the click in all
    EXPECT_EQ(menus->currentId, 0);
    // Four more frames of 1/60 s, about 0.07 s, carry the menu past the delay. The checks on both
    // sides catch a delay that is too short or too long.
    frames(4);
    EXPECT_EQ(menus->currentId, 22);
    EXPECT_EQ(menus->flowMode, 3);
}

TEST_F(BuiltinTest, TheVoiceOverPlaysOnceAfterTheTitleAndStopsOnTheWayOut) {
    start();
    frames(3);
    EXPECT_EQ(countOf(soundLog(), {'P', 19}), 0) << "the title sequence is not over";
    // start() skips the video, but that does not finish the title sequence, so the stage is moved
    // on by hand.
    menus->titleVideoStage = 4;
    // Three frames instead of one, to show that the voice-over is not started again on every
    // frame.
    frames(3);
    EXPECT_EQ(countOf(soundLog(), {'P', 19}), 1);
    clickOn(kOptions);
    EXPECT_EQ(countOf(soundLog(), {'S', 19}), 1);
    tap(SDL_SCANCODE_ESCAPE);
    // Back on the main menu the title stage is still 4, so only the memory of having played keeps
    // the voice-over silent.
    frames(3);
    EXPECT_EQ(menus->currentId, 0);
    EXPECT_EQ(countOf(soundLog(), {'P', 19}), 1) << "once per run without a career";
}

TEST_F(BuiltinTest, OnlyBackAndEscOnTheOptionsWriteTheSettingsRecord) {
    start();
    const std::filesystem::path file = saves / "SETTINGS.CFG";
    struct Case {
        std::uint32_t key;  // 0: the Esc key
        std::int32_t screen;
        bool writes;
    };
    // Back (0xE0000000) and Esc both return to the main menu and write; the four buttons to other
    // screens do not.
    const Case cases[] = {{0xFF000000u, 4, false}, {0xF8000000u, 3, false}, {0xF0000000u, 2, false},
                          {0xE8000000u, 7, false}, {0xE0000000u, 0, true},  {0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        // A file left by an earlier case would look like a write, so each case starts without one.
        std::filesystem::remove(file);
        menus->gotoScreen(kOptionsScreen);
        if (c.key != 0) {
            clickOn(c.key);
        } else {
            tap(SDL_SCANCODE_ESCAPE);
        }
        EXPECT_EQ(menus->currentId, c.screen);
        EXPECT_EQ(std::filesystem::exists(file), c.writes);
    }
    menus->gotoScreen(kOptionsScreen);
    clickAt(5, 5);  // no region there
    EXPECT_EQ(menus->currentId, 1);
}

}  // namespace
}  // namespace tvx::ui
