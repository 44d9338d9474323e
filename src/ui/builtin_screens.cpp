#include "ui/builtin_screens.h"

#include "ui/screen.h"
#include "ui/screen_registry.h"

namespace tvx::ui {

void registerBuiltinScreens() {
    registerScreen(0, makeMainScreen);
    registerScreen(1, makeOptionsScreen);
    registerScreen(2, makeControlsScreen);
    registerScreen(4, makeSoundScreen);
    registerScreen(7, makeCreditsScreen);
    registerScreen(10, makeProfileScreen);
    registerScreen(31, makeHiScoresScreen);
    registerScreen(32, makeSplashScreen);
}

}  // namespace tvx::ui
