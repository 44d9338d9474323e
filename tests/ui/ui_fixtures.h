#pragma once
// Fixtures of the menu tests: the sample game's menu art in memory, and a
// recording renderer's sprites looked at by texture name.

#include <cstdint>
#include <string>
#include <vector>

#include "memory_archive.h"
#include "recording_renderer.h"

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

}  // namespace tvx::ui::test
