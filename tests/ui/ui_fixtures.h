#pragma once
// Fixtures of the menu tests: the sample game's menu art in memory, a
// recording renderer's sprites looked at by texture name, and key and mouse
// button events handed to the menus.

#include <SDL3/SDL_scancode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "memory_archive.h"
#include "recording_renderer.h"

namespace tvx::ui {
class MenuSystem;
}

namespace tvx::ui::test {

// Every archive file of the sample game's menu art (the font, the cursor,
// the loading pictures, the popup highlights, the main menu, the test page
// and the multiplayer pages), under the names the sample game stores them.
struct MenuArt : tvx::test::MemoryGame {
    MenuArt();
};

// The debug name of a sprite's texture ("" for none).
std::string textureName(const tvx::test::RecordingRenderer& renderer, const render::Sprite& sprite);

// The sprites of the last frame whose texture has that debug name.
std::vector<render::Sprite> spritesOf(const tvx::test::RecordingRenderer& renderer, const std::string& name);

// A key going down or up.
void sendKey(MenuSystem& menus, SDL_Scancode scancode, bool down);
// Key down, one frame of 1/60 s at that size, key up.
void tapKey(MenuSystem& menus, SDL_Scancode scancode, std::int32_t width, std::int32_t height);
// The left mouse button going down or up.
void sendMouseButton(MenuSystem& menus, bool down);

}  // namespace tvx::ui::test
