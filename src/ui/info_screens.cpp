// Three small built-in screens: the splash picture shown when the title
// video cannot play (32), the credits (7) and the table of best elapsed
// times (31).

#include <fmt/format.h>

#include <algorithm>

#include "save/best_times.h"
#include "ui/builtin_screens.h"
#include "ui/menu_system.h"
#include "ui/screen_ids.h"

namespace tvx::ui {

namespace {

// Written as an unsigned literal and cast, because 0xFF000000 is above the largest std::int32_t;
// the signed value is -16777216.
constexpr std::int32_t kBackKey = static_cast<std::int32_t>(0xFF000000u);

class SplashScreen final : public Screen {
public:
    static constexpr double kShownFor = 10.0;  // seconds before the main menu

    explicit SplashScreen(MenuSystem& menus)
        : Screen(menus, kSplashScreen, "menu\\splash\\splash.jpg", "menu\\splash\\splash_hit.tga",
                 "menu\\splash\\splash_ref.tga") {}

    void enter() override {
        loadRefMap();
        // The count starts again on each visit; without this a second visit would go on from the
        // old total and could end at once.
        elapsed = 0;
    }

    void drawOverlay(std::int32_t) override {
        // The wait is the sum of frame times, so it only runs while this screen is being drawn.
        elapsed += menus.dt;
        if (elapsed >= kShownFor) menus.gotoScreen(kMainScreen);
    }

    void update() override {
        if (takeAnyKey()) menus.gotoScreen(kMainScreen);
    }

    void onClick(std::int32_t) override {}

private:
    // Tries three sources in turn: keys that type a character, four named keys that have none,
    // then the mouse click. It stops at the first hit, so other presses go on waiting. A key
    // outside these groups, such as an arrow, does not end the splash.
    bool takeAnyKey() {
        KeyState& keys = menus.keys;
        for (int code = 1; code <= 255; ++code) {
            // The press is taken, not just looked at. A press left waiting could still be there
            // for the main menu, where Escape asks to quit and Return opens the profiles.
            if (keys.pressed(code) && dikToChar(code) != 0) return keys.consume(code);
        }
        if (keys.consume(kDikSpace) || keys.consume(kDikBackspace) || keys.consume(kDikEscape) ||
            keys.consume(kDikReturn)) {
            return true;
        }
        if (!menus.clicked) return false;
        // Clearing the flag uses the click up, so it counts once.
        menus.clicked = false;
        return true;
    }

    double elapsed = 0;
};

class CreditsScreen final : public Screen {
public:
    explicit CreditsScreen(MenuSystem& menus)
        : Screen(menus, kCreditsScreen, "menu\\credits\\credits_background.jpg", "menu\\credits\\credits_hit.tga",
                 "menu\\credits\\credits_ref.tga") {}

    void enter() override {
        loadRefMap();
        addRollover("menu\\credits\\credits_back_roll.jpg", 0, kBackKey, 0, 0, false);
    }

    void onClick(std::int32_t pickKey) override {
        if (cycleOption(pickKey)) return;
        if (findRollover(pickKey) >= 0) menus.gotoScreen(kOptionsScreen);
    }

    void update() override {
        // Consuming Escape keeps the same press from also acting on the options screen.
        if (menus.keys.consume(kDikEscape)) menus.gotoScreen(kOptionsScreen);
    }
};

class HiScoresScreen final : public Screen {
public:
    // Rows 0 to 9 fill refs 0 to 19, so an eleventh row would put its name in this button's ref.
    static constexpr std::int32_t kBackRef = 20;

    explicit HiScoresScreen(MenuSystem& menus)
        : Screen(menus, kHiScoresScreen, "menu\\hiscores\\best_times_background.jpg",
                 "menu\\hiscores\\best_times_hit.tga", "menu\\hiscores\\best_times_ref.tga") {}

    void enter() override {
        loadRefMap();
        addRollover("menu\\hiscores\\best_times_back_roll.jpg", kBackRef, kBackKey, 0, 0, false);
    }

    void onClick(std::int32_t pickKey) override {
        if (findRollover(pickKey) >= 0) menus.gotoScreen(kMainScreen);
    }

    void update() override {
        if (menus.keys.consume(kDikEscape)) menus.gotoScreen(kMainScreen);
    }

    // Row i: the name in ref 2i, the time in ref 2i + 1.
    void drawOverlay(std::int32_t) override {
        const std::vector<save::BestTime>* table = menus.bestTimes;
        if (table == nullptr) return;
        // The cap holds even if the table is longer, and an empty table draws no rows.
        const std::size_t rows = std::min(table->size(), save::kMaxBestTimes);
        for (std::size_t i = 0; i < rows; ++i) {
            const save::BestTime& record = (*table)[i];
            const auto row = static_cast<std::int32_t>(i);
            const RefRect& nameCell = refRect(2 * row);
            drawText(0, static_cast<std::int32_t>(nameCell.left) + 4, static_cast<std::int32_t>(nameCell.top),
                     save::hiScoreName(record));
            const RefRect& timeCell = refRect(2 * row + 1);
            // At most 32 characters are written and no terminator is added. end.size is the length
            // the full text would have, hence the min below. A time of 83.456 gives "83.46", size
            // 5.
            const auto end = fmt::format_to_n(time_, sizeof time_, "{:4.2f}", record.time);
            drawText(0, static_cast<std::int32_t>(timeCell.left) + 24, static_cast<std::int32_t>(timeCell.top),
                     std::string_view(time_, std::min(end.size, sizeof time_)));
        }
    }

private:
    // Reused by every row: the view passed to drawText points in here, and the next row overwrites
    // it.
    char time_[32] = {};
};

}  // namespace

std::unique_ptr<Screen> makeSplashScreen(MenuSystem& menus) { return std::make_unique<SplashScreen>(menus); }
std::unique_ptr<Screen> makeCreditsScreen(MenuSystem& menus) { return std::make_unique<CreditsScreen>(menus); }
std::unique_ptr<Screen> makeHiScoresScreen(MenuSystem& menus) { return std::make_unique<HiScoresScreen>(menus); }

}  // namespace tvx::ui
