/*
 * Starts and stops SDL, with one flag remembering whether it runs, and answers questions about the
 * connected displays. The mode queries turn a display index into an SDL id, ask SDL with it and
 * copy the answer into DisplayMode. No SDL memory leaves these functions: lists are freed before
 * they return.
 */
#include "platform/display.h"

#include <SDL3/SDL.h>

#include <algorithm>

#include "core/log.h"
#include "platform/gamepad_library.h"

namespace tvx::platform {
namespace {

bool sdlRunning = false;

DisplayMode toDisplayMode(const SDL_DisplayMode& mode) {
    DisplayMode out;
    out.width = mode.w;
    out.height = mode.h;
    out.refreshRate = mode.refresh_rate;
    out.pixelDensity = mode.pixel_density > 0 ? mode.pixel_density : 1.0f;
    return out;
}

}  // namespace

bool init(std::string& error) {
    if (sdlRunning) return true;
    SDL_SetAppMetadata("Torvex: Velmorine", nullptr, "org.torvex.game");
    keepGamepadLibraryLoaded();
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD | SDL_INIT_EVENTS)) {
        error = std::string("SDL_Init failed: ") + SDL_GetError();
        return false;
    }
    // Set only after success, so a failed init can be tried again and shutdown does nothing in
    // between.
    sdlRunning = true;
    const int version = SDL_GetVersion();
    const char* driver = SDL_GetCurrentVideoDriver();
    core::logInfo("SDL {}.{}.{} video driver {}", SDL_VERSIONNUM_MAJOR(version), SDL_VERSIONNUM_MINOR(version),
                  SDL_VERSIONNUM_MICRO(version), driver ? driver : "none");
    return true;
}

void shutdown() {
    if (!sdlRunning) return;
    SDL_Quit();
    sdlRunning = false;
}

std::int32_t displayCount() {
    int count = 0;
    SDL_DisplayID* displays = SDL_GetDisplays(&count);
    SDL_free(displays);
    return displays ? count : 0;
}

std::uint32_t displayIdFromIndex(std::int32_t display) {
    int count = 0;
    SDL_DisplayID* displays = SDL_GetDisplays(&count);
    SDL_DisplayID id = 0;
    // With two displays, -1 picks the first and 5 the last. The count test keeps clamp from
    // getting the upper bound -1, below its lower one.
    if (displays && count > 0) id = displays[std::clamp(display, 0, count - 1)];
    SDL_free(displays);
    return id != 0 ? id : SDL_GetPrimaryDisplay();
}

std::vector<DisplayMode> fullscreenModes(std::int32_t display) {
    std::vector<DisplayMode> out;
    int count = 0;
    SDL_DisplayMode** modes = SDL_GetFullscreenDisplayModes(displayIdFromIndex(display), &count);
    if (!modes) return out;
    for (int i = 0; i < count; ++i) out.push_back(toDisplayMode(*modes[i]));
    // One call frees the pointer array together with the modes, so they are copied out first.
    SDL_free(modes);
    return out;
}

DisplayMode desktopMode(std::int32_t display) {
    const SDL_DisplayMode* mode = SDL_GetDesktopDisplayMode(displayIdFromIndex(display));
    return mode ? toDisplayMode(*mode) : DisplayMode{};
}

}  // namespace tvx::platform
