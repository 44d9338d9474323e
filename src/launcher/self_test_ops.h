#pragma once
// The launcher's self-test operations ("launcher_open" and the ten that work
// on the launcher it opens).

namespace tvx::launcher {

// Registers the operations with the self-test registry.
void registerSelfTestOps();

}  // namespace tvx::launcher
