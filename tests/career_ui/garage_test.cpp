// The garage: parts dragged between the shelf and the car (the drop lines
// at y 245 and 246, and the sample page's shelf and slot cells), the click
// lock after a drag, the wear marks, its texts, the ways out (and the car on
// blocks), the staged car and its viewport.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>

#include "career_fixture.h"
#include "career_ui/car_stage.h"
#include "career_ui/screen_flow.h"
#include "game/game_data.h"
#include "log_capture.h"
#include "race/race_setup.h"

namespace tvx::career_ui {
namespace {

using test::CareerScreenTest;

constexpr std::uint32_t kShelfPlace0 = 0xF4;
constexpr std::uint32_t kBodyTab = 0xB4;

class GarageTest : public CareerScreenTest {
protected:
    // The tests share one starting state: a career whose car has an empty camshaft slot, the
    // slot's index, and the index of a part that fits it. The at(0) throws if the catalogue lists
    // no part for the slot.
    GarageTest() {
        start();
        camshaft = career->data().findSlot("ENGINE_03");
        cam = career->data().slots[static_cast<std::size_t>(camshaft)].partIndices.at(0);
        // The camshaft slot is optional: the stock car has none.
        const std::int32_t fitted = car().findSlotPart(career->data(), camshaft);
        // A camshaft left in place would satisfy the "is fitted" checks before any drag had
        // worked.
        if (fitted >= 0) car().parts.erase(car().parts.begin() + fitted);
    }

    void enterGarage() { go(kGarageScreen); }

    // Shifting by 24 keeps the top byte, the form clickOn and centreOf take: a hexValue of
    // 0xB4000000 gives 0xB4.
    std::uint32_t slotKey(std::int32_t slot) const {
        return career->data().slots[static_cast<std::size_t>(slot)].hexValue >> 24;
    }

    // Presses on a place, moves to (x, y), releases there.
    void drag(ui::CanvasPoint from, std::int32_t x, std::int32_t y) {
        menus->setCursor(from.x, from.y);
        mouseButton(true);
        // A frame runs after the press, after the move and after the release, so the screen meets
        // them as three separate states rather than as one jump.
        frame();
        menus->setCursor(x, y);
        frame();
        mouseButton(false);
        frame();
    }

