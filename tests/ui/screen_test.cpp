// The screen base on the sample test page: its image maps, hit testing and
// button centres, hover sounds, option states and cycling, and popups.

#include <gtest/gtest.h>

#include "log_capture.h"
#include "menu_fixture.h"
#include "menu_layout.h"

namespace tvx::ui {
namespace {

using audio::UiSoundEvent;
using Events = std::vector<UiSoundEvent>;
using sampledata::kTestRefs;
using test::MenuTest;
using test::TestPage;
using tvx::test::LogCapture;

// Every test begins on the test page, entered by startOnTestPage(). Tests then change the page,
// the record or the cursor directly, and frame() lets the menus act on it. Expectations on
// drawing, hover sounds or popup answers therefore need a frame() after the change.
class ScreenTest : public MenuTest {
protected:
    void SetUp() override { startOnTestPage(); }
    // A popup's button, `dx`, `dy` inside its top-left.
    void cursorOnPopup(const sampledata::Box& button, int dx = 0, int dy = 0) {
        // Button boxes are relative to the popup's corner while the cursor is in canvas
        // coordinates, so the popup's position is added.
        menus->setCursor(TestPage::kPopupX + button.x + dx, TestPage::kPopupY + button.y + dy);
    }
};

TEST_F(ScreenTest, TheMapsOfThePageAreLoaded) {
    EXPECT_EQ(page().refs.size(), static_cast<std::size_t>(sampledata::kTestRefCount));
    EXPECT_EQ(page().hits.size(), std::size(sampledata::kTestHits));
    const RefRect& click = page().refRect(sampledata::kTestClick);
    EXPECT_EQ((std::array{click.left, click.top, click.right, click.bottom}),
              (std::array<std::uint32_t, 4>{60, 140, 299, 195}));
}

TEST_F(ScreenTest, MissingAndDamagedMapsAreLoggedAndLeaveTheListsEmpty) {
    TestPage& p = page();
    LogCapture log;
    // Each map's file name comes from its image's name with the extension replaced:
    // missing_hit.tga leads to missing_hit.HIT, which does not exist, and short_ref.tga to
    // short_ref.REF, which the archive gets next with contents that cannot be read as a map.
    p.hitName = "menu\\test\\missing_hit.tga";
    p.refName = "menu\\test\\short_ref.tga";
    art.archive->add("menu\\test\\short_ref.REF", std::vector<std::uint8_t>(21, 0));
    // Reloads both maps. The lists were filled when the page was entered, so finding them empty
    // shows that a failed load drops the old regions instead of keeping them.
    p.loadRefMap();
    EXPECT_TRUE(p.hits.empty());
    EXPECT_TRUE(p.refs.empty());
    // Starts with one entry, because an empty list would pass even if loadMap left it untouched.
    std::vector<assets::MenuMapRect> none{{1, 2, 3, 4, 5}};
    p.loadMap("", 1, none);
    EXPECT_TRUE(none.empty()) << "an empty name reads nothing and empties the list";
    EXPECT_EQ(log.count("[error] ui: menu\\test\\missing_hit.HIT not found"), 1) << log.text();
    EXPECT_EQ(log.count("[error] ui: menu\\test\\short_ref.REF: "), 1);
    // Exactly one line for each failed map, and none for the empty name.
    EXPECT_EQ(log.count("ui: "), 2);
}

TEST_F(ScreenTest, HitTestingTakesTheFirstRegionAndItsKeyFromByteTwo) {
    struct Case {
        std::int32_t x, y, key;
    };
    // Regions include their right and bottom edges: 299, 195 still hits, while one pixel further
    // in either direction gives 0, the key for no region. Where A and B overlap the earlier one
    // wins, so the order of the hit list matters.
    const Case cases[] = {
        {100, 160, TestPage::kClickKey},     // the value 0x12F8ABCD
        {60, 140, TestPage::kClickKey},      // top-left corner
        {299, 195, TestPage::kClickKey},     // bottom-right corner, inclusive
        {300, 195, 0},  {299, 196, 0},       {59, 140, 0},
        {600, 230, TestPage::kOverlapAKey},  // both regions: A is first
        {600, 300, TestPage::kOverlapBKey},  {740, 210, TestPage::kOverlapBKey},
        {100, 320, TestPage::kPlainKey},     {-1, 160, 0}, {100, -5, 0}, {10, 10, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(page().hitAt(c.x, c.y), c.key) << c.x << ", " << c.y;
    // The second-highest byte moves to the top and the rest is cleared: 0xFFEC00FF becomes
    // 0xEC000000. Such a key is negative as an int32, so code has to compare keys with zero for
    // equality and not by sign.
    EXPECT_EQ(pickKeyOf(0xFFEC00FFu), static_cast<std::int32_t>(0xEC000000u));
}

TEST_F(ScreenTest, AButtonCentreIsWhereAClickReachesIt) {
    struct Case {
        std::int32_t rid;
        std::optional<CanvasPoint> centre;
    };
    // Centres are rounded down: the click region spans 60 to 299 and 140 to 195, so 359 / 2 gives
    // 179 and 335 / 2 gives 167. A ref without a rollover, or an id outside the list on either
    // side, has no centre.
    const Case cases[] = {
        {sampledata::kTestClick, CanvasPoint{179, 167}},
        {sampledata::kTestOverlapA, CanvasPoint{579, 199}},
        {sampledata::kTestOverlapB, CanvasPoint{659, 289}},  // its first region's centre lies under A
        {sampledata::kTestPlain, std::nullopt},              // no rollover
        {sampledata::kTestSoundState, std::nullopt},         // state images only
        {sampledata::kTestRefCount, std::nullopt},
        {-1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page().buttonCenter(c.rid), c.centre) << c.rid;
    }
}

TEST_F(ScreenTest, BadRefIdsAndRolloverKeysAreLogged) {
    LogCapture log;
    // One id below the list and one just past its end. Both return a default RefRect, so a caller
    // gets a valid reference even for a bad id.
    for (const std::int32_t rid : {-1, std::int32_t{sampledata::kTestRefCount}}) {
        const RefRect& r = page().refRect(rid);
        EXPECT_EQ(r, RefRect{});
    }
    // The click button already uses this key, and the next rollover has key 0. Both are logged but
    // still added, which keeps the returned indices in step with the list.
    const std::int32_t twin = page().addRollover("menu\\test\\twin.jpg", 0, TestPage::kClickKey, 0, 0, false);
    page().addRollover("menu\\test\\zero.jpg", 0, 0, 0, 0, false);
    EXPECT_EQ(log.count("[error] ui: screen 0x28: rid -1 >= numRefs 9"), 1) << log.text();
    EXPECT_EQ(log.count("[error] ui: screen 0x28: rid 9 >= numRefs 9"), 1);
    EXPECT_EQ(log.count("rollover menu\\test\\twin.jpg needs a unique non-zero pick key"), 1);
    EXPECT_EQ(log.count("rollover menu\\test\\zero.jpg needs a unique non-zero pick key"), 1);
    EXPECT_EQ(page().findRollover(TestPage::kClickKey), 0) << "the first of equal keys";
    // Two rollovers were appended and this was the first of them, hence size minus 2.
    EXPECT_EQ(twin, static_cast<std::int32_t>(page().rollovers.size()) - 2) << "kept all the same";
    // Key 0 means no button, so it finds nothing even though a rollover with that key is now in
    // the list.
    EXPECT_EQ(page().findRollover(0), -1);
}

TEST_F(ScreenTest, TheHoverSoundPlaysOncePerNewButton) {
    const auto over = [&](int ref) { menus->setCursor(kTestRefs[ref].x + 5, kTestRefs[ref].y + 5); };
    over(sampledata::kTestClick);
    // Two frames over the same button give one sound. Moving over empty space and back adds none,
    // since the hover key is kept until another button replaces it.
    frame();
    frame();
    menus->setCursor(10, 10);
    frame();
    over(sampledata::kTestClick);
    frame();
    EXPECT_EQ(sounds.events, (Events{{'P', 3}})) << "empty space does not reset the hover";
    over(sampledata::kTestPlain);
    frame();
    EXPECT_EQ(sounds.events.size(), 1u) << "a region without a rollover is silent";
    over(sampledata::kTestGlow);
    frame();
    EXPECT_EQ(sounds.events, (Events{{'P', 3}, {'P', 3}}));
    const std::vector<std::string> names = drawnTextures();
    const auto glow = std::find(names.begin(), names.end(), "menu/test/test_glow_roll.tga");
    ASSERT_NE(glow, names.end());
    // drawnTextures() and drawn() list the same sprites in the same order, so the position of the
    // name selects its sprite.
    EXPECT_EQ(drawn()[static_cast<std::size_t>(glow - names.begin())].mode, render::BlendMode::AlphaBlend);
    // The cursor stays over the glow button. Entering the screen clears the hover key, so the next
    // frame treats the button as new and plays the third sound.
    menus->gotoScreen(TestPage::kId);
    EXPECT_EQ(page().hoverKey, 0) << "entering resets it";
    frame();
    EXPECT_EQ(sounds.events.size(), 3u);
}

TEST_F(ScreenTest, OptionStatesFollowTheRecordAndAClickCyclesIt) {
    const auto states = [&] {
        std::vector<std::string> shown;
        for (const std::string& name : drawnTextures()) {
            // The prefix matches both the on and the off image, so drawing both at once would fail
            // the comparison too.
            if (name.starts_with("menu/test/test_sound_o")) shown.push_back(name);
        }
        return shown;
    };
    frame();
    EXPECT_EQ(states(), (std::vector<std::string>{"menu/test/test_sound_on.jpg"}));
    // The click is handled by the next frame(), which cycles the record and writes the settings
    // file. The state image is checked after one further frame.
    clickAt(kTestRefs[sampledata::kTestSound].x + 5, kTestRefs[sampledata::kTestSound].y + 5);
    frame();
    EXPECT_EQ(record.entry(13).value, 0);
    EXPECT_EQ(std::filesystem::file_size(saves / "SETTINGS.CFG"), 384u) << "saved by the screen";
    frame();
    EXPECT_EQ(states(), (std::vector<std::string>{"menu/test/test_sound_off.jpg"}));
}

TEST_F(ScreenTest, CyclingStepsForwardsOrBackwardsAndLeavesAnOptionWithoutChoices) {
    TestPage& p = page();
    const std::int32_t backKey = static_cast<std::int32_t>(0x01000000u);
    // Gives option 14 a button that steps backwards, beside the page's sound button, which steps
    // option 13 forwards.
    p.addRollover("menu\\test\\back.jpg", 4, backKey, 14, 1, false);
    struct Case {
        std::int32_t key, count, value;
        bool handled;
        std::int32_t after;
    };
    // Steps wrap at both ends: with 3 choices, 2 goes forwards to 0 and 0 goes backwards to 2. An
    // out-of-range 7 comes back as 2, which equals (7 + 1) % 3. With no choices the value stays 5,
    // yet the key still counts as handled. Keys that belong to no option return false and change
    // nothing.
    const Case cases[] = {
        {TestPage::kSoundKey, 3, 2, true, 0},
        {TestPage::kSoundKey, 3, 0, true, 1},
        {TestPage::kSoundKey, 3, 7, true, 2},
        {backKey, 3, 0, true, 2},
        {backKey, 3, 2, true, 1},
        {TestPage::kSoundKey, 0, 5, true, 5},
        {TestPage::kClickKey, 3, 1, false, 1},
        {0, 3, 1, false, 1},
        {0x02000000, 3, 1, false, 1},
    };
    for (const Case& c : cases) {
        const std::size_t option = c.key == backKey ? 14 : 13;
        record.entry(option) = {c.count, c.value};
        EXPECT_EQ(p.cycleOption(c.key), c.handled) << std::hex << c.key;
        EXPECT_EQ(record.entry(option).value, c.after) << std::hex << c.key << " from " << c.value;
    }
    menus->retailSettings = nullptr;
    EXPECT_FALSE(p.cycleOption(TestPage::kSoundKey));
    frame();  // no record: no state images, nothing thrown
}

TEST_F(ScreenTest, AnInformationPopupClosesOnAnyKeyEscOrAClickAnywhere) {
    TestPage& p = page();
    struct Case {
        const char* what;
        SDL_Scancode key;  // SDL_SCANCODE_UNKNOWN for a click
    };
    for (const Case c :
         {Case{"any key", SDL_SCANCODE_A}, Case{"Esc", SDL_SCANCODE_ESCAPE}, Case{"a click", SDL_SCANCODE_UNKNOWN}}) {
        p.infoVisible = true;
        // A frame without input comes first: it reports the popup as open and shows that `closed`
        // does not carry over from the previous case.
        frame();
        EXPECT_EQ(p.popup.popup, 1) << c.what;
        EXPECT_FALSE(p.popup.closed);
        if (c.key == SDL_SCANCODE_UNKNOWN) {
            clickAt(700, 580);
        } else {
            // Press, release and press again all arrive before one frame. The key is still down
            // when that frame runs, so it is released after the checks to start the next case with
            // no key held.
            sendKey(true, c.key);
            sendKey(false, c.key);
            sendKey(true, c.key);
        }
        frame();
        EXPECT_EQ(p.popup.popup, 1) << c.what;
        EXPECT_TRUE(p.popup.accepted);
        EXPECT_TRUE(p.popup.closed);
        // Closing clears the page's own flag, so the page need not hide the popup itself.
        EXPECT_FALSE(p.infoVisible) << c.what;
        if (c.key != SDL_SCANCODE_UNKNOWN) sendKey(false, c.key);
    }
    EXPECT_TRUE(p.clicks.empty()) << "the popup took the click";
}

TEST_F(ScreenTest, AYesNoPopupAnswersToItsButtonsAndToYAndN) {
    TestPage& p = page();
    p.askVisible = true;
    struct Step {
        const char* what;
        int action;  // 0 click outside, 1 key A, 2 Esc, 3 click yes, 4 click no, 5 key Y, 6 key N
        bool closed, accepted;
    };
    const Step steps[] = {
        {"a click outside", 0, false, false}, {"another key", 1, false, false}, {"Esc", 2, false, false},
        {"yes", 3, true, true},               {"no", 4, true, false},           {"Y", 5, true, true},
        {"N", 6, true, false},
    };
    for (const Step& s : steps) {
        // A yes or no in the previous step cleared the flag, so the popup is shown again for each
        // step.
        p.askVisible = true;
        switch (s.action) {
        case 0: clickAt(50, 50); break;
        case 1: sendKey(true, SDL_SCANCODE_A); break;
        case 2: sendKey(true, SDL_SCANCODE_ESCAPE); break;
        // 68, 33 is the last pixel inside the yes button, so this checks its far corner; the no
        // button is clicked at its near corner.
        case 3: cursorOnPopup(sampledata::kPopupYes, 68, 33); clickAt(menus->cursorX, menus->cursorY); break;
        case 4: cursorOnPopup(sampledata::kPopupNo); clickAt(menus->cursorX, menus->cursorY); break;
        case 5: sendKey(true, SDL_SCANCODE_Y); break;
        case 6: sendKey(true, SDL_SCANCODE_N); break;
        }
        frame();
        EXPECT_EQ(p.popup.popup, 2) << s.what;
        EXPECT_EQ(p.popup.closed, s.closed) << s.what;
        EXPECT_EQ(p.popup.accepted, s.accepted) << s.what;
        EXPECT_EQ(p.askVisible, !s.closed) << s.what;
        // A click that misses both buttons is consumed as well, which keeps it from reaching the
        // page under the popup.
        EXPECT_FALSE(menus->clicked) << s.what;
        // Releases every key a step may have pressed, so that none is still held in the next one.
        for (const SDL_Scancode key : {SDL_SCANCODE_A, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_Y, SDL_SCANCODE_N}) {
            sendKey(false, key);
        }
    }
    EXPECT_TRUE(p.clicks.empty());

    // A click just left of the yes button: the unsigned range misses it.
    p.askVisible = true;
    // As an unsigned 32-bit number the offset -1 is 4294967295, beyond any button's width, so one
    // comparison rejects both sides.
    cursorOnPopup(sampledata::kPopupYes, -1, 5);
    clickAt(menus->cursorX, menus->cursorY);
    frame();
    EXPECT_TRUE(p.askVisible);
    p.askVisible = false;
}

TEST_F(ScreenTest, OnlyTheFirstVisiblePopupIsDrawnButInputReachesTheNext) {
    TestPage& p = page();
    std::swap(p.popups[0], p.popups[1]);  // the yes/no popup first
    p.askVisible = p.infoVisible = true;
    // The yes/no popup ignores Esc, so the key passes on to the information popup behind it, which
    // closes on it.
    sendKey(true, SDL_SCANCODE_ESCAPE);
    frame();
    // The number is the popup's place in the list, counted from 1, and not its kind: after the
    // swap, 2 is the information popup.
    EXPECT_EQ(p.popup.popup, 2);
    EXPECT_TRUE(p.popup.closed);
    EXPECT_FALSE(p.infoVisible);
    EXPECT_TRUE(p.askVisible);

    p.infoVisible = true;
    frame();
    const auto names = drawnTextures();
    EXPECT_EQ(std::count(names.begin(), names.end(), "menu/test/test_yesno_popup.jpg"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "menu/test/test_info_popup.jpg"), 0);
}

TEST_F(ScreenTest, TheYesOrNoHighlightFollowsTheCursor) {
    TestPage& p = page();
    p.askVisible = true;
    struct Case {
        const sampledata::Box* button;
        int dx, dy;
        const char* image;  // none: no highlight
        float x, y;
    };
    // The highlight has a fixed place for each button, wherever the cursor is inside it. Both far
    // corners still light up, while one pixel right of the yes button or above it does not.
    const Case cases[] = {
        {&sampledata::kPopupYes, 0, 0, "menu/generic/popup_yes_roll.jpg", 281, 306},
        {&sampledata::kPopupYes, 68, 33, "menu/generic/popup_yes_roll.jpg", 281, 306},
        {&sampledata::kPopupNo, 0, 0, "menu/generic/popup_no_roll.jpg", 451, 305},
        {&sampledata::kPopupNo, 68, 34, "menu/generic/popup_no_roll.jpg", 451, 305},
        {&sampledata::kPopupYes, 69, 0, nullptr, 0, 0},
        {&sampledata::kPopupYes, 0, -1, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        cursorOnPopup(*c.button, c.dx, c.dy);
        frame();
        std::vector<render::Sprite> lit;
        // Collects both images, so that a highlight on the wrong button, or on both, is noticed.
        for (const char* name : {"menu/generic/popup_yes_roll.jpg", "menu/generic/popup_no_roll.jpg"}) {
            for (const render::Sprite& s : test::spritesOf(renderer, name)) lit.push_back(s);
        }
        if (c.image == nullptr) {
            EXPECT_TRUE(lit.empty()) << c.dx << ", " << c.dy;
            continue;
        }
        ASSERT_EQ(lit.size(), 1u) << c.image;
        EXPECT_EQ(test::textureName(renderer, lit[0]), c.image);
        EXPECT_EQ((std::pair{lit[0].x, lit[0].y}), (std::pair{c.x, c.y}));
        EXPECT_EQ(lit[0].mode, render::BlendMode::Opaque);
    }
    p.askVisible = false;

    // A shop's paper popup uses the paper highlights; an information popup none.
    bool paper = true, info = true;
    p.popups.clear();
    p.addPopup("menu\\shopper_cars\\shopper_cars_popup.jpg", &paper, 1, 100, 100);
    EXPECT_TRUE(p.popups[0].paper);
    // The popup's corner is at 100, 100, and 80 pixels in from it lies on the yes button.
    menus->setCursor(100 + 80, 100 + 80);
    frame();
    EXPECT_EQ(test::spritesOf(renderer, "menu/generic/popup_paper_yes_roll.jpg").size(), 1u);
    paper = false;
    p.addPopup("menu\\test\\test_info_popup.jpg", &info, 0, 100, 100);
    // With the paper popup hidden, only the information popup is visible. The result is true for
    // it although it has no buttons to highlight, and false once no popup is visible.
    EXPECT_TRUE(p.drawPopupButtons());
    info = false;
    EXPECT_FALSE(p.drawPopupButtons());
}

}  // namespace
}  // namespace tvx::ui
