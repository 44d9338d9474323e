#include "gamepad_sdl.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "platform/gamepad_library.h"
#include "scoped_env.h"

namespace tvx::test {

void startSdlWithGamepads() {
    setEnv("SDL_VIDEO_DRIVER", "dummy");
    // As the game does: SDL_Quit must not unload the gamepad library.
    platform::keepGamepadLibraryLoaded();
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) << SDL_GetError();
}

}  // namespace tvx::test
