/*
 * Fills an in-memory archive with menu art, finds drawn sprites by texture name, and hands built
 * input events to the menus. The archive is filled once, in the constructor. Sprite lookups read
 * the last recorded frame, so a test runs a frame before it looks.
 */
#include "ui_fixtures.h"

#include <SDL3/SDL_events.h>

#include "sample_game.h"
#include "ui/menu_system.h"

namespace tvx::ui::test {

MenuArt::MenuArt() {
    sampledata::SampleGame game;
    sampledata::addGameFolder(game);
    sampledata::addMenuMaps(game);
    sampledata::addMenuArt(game);
    sampledata::addMenuPages(game);
    sampledata::addMultiplayerPages(game);
    for (const sampledata::GameFile& file : game.files) {
        // Files for other places are skipped, and so are archive files whose path does not start
        // with lower-case "menu".
        if (file.place == sampledata::Place::Archive && file.path.starts_with("menu"))
            archive->add(file.path, file.data);
    }
}

std::string textureName(const tvx::test::RecordingRenderer& renderer, const render::Sprite& sprite) {
    const auto* texture = renderer.texture(sprite.texture);
    return texture ? texture->desc.name : std::string();
}

std::vector<render::Sprite> spritesOf(const tvx::test::RecordingRenderer& renderer, const std::string& name) {
    std::vector<render::Sprite> out;
    // back() on an empty list is undefined, so a renderer without frames gives an empty result.
    if (renderer.frames().empty()) return out;
    for (const render::Sprite& s : renderer.frames().back().sprites) {
        if (textureName(renderer, s) == name) out.push_back(s);
    }
    return out;
}

void sendKey(MenuSystem& menus, SDL_Scancode scancode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    event.key.scancode = scancode;
    event.key.down = down;
    menus.handleEvent(event);
}

void tapKey(MenuSystem& menus, SDL_Scancode scancode, std::int32_t width, std::int32_t height) {
    sendKey(menus, scancode, true);
    // The frame runs between the two events, so the menus see the key held during exactly one
    // frame.
    menus.frame(1.0 / 60.0, width, height);
    sendKey(menus, scancode, false);
}

void sendMouseButton(MenuSystem& menus, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.down = down;
    menus.handleEvent(event);
}

}  // namespace tvx::ui::test
