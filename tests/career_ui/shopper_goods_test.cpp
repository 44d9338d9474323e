// The shopper's used cars and used parts: selecting and buying an advert
// (the price against the money), the name entry (case, digits, the 20
// character limit, Backspace, the OK box), a refused purchase, the events
// tab in the tour week, the view-car showroom trip, and the part pictures'
// cap and stop.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "career_fixture.h"
#include "career_ui/screen_flow.h"
#include "game/career_tables.h"
#include "game/game_data.h"
#include "game/text_helpers.h"
#include "log_capture.h"
#include "race/race_setup.h"

namespace tvx::career_ui {
namespace {

// A click, and the frame that shows its effect.
class ShopTest : public test::CareerScreenTest {
protected:
    // Tests that use tap() instead call frame() themselves before they look at the pictures.
    void click(std::uint32_t topByte) {
        clickOn(topByte);
        frame();
    }
};

constexpr std::int32_t kPartShopper = 19;
// The adverts' keys go down by 4 per slot from 244, on the used-cars page and the used-parts page
// alike; slot 5 is therefore 244 - 4 * 5 = 224.
constexpr std::uint32_t kAd0 = 244, kAd1 = 240;
constexpr std::uint32_t kEventsTab = 248, kViewCar = 216;
constexpr std::uint32_t kUsedPartsEventsTab = 248, kVoiceTip = 180;

class ShopperTest : public ShopTest {
protected:
    ShopperTest() { start(); }

    // Asks the game's own price function instead of keeping numbers here. The result belongs to
    // the present lot, so it has to be read again after rebuild() and start().
    std::int32_t lotPrice(std::size_t slot) {
        return game::carLotPrice(career->data(), career->state.lot[slot]);
    }

    // Opens the are-you-sure popup of ad 0 with the money at its price.
    void askForAd0() {
        // Exactly the price is enough to be asked, and it leaves 0 after the purchase, which the
        // name-entry test relies on.
        career->state.money = lotPrice(0);
        go(kCarShopperScreen);
        click(kAd0);
        click(kAd0);
        ASSERT_TRUE(drawn("menu\\shopper_cars\\shopper_cars_yousure_popup.JPG"));
    }

    void openNameEntry() {
        askForAd0();
        tap(SDL_SCANCODE_Y);
        frame();
        ASSERT_TRUE(drawn("menu\\shopper_cars\\shopper_cars_namecar_popup.JPG"));
    }

    void typeKeys(std::initializer_list<SDL_Scancode> keys) {
        for (const SDL_Scancode k : keys) tap(k);
    }

