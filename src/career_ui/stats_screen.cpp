// The street-race result (5), shown after every street race: won (or won
// with a new part of the map opened), lost, lost the car on pink slips, or
// ended by a collision that the career charges as damage; both times, the
// top speed, the money and respect changes and the racer's stake for a
// rematch. From here: the same racer again, the location's racers, the
// garage, or a save of the profile.

#include <fmt/format.h>

#include "career_ui/screen_flow.h"
#include "career_ui/screen_parts.h"
#include "core/log.h"
#include "game/career.h"
#include "race/race_setup.h"
#include "save/profile_manager.h"
#include "ui/menu_system.h"

namespace tvx::career_ui {

namespace {

// The values equal the order of the first six addStateImage calls in enter(), from kLost = 0 for
// stats_you_lost to kGarageButton = 5 for stats_garage. drawRefImage is given these numbers, so a
// picture inserted or moved there has to be moved here too.
enum Image : std::int32_t { kLost, kWon, kWonUnlock, kBlownPart, kCarGone, kGarageButton };

enum Verdict : std::int32_t { kNoVerdict, kVerdictWon, kVerdictLost, kVerdictUnlocked, kVerdictCarGone };

// Puts the byte in the top eight bits: 0xF8 becomes 0xF8000000, which is negative as an int32.
// Compare such keys for equality, not by order.
constexpr std::int32_t key(std::uint32_t topByte) { return static_cast<std::int32_t>(topByte << 24); }

// Zero and negative times read "DNF"; 9.5 reads "9.50".
std::string timeText(double seconds) { return seconds > 0 ? fmt::format("{:4.2f}", seconds) : std::string("DNF"); }

class StatsScreen final : public ui::Screen {
public:
    explicit StatsScreen(ui::MenuSystem& m)
        : Screen(m, kStatsScreen, "menu\\Stats\\stats_background.jpg", "menu\\Stats\\stats_hit.tga",
                 "menu\\Stats\\stats_ref.tga") {}

    // Popups come first, and a drawn popup button ends the pass, so nothing behind it lights up.
    // After a dead end the three buttons that onClick() ignores get no hover picture either.
    void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) override {
        drawPopups();
        if (drawPopupButtons()) return;
        if (deadEnd() && isRaceAgainReturnOrSave(pickKey)) return;
        Screen::drawHover(pickKey, dx, dy);
    }

    void drawOptionStates() override {
        // The lost car goes before the broken one because both pictures are registered with
        // position 6 in enter(); one of them at most is drawn.
        if (verdict == kVerdictCarGone) {
            drawRefImage(kCarGone);
        } else if (carBroken) {
            drawRefImage(kBlownPart);
        }
        drawRefImage(kGarageButton);
        if (verdict == kVerdictWon) drawRefImage(kWon);
        if (verdict == kVerdictLost) drawRefImage(kLost);
        if (verdict == kVerdictUnlocked) drawRefImage(kWonUnlock);
        const game::Career* career = menus.career;
        const std::int32_t money = career != nullptr ? career->state.money : 0;
        textAtRef(*this, kLargeFont, 1, 0, 0, timeText(playerEt));
        textAtRef(*this, kLargeFont, 2, 0, 0, timeText(opponentEt));
        textAtRef(*this, kLargeFont, 5, 0, 0, fmt::format("{:4.2f} mph", topSpeedMph));
        if (verdict == kVerdictCarGone) {
            textAtRef(*this, kLargeFont, 3, 0, 0, "lost car");
        } else if (damageResult) {
            // The sign comes from the number itself: a change of -150 with 850 left reads "$-150
            // Damage (Cur: $850)".
            textAtRef(*this, kLargeFont, 3, 0, 0, fmt::format("${} Damage (Cur: ${})", moneyChange, money));
        } else {
            textAtRef(*this, kLargeFont, 3, 0, 0, fmt::format("${} (Cur: ${})", moneyChange, money));
        }
        if (career != nullptr) {
            textAtRef(*this, kLargeFont, 4, 0, 0,
                      fmt::format("+{} (Cur: {})", respectGain, career->state.totalRespect(career->data())));
        }
        // The stake is left out when deadEnd() holds, since no rematch can be clicked then.
        if (!deadEnd()) textAtRef(*this, kLargeFont, 8, 0, 0, fmt::format("{}", racerValue));
        Screen::drawOptionStates();
    }

