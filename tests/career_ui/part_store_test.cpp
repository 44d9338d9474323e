// The part store: the scroll arrows' repeat (at once, then every 0.15 s,
// until the last five show; a column of five does not move), the paint
// parts leading to the paint shop, money equal to the price buying, the
// refusal and the no answer.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "career_fixture.h"
#include "career_ui/screen_flow.h"
#include "game/game_data.h"

namespace tvx::career_ui {
namespace {

// Plays the part store with a simulated pointer, keys and timed frames, and judges it by the
// printed part names, the pictures drawn and the career's money and shelf. Tests work on the
// fixture's own career, or call useShortColumns before opening the store to put a career with a
// cut catalogue behind the menus. A first click on a cell selects it and a second click on the
// same cell acts on it, so most checks follow a pair of clicks.
constexpr std::uint32_t kBodyDown = 0xCC, kChassisDown = 0xC4, kEngineDown = 0xBC;
constexpr std::uint32_t kBodyCell0 = 0xFF, kChassisCell0 = 0xFC;

class PartStoreTest : public test::CareerScreenTest {
protected:
    PartStoreTest() { start(); }

    // Runs a frame after the click, so the screen has handled it before the next check.
    void click(std::uint32_t topByte) {
        clickOn(topByte);
        frame();
    }

    // The catalogue parts of a slot group, in catalogue order.
    std::vector<std::int32_t> group(const game::GameData& data, game::SlotKind kind) {
        // Collects indices into data.parts, not copies. A negative slotIndex means the part
        // belongs to no slot, and it is tested first because the value is then used as an index.
        std::vector<std::int32_t> out;
        for (std::size_t i = 0; i < data.parts.size(); ++i) {
            const std::int32_t slot = data.parts[i].slotIndex;
            if (slot >= 0 && data.slots[static_cast<std::size_t>(slot)].kind == kind) out.push_back(static_cast<std::int32_t>(i));
        }
        return out;
    }

    // A career on a catalogue whose chassis column holds that many parts
    // and engine column six.
    void useShortColumns(int chassisParts = 5) {
        // A copy: the cuts below leave the catalogue of `career` whole.
        data = career->data();
        for (const auto& [kind, keep] :
             {std::pair{game::SlotKind::Chassis, chassisParts}, std::pair{game::SlotKind::Engine, 6}}) {
            const std::vector<std::int32_t> parts = group(data, kind);
            // Keeps the first `keep` parts: with 5, the parts from parts[5] on are cut. A group
            // that is already shorter stays as it is.
            for (std::size_t k = static_cast<std::size_t>(keep); k < parts.size(); ++k) {
                // Detached rather than erased, so the indices of all other parts stay valid.
                data.parts[static_cast<std::size_t>(parts[k])].slotIndex = -1;
            }
        }
        shortCareer = std::make_unique<game::Career>(data, rng);
        shortCareer->newCareer("Short");
        // The menus hold a plain pointer and shortCareer keeps the ownership. `career` still has
        // the full catalogue, so tests on short columns look parts up in `data`.
        menus->career = shortCareer.get();
    }

    // Reads the catalogue behind the menus, so it works for either career.
    bool shows(std::int32_t part) { return printedText(menus->career->data().parts[static_cast<std::size_t>(part)].name); }

