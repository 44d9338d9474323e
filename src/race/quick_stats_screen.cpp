// The quick stats page (screen 6): won or lost, both elapsed times ("DNF"
// for none) and the top speed of the last race, with race again (another
// quick race through the menus' hook) and back to the main menu.

#include <fmt/format.h>

#include "race/race_screens.h"
#include "race/race_setup.h"
#include "ui/key_codes.h"
#include "ui/menu_system.h"
#include "ui/screen_ids.h"
#include "ui/screen_registry.h"

namespace tvx::race {

namespace {

constexpr std::int32_t kLostImage = 0, kWonImage = 1;
constexpr std::int32_t kPlayerTimeRef = 1, kOpponentTimeRef = 2, kTopSpeedRef = 5, kRaceAgainRef = 6,
                       kMainMenuRef = 7;
// Shown for both cars when there is no valid last result, so the page then reads 17.00 and not
// DNF.
constexpr float kNoResultEt = 17.0f;

// Zero or less stands for a run without a time; 12.5 becomes "12.50".
std::string timeText(float et) { return et <= 0 ? std::string("DNF") : fmt::format("{:4.2f}", et); }

// enter copies the times and the outcome of the last race and the drawing uses these copies, while
// the top speed is read from the last result at each draw.
class QuickStatsScreen final : public ui::Screen {
public:
    explicit QuickStatsScreen(ui::MenuSystem& menus)
        : Screen(menus, kQuickStatsScreenId, "menu\\quick stats\\quickstats_background.jpg",
                 "menu\\quick stats\\quickstats_hit.tga", "menu\\quick stats\\quickstats_ref.tga") {}

    void enter() override {
        loadRefMap();
        // The order of these two calls fixes the indices: lost is 0 and won is 1, as the constants
        // above expect.
        addStateImage("menu\\Stats\\stats_you_lost.jpg", 0, 0, 0, false);
        addStateImage("menu\\Stats\\stats_you_won.jpg", 0, 0, 0, false);
        addRollover("menu\\quick stats\\quickstats_raceagain_roll.jpg", kRaceAgainRef,
                    static_cast<std::int32_t>(0xFF000000u), 0, 0, false);
        addRollover("menu\\quick stats\\quickstats_gotomenu_roll.jpg", kMainMenuRef,
                    static_cast<std::int32_t>(0xFC000000u), 0, 0, false);
        const RaceResult& last = lastRaceResult();
        if (last.valid) {
            shownPlayerEt = static_cast<float>(last.playerEt);
            shownOpponentEt = static_cast<float>(last.opponentEt);
            // Any outcome other than Won shows the lost picture.
            won = last.outcome == RaceOutcome::Won;
        } else {
            shownPlayerEt = shownOpponentEt = kNoResultEt;
            won = false;
        }
    }

    // Replaces the base class's drawing without calling it, so this page's pictures and texts at
    // this step are the ones listed here.
    void drawOptionStates() override {
        drawRefImage(won ? kWonImage : kLostImage);
        drawAt(kPlayerTimeRef, timeText(shownPlayerEt));
        drawAt(kOpponentTimeRef, timeText(shownOpponentEt));
        drawAt(kTopSpeedRef, fmt::format("{:4.2f} mph", lastRaceResult().topSpeedMph));
    }

    void onClick(std::int32_t pickKey) override {
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        const std::int32_t ref = rollovers[static_cast<std::size_t>(index)].refId;
        if (ref == kRaceAgainRef) {
            // A race is requested only when the hook is set and returns true; otherwise the click
            // changes nothing here and the page stays.
            if (menus.services.quickRace && menus.services.quickRace()) menus.raceRequested = true;
        } else if (ref == kMainMenuRef) {
            menus.gotoScreen(ui::kMainScreen);
        }
    }

    void update() override {
        // The tests stop at the first key consumed, so of two keys pressed together the second is
        // left unconsumed by this update.
        if (menus.keys.consume(ui::kDikEscape) || menus.keys.consume(ui::kDikReturn) ||
            menus.keys.consume(ui::kDikSpace)) {
            menus.gotoScreen(ui::kMainScreen);
        }
    }

private:
    void drawAt(std::int32_t ref, const std::string& text) {
        const ui::RefRect& r = refRect(ref);
        drawText(0, static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top), text);
    }

    float shownPlayerEt = kNoResultEt;
    float shownOpponentEt = kNoResultEt;
    bool won = false;
};

}  // namespace

std::unique_ptr<ui::Screen> makeQuickStatsScreen(ui::MenuSystem& menus) {
    return std::make_unique<QuickStatsScreen>(menus);
}

// Ties both factories to their screen ids, the dragstrip page's included although its class lives
// in another file; a further race screen needs its own line here.
void registerScreens() {
    ui::registerScreen(kQuickStatsScreenId, makeQuickStatsScreen);
    ui::registerScreen(kDragstripScreenId, makeDragstripScreen);
}

}  // namespace tvx::race