    void onClick(std::int32_t pickKey) override {
        if (savePopupShown || (deadEnd() && isRaceAgainReturnOrSave(pickKey))) return;
        if (cycleOption(pickKey)) return;
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        // The numbers are the second arguments of the addRollover calls in enter(). A click with
        // key(0xFF), for example, finds the race button's entry with refId 7 and starts the
        // rematch.
        switch (rollovers[static_cast<std::size_t>(index)].refId) {
        case 7: rematch(); break;
        case 9: menus.gotoScreen(kGarageScreen); break;
        case 10: returnButton(); break;
        case 11: savePopupShown = true; break;
        default: break;
        }
    }

    // The popup is served before the keyboard. The profile is written when the popup closed with a
    // yes and both the profile manager and a career exist; a failed save is logged and the screen
    // stays.
    void update() override {
        const ui::PopupResult answer = handlePopups();
        if (answer.closed && answer.accepted && menus.profiles != nullptr && menus.career != nullptr) {
            if (!menus.profiles->saveCurrent(*menus.career)) {
                core::logError("stats: save failed: {}", menus.profiles->lastError());
            }
        }
        // A popup that took part in this update ends it here, so the key press that answered it
        // cannot also leave the screen.
        if (answer.popup != 0) return;
        ui::KeyState& keys = menus.keys;
        if (keys.consume(ui::kDikEscape) || keys.consume(ui::kDikReturn) || keys.consume(ui::kDikSpace)) {
            returnButton();
        }
    }

    // Registers the pictures and buttons first, then turns the last race result into the fields
    // that drawOptionStates() prints. The picture order fixes the Image values, and the button
    // keys must agree with isRaceAgainReturnOrSave().
    void enter() override {
        loadRefMap();
        verdict = kNoVerdict;
        savePopupShown = carBroken = false;
        addStateImage("menu\\Stats\\stats_you_lost.jpg", 0, 0, 0, false);
        addStateImage("menu\\Stats\\stats_you_won.jpg", 0, 0, 0, false);
        addStateImage("menu\\Stats\\stats_you_won_unlock.jpg", 0, 0, 0, false);
        addStateImage("menu\\Stats\\stats_blow_part.JPG", 6, 0, 0, false);
        addStateImage("menu\\Stats\\stats_cargone.JPG", 6, 0, 0, false);
        addStateImage("menu\\Stats\\stats_garage.jpg", 9, 0, 0, false);
        addPopup("menu\\profile\\profile_save.JPG", &savePopupShown, 1, 212, 194);
        addStateImage("menu\\Stats\\stats_mainmenu.jpg", 9, 0, 0, false);
        addStateImage("menu\\Stats\\stats_quickrace_popup.jpg", 6, 0, 0, false);
        addStateImage("menu\\Stats\\stats_mainmenu_roll.jpg", 9, 0, 0, false);
        addRollover("menu\\stats\\stats_save_profile_roll.jpg", 11, key(0xF8), 0, 0, false);
        addRollover("menu\\Stats\\stats_race_roll.jpg", 7, key(0xFF), 0, 0, false);
        addRollover("menu\\Stats\\stats_return_roll.jpg", 10, key(0xFC), 0, 0, false);
        addRollover("menu\\Stats\\stats_garage_roll.jpg", 9, key(0xF4), 0, 0, false);
        const ShopReturn& match = shopReturn();
        // Preloading needs the pictures but has no result to show, so it stops here, as does a
        // visit without a career or a chosen racer. The verdict is then kNoVerdict.
        if (menus.preloading || menus.career == nullptr || match.matchRacer < 0) return;
        const game::Career& career = *menus.career;
        const race::RaceResult& result = race::lastRaceResult();
        playerEt = result.playerEt;
        opponentEt = result.opponentEt;
        topSpeedMph = result.topSpeedMph;
        const game::OwnedCar* car = career.state.findCurrentCar();
        // With no current car, carBroken stays false.
        carBroken = car != nullptr && !career.isCarRaceable(*car);
        moneyChange = career.streetDelta;
        respectGain = 0;
        damageResult = result.resultCode == 3;
        if (result.resultCode == 1) {
            // The tier kept with the match is compared with the career's present one: 1 against 2
            // means the race opened more of the map, 1 against 1 is a plain win.
            verdict = match.matchMapTier < static_cast<std::int32_t>(career.state.mapTier) ? kVerdictUnlocked
                                                                                          : kVerdictWon;
            const auto& wins = career.state.racerWins;
            // Respect is shown for a first win: a win count of exactly 1 gives +2, a count of 2
            // gives +0. The size check keeps a racer beyond the list from being read.
            if (static_cast<std::size_t>(match.matchRacer) < wins.size() &&
                wins[static_cast<std::size_t>(match.matchRacer)] == 1) {
                respectGain = 2;
            }
        } else if (result.resultCode == 3) {
            // A collision is neither won nor lost, so no verdict picture is drawn and damageResult
            // picks the money text.
            verdict = kNoVerdict;
        } else {
            // Any code other than 1 and 3 counts as a loss, and on pink slips that loss costs the
            // car.
            verdict = match.matchPinkSlip ? kVerdictCarGone : kVerdictLost;
        }
        racerValue = career.racerValue(match.matchRacer);
    }

