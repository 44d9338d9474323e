#include "window_manager.h"

namespace tvx::test {

// Windows manages every top-level window itself (minimise, fullscreen,
// borderless): there is nothing to start. Under Wine on an X server the test
// run starts the X window manager before the tests.
bool ensureWindowManager(std::string&) { return true; }

}  // namespace tvx::test
