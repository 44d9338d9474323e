#pragma once
// The system library behind the gamepads, one implementation per platform
// (gamepad_library_posix.cpp, gamepad_library_win.cpp).

namespace tvx::platform {

// Keeps the gamepad library SDL is about to load in the process until it
// ends, before SDL's joystick start. Nothing where SDL reads the devices
// itself.
void keepGamepadLibraryLoaded();

}  // namespace tvx::platform
