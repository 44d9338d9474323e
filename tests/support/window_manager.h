#pragma once
// Window-manager behaviour for display tests. Under a bare X server nobody
// honours fullscreen, borderless or minimise requests; a small EWMH window
// manager does. ensureWindowManager starts one ("cwm") on $DISPLAY when none
// runs yet. It is started detached, with its output sent to /dev/null, and
// lives as long as the X server, so parallel test processes share it: a
// second one started at the same moment gives up and the first one serves.

#include <string>

namespace tvx::test {

// True once an EWMH window manager runs on the display; false with a reason
// when there is no display or none could be started.
bool ensureWindowManager(std::string& error);

}  // namespace tvx::test