    // Relies on a bought car being added at the end of the list. Callers first assert that there
    // are two cars, otherwise this would be the car the career began with.
    const game::OwnedCar& newestCar() { return career->state.cars.back(); }
};

TEST_F(ShopperTest, AFirstClickSelectsASecondWeighsThePriceAgainstTheMoney) {
    struct Case {
        // How far the money falls short of the price: 1 must bring the no-money popup, 0 the
        // are-you-sure popup.
        std::int32_t below;
        const char* popup;
    };
    for (const Case c : {Case{1, "menu\\shopper_cars\\shopper_cars_nomoney_popup.JPG"},
                         Case{0, "menu\\shopper_cars\\shopper_cars_yousure_popup.JPG"}}) {
        // A fresh career for each case, so no selection or popup is carried over. The money is set
        // after start(), since the price comes from the new lot.
        rebuild();
        start();
        career->state.money = lotPrice(1) - c.below;
        go(kCarShopperScreen);
        click(kAd1);
        EXPECT_FALSE(drawn(c.popup));
        EXPECT_TRUE(drawn("menu\\shopper_cars\\shopper_cars_selected.tga"));
        click(kAd1);
        EXPECT_TRUE(drawn(c.popup)) << c.popup;
    }
    // Closing the no-money popup leaves no selection.
    rebuild();
    start();
    career->state.money = lotPrice(0) - 1;
    go(kCarShopperScreen);
    click(kAd0);
    click(kAd0);
    tap(SDL_SCANCODE_SPACE);
    frame();
    EXPECT_FALSE(drawn("menu\\shopper_cars\\shopper_cars_nomoney_popup.JPG"));
    EXPECT_FALSE(drawn("menu\\shopper_cars\\shopper_cars_selected.tga"));
}

TEST_F(ShopperTest, NameEntryTypesCaseDigitsAndStopsAtTwenty) {
    openNameEntry();
    key(SDL_SCANCODE_BACKSPACE, true);  // nothing to remove
    frame();
    key(SDL_SCANCODE_BACKSPACE, false);
    tap(SDL_SCANCODE_A);
    // Shift is held only around the B, so the letters before and after it show that the case
    // follows the key's state at each press.
    key(SDL_SCANCODE_LSHIFT, true);
    tap(SDL_SCANCODE_B);
    key(SDL_SCANCODE_LSHIFT, false);
    tap(SDL_SCANCODE_7);
    tap(SDL_SCANCODE_COMMA);  // a sign types nothing
    tap(SDL_SCANCODE_SPACE);
    frame();
    EXPECT_TRUE(printedText("aB7 ")) << "a lower-case a, a capital B, a 7 and a space";
    // "aB7 " already takes four characters, so sixteen of these seventeen fill the name to 20 and
    // the last is dropped.
    for (int i = 0; i < 17; ++i) tap(SDL_SCANCODE_X);
    frame();
    EXPECT_TRUE(printedText("aB7 xxxxxxxxxxxxxxxx"));
    tap(SDL_SCANCODE_Z);  // the twenty-first
    frame();
    EXPECT_TRUE(printedText("aB7 xxxxxxxxxxxxxxxx"));
    // Also shows that the refused Z was not kept unseen: Backspace takes away an x, leaving 19
    // characters with fifteen x's. Had the Z been stored, all sixteen would remain.
    tap(SDL_SCANCODE_BACKSPACE);
    tap(SDL_SCANCODE_RETURN);
    ASSERT_EQ(career->state.cars.size(), 2u);
    EXPECT_EQ(game::stringFromCharField(newestCar().name), "aB7 xxxxxxxxxxxxxxx");
    EXPECT_EQ(career->state.money, 0);
    EXPECT_NE(career->state.lotSold[0], 0u);
    frame();
    EXPECT_FALSE(drawn("menu\\shopper_cars\\shopper_cars_namecar_popup.JPG"));
    EXPECT_FALSE(drawn("menu\\shopper_cars\\shopper_cars_selected.tga"));
    EXPECT_TRUE(drawn("menu\\shopper_cars\\shopper_cars_sold.tga"));
}

TEST_F(ShopperTest, EscEnterAndTheOkBoxAllBuy) {
    // Each way needs its own career, because a purchase spends all the money and marks advert 0 as
    // sold.
    for (const int way : {0, 1, 2}) {
        rebuild();
        start();
        openNameEntry();
        tap(SDL_SCANCODE_Q);
        // Escape confirms the name here and does not cancel the purchase. The same key leaves
        // other pages, hence the look at the current screen one frame later.
        if (way == 0) tap(SDL_SCANCODE_ESCAPE);
        if (way == 1) tap(SDL_SCANCODE_RETURN);
        if (way == 2) {
            menus->setCursor(604, 298);  // the OK box's far corner
            mouseButton(true);
            mouseButton(false);
            frame();
        }
        ASSERT_EQ(career->state.cars.size(), 2u) << way;
        EXPECT_EQ(game::stringFromCharField(newestCar().name), "q");
        frame();
        EXPECT_EQ(menus->currentId, kCarShopperScreen) << "the confirming key does not leave the page";
    }
}

TEST_F(ShopperTest, ARefusedPurchaseOnlyLogsItsWarning) {
    openNameEntry();
    // Marked while the name popup is open, so the sale has to be refused at the moment of buying,
    // after the price was already accepted.
    career->state.lotSold[0] = 1;  // sold meanwhile
    const std::int32_t money = career->state.money;
    tvx::test::LogCapture log;
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(log.count("shopper: buy car 0: already_sold"), 1) << log.text();
    EXPECT_EQ(career->state.cars.size(), 1u);
    EXPECT_EQ(career->state.money, money);
    frame();
    EXPECT_EQ(menus->currentId, kCarShopperScreen);
    EXPECT_FALSE(drawn("menu\\shopper_cars\\shopper_cars_selected.tga"));
}

// A sold advert can still be selected, but its second click must not lead to the purchase
// question.
TEST_F(ShopperTest, ASecondClickOnASoldAdDeselectsIt) {
    career->state.lotSold[0] = 1;
    go(kCarShopperScreen);
    click(kAd0);
    EXPECT_TRUE(drawn("menu\\shopper_cars\\shopper_cars_selected.tga"));
    click(kAd0);
    frame();
    EXPECT_FALSE(drawn("menu\\shopper_cars\\shopper_cars_selected.tga"));
    EXPECT_FALSE(drawn("menu\\shopper_cars\\shopper_cars_yousure_popup.JPG"));
}

TEST_F(ShopperTest, EveryAdShowsItsCatalogueCarsPicture) {
    go(kCarShopperScreen);
    for (std::size_t s = 0; s < 6; ++s) {
        const game::OwnedCar& lotCar = career->state.lot[s];
        const std::int32_t c = career->data().findCarNoCase(game::stringFromCharField(lotCar.ini));
        // Has to stop the test here: -1 for an unknown car would turn into a huge index in the
        // cast below. The picture's file name is the catalogue car's text3.
        ASSERT_GE(c, 0);
        EXPECT_TRUE(drawn(career->data().cars[static_cast<std::size_t>(c)].text3)) << s;
        EXPECT_TRUE(printedText(fmt::format("${}", lotPrice(s))));
    }
}

TEST_F(ShopperTest, TheEventsTabOpensTheTourPageInTheTourWeek) {
    struct Case {
        std::uint32_t week;
        std::int32_t screen;
    };
    // The tour weeks lie 48 apart. Weeks 19 and 21 are the neighbours of the first one, and 44 is
    // halfway between 20 and 68.
    for (const Case c : {Case{20, kTourPageScreen}, Case{68, kTourPageScreen}, Case{116, kTourPageScreen},
                         Case{19, kEventPageScreen}, Case{21, kEventPageScreen}, Case{44, kEventPageScreen}}) {
        for (const std::int32_t page : {kCarShopperScreen, kPartShopper}) {
            // Three hours into the week: week 20 gives 20 * 36 + 3 = 723.
            career->state.hours = c.week * 36 + 3;
            go(page);
            click(page == kCarShopperScreen ? kEventsTab : kUsedPartsEventsTab);
            EXPECT_EQ(menus->currentId, c.screen) << "week " << c.week << " page " << page;
        }
    }
    // Without a career there is no week to judge by, so the tab falls back to the plain events
    // page.
    menus->career = nullptr;
    go(kCarShopperScreen);
    click(kEventsTab);
    EXPECT_EQ(menus->currentId, kEventPageScreen) << "without a career";
}

TEST_F(ShopperTest, ViewCarShowsTheSelectedUnsoldCarInTheShowroom) {
    go(kCarShopperScreen);
    click(kViewCar);  // nothing selected
    EXPECT_TRUE(startedRaces.empty());
    career->state.lotSold[1] = 1;
    click(kAd1);
    click(kViewCar);
    EXPECT_TRUE(startedRaces.empty()) << "a sold car";
    // A value other than the expected 0, so the check at the end proves that viewing the car wrote
    // the location.
    shopReturn().location = 3;
    click(kAd0);
    click(kViewCar);
    ASSERT_EQ(startedRaces.size(), 1u);
    EXPECT_EQ(startedRaces[0].kind, race::RaceKind::Showroom);
    EXPECT_EQ(startedRaces[0].levelFile, "AUTOSALES.LVL");
    EXPECT_EQ(shopReturn().location, 0);
}

TEST_F(ShopperTest, ANewCareerCanAffordALotCar) {
    // It is enough that one of the six is within the limit. The limit is a plain number; the
    // started career's own money is not read here.
    std::int32_t cheapest = lotPrice(0);
    for (std::size_t s = 1; s < 6; ++s) cheapest = std::min(cheapest, lotPrice(s));
    EXPECT_LE(cheapest, 5000);
}

// --- used parts ----------------------------------------------------------------------

class UsedPartsTest : public ShopTest {
protected:
    UsedPartsTest() { start(); }

