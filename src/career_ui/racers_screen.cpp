// The racers of a map location (11): six street racers drawn for the visit,
// the player's time, respect and money, and the selected racer's name, time,
// respect asked and stake (with the prize part of the one racer that offers
// one). A challenge with enough money and respect is booked for money;
// without the money the racer offers a race for pink slips.

#include <fmt/format.h>

#include <array>

#include "audio/ui_sounds.h"
#include "career_ui/screen_flow.h"
#include "career_ui/screen_parts.h"
#include "core/log.h"
#include "game/career.h"
#include "game/game_data.h"
#include "ui/menu_system.h"

namespace tvx::career_ui {

namespace {

// Lets the player pick a street racer and turns the pick into a booked race. On entry it loads its
// images in a fixed order and makes a roster; clicks and keys then move the selection or call
// challenge(), which books nothing and only raises a flag for one of three messages. The update
// pass reads those flags before the normal keys, and books once the player agrees to the race or
// to pink slips. Drawing reads the same flags, and needs a ready roster and a career for the racer
// rows.
constexpr auto kVoiceOver = static_cast<std::int32_t>(audio::UiSound::OpponentScreen);
constexpr std::int32_t kVoiceHint = 11;
constexpr std::int32_t kSlots = 6;
constexpr std::int32_t kVariants = 10;
constexpr int kDikUp = 200;
constexpr int kDikDown = 208;

// Puts the value in the top byte: 0xF8 becomes 0xF8000000, which is negative as a signed number.
// Compare these keys for equality only, not by size.
constexpr std::int32_t key(std::uint32_t topByte) { return static_cast<std::int32_t>(topByte << 24); }

// The pick keys of the six racer rows, by roster slot.
constexpr std::array<std::uint32_t, kSlots> kRowKeys{0xF8, 0xF0, 0xFF, 0xEC, 0xF4, 0xFC};
// The position is both the location number and the image index, because enter() adds these
// pictures first: location 2 draws "mainstreet".
constexpr std::array<const char*, 5> kLocationNames{"country", "business", "mainstreet", "river", "lakefront"};

// Image indices, in the order enter adds them.
enum Image : std::int32_t {
    // These must match the add calls in enter(): 0 to 4 are the locations, 5 to 14 the "yes"
    // messages, 15 to 24 the "no" messages, and 25 is the slips popup. An image added or moved in
    // between shifts every index after it.
    kAccepted = 5,
    kRefused = 15,
    kPartOffer = 26,
    kCheckmark = 27,
    kVoiceTip = 28,
    kRacerPicture = 29,
    kRacerHighlight = 35,
    kPrizePicture = 41,
};

// Returns -1 for a key that belongs to no row, which lets onClick go on to the other buttons.
std::int32_t slotOfKey(std::int32_t pickKey) {
    for (std::size_t s = 0; s < kRowKeys.size(); ++s) {
        if (key(kRowKeys[s]) == pickKey) return static_cast<std::int32_t>(s);
    }
    return -1;
}

// "<name without its last four characters>_roll.jpg".
std::string highlightOf(const std::string& picture) {
    // "abc.jpg" gives "abc_roll.jpg". A name of four characters or fewer comes back unchanged,
    // which also keeps the length given to substr from wrapping around.
    return picture.size() <= 4 ? picture : picture.substr(0, picture.size() - 4) + "_roll.jpg";
}

class RacersScreen final : public ui::Screen {
public:
    explicit RacersScreen(ui::MenuSystem& m)
        : Screen(m, kRacersScreen, "menu\\racers\\racers_background.jpg", "menu\\racers\\racers_hit.tga",
                 "menu\\racers\\racers_ref.tga") {}

    void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) override {
        drawPopups();
        // The normal hover picture is held back while popup buttons or one of the two messages are
        // showing, so nothing behind them lights up.
        if (!drawPopupButtons() && !respectTooLow && !confirmShown) Screen::drawHover(pickKey, dx, dy);
    }