    // Declared before shortCareer and therefore destroyed after it: the catalogue outlives the
    // career built on it.
    game::GameData data;
    std::unique_ptr<game::Career> shortCareer;
};

TEST_F(PartStoreTest, AHeldArrowStepsAtOnceThenEveryFifteenHundredths) {
    const std::vector<std::int32_t> body = group(career->data(), game::SlotKind::Body);
    // Five rows show at a time, so nine parts allow four steps, and the two steps expected below
    // cannot run into the end.
    ASSERT_GE(body.size(), 9u);
    go(kPartStoreScreen);
    EXPECT_TRUE(shows(body[0]));
    pointAt(kBodyDown);
    mouseButton(true);
    frame(0.1);
    frame(0.1);  // the step of the first frame shows
    EXPECT_TRUE(shows(body[1]) && !shows(body[0]));
    frame(0.1);  // 0.2 s since the step: the second
    frame(0.1);
    EXPECT_TRUE(shows(body[2]) && !shows(body[1]));
    mouseButton(false);
    // 0.3 s is time enough for another repeat, so an unchanged top row means that the release
    // stopped it.
    frames(3, 0.1);
    EXPECT_TRUE(shows(body[2]) && !shows(body[1])) << "released";

    rebuild();
    start();
    useShortColumns();
    const std::vector<std::int32_t> chassis = group(data, game::SlotKind::Chassis);
    const std::vector<std::int32_t> engine = group(data, game::SlotKind::Engine);
    // Cutting can only shorten a column, so these sizes also prove that the sample catalogue had
    // enough parts.
    ASSERT_EQ(chassis.size(), 5u);
    ASSERT_EQ(engine.size(), 6u);
    go(kPartStoreScreen);
    for (const std::uint32_t arrow : {kChassisDown, kEngineDown}) {
        pointAt(arrow);
        mouseButton(true);
        // One second is time for several steps; what stops the engine column after one is its end,
        // six parts less five rows.
        frames(10, 0.1);
        mouseButton(false);
        frame();
    }
    EXPECT_TRUE(shows(chassis[0])) << "five parts do not scroll";
    EXPECT_TRUE(!shows(engine[0]) && shows(engine[1]) && shows(engine[5])) << "six scroll once";
}

TEST_F(PartStoreTest, APaintPartLeadsToThePaintShop) {
    go(kPartStoreScreen);
    const auto& parts = career->data().parts;
    ASSERT_EQ(parts[static_cast<std::size_t>(group(career->data(), game::SlotKind::Body)[0])].slotName, "BODY_00");
    click(kBodyCell0);
    click(kBodyCell0);
    EXPECT_EQ(menus->currentId, kPaintShopScreen);
    EXPECT_TRUE(career->state.shelf.empty());
    go(kPartStoreScreen);
    EXPECT_TRUE(drawn("menu\\generic\\garage_select.tga")) << "the selection stays";
}

TEST_F(PartStoreTest, EqualMoneyBuysLessIsRefusedNoKeepsTheSelection) {
    const std::int32_t part = group(career->data(), game::SlotKind::Chassis)[0];
    const std::int32_t price = career->data().parts[static_cast<std::size_t>(part)].price;
    // One below the price, the closest amount that must be refused.
    career->state.money = price - 1;
    go(kPartStoreScreen);
    EXPECT_TRUE(printedText(fmt::format("${}", price)));
    click(kChassisCell0);
    click(kChassisCell0);
    EXPECT_TRUE(drawn("menu\\partstore\\parts_nomoney_popup.JPG"));
    tap(SDL_SCANCODE_SPACE);
    frame();
    EXPECT_FALSE(drawn("menu\\generic\\garage_select.tga")) << "refused: no selection";

    career->state.money = price;
    // The refusal dropped the selection, so it takes two clicks again to reach the question.
    click(kChassisCell0);
    click(kChassisCell0);
    ASSERT_TRUE(drawn("menu\\partstore\\parts_areyousure_popup.JPG"));
    tap(SDL_SCANCODE_N);
    frame();
    EXPECT_TRUE(drawn("menu\\generic\\garage_select.tga")) << "no keeps it";
    // One click is enough here, because the selection outlived the "no".
    click(kChassisCell0);
    ASSERT_TRUE(drawn("menu\\partstore\\parts_areyousure_popup.JPG"));
    tap(SDL_SCANCODE_Y);
    frame();
    ASSERT_EQ(career->state.shelf.size(), 1u);
    EXPECT_EQ(career->state.shelf[0].index, part);
    EXPECT_EQ(career->state.money, 0);
    EXPECT_FALSE(drawn("menu\\generic\\garage_select.tga"));
}

TEST_F(PartStoreTest, AnEmptyCellIsMarkedButSellsNothing) {
    useShortColumns(3);
    go(kPartStoreScreen);
    const std::uint32_t chassisRow4 = 0xB4;  // past the column's three parts
    click(chassisRow4);
    click(chassisRow4);
    EXPECT_TRUE(drawn("menu\\generic\\garage_select.tga"));
    EXPECT_FALSE(drawn("menu\\partstore\\parts_areyousure_popup.JPG"));
    EXPECT_FALSE(drawn("menu\\partstore\\parts_nomoney_popup.JPG"));
    EXPECT_EQ(menus->currentId, kPartStoreScreen);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, kGarageScreen);
}

}  // namespace
}  // namespace tvx::career_ui
