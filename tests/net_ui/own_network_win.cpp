#include "own_network.h"

namespace tvx::net_ui::test {

// Windows has no network namespaces: the tests share the loopback, one at a
// time where they need the game's port (their ctest resource lock).
bool enterOwnNetwork() { return false; }

}  // namespace tvx::net_ui::test
