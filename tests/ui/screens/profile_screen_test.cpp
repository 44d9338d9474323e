// The profiles: typing a name, creating the profile on disk, the popups,
// the save question before a load (yes saves then loads, no loads without
// saving), where Next leads, removing, a save that fails, and the rows'
// calendar texts.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "builtin_fixture.h"
#include "game/career.h"
#include "log_capture.h"
#include "small_disk.h"
#include "temp_dir.h"
#include "ui/screen_ids.h"

namespace tvx::ui {
namespace {

using test::BuiltinTest;

constexpr std::uint32_t kNew = 0xF8000000u, kRemove = 0xE8000000u, kSave = 0xE0000000u, kNext = 0xD8000000u;
// The rows are 8 apart in the top byte, row 0 first: row(2) gives 0xC0000000.
constexpr std::uint32_t kRowKeys[8] = {0xD0, 0xC8, 0xC0, 0xB8, 0xB0, 0xA8, 0xA0, 0x98};
// The yes and no buttons of the save question at (212, 194).
constexpr std::int32_t kYesX = 212 + 110, kYesY = 194 + 88, kNoX = 212 + 280, kNoY = 194 + 88;

std::uint32_t row(int r) { return kRowKeys[r] << 24; }

// These tests have a career and a profile manager on an empty saves folder, with the menus already
// started.
class ProfileTest : public BuiltinTest {
protected:
    ProfileTest() : BuiltinTest({.career = true}) {}
    void SetUp() override { start(); }

    // A profile made as the screen makes one; it becomes current.
    void addProfile(const std::string& name) {
        ASSERT_TRUE(profiles->createProfile(name, *career)) << profiles->lastError();
        // Creating the profile comes first, because saveCurrent writes to the slot that is
        // current. An ASSERT in here leaves only this helper and not the calling test.
        ASSERT_TRUE(profiles->saveCurrent(*career)) << profiles->lastError();
        ASSERT_TRUE(profiles->writeMaster());
    }

    void showProfiles() {
        menus->gotoScreen(kProfileScreen);
        frame();
    }

    bool popupShown(const std::string& image) const { return !spritesOf("menu/profile/" + image).empty(); }

    // The money a slot's file holds.
    std::int32_t moneyOnDisk(std::int32_t slot) const {
        // A second manager on the same folder reads what was written, whatever the fixture's own
        // manager holds in memory.
        save::ProfileManager other(saves.path());
        other.open();
        game::CareerState none;
        // An empty state is passed in so that the money of the career in play cannot end up in the
        // answer. A slot outside the list throws.
        return other.listProfiles(none).at(static_cast<std::size_t>(slot)).money;
    }
};

TEST_F(ProfileTest, ATypedNameBecomesAProfileOnDisk) {
    showProfiles();
    clickOn(kNew);
    tap(SDL_SCANCODE_A);
    // Shift is held for B alone, which gives the mixed case of "aBc" and shows that releasing it
    // counts.
    sendKey(true, SDL_SCANCODE_LSHIFT);
    tap(SDL_SCANCODE_B);
    sendKey(false, SDL_SCANCODE_LSHIFT);
    tap(SDL_SCANCODE_C);
    tap(SDL_SCANCODE_MINUS);  // not a letter or digit
    tap(SDL_SCANCODE_SPACE);
    frame();
    const auto printedName = [&] {
        for (const std::string& t : printed()) {
            // The caret is cut off if it is there: "aBc|" gives "aBc", and without a bar find
            // returns npos and the whole text is kept.
            if (t.starts_with("aBc")) return t.substr(0, t.find('|'));
        }
        return std::string();
    };
    EXPECT_EQ(printedName(), "aBc");
    // Three letters and nine digits make twelve characters, so Z is the one too many.
    for (const SDL_Scancode key : {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4, SDL_SCANCODE_5,
                                   SDL_SCANCODE_6, SDL_SCANCODE_7, SDL_SCANCODE_8, SDL_SCANCODE_9, SDL_SCANCODE_Z}) {
        tap(key);
    }
    frame();
    EXPECT_EQ(printedName(), "aBc123456789") << "the 13th character is ignored";
    tap(SDL_SCANCODE_BACKSPACE);
    frame();
    EXPECT_EQ(printedName(), "aBc12345678");

    // Next is used twice in this test: with a typed name it creates the profile, and with the
    // listed profile it leaves the screen.
    clickOn(kNext);
    EXPECT_EQ(menus->currentId, 10) << "creating stays on the screen";
    EXPECT_EQ(profiles->count(), 1);
    EXPECT_TRUE(std::filesystem::exists(saves / "PlayerProfile00.cfg"));
    EXPECT_TRUE(std::filesystem::exists(saves / "ProfileMaster.cfg"));
    EXPECT_STREQ(career->state.name.data(), "aBc12345678");
    frame();
    EXPECT_TRUE(printedText("aBc12345678")) << "listed without a caret";
    clickOn(kNext);
    EXPECT_EQ(menus->currentId, 18) << "a new profile has no car: the car shopper";
}

TEST_F(ProfileTest, AWholeNameTypedBeforeOneFrameArrivesInTheOrderTyped) {
    showProfiles();
    clickOn(kNew);
    // Every key down and up before the frame, and letters typed against the
    // order of their key codes; Shift only for the first, a letter twice.
    sendKey(true, SDL_SCANCODE_LSHIFT);
    // Traced through: P is typed with Shift held, the LSHIFT entry then releases it, o, o and i
    // follow, Backspace takes the i away, and e and w complete "Pooew".
    for (const SDL_Scancode key : {SDL_SCANCODE_P, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_O, SDL_SCANCODE_O,
                                   SDL_SCANCODE_I, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_E, SDL_SCANCODE_W}) {
        sendKey(true, key);
        sendKey(false, key);
    }
    frame();
    clickOn(kNext);
    EXPECT_EQ(profiles->count(), 1);
    EXPECT_STREQ(career->state.name.data(), "Pooew");
}

TEST_F(ProfileTest, PopupsForNoProfileAndForAnEmptyName) {
    showProfiles();
    // Nothing has been typed and no profile exists, so Next has nothing to load.
    clickOn(kNext);
    frame();
    EXPECT_TRUE(popupShown("profile_select.jpg"));
    tap(SDL_SCANCODE_K);
    EXPECT_FALSE(popupShown("profile_select.jpg")) << "any key closes it";
    EXPECT_EQ(menus->currentId, 10);

    clickOn(row(0));  // an empty row starts typing
    // Typing has begun but the name is still empty, which leads to a different popup from the one
    // above.
    clickOn(kNext);
    frame();
    EXPECT_TRUE(popupShown("profile_please.jpg"));
    clickAt(700, 30);  // a click anywhere closes it
    tap(SDL_SCANCODE_Q);
    frame();
    // The caret may or may not be showing in this frame, so both texts are accepted.
    EXPECT_TRUE(printedText("q") || printedText("q|")) << "typing goes on";
}

// ALPHA is in slot 0 and BRAVO, the current one, in slot 1. The added money makes the career
// differ from BRAVO's file, so choosing ALPHA brings up the save question. The extra frame draws
// it.
class SaveQuestionTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        addProfile("ALPHA");
        addProfile("BRAVO");  // current, and the career in play
        career->state.money += 1000;
        showProfiles();
        clickOn(row(0));
        clickOn(kNext);
        frame();
    }
};