    void drawOptionStates() override {
        drawRefImage(kVoiceTip);
        drawRefImage(location);
        // The row and text helpers use the career without testing it, so this check has to come
        // first.
        if (rosterReady && menus.career != nullptr) {
            for (std::int32_t s = 0; s < kSlots; ++s) drawRow(s);
            drawTexts();
        }
        if (respectTooLow) {
            drawRefImage(kRefused + messageVariant);
        } else if (confirmShown) {
            // The racer with the prize part has one fixed message. The others use messageVariant,
            // which challenge() keeps below 10, so the last "yes" picture is 5 + 9 = 14.
            drawRefImage(selectedSlot == roster.prizeSlot ? kPartOffer : kAccepted + messageVariant);
        }
        Screen::drawOptionStates();
    }

    void onClick(std::int32_t pickKey) override {
        // With a message up, the click is not used here; update() sees it through menus.clicked
        // and closes the message.
        if (respectTooLow || slipsPopupShown || confirmShown || !rosterReady) return;
        if (const std::int32_t s = slotOfKey(pickKey); s >= 0) {
            // The first click on a row selects it, and a second click on the same row challenges
            // that racer.
            if (s == selectedSlot) {
                challenge();
            } else {
                selectedSlot = s;
            }
            return;
        }
        if (cycleOption(pickKey)) return;
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        // The case numbers are the reference ids given to addRollover in enter(); change both
        // together.
        switch (rollovers[static_cast<std::size_t>(index)].refId) {
        case 6: menus.playSound(kVoiceOver); break;
        case 19: challenge(); break;
        case 20: toMap(); break;
        default: break;
        }
    }

    void update() override {
        const ui::PopupResult answer = handlePopups();
        // The slips popup is the only one this screen adds, so an accepted answer means a race for
        // pink slips.
        if (answer.closed && answer.accepted && rosterReady) book(true);
        // A popup answer ends the pass, so the same key press is not also used by the branches
        // below.
        if (answer.popup != 0) return;
        ui::KeyState& keys = menus.keys;
        if (confirmShown) {
            // Escape is tested before consumeAnyKey(), which would otherwise take it as a yes and
            // book the race.
            if (keys.consume(ui::kDikEscape)) {
                confirmShown = false;
                return;
            }
            // The key that confirms is taken here, so that it does not reach
            // the next screen as well.
            if (consumeAnyKey() || menus.clicked) {
                menus.clicked = false;
                respectTooLow = confirmShown = false;
                if (rosterReady) book(false);
            }
            return;
        }
        // Here Escape needs no case of its own, since any key or click just closes the refusal.
        if (respectTooLow) {
            if (consumeAnyKey() || menus.clicked) {
                menus.clicked = false;
                respectTooLow = false;
            }
            return;
        }
        if (keys.consume(ui::kDikEscape)) {
            toMap();
        } else if (keys.consume(kDikUp)) {
            if (selectedSlot > 0) --selectedSlot;
        } else if (keys.consume(kDikDown)) {
            // The selection stops at both ends and does not wrap: from 4 it can still move to 5,
            // the last row.
            if (selectedSlot <= 4) ++selectedSlot;
        } else if (keys.consume(ui::kDikReturn)) {
            if (rosterReady) challenge();
        }
    }