    // camshaft indexes the catalogue's slots and cam its parts; the constructor fills in both.
    std::int32_t camshaft = -1;
    std::int32_t cam = -1;
};

TEST_F(GarageTest, DropLinesAt245And246) {
    // A bought part lands on the shelf, not in the car, so it is the one lying at place 0.
    ASSERT_EQ(career->buyPart(cam), game::CareerStatus::ok);
    enterGarage();
    const ui::RefRect& sell = menus->current->refRect(0);
    // The sell area must reach down to y 245, or the first drop would miss it. All the drops here
    // use the same x, so y alone decides what happens.
    ASSERT_GE(sell.bottom, 245u);
    const auto x = static_cast<std::int32_t>(sell.left + 10);

    drag(centreOf(kShelfPlace0), x, 245);
    EXPECT_TRUE(drawn("menu\\garage\\garage_sellparts_popup.jpg"));
    EXPECT_EQ(career->state.shelf.size(), 1u);
    // Answering N refuses the sale and leaves the part on the shelf for the next drag.
    tap(SDL_SCANCODE_N);

    // These frames let the click lock of the last drag run out; otherwise the click on the tab
    // would be ignored.
    frames(20);
    // The view is turned away from the engine first, so that its return after the drop can be
    // seen.
    clickOn(kBodyTab);
    frame();
    EXPECT_TRUE(drawn("menu\\garage\\garage_body_block.jpg"));
    drag(centreOf(kShelfPlace0), x, 246);
    EXPECT_TRUE(career->state.shelf.empty());
    EXPECT_GE(car().findSlotPart(career->data(), camshaft), 0);
    frame();
    EXPECT_TRUE(drawn("menu\\garage\\garage_engine_block.jpg")) << "the view turns to the part's group";

    frames(20);
    // Row 246 acts in both directions: a shelf part dropped there is fitted, and a fitted part
    // dropped there comes off. One row lower, at 247, a fitted part stays where it is.
    drag(centreOf(slotKey(camshaft)), x, 247);
    EXPECT_GE(car().findSlotPart(career->data(), camshaft), 0) << "below the car area: stays fitted";
    frames(20);
    drag(centreOf(slotKey(camshaft)), x, 246);
    EXPECT_LT(car().findSlotPart(career->data(), camshaft), 0);
    EXPECT_EQ(career->state.shelf.size(), 1u);
}

// On the sample game's page the shelf lies above the drop line and the slot
// cells below it, as a player drags: from the shelf onto the part's cell and
// from the cell back onto the shelf.
TEST_F(GarageTest, APartGoesFromTheShelfOntoItsSlotCellAndBack) {
    ASSERT_EQ(career->buyPart(cam), game::CareerStatus::ok);
    enterGarage();
    const ui::CanvasPoint shelf = centreOf(kShelfPlace0), cell = centreOf(slotKey(camshaft));
    // The two asserts pin the page's layout: a shelf place at 246 or lower, or a cell above it,
    // would put a drop on the wrong side of the line.
    ASSERT_LT(shelf.y, 246);
    ASSERT_GE(cell.y, 246);

    drag(shelf, cell.x, cell.y);
    EXPECT_TRUE(career->state.shelf.empty());
    EXPECT_GE(car().findSlotPart(career->data(), camshaft), 0);
    frames(20);
    drag(cell, shelf.x, shelf.y);
    EXPECT_LT(car().findSlotPart(career->data(), camshaft), 0);
    EXPECT_EQ(career->state.shelf.size(), 1u);
}

TEST_F(GarageTest, ClicksWaitAFifthOfASecondAfterADrag) {
    enterGarage();
    const ui::CanvasPoint empty = centreOf(kShelfPlace0);  // nothing on the shelf
    // A press and release on an empty place moves no part, yet still starts the lock.
    drag(empty, empty.x, empty.y);
    // Only 0.05 s have been added, so the click falls within the 0.2 s lock and the engine view
    // stays. The two later frames of 0.1 s carry the time past it.
    frame(0.05);
    clickOn(kBodyTab);
    frame();
    EXPECT_TRUE(drawn("menu\\garage\\garage_engine_block.jpg"));
    frames(2, 0.1);
    clickOn(kBodyTab);
    frame();
    EXPECT_TRUE(drawn("menu\\garage\\garage_body_block.jpg"));
}

TEST_F(GarageTest, WearMarks) {
    const auto& parts = career->data().parts;
    // The longest-lived part gives the finest steps of wear; among equals the first is taken.
    std::size_t longest = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].maxLife > parts[longest].maxLife) longest = i;
    }
    const std::uint32_t m = parts[longest].maxLife;
    ASSERT_GE(m, 10u);
    // Rounding down keeps worn at or below a fifth, and worn + 1 is above it. A maximum of 14
    // gives 2 (0.14) and 3 (0.21). With a maximum of at least 10 the four lives are all different.
    const std::uint32_t worn = m / 5;  // life / max = 0.2 at most
    for (const std::uint32_t life : {0u, worn, worn + 1, m}) {
        ASSERT_EQ(career->buyPart(static_cast<std::int32_t>(longest)), game::CareerStatus::ok);
        // The newest part is at the back of the shelf, so the lives 0, worn, worn + 1 and m fill
        // places 0 to 3 in that order.
        career->state.shelf.back().life = life;
    }
    enterGarage();
    // Gives the shelf places whose top left corner, to the nearest pixel, carries the image; the
    // page's rectangles 7 to 10 are those four places.
    const auto at = [&](const std::string& image) {
        std::vector<std::int32_t> places;
        for (const render::Sprite& s : spritesOf(image)) {
            for (std::int32_t p = 0; p < 4; ++p) {
                const ui::RefRect& r = menus->current->refRect(7 + p);
                if (std::lround(s.x) == static_cast<long>(r.left) && std::lround(s.y) == static_cast<long>(r.top)) {
                    places.push_back(p);
                }
            }
        }
        return places;
    };
    // A part with no life left gets the broken mark and not the low one as well; just above a
    // fifth there is no mark.
    EXPECT_EQ(at("menu\\garage\\garage_broken.tga"), std::vector<std::int32_t>{0});
    EXPECT_EQ(at("menu\\garage\\garage_no_durable.tga"), std::vector<std::int32_t>{1});
}

