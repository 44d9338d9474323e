/*
 * Pairs each built-in screen's id with its factory in the screen registry; only the factory
 * functions are handed over, so registering constructs no screen and needs no MenuSystem.
 */
#include "ui/builtin_screens.h"

#include "ui/screen.h"
#include "ui/screen_ids.h"
#include "ui/screen_registry.h"

namespace tvx::ui {

void registerBuiltinScreens() {
    registerScreen(kMainScreen, makeMainScreen);
    registerScreen(kOptionsScreen, makeOptionsScreen);
    registerScreen(kControlsScreen, makeControlsScreen);
    registerScreen(kSoundScreen, makeSoundScreen);
    registerScreen(kCreditsScreen, makeCreditsScreen);
    registerScreen(kProfileScreen, makeProfileScreen);
    registerScreen(kHiScoresScreen, makeHiScoresScreen);
    registerScreen(kSplashScreen, makeSplashScreen);
}

}  // namespace tvx::ui
