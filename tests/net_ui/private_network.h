#pragma once
// The multiplayer screens and the test peer use the game's fixed port. Each
// test process of this folder moves into a network namespace of its own
// first (as root, or inside a user namespace), where only its own loopback
// exists, so that tests running at the same time never meet on that port and
// nothing leaves the machine. Where no namespace can be made the tests run on
// the shared loopback under a ctest resource lock, and the broadcast search
// is skipped.

namespace tvx::net_ui::test {

// True when this process runs in its own network namespace.
bool inPrivateNetwork();

}  // namespace tvx::net_ui::test
