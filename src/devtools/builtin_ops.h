#pragma once
// The framework's own operations, available to every scenario: four that
// check the game data ("vfs_read", "vfs_list_count", "ini_get",
// "image_decode") and four that drive the application and capture or compare
// its frames ("render_frames", "sleep_frames", "screenshot",
// "compare_screenshot").

namespace tvx::devtools {

// Registers the eight, in that order; calling it again registers them again.
void registerBuiltinOps();

}  // namespace tvx::devtools
