#pragma once
// The display settings of the game's menus: the display screen (3) and its
// video (64) and lighting (65) pages.

namespace tvx::launcher {

// Registers the three screens' factories; called once before the menus start.
void registerGameScreens();

}  // namespace tvx::launcher
