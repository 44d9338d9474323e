#pragma once
// The menu system's own screens: the main menu (0), the options (1), the
// controls (2), the sound settings (4), the credits (7), the profiles (10),
// the best times (31) and the splash screen (32). The screen classes are
// private to their files; these are their factories.

#include <memory>

namespace tvx::ui {

class MenuSystem;
class Screen;

// Registers the factories of the eight built-in screens. The application
// calls it once, right after it constructs the MenuSystem and before
// MenuSystem::start.
void registerBuiltinScreens();

std::unique_ptr<Screen> makeMainScreen(MenuSystem& menus);
std::unique_ptr<Screen> makeOptionsScreen(MenuSystem& menus);
std::unique_ptr<Screen> makeControlsScreen(MenuSystem& menus);
std::unique_ptr<Screen> makeSoundScreen(MenuSystem& menus);
std::unique_ptr<Screen> makeCreditsScreen(MenuSystem& menus);
std::unique_ptr<Screen> makeProfileScreen(MenuSystem& menus);
std::unique_ptr<Screen> makeHiScoresScreen(MenuSystem& menus);
std::unique_ptr<Screen> makeSplashScreen(MenuSystem& menus);

}  // namespace tvx::ui
