#pragma once
// Moving the calling process into a network namespace of its own (as root,
// or inside a user namespace where root is refused), where only its own
// loopback exists, and bringing that loopback up. The tests of this folder
// and the scenario runner `tvx-netns-run` use it, so that the game's fixed
// port never meets another test and nothing leaves the machine.

namespace tvx::net_ui::test {

// True when the process (and every child it starts afterwards) now runs in
// a network namespace of its own with its loopback up.
bool enterOwnNetwork();

}  // namespace tvx::net_ui::test
