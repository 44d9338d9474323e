/*
 * Builds the menu runtime on fakes and feeds it by hand: the constructor wires the art, the
 * settings record and the sound bank into it, and starting is a separate step, so a test can look
 * at the start itself. Input helpers turn their arguments into SDL events for the runtime's own
 * handler, and their effect on a screen shows once a frame is run.
 */
#include "menu_fixture.h"

namespace tvx::ui::test {

void registerTestPages() {
    // The static's initialiser runs on the first call, although every fixture constructor calls
    // this. The factory captures the id by value because it outlives the loop.
    static const bool registered = [] {
        for (const std::int32_t id : {TestPage::kId, TestPage::kOtherId}) {
            registerScreen(id, [id](MenuSystem& menus) { return std::make_unique<TestPage>(menus, id); });
        }
        return true;
    }();
    (void)registered;
}

MenuTest::MenuTest() {
    registerTestPages();
    save::defaultSettings(record);
    MenuDeps deps;
    deps.vfs = &art.vfs;
    deps.savesDir = saves.path();
    deps.retailSettings = &record;
    deps.sounds = &sounds;
    menus = std::make_unique<MenuSystem>(std::move(deps));
}

void MenuTest::startOnTestPage() {
    ASSERT_TRUE(menus->start(error)) << error;
    menus->titleVideoActive = false;  // as the self-test run skips it
    menus->sprites.renderer = &renderer;
    menus->gotoScreen(TestPage::kId);
    // Starting has already entered and left the page while preloading, so both logs are emptied to
    // let tests compare whole lists.
    page().calls.clear();
    sounds.events.clear();
}

TestPage& MenuTest::page(std::int32_t id) { return static_cast<TestPage&>(*menus->screenFor(id)); }

void MenuTest::sendMouseButton(bool down, std::uint8_t button) {
    SDL_Event event{};
    event.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    event.button.button = button;
    event.button.down = down;
    menus->handleEvent(event);
}

void MenuTest::sendKey(bool down, SDL_Scancode scancode, bool repeat) {
    SDL_Event event{};
    event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    event.key.scancode = scancode;
    event.key.down = down;
    event.key.repeat = repeat;
    menus->handleEvent(event);
}

void MenuTest::clickAt(std::int32_t x, std::int32_t y) {
    menus->setCursor(x, y);
    sendMouseButton(true);
    sendMouseButton(false);
}

std::vector<std::string> MenuTest::drawnTextures() const {
    std::vector<std::string> names;
    for (const render::Sprite& s : drawn()) names.push_back(textureName(renderer, s));
    return names;
}

}  // namespace tvx::ui::test
