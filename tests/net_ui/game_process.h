#pragma once
// A torvex process running one of this folder's multiplayer scenarios on the
// sample game, with per-user folders of its own, for the tests that play
// against a real game process (each in a network namespace that the test
// makes first).

#include <map>
#include <optional>
#include <string>

#include "child_process.h"

namespace tvx::net_ui::test {

// Runs the scenario file of tests/net_ui/scenarios; its report goes to the
// build's test output folder. `env` adds variables. Killed after `seconds`.
tvx::test::ChildResult runGame(const tvx::test::ChildFolders& folders, const std::string& scenario,
                               const std::string& report, double seconds,
                               std::map<std::string, std::optional<std::string>> env = {});

// Waits (at most a minute) until the game's console shows the text.
bool waitForLine(const tvx::test::ChildFolders& folders, const std::string& text);

// The report file's text (empty when there is none).
std::string reportText(const std::string& report);

}  // namespace tvx::net_ui::test
