#pragma once
// SDL for tests of SDL's virtual joysticks and gamepads, under its dummy
// video driver: no display is needed.

namespace tvx::test {

// SDL_Init of the video and gamepad subsystems as the game starts them (the
// gamepad library stays loaded through SDL_Quit); a failure fails the test.
void startSdlWithGamepads();

}  // namespace tvx::test