TEST_F(SaveQuestionTest, ALoadAfterAChangeAsksAndYesSavesThenLoads) {
    ASSERT_TRUE(popupShown("profile_save.jpg"));
    // The amount is noted before the answer, because loading ALPHA replaces the career in play.
    const std::int32_t changed = career->state.money;
    // Yes lies at (322, 282): the popup's corner (212, 194) plus (110, 88).
    clickAt(kYesX, kYesY);
    EXPECT_EQ(moneyOnDisk(1), changed) << "BRAVO saved with the change";
    EXPECT_STREQ(career->state.name.data(), "ALPHA");
    EXPECT_EQ(profiles->current(), 0);
    EXPECT_EQ(menus->currentId, 18);
}

TEST_F(SaveQuestionTest, NoLoadsWithoutSavingAndGoesOn) {
    ASSERT_TRUE(popupShown("profile_save.jpg"));
    const std::int32_t before = moneyOnDisk(1);
    // No lies at (492, 282), on the same height as Yes.
    clickAt(kNoX, kNoY);
    EXPECT_EQ(moneyOnDisk(1), before) << "BRAVO's file untouched";
    EXPECT_STREQ(career->state.name.data(), "ALPHA");
    EXPECT_EQ(menus->currentId, 18) << "no second question";
}

TEST_F(ProfileTest, TheQuestionBeforeItShowsTakesYAndN) {
    addProfile("ALPHA");
    addProfile("BRAVO");
    // No comes first: it brings back the saved amount, so the second round starts from a career
    // that matches its file and changes it again.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        career->state.money += 500;
        const std::int32_t changed = career->state.money, before = moneyOnDisk(1);
        showProfiles();
        clickOn(row(1));  // BRAVO itself, changed
        // The key goes down right after the click's own frame, without the further frame that the
        // other tests run to see the popup.
        sendKey(true, yes ? SDL_SCANCODE_Y : SDL_SCANCODE_N);
        frame();
        sendKey(false, yes ? SDL_SCANCODE_Y : SDL_SCANCODE_N);
        EXPECT_EQ(moneyOnDisk(1), yes ? changed : before);
        EXPECT_EQ(career->state.money, yes ? changed : before) << "then loaded";
        EXPECT_EQ(menus->currentId, 18);
    }
}

