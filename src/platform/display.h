#pragma once
// Starting and stopping SDL, and the displays with their modes.

#include <cstdint>
#include <string>
#include <vector>

namespace tvx::platform {

struct DisplayMode {
    std::int32_t width = 0;   // pixels
    std::int32_t height = 0;  // pixels
    float refreshRate = 0;    // Hz, 0 when unknown
    float pixelDensity = 1;   // 1 when unknown
};

// Starts SDL's video, joystick, gamepad and event subsystems; a second call
// after a successful one returns true at once.
bool init(std::string& error);
// Quits SDL when init succeeded; harmless otherwise.
void shutdown();

std::int32_t displayCount();
// The display's fullscreen modes in SDL's order (largest first).
std::vector<DisplayMode> fullscreenModes(std::int32_t display);
// 0x0 at 0 Hz with density 1 when SDL cannot tell.
DisplayMode desktopMode(std::int32_t display);

// The SDL display id for a display index: the index is clamped to the
// connected displays; the primary display when there are none.
std::uint32_t displayIdFromIndex(std::int32_t display);

}  // namespace tvx::platform