TEST_F(GarageTest, TextsOfANewCareer) {
    enterGarage();
    EXPECT_TRUE(printedText("Week 1 Day 1 Hour 1"));
    EXPECT_TRUE(printedText("--.--"));
    EXPECT_TRUE(printedText("Test Car"));
    EXPECT_TRUE(printedText(fmt::format("${}", career->state.money)));
}

TEST_F(GarageTest, WaysOut) {
    enterGarage();
    clickOn(0x38);
    EXPECT_EQ(menus->currentId, kMapScreen) << "race";

    enterGarage();
    frames(20);
    clickOn(0x3C);
    EXPECT_EQ(menus->currentId, kLastMinuteScreen) << "test track";
    EXPECT_EQ(menus->flowMode, 1);
    // Taking the setup also removes it, so the showroom step below starts with none pending.
    auto setup = race::takePendingRaceSetup();
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->kind, race::RaceKind::TestTrack);
    EXPECT_EQ(setup->levelFile, "TRACK_TEST_00.LVL");
    EXPECT_FALSE(setup->opponent);

    enterGarage();
    frames(20);
    clickOn(0x40);
    // The showroom starts its level at once, whereas the test track goes through the tuning screen
    // with a pending setup.
    ASSERT_EQ(startedRaces.size(), 1u) << "showroom";
    EXPECT_EQ(startedRaces[0].levelFile, "SHOWROOM.LVL");
    EXPECT_EQ(menus->flowMode, 4);

    menus->flowMode = 3;  // a network game is up
    enterGarage();
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, kLobbyScreen);
    menus->flowMode = 0;
    enterGarage();
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, kProfileScreen);
}

TEST_F(GarageTest, ACarOnBlocksCannotRace) {
    const std::int32_t block = career->data().findSlot("ENGINE_00");
    // Taking out the engine block is enough to put the car on blocks.
    car().parts.erase(car().parts.begin() + car().findSlotPart(career->data(), block));
    enterGarage();
    for (const std::uint32_t button : {0x38u, 0x3Cu}) {
        frames(20);
        clickOn(button);
        frame();
        EXPECT_EQ(menus->currentId, kGarageScreen);
        EXPECT_TRUE(drawn("menu\\garage\\garage_onblocks_popup.jpg"));
        tap(SDL_SCANCODE_ESCAPE);  // closes the popup, does not leave
        EXPECT_EQ(menus->currentId, kGarageScreen);
    }
    // The refused test track click must not leave a setup behind for a later screen to start.
    EXPECT_FALSE(race::hasPendingRaceSetup());
}

TEST_F(GarageTest, TheStagedCarTurnsInItsViewport) {
    // Page coordinates are in 800 by 600 units, so a 1600 by 1200 window doubles them: 100, 50,
    // 400, 300 becomes 200, 100, 800, 600. A page rectangle of no width gives a viewport of no
    // width.
    EXPECT_EQ(CarStage::viewportFor(100, 50, 400, 300, 1600, 1200), (render::Rect{200, 100, 800, 600}));
    EXPECT_EQ(CarStage::viewportFor(100, 50, 0, 300, 1600, 1200).w, 0);
    width = 1600;
    height = 1200;
    enterGarage();
    frame();
    const auto& last = renderer.frames().back();
    ASSERT_FALSE(last.viewports.empty());
    EXPECT_EQ(last.viewports.back(), CarStage::viewportFor(472.65625f, 327.34375f, 283.59375f, 212.5f, 1600, 1200));
    EXPECT_FALSE(last.draws.empty()) << "the car is drawn";
}

TEST_F(GarageTest, ACarThatCannotLoadIsLogged) {
    // The model is hidden before the garage opens, because entering is what loads it. The failure
    // costs one log line and the car's picture, not the screen.
    hide("CARA_01.QVT");
    tvx::test::LogCapture log;
    enterGarage();
    EXPECT_EQ(log.count("garage: cannot load car model CARA_01.QVT"), 1) << log.text();
    EXPECT_TRUE(renderer.frames().back().draws.empty());
}

}  // namespace
}  // namespace tvx::career_ui