TEST_F(ProfileTest, NextLeadsToTheGarageOrInTheMultiplayerFlowToTheLobby) {
    addProfile("ALPHA");
    career->state.cars.emplace_back();
    career->state.currentCar = 0;
    // The car is a change to the career; once it is saved, Next can go on without the save
    // question.
    ASSERT_TRUE(profiles->saveCurrent(*career));
    // The flow alone decides here: 0 leads to screen 12 and 3 to screen 25, with the same profile
    // and car.
    for (const auto& [flow, screen] : {std::pair{0, 12}, std::pair{3, 25}}) {
        menus->flowMode = flow;
        showProfiles();
        tap(SDL_SCANCODE_RETURN);
        EXPECT_EQ(menus->currentId, screen) << flow;
    }
    menus->flowMode = 0;
    showProfiles();
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, 0) << "back to the main menu";
}

TEST_F(ProfileTest, RemovingTheLastProfileMovesTheHighlightUp) {
    for (const char* name : {"ALPHA", "BRAVO", "CHARLIE"}) addProfile(name);
    showProfiles();
    const auto highlightTop = [&] {
        const auto s = spritesOf("menu/profile/profile_overlay.tga");
        // Anything but exactly one highlight gives -1, which matches no row.
        return s.size() == 1 ? static_cast<int>(s[0].y) : -1;
    };
    // The profile added last is the current one, so the highlight starts on CHARLIE. One row is 40
    // pixels high: 190 for row 2 and 150 for row 1.
    EXPECT_EQ(highlightTop(), 190) << "row 2";
    clickOn(kRemove);
    frame();
    EXPECT_EQ(profiles->count(), 2);
    EXPECT_EQ(highlightTop(), 150) << "row 1";
    EXPECT_TRUE(printedText("BRAVO"));
    EXPECT_FALSE(printedText("CHARLIE"));
    // The career in play was the removed profile's: it is saved into no
    // other profile, and no saved popup says otherwise.
    tvx::test::LogCapture log;
    clickOn(kSave);
    frame();
    EXPECT_EQ(log.count("[error] profile: save failed: the career in play belongs to no profile slot"), 1);
    EXPECT_FALSE(popupShown("profile_saved.jpg"));
    // Loading a profile ties the career to a slot again, and the same button then saves.
    ASSERT_TRUE(profiles->loadProfile(0, *career));
    showProfiles();
    clickOn(kSave);
    frame();
    EXPECT_TRUE(popupShown("profile_saved.jpg"));
}

// The saves folder on a small disk of the test's own, full when the player
// saves.
TEST_F(ProfileTest, ASaveThatFailsNamesTheFileAndShowsNoSavedPopup) {
    tvx::test::SmallDisk disk(saves.path(), 1 << 20);
    tvx::test::requireSmallDisk(disk);
    // A failure or a skip inside requireSmallDisk leaves only that function, so the test has to
    // check for both and return.
    if (HasFatalFailure() || IsSkipped()) return;
    addProfile("ALPHA");
    const std::filesystem::path file = profiles->profilePath(0);
    const std::string before = tvx::test::readFile(file);
    // The disk is filled only after ALPHA has been written and its file read, so that just the
    // save by the button fails.
    disk.fill();
    showProfiles();
    tvx::test::LogCapture log;
    clickOn(kSave);
    frame();
    // The temporary file's name varies, so that part is masked, while the system's text for a full
    // disk must match.
    EXPECT_EQ(log.countMasked("[error] profile: save failed: cannot write " + file.string() + ".*.tmp: " +
                              std::strerror(ENOSPC)),
              1)
        << log.text();
    EXPECT_FALSE(popupShown("profile_saved.jpg"));
    // The failed write went to the temporary file, so the profile's own file must still hold the
    // old bytes.
    EXPECT_EQ(tvx::test::readFile(file), before);
}

TEST_F(ProfileTest, RowsPrintTheCalendarOfTheirHours) {
    addProfile("ALPHA");
    showProfiles();
    // All three numbers print from one. Day 7 covers hours 28 to 35, so week 2 begins at hour 36,
    // and 40 is four hours into it: Day 1 Hour 5. The pairs 27 and 28 sit on either side of a
    // day's end.
    for (const auto& [hours, text] : {std::pair{8u, "Week 1 Day 2 Hour 1"}, std::pair{35u, "Week 1 Day 7 Hour 8"},
                                      std::pair{40u, "Week 2 Day 1 Hour 5"}, std::pair{0u, "Week 1 Day 1 Hour 1"},
                                      std::pair{27u, "Week 1 Day 6 Hour 4"}, std::pair{28u, "Week 1 Day 7 Hour 1"}}) {
        // The hours are changed in play and not saved, so the current profile's row must show the
        // career in play and not its file.
        career->state.hours = hours;
        menus->gotoScreen(kProfileScreen);  // the list is read when the screen shows
        frame();
        EXPECT_TRUE(printedText(text)) << hours;
    }
    EXPECT_TRUE(printedText("ALPHA"));
    EXPECT_TRUE(printedText("$" + std::to_string(career->state.money)));
}

}  // namespace
}  // namespace tvx::ui