    // The index points into the catalogue's parts. The life of 3 is a mark to recognise the part
    // by once it has been bought and lies on the shelf.
    game::PartInstance usedPart(std::int32_t index) {
        game::PartInstance p;
        p.index = index;
        p.life = 3;
        return p;
    }

    // Goes through the whole catalogue and counts the sprites drawn from each part's image file. A
    // file named by two parts would be counted twice, so the parts put in the lot need pictures of
    // their own.
    std::size_t partPicturesDrawn() {
        std::size_t n = 0;
        for (const game::CatalogPart& part : career->data().parts) n += spritesOf(part.imageFile).size();
        return n;
    }
};

TEST_F(UsedPartsTest, AtMostFifteenPicturesAndNoneAfterAMissingPart) {
    auto& used = career->state.usedParts;
    used.clear();
    // Catalogue parts 10 to 26, each used once: two more than the page draws.
    for (int i = 0; i < 17; ++i) used.push_back(usedPart(10 + i));
    go(kPartShopper);
    EXPECT_EQ(partPicturesDrawn(), 15u);

    // Slots 0 to 3 come before the gap, hence four pictures. Slot 5 still holds a valid part, but
    // two clicks on it must neither select it nor ask, as it lies behind the gap.
    used[4].index = -1;
    go(kPartShopper);
    EXPECT_EQ(partPicturesDrawn(), 4u);
    click(244 - 4 * 5);  // an advert after the stop
    click(244 - 4 * 5);
    EXPECT_FALSE(drawn("menu\\generic\\garage_select.tga"));
    EXPECT_FALSE(drawn("menu\\shopper_parts\\shopper_parts_popup_yousure.JPG"));
}

TEST_F(UsedPartsTest, BuyingAUsedPartAndARefusal) {
    auto& used = career->state.usedParts;
    used.assign({usedPart(12), usedPart(13)});
    const std::int32_t price = career->data().parts[12].usedLotPrice();
    career->state.money = price;
    go(kPartShopper);
    EXPECT_TRUE(printedText(fmt::format("${}", price)));
    click(244);
    click(244);
    ASSERT_TRUE(drawn("menu\\shopper_parts\\shopper_parts_popup_yousure.JPG"));
    tap(SDL_SCANCODE_Y);
    frame();
    EXPECT_EQ(career->state.money, 0);
    ASSERT_EQ(career->state.shelf.size(), 1u);
    EXPECT_EQ(career->state.shelf[0].life, 3u);
    EXPECT_TRUE(printedText("Sold"));
    EXPECT_FALSE(drawn("menu\\generic\\garage_select.tga"));

    // The first purchase took the money to 0, so the second advert must be refused. Its selection
    // is gone as soon as the popup shows, which is why two clicks are needed again later.
    click(240);
    click(240);
    EXPECT_TRUE(drawn("menu\\shopper_parts\\shopper_parts_popup_nomoney.JPG"));
    EXPECT_FALSE(drawn("menu\\generic\\garage_select.tga"));
    tap(SDL_SCANCODE_SPACE);

    career->state.money = 100000;
    click(240);
    click(240);
    ASSERT_TRUE(drawn("menu\\shopper_parts\\shopper_parts_popup_yousure.JPG"));
    // The popup still stands for advert 1, which the empty list no longer has. The purchase must
    // notice this on Y, log bad_index and leave the money alone.
    used.clear();  // the lot changed under the popup
    tvx::test::LogCapture log;
    tap(SDL_SCANCODE_Y);
    EXPECT_EQ(log.count("shopper: buy part 1: bad_index"), 1) << log.text();
    EXPECT_EQ(career->state.money, 100000);
}

TEST_F(UsedPartsTest, TheVoiceTipPlaysOnTheFirstVisitOnly) {
    const auto voice = static_cast<std::int32_t>(audio::UiSound::Shopper);
    go(kPartShopper);
    EXPECT_TRUE(menus->isSoundPlaying(voice));
    click(kUsedPartsEventsTab);
    EXPECT_TRUE(menus->isSoundPlaying(voice)) << "the events tab keeps it";
    go(kPartShopper);
    // Leaving by Escape stops the voice, unlike the events tab. It has to be silent before the
    // next visit, or that visit could not show that the tip is not started again.
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(menus->isSoundPlaying(voice));
    EXPECT_EQ(menus->currentId, kGarageScreen);
    go(kPartShopper);
    EXPECT_FALSE(menus->isSoundPlaying(voice)) << "not again on a later visit";
    click(kVoiceTip);
    EXPECT_TRUE(menus->isSoundPlaying(voice)) << "its button plays it again";
}

}  // namespace
}  // namespace tvx::career_ui
