// The splash screen's ways out, the credits and the best-times table.

#include <gtest/gtest.h>

#include "builtin_fixture.h"
#include "ui/screen_ids.h"

namespace tvx::ui {
namespace {

using test::BuiltinTest;

// Both the credits and the best-times screen use this key for their way back.
constexpr std::uint32_t kBack = 0xFF000000u;

TEST_F(BuiltinTest, AnyLetterSpaceBackspaceEscEnterOrAClickEndsTheSplash) {
    start();
    // SDL_SCANCODE_UNKNOWN is no key here: it marks the case that clicks instead.
    for (const SDL_Scancode key : {SDL_SCANCODE_H, SDL_SCANCODE_7, SDL_SCANCODE_SPACE, SDL_SCANCODE_BACKSPACE,
                                   SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN, SDL_SCANCODE_UNKNOWN}) {
        SCOPED_TRACE(key);
        // Every way out leaves the splash, so each round has to open it again.
        menus->gotoScreen(kSplashScreen);
        frame();
        if (key == SDL_SCANCODE_UNKNOWN) {
            clickAt(400, 300);
        } else {
            tap(key);
        }
        EXPECT_EQ(menus->currentId, 0);
    }
    EXPECT_EQ(quits, 0) << "Esc taken by the splash, not passed to the main menu";
    menus->gotoScreen(kSplashScreen);
    // The counterpart to the loop: Left Ctrl types nothing, so the splash stays.
    tap(SDL_SCANCODE_LCTRL);
    EXPECT_EQ(menus->currentId, 32) << "a key without a character";
}

TEST_F(BuiltinTest, TheCreditsLeadBackToTheOptions) {
    start();
    menus->gotoScreen(kCreditsScreen);
    clickOn(kBack);
    EXPECT_EQ(menus->currentId, 1);
    menus->gotoScreen(kCreditsScreen);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, 1);
}

TEST_F(BuiltinTest, TheBestTimesShowTenRowsOfNameAndTime) {
    start();
    menus->gotoScreen(kHiScoresScreen);
    frame();
    EXPECT_TRUE(printed().empty()) << "an empty table";
    EXPECT_EQ(spritesOf("menu/hiscores/best_times_background.jpg").size(), 1u);
    // The times run from 9.50 up to 20.50 in steps of one second, two more than the screen has
    // rows for.
    for (int i = 0; i < 12; ++i) save::insertBestTime(bestTimes, "DRIVER" + std::to_string(i), 9.5 + i);
    bestTimes.resize(12, bestTimes.back());  // a table read from a file may hold more than ten
    frame();
    const std::vector<std::string> texts = printed();
    // Ten rows of two texts each, name before time. Index 19 is therefore the tenth row's time,
    // 9.5 + 9 = 18.50.
    ASSERT_EQ(texts.size(), 20u);
    EXPECT_EQ(texts[0], "DRIVER0");
    EXPECT_EQ(texts[1], "9.50");
    EXPECT_EQ(texts[19], "18.50");
    frame();
    clickOn(kBack);
    EXPECT_EQ(menus->currentId, 0);
    menus->gotoScreen(kHiScoresScreen);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, 0);
}

}  // namespace
}  // namespace tvx::ui
