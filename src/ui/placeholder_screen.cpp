// The screen shown for an id that no module registered: a menu flow into a
// screen this build does not have stays visible and reversible.

#include <fmt/format.h>

#include "core/log.h"
#include "ui/menu_system.h"
#include "ui/screen_registry.h"

namespace tvx::ui {

namespace {

class NotYetAvailable final : public Screen {
public:
    NotYetAvailable(MenuSystem& menus, std::int32_t screenId, std::int32_t back)
        : Screen(menus, screenId, std::string(screenBackground(screenId)), "", ""),
          returnTo(back),
          text_(fmt::format("{} - NOT YET AVAILABLE", screenName(screenId))) {}

    void enter() override {
        loadRefMap();
        // Logged on every visit, whereas gotoScreen records the missing id once.
        core::logError("ui: screen 0x{:02x} ({}) is NOT YET AVAILABLE (no module registered it); Esc/click returns", id,
                       screenName(id));
    }

    void update() override {
        if (menus.keys.consume(kDikEscape) || menus.clicked) {
            // The click is used up before the switch: drawFrame goes on with the new screen in the
            // same frame and would otherwise pass it the click as well.
            menus.clicked = false;
            menus.gotoScreen(returnTo);
        }
    }

    void onClick(std::int32_t) override {}

    void drawOverlay(std::int32_t) override {
        const std::int32_t w = textWidth(0, text_);
        // Box and text are both centred on x = 400. A text 100 wide gets a box from 338 to 462 and
        // starts at 350, which leaves 12 pixels on either side.
        menus.sprites.fillRect(static_cast<float>(388 - w / 2), 280, static_cast<float>(w + 24), 40,
                               {1, 1, 1, 0.85f});
        drawText(0, 400 - w / 2, 290, text_);
    }

    std::int32_t returnTo;

private:
    std::string text_;
};

}  // namespace

std::unique_ptr<Screen> makePlaceholderScreen(MenuSystem& menus, std::int32_t id, std::int32_t returnTo) {
    return std::make_unique<NotYetAvailable>(menus, id, returnTo);
}

}  // namespace tvx::ui
