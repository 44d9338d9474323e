#include "platform/gamepad_library.h"

namespace tvx::platform {

// SDL reads the gamepads through the kernel's devices: no library to keep.
void keepGamepadLibraryLoaded() {}

}  // namespace tvx::platform