    void enter() override {
        loadRefMap();
        selectedSlot = 0;
        location = shopReturn().location;
        // The location picks one of the five pictures above, so a value outside 0 to 4, such as 5,
        // falls back to 0.
        if (location < 0 || location >= static_cast<std::int32_t>(kLocationNames.size())) location = 0;
        confirmShown = slipsPopupShown = respectTooLow = false;
        for (const char* name : kLocationNames) {
            addStateImage(fmt::format("menu\\racers\\racer_location_{}.jpg", name), 0, 0, 0, false);
        }
        for (int i = 1; i <= kVariants; ++i) addStateImage(fmt::format("menu\\racers\\racers_yes_{:02}.jpg", i), 7, 0, 0, false);
        for (int i = 1; i <= kVariants; ++i) addStateImage(fmt::format("menu\\racers\\racers_no_{:02}.jpg", i), 7, 0, 0, false);
        // The popup gets the address of the flag, so setting slipsPopupShown in challenge() is
        // enough to open it.
        addPopup("menu\\racers\\racers_slips_popup.jpg", &slipsPopupShown, 1, 212, 194);
        addStateImage("menu\\racers\\racers_part_popup.jpg", 7, 0, 0, true);
        addStateImage("menu\\racers\\Checkmark.tga", 0, 0, 0, true);
        addStateImage("menu\\generic\\voicetip.jpg", 6, 0, 0, false);
        rosterReady = false;
        // While preloading, or without a career, no roster is made and the racer pictures are not
        // added. rosterReady stays false and keeps drawing, clicks and booking away from them.
        if (!menus.preloading && menus.career != nullptr) {
            roster = game::makeLocationRoster(*menus.career, location);
            rosterReady = true;
            // The roster gives the starting variant, and challenge() steps it before a message is
            // shown: a mood of 3 shows variant 4 first.
            messageVariant = roster.rosterMood;
            // Must directly follow the voice tip image, so that the racer pictures start at index
            // 29.
            addRacerPictures();
        }
        addRollover("menu\\generic\\voicetip_roll.jpg", 6, key(0xE0), 0, 0, false);
        addRollover("menu\\racers\\racers_back_roll.jpg", 20, key(0xE8), 0, 0, false);
        addRollover("menu\\racers\\racers_race_roll.jpg", 19, key(0xE4), 0, 0, false);
        if (menus.firstTime(kVoiceHint)) menus.playSound(kVoiceOver);
    }

    game::StreetRoster roster;
    bool rosterReady = false;
    std::int32_t selectedSlot = 0;
    std::int32_t location = 0;
    std::int32_t messageVariant = 0;
    bool slipsPopupShown = false;
    bool respectTooLow = false;
    bool confirmShown = false;

private:
    // The catalogue racer of a roster slot, or null when it lies outside the
    // catalogue.
    const game::CatalogRacer* racerOf(std::int32_t slot) const {
        const std::int32_t index = racerIndex(slot);
        const auto& racers = menus.career->data().racers;
        if (index < 0 || static_cast<std::size_t>(index) >= racers.size()) return nullptr;
        return &racers[static_cast<std::size_t>(index)];
    }

    std::int32_t racerIndex(std::int32_t slot) const {
        // Each tier takes ten places in the catalogue: tier 2 with slot value 7 is racer 27.
        // startStreetRace works out matchRacer with the same sum.
        return roster.tier * 10 + roster.racerSlots[static_cast<std::size_t>(slot)];
    }

    const game::CatalogPart* prizePart() const { return roster.prizePart.catalogPart(menus.career->data()); }

    void addRacerPictures() {
        for (std::int32_t s = 0; s < kSlots; ++s) {
            const game::CatalogRacer* racer = racerOf(s);
            // The call is made for a missing racer too, so that the number of calls, and with it
            // the indices of the highlights and the prize picture, does not depend on the roster.
            addStateImage(racer != nullptr ? racer->text0 : std::string(), 8 + s, 0, 0, false);
        }
        for (std::int32_t s = 0; s < kSlots; ++s) {
            const game::CatalogRacer* racer = racerOf(s);
            addStateImage(racer != nullptr ? highlightOf(racer->text0) : std::string(), 8 + s, 0, 0, false);
        }
        const game::CatalogPart* part = prizePart();
        addStateImage(part != nullptr ? part->imageFile : std::string(), 16, 0, 0, false);
    }

