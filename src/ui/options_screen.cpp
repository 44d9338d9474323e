// The options menu (screen 1): the way to the sound, display and controls
// settings and the credits, and back to the main menu, writing the retail
// settings record on the way back. Opened from a running race, going back
// returns to the race.

#include "ui/builtin_screens.h"
#include "ui/menu_system.h"
#include "ui/screen_ids.h"

namespace tvx::ui {

namespace {

struct Button {
    const char* image;
    std::uint32_t pickKey;
    std::int32_t screen;  // where a click leads; the main menu also writes the record
};
constexpr Button kButtons[] = {
    {"menu\\options\\options_sound_roll.jpg", 0xFF000000u, kSoundScreen},
    {"menu\\options\\options_video_roll.jpg", 0xF8000000u, kDisplayScreen},
    {"menu\\options\\options_controller_roll.jpg", 0xF0000000u, kControlsScreen},
    {"menu\\options\\options_credits_roll.jpg", 0xE8000000u, kCreditsScreen},
    {"menu\\options\\options_back_roll.jpg", 0xE0000000u, kMainScreen},
};

class OptionsScreen final : public Screen {
public:
    explicit OptionsScreen(MenuSystem& menus)
        : Screen(menus, kOptionsScreen, "menu\\options\\options_background.jpg", "menu\\options\\options_hit.tga",
                 "menu\\options\\options_ref.tga") {}

    void enter() override {
        loadRefMap();
        std::int32_t ref = 0;
        for (const Button& b : kButtons) addRollover(b.image, ref++, static_cast<std::int32_t>(b.pickKey), 0, 0, false);
    }

    void onClick(std::int32_t pickKey) override {
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        // The rollovers are the buttons, in order.
        const std::int32_t target = kButtons[static_cast<std::size_t>(index)].screen;
        if (target == kMainScreen) menus.saveSettings();
        menus.gotoScreen(target);
    }

    void update() override {
        if (!menus.keys.consume(kDikEscape)) return;
        menus.saveSettings();
        menus.gotoScreen(kMainScreen);
    }
};

}  // namespace

std::unique_ptr<Screen> makeOptionsScreen(MenuSystem& menus) { return std::make_unique<OptionsScreen>(menus); }

}  // namespace tvx::ui