    bool savePopupShown = false;
    bool carBroken = false;
    bool damageResult = false;
    std::int32_t verdict = kNoVerdict;
    std::int32_t moneyChange = 0;
    std::int32_t respectGain = 0;
    std::int32_t racerValue = 0;
    double playerEt = 17.0;
    double opponentEt = 17.0;
    double topSpeedMph = 0.0;

private:
    // A broken car or a lost car: no rematch, no way back to the racers.
    bool deadEnd() const { return carBroken || verdict == kVerdictCarGone; }

    // The garage key, 0xF4, is missing on purpose: it is the one button that still works after a
    // dead end.
    static bool isRaceAgainReturnOrSave(std::int32_t pickKey) {
        return pickKey == key(0xF8) || pickKey == key(0xFC) || pickKey == key(0xFF);
    }

    // Works on a copy of the roster, so clearing the prize leaves the stored match as it was. If
    // startStreetRace refuses, the screen stays open.
    void rematch() {
        const ShopReturn& match = shopReturn();
        if (menus.career == nullptr || !match.hasMatch) return;
        game::StreetRoster again = match.matchRoster;
        again.prizeSlot = -1;  // a rematch never carries the prize part
        // The player races for the car when the money does not cover the stake: 300 against 500 is
        // pink slips, 500 against 500 is not.
        const bool pinkSlip = menus.career->state.money < racerValue;
        if (!startStreetRace(menus, again, match.matchSlot, pinkSlip)) core::logWarn("stats: rematch refused");
    }

    // Escape, Return and Space come here from update() without the dead-end check in onClick(), so
    // the choice of garage or racers has to be made here again. The pink-slip mark is cleared
    // before either screen opens.
    void returnButton() {
        shopReturn().matchPinkSlip = false;
        if (verdict == kVerdictCarGone || carBroken) {
            menus.gotoScreen(kGarageScreen);
        } else {
            menus.gotoScreen(kRacersScreen);
        }
    }
};

}  // namespace

std::unique_ptr<ui::Screen> makeStatsScreen(ui::MenuSystem& menus) { return std::make_unique<StatsScreen>(menus); }

}  // namespace tvx::career_ui