    void drawRow(std::int32_t s) {
        if (racerOf(s) == nullptr) return;
        if (s == selectedSlot) {
            drawRefImage(kRacerHighlight + s);
            if (s == roster.prizeSlot && prizePart() != nullptr) drawRefImage(kPrizePicture);
        } else {
            drawRefImage(kRacerPicture + s);
        }
        // The cast is sound because racerOf() has already turned away a negative index. A racer
        // beyond the end of the win list gets no checkmark.
        const auto index = static_cast<std::size_t>(racerIndex(s));
        const auto& wins = menus.career->state.racerWins;
        if (index < wins.size() && wins[index] > 0) drawAtRef(*this, kCheckmark, 8 + s);
    }

    void drawTexts() {
        const game::Career& career = *menus.career;
        textAtRef(*this, kLargeFont, 1, 0, 0, calendarText(career.state.hours));
        textAtRef(*this, kLargeFont, 4, 4, 0, timeOrDashes(career.state.bestEt, 99.0));
        textAtRef(*this, kLargeFont, 5, 4, 0, fmt::format("{}", career.state.totalRespect(career.data())));
        textAtRef(*this, kLargeFont, 3, 4, 0, fmt::format("${}", career.state.money));
        const game::CatalogRacer* racer = racerOf(selectedSlot);
        if (racer == nullptr) return;
        textAtRef(*this, kSmallFont, 14, 4, 0, racer->text1);
        textAtRef(*this, kSmallFont, 15, 4, 0, fmt::format("{:4.2f}", racer->number2));
        textAtRef(*this, kSmallFont, 17, 4, 0, fmt::format("{}", racer->requiredRespect));
        std::string value = fmt::format("${}", career.racerValue(racerIndex(selectedSlot)));
        const game::CatalogPart* part = prizePart();
        if (selectedSlot == roster.prizeSlot && part != nullptr) {
            // For example "$500" becomes "$500 - Part(name)", and only while the prize racer is
            // selected.
            value = fmt::format("{} - Part({})", value, part->displayName);
        }
        textAtRef(*this, kSmallFont, 18, 4, 0, value);
    }

    // Money is tested before respect, so a player short of both gets the pink slip offer and not
    // the refusal.
    void challenge() {
        menus.stopSound(kVoiceOver);
        // Stepped on each challenge so that repeated tries show different pictures; after 9 it
        // goes back to 0.
        messageVariant = (messageVariant + 1) % kVariants;
        if (menus.career == nullptr || !rosterReady) return;
        const game::CatalogRacer* racer = racerOf(selectedSlot);
        if (racer == nullptr) return;
        const game::Career& career = *menus.career;
        // Having exactly the stake is enough.
        if (career.state.money < career.racerValue(racerIndex(selectedSlot))) {
            slipsPopupShown = true;
            return;
        }
        // Respect may fall short by up to 8: if 50 is asked, 42 passes (42 + 8 = 50) and 41 is
        // refused.
        if (career.state.totalRespect(career.data()) + 8 < racer->requiredRespect) {
            respectTooLow = true;
        } else {
            confirmShown = true;
        }
    }

    void book(bool pinkSlip) {
        // startStreetRace changes the screen itself when it succeeds. On failure the player stays
        // here and only the log tells of it.
        if (!startStreetRace(menus, roster, selectedSlot, pinkSlip)) {
            core::logWarn("racers: street race refused (no car?)");
        }
    }

    void toMap() {
        menus.stopSound(kVoiceOver);
        menus.gotoScreen(kMapScreen);
    }

    bool consumeAnyKey() {
        for (int code = 1; code <= 255; ++code) {
            // Takes the first pressed code in rising order and leaves any other pressed keys
            // unconsumed.
            if (menus.keys.consume(code)) return true;
        }
        return false;
    }
};

}  // namespace

std::unique_ptr<ui::Screen> makeRacersScreen(ui::MenuSystem& menus) { return std::make_unique<RacersScreen>(menus); }

}  // namespace tvx::career_ui
