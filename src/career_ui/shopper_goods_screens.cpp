// The shopper's two pages of goods: the used-car lot (screen 18), where a
// car is bought and named or looked at in the showroom, and the used-part
// lot (screen 19). Both share the shopper's tabs and paper popups.

#include <fmt/format.h>

#include <cctype>
#include <string>

#include "audio/ui_sounds.h"
#include "career_ui/screen_flow.h"
#include "career_ui/screen_parts.h"
#include "core/log.h"
#include "game/career.h"
#include "game/career_calendar.h"
#include "game/career_tables.h"
#include "game/game_data.h"
#include "game/text_helpers.h"
#include "race/race_builders.h"
#include "race/race_setup.h"
#include "ui/menu_system.h"

namespace tvx::career_ui {

namespace {

// The spoken hint of the parts page, played on the first visit and again from its voice tip
// button.
constexpr auto kShopperVoice = static_cast<std::int32_t>(audio::UiSound::Shopper);
constexpr std::int32_t kPartPageHint = 19;
constexpr std::int32_t kTourWeek = 20;

constexpr std::int32_t key(std::uint32_t topByte) { return static_cast<std::int32_t>(topByte << 24); }

// The events tab: the tour page in the tour week of a career, else the events page.
std::int32_t eventsTabScreen(const ui::MenuSystem& menus) {
    if (menus.career == nullptr) return kEventPageScreen;
    const game::CalendarTime t = game::splitCalendarHours(menus.career->state.hours);
    // The week is taken modulo 48, so the tour week comes round again: weeks 20, 68 and 116 all
    // open the tour page.
    return t.week % 48 == kTourWeek ? kTourPageScreen : kEventPageScreen;
}

// --- used cars -----------------------------------------------------------------------

constexpr std::int32_t kLotSlots = 6;
// This and the next three tables are indexed by lot slot and must stay in step: slot 3 has its
// picture at ref 12, its description at 15, its price at 18 and its click key 232.
constexpr std::array<std::int32_t, kLotSlots> kPictureRefs{3, 4, 5, 12, 13, 14};
constexpr std::array<std::int32_t, kLotSlots> kDescriptionRefs{6, 7, 8, 15, 16, 17};
constexpr std::array<std::int32_t, kLotSlots> kPriceRefs{9, 10, 11, 18, 19, 20};
constexpr std::array<std::uint32_t, kLotSlots> kAdKeys{244, 240, 236, 232, 228, 224};
// Both the number of description images loaded and the divisor that maps a car's lotImage onto
// them.
constexpr std::int32_t kDescriptions = 17;
constexpr std::size_t kNameLength = 20;

// The name-entry popup and its OK box, edges included.
constexpr std::int32_t kPopupX = 212, kPopupY = 194;
constexpr std::int32_t kNameX = 238, kNameY = 274;
// The name popup is drawn by hand and not added with addPopup, so its OK button needs its own box
// for the hit test.
constexpr std::int32_t kOkLeft = 538, kOkTop = 266, kOkRight = 604, kOkBottom = 298;

// The values are image numbers in the order enter() adds them. The two popups take 5 and 6, the 17
// descriptions 7 to 23, and the catalogue's car pictures start at 24.
enum CarImage : std::int32_t { kCarTab, kSold, kSelected, kNamePopup, kOkHighlight, kFirstDescription = 7,
                               kFirstCarPicture = 24 };

bool onOkBox(const ui::MenuSystem& menus) {
    return menus.cursorX >= kOkLeft && menus.cursorX <= kOkRight && menus.cursorY >= kOkTop &&
           menus.cursorY <= kOkBottom;
}

std::int32_t adOf(std::int32_t pickKey) {
    for (std::size_t i = 0; i < kAdKeys.size(); ++i) {
        // Key 236, for example, is slot 2. A key that is no ad gives -1, and the click goes on to
        // the buttons.
        if (pickKey == key(kAdKeys[i])) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// A purchase passes through several states: a first click sets selectedAd, a second opens the
// confirmation, accepting it starts nameEntry, and confirming the name buys the car. selectedAd
// must hold the slot through all of them, since typeName() buys by it.
class ShopperCars final : public ui::Screen {
public:
    explicit ShopperCars(ui::MenuSystem& m)
        : Screen(m, kCarShopperScreen, "menu\\shopper_cars\\shopper_cars_background.jpg",
                 "menu\\shopper_cars\\shopper_cars_hit.tga", "menu\\shopper_cars\\shopper_cars_ref.tga") {}

    void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) override {
        if (drawPopupButtons()) return;
        // While a name is typed only the OK box can light up; the page's buttons stay dark.
        if (!nameEntry) {
            Screen::drawHover(pickKey, dx, dy);
        } else if (onOkBox(menus)) {
            drawRollover(kOkHighlight, kOkLeft, kOkTop);
        }
    }

    void drawOptionStates() override {
        drawAtRef(*this, kCarTab, 0);
        if (const game::Career* career = menus.career) {
            for (std::int32_t i = 0; i < kLotSlots; ++i) drawAd(*career, i);
            textAtRef(*this, kLargeFont, 22, 4, 4, fmt::format("${}", career->state.money));
        }
        // Drawn after the ads so that the paper and the name typed so far cover them.
        if (nameEntry) {
            drawRollover(kNamePopup, kPopupX, kPopupY);
            drawText(kLargeFont, kNameX, kNameY, carName);
        }
        drawPopups();
        Screen::drawOptionStates();
    }

    void onClick(std::int32_t pickKey) override {
        // During name entry the click on OK is handled by typeName(), not here.
        if (confirmPopup || noMoneyPopup || nameEntry) return;
        if (const std::int32_t ad = adOf(pickKey); ad >= 0) {
            // The first click only marks the ad. A second click on the same ad asks to buy, or
            // unmarks it when the car is sold.
            if (ad != selectedAd) {
                selectedAd = ad;
                return;
            }
            game::Career* career = menus.career;
            if (career == nullptr) return;
            const auto slot = static_cast<std::size_t>(ad);
            if (career->state.lotSold[slot] != 0) {
                selectedAd = -1;
            } else if (career->state.money < game::carLotPrice(career->data(), career->state.lot[slot])) {
                // Money equal to the price is enough. Nothing is charged until buyLotCar() runs
                // after the naming.
                noMoneyPopup = true;
            } else {
                confirmPopup = true;
            }
            return;
        }
        if (cycleOption(pickKey)) return;
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        switch (rollovers[static_cast<std::size_t>(index)].refId) {
        case 1: return menus.gotoScreen(kPartShopperScreen);
        case 2: return menus.gotoScreen(eventsTabScreen(menus));
        case 21: return viewCar();
        case 23: return menus.gotoScreen(kGarageScreen);
        default: return;
        }
    }

    void update() override {
        const ui::PopupResult answer = handlePopups();
        // The refused car is unmarked while the popup is up, and the return keeps Escape from
        // leaving the page.
        if (noMoneyPopup) {
            selectedAd = -1;
            return;
        }
        if (answer.closed) {
            // Popup 2 is the confirmation, the second one added in enter(). Accepting it only
            // starts the naming, and selectedAd is kept for the purchase.
            if (answer.popup == 2 && answer.accepted) {
                nameEntry = true;
                carName.clear();
            } else {
                selectedAd = -1;
            }
            return;
        }
        if (confirmPopup) return;
        // Escape means "back" only outside name entry; during it, typeName() takes the same key as
        // a confirmation.
        if (!nameEntry) {
            if (menus.keys.consume(ui::kDikEscape)) menus.gotoScreen(kGarageScreen);
            return;
        }
        typeName();
    }

    void enter() override {
        loadRefMap();
        nameEntry = confirmPopup = noMoneyPopup = false;
        // The order of the image and popup calls must match CarImage; one added in between shifts
        // the descriptions and car pictures.
        addStateImage("menu\\shopper_cars\\shopper_cars_autodeals_roll.jpg", 0, 0, 0, false);
        addStateImage("menu\\shopper_cars\\shopper_cars_sold.tga", 0, 0, 0, true);
        addStateImage("menu\\shopper_cars\\shopper_cars_selected.tga", 0, 0, 0, true);
        addStateImage("menu\\shopper_cars\\shopper_cars_namecar_popup.JPG", 0, 0, 0, false);
        addStateImage("menu\\generic\\popup_paper_ok_roll.JPG", 0, 0, 0, false);
        addPopup("menu\\shopper_cars\\shopper_cars_nomoney_popup.JPG", &noMoneyPopup, 0, kPopupX, kPopupY);
        addPopup("menu\\shopper_cars\\shopper_cars_yousure_popup.JPG", &confirmPopup, 1, kPopupX, kPopupY);
        for (std::int32_t d = 1; d <= kDescriptions; ++d) {
            addStateImage(fmt::format("menu\\shopper_cars\\shopper_cars_desc_{:02}.jpg", d), 0, 0, 0, false);
        }
        // One picture for each catalogue car, in catalogue order, so that image kFirstCarPicture +
        // c belongs to car c. Without a career none are loaded and the count stays 0.
        carImageCount = 0;
        if (menus.career != nullptr) {
            for (const game::CatalogCar& car : menus.career->data().cars) {
                addStateImage(car.text3, 0, 0, 0, false);
                ++carImageCount;
            }
        }
        addRollover("menu\\shopper_cars\\shopper_cars_autoparts_roll.jpg", 1, key(252), 0, 0, false);
        addRollover("menu\\shopper_cars\\shopper_cars_events_roll.jpg", 2, key(248), 0, 0, false);
        addRollover("menu\\shopper_cars\\shopper_cars_viewcar_roll.jpg", 21, key(216), 0, 0, false);
        addRollover("menu\\shopper_cars\\shopper_cars_back_roll.jpg", 23, key(220), 0, 0, false);
    }

    std::int32_t selectedAd = -1;
    std::int32_t carImageCount = 0;
    std::string carName;
    bool confirmPopup = false;
    bool noMoneyPopup = false;
    bool nameEntry = false;

private:
    void drawAd(const game::Career& career, std::int32_t i) {
        const auto slot = static_cast<std::size_t>(i);
        const game::OwnedCar& car = career.state.lot[slot];
        // The car in the lot is matched to its catalogue entry by ini name, ignoring case, because
        // the pictures are numbered by catalogue index.
        const std::int32_t c = career.data().findCarNoCase(game::stringFromCharField(car.ini));
        const std::int32_t picture = kPictureRefs[slot];
        // The second test keeps to the pictures enter() really added; a car that is not found (-1)
        // gets none.
        if (c >= 0 && c < carImageCount) drawAtRef(*this, kFirstCarPicture + c, picture);
        // The sold and selected marks use the picture's ref and are drawn after it, so they lie on
        // top.
        if (career.state.lotSold[slot] != 0) drawAtRef(*this, kSold, picture);
        if (i == selectedAd) drawAtRef(*this, kSelected, picture);
        // A lotImage beyond the last description wraps round: 20 % 17 is 3, which is image 10, the
        // fourth description.
        drawAtRef(*this, kFirstDescription + career.state.lotImage[slot] % kDescriptions, kDescriptionRefs[slot]);
        textAtRef(*this, kLargeFont, kPriceRefs[slot], 0, 0, fmt::format("${}", game::carLotPrice(career.data(), car)));
    }

    // Every key typed since the last frame in the order typed (letters,
    // digits, Space and Backspace), then the confirmation.
    void typeName() {
        ui::KeyState& keys = menus.keys;
        // Empties the queue each frame, so fast typing between two frames loses nothing and keeps
        // its order.
        while (const std::optional<ui::KeyPress> press = keys.takeTyped()) {
            if (press->code == ui::kDikBackspace) {
                // Backspace on an empty name is used up without effect.
                if (!carName.empty()) carName.pop_back();
                continue;
            }
            const char c = press->code == ui::kDikSpace ? ' ' : ui::dikToChar(press->code);
            // Characters past the length limit are taken from the queue and dropped. The cast is
            // needed because isalnum is undefined for negative char values.
            if ((c == ' ' || std::isalnum(static_cast<unsigned char>(c)) != 0) && carName.size() < kNameLength) {
                // Without Shift a letter is stored in lower case; digits and the space are the
                // same either way.
                carName.push_back(press->shift ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            }
        }

        bool confirmed = false;
        if (menus.clicked && onOkBox(menus)) {
            // The click is used up here so that it does not count for anything else.
            menus.clicked = false;
            // A waiting Escape or Return is taken along with the click. An Escape left over would
            // close the page next frame, once nameEntry is off.
            if (!keys.consume(ui::kDikEscape)) keys.consume(ui::kDikReturn);
            confirmed = true;
        } else {
            // Both keys confirm, so once the naming has begun there is no way to call off the
            // purchase from the keyboard.
            confirmed = keys.consume(ui::kDikEscape) || keys.consume(ui::kDikReturn);
        }
        if (!confirmed) return;
        if (game::Career* career = menus.career) {
            // The one place where the page buys a car. The name goes over as typed and may be
            // empty.
            const game::CareerStatus status = career->buyLotCar(static_cast<std::uint32_t>(selectedAd), carName);
            if (status != game::CareerStatus::ok) {
                core::logWarn("shopper: buy car {}: {}", selectedAd, game::careerStatusName(status));
            }
        }
        // The naming ends whether or not the career agreed; a refusal is only logged.
        selectedAd = -1;
        nameEntry = false;
    }

public:
    void viewCar() {
        game::Career* career = menus.career;
        if (career == nullptr || selectedAd < 0 || selectedAd >= kLotSlots) return;
        const auto slot = static_cast<std::size_t>(selectedAd);
        // A sold car can no longer be looked at, though its ad stays on the page.
        if (career->state.lotSold[slot] != 0) return;
        if (menus.vfs != nullptr) {
            // The set-up is built from the car still in the lot, so viewing buys nothing. It is
            // stored before raceRequested is raised below.
            race::setPendingRaceSetup(race::makeShowroomSetup(*career, *menus.vfs, career->state.lot[slot]));
        }
        // Puts the shared map location back to the first street location, whichever was visited
        // before.
        shopReturn().location = 0;
        menus.raceRequested = true;
    }
};

// --- used parts ----------------------------------------------------------------------

constexpr std::int32_t kUsedSlots = 15;

// Image numbers in the order enter() adds them; the two popups take 3 and 4, so the part pictures
// start at 5.
enum PartImage : std::int32_t { kPartTab, kPartVoiceTip, kPartSelect, kFirstPartPicture = 5 };

// Buying works as on the car page, with a first click to mark and a second to ask, but without a
// naming step. partImageCount, set in enter(), limits which slots are drawn and can be clicked.
class ShopperParts final : public ui::Screen {
public:
    explicit ShopperParts(ui::MenuSystem& m)
        : Screen(m, kPartShopperScreen, "menu\\shopper_parts\\shopper_parts_background.jpg",
                 "menu\\shopper_parts\\shopper_parts_hit.tga", "menu\\shopper_parts\\shopper_parts_ref.tga") {}

    void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) override {
        if (drawPopupButtons()) return;
        Screen::drawHover(pickKey, dx, dy);
    }

    void drawOptionStates() override {
        drawAtRef(*this, kPartTab, 1);
        drawAtRef(*this, kPartVoiceTip, 3);
        // Picture and text refs alternate: slot i has its picture at 2 * i + 4 and its text at 2 *
        // i + 5. The 15 slots fill refs 4 to 33, and the money follows at 34.
        for (std::int32_t i = 0; i < partImageCount; ++i) drawAtRef(*this, kFirstPartPicture + i, 2 * i + 4);
        if (selectedPart >= 0) drawAtRef(*this, kPartSelect, 2 * selectedPart + 4);
        Screen::drawOptionStates();
    }

    void drawOverlay(std::int32_t) override {
        if (const game::Career* career = menus.career) {
            const game::CareerState& state = career->state;
            for (std::int32_t i = 0; i < partImageCount; ++i) {
                const auto slot = static_cast<std::size_t>(i);
                const game::CatalogPart* part = state.usedParts[slot].catalogPart(career->data());
                if (part == nullptr) continue;
                textAtRef(*this, kSmallFont, 2 * i + 5, 4, 0, part->displayName);
                // The second line, 12 pixels below the name, shows "Sold" in place of the price; a
                // sold part keeps its slot and picture.
                textAtRef(*this, kSmallFont, 2 * i + 5, 4, 12,
                          state.usedPartSold[slot] != 0 ? std::string("Sold") : fmt::format("${}", part->usedLotPrice()));
            }
            textAtRef(*this, kLargeFont, 34, 4, 4, fmt::format("${}", state.money));
        }
        drawPopups();
    }

    void onClick(std::int32_t pickKey) override {
        if (noMoneyPopup || confirmPopup) return;
        for (std::int32_t i = 0; i < partImageCount; ++i) {
            // Slots 0 to 14 have the keys 244 down to 188 in steps of 4, which ends just above the
            // back button's 184.
            if (pickKey != key(244u - 4u * static_cast<std::uint32_t>(i))) continue;
            if (i != selectedPart) {
                selectedPart = i;
                return;
            }
            secondClick(i);
            return;
        }
        if (cycleOption(pickKey)) return;
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        switch (rollovers[static_cast<std::size_t>(index)].refId) {
        case 3: return menus.playSound(kShopperVoice);
        case 0:
            // The voice is stopped before the change of page, so the hint does not run on over the
            // next one.
            menus.stopSound(kShopperVoice);
            return menus.gotoScreen(kCarShopperScreen);
        case 2: return menus.gotoScreen(eventsTabScreen(menus));
        case 35:
            menus.stopSound(kShopperVoice);
            return menus.gotoScreen(kGarageScreen);
        default: return;
        }
    }

    void update() override {
        if (noMoneyPopup) selectedPart = -1;
        const ui::PopupResult answer = handlePopups();
        if (answer.closed) {
            // Popup 2 is the confirmation. The career is looked up again here because the page
            // also runs without one.
            if (answer.popup == 2 && answer.accepted && menus.career != nullptr) {
                const game::CareerStatus status = menus.career->buyUsedPart(selectedPart);
                if (status != game::CareerStatus::ok) {
                    core::logWarn("shopper: buy part {}: {}", selectedPart, game::careerStatusName(status));
                }
            }
            // Closing either popup unmarks the part, bought or not, so the next purchase starts
            // with a fresh first click.
            selectedPart = -1;
            return;
        }
        // Keeps Escape for the popup while one is open.
        if (noMoneyPopup || confirmPopup) return;
        if (menus.keys.consume(ui::kDikEscape)) {
            menus.stopSound(kShopperVoice);
            menus.gotoScreen(kGarageScreen);
        }
    }

    void enter() override {
        loadRefMap();
        noMoneyPopup = confirmPopup = false;
        addStateImage("menu\\shopper_parts\\shopper_parts_autoparts_roll.jpg", 1, 0, 0, false);
        addStateImage("menu\\generic\\voicetip.jpg", 3, 0, 0, false);
        addStateImage("menu\\generic\\garage_select.tga", 2, 0, 0, true);
        addPopup("menu\\shopper_parts\\shopper_parts_popup_nomoney.JPG", &noMoneyPopup, 0, 212, 194);
        addPopup("menu\\shopper_parts\\shopper_parts_popup_yousure.JPG", &confirmPopup, 1, 212, 194);
        partImageCount = 0;
        if (const game::Career* career = menus.career) {
            for (const game::PartInstance& used : career->state.usedParts) {
                // The ref map's picture and text pairs are used for 15 slots; further parts would
                // run into the money's ref.
                if (partImageCount >= kUsedSlots) break;
                const game::CatalogPart* part = used.catalogPart(career->data());
                // Stops at the first slot without a part or picture instead of skipping it, so
                // image number and slot stay equal. With slot 4 empty, slots 0 to 3 are shown and
                // later ones are not.
                if (part == nullptr || part->imageFile.empty()) break;
                addStateImage(part->imageFile, 0, 0, 0, false);
                ++partImageCount;
            }
        }
        addRollover("menu\\generic\\voicetip_roll.jpg", 3, key(180), 0, 0, false);
        addRollover("menu\\shopper_parts\\shopper_parts_autodeals_roll.jpg", 0, key(255), 0, 0, false);
        addRollover("menu\\shopper_parts\\shopper_parts_events_roll.jpg", 2, key(248), 0, 0, false);
        addRollover("menu\\shopper_parts\\shopper_parts_back_roll.jpg", 35, key(184), 0, 0, false);
        // firstTime() is asked last, so a preload or a page without a career does not ask it and
        // the hint is kept for the first real visit.
        if (menus.career != nullptr && !menus.preloading && menus.firstTime(kPartPageHint)) {
            menus.playSound(kShopperVoice);
        }
    }

    std::int32_t selectedPart = -1;
    std::int32_t partImageCount = 0;
    bool noMoneyPopup = false;
    bool confirmPopup = false;

private:
    void secondClick(std::int32_t i) {
        game::Career* career = menus.career;
        if (career == nullptr) return;
        const auto slot = static_cast<std::size_t>(i);
        // A second click on a sold part only unmarks it.
        if (career->state.usedPartSold[slot] != 0) {
            selectedPart = -1;
            return;
        }
        const game::CatalogPart* part = career->state.usedParts[slot].catalogPart(career->data());
        if (part == nullptr) return;
        // This only chooses the popup, and money equal to the price is enough. The purchase itself
        // happens in update() after the confirmation.
        if (career->state.money >= part->usedLotPrice()) {
            confirmPopup = true;
        } else {
            noMoneyPopup = true;
        }
    }
};

}  // namespace

std::unique_ptr<ui::Screen> makeCarShopperScreen(ui::MenuSystem& menus) { return std::make_unique<ShopperCars>(menus); }
std::unique_ptr<ui::Screen> makePartShopperScreen(ui::MenuSystem& menus) {
    return std::make_unique<ShopperParts>(menus);
}

}  // namespace tvx::career_ui
