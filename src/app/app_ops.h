#pragma once
// The application's own self-test operations and the application object
// they act on.

#include <nlohmann/json_fwd.hpp>

#include "devtools/context.h"

namespace tvx::app {

class GameApp;
class Session;

// Keeps the run's application (none without one) for the operations and
// registers them.
void registerAppOps(GameApp* app);

// The application the operations act on; none outside a self-test run.
GameApp* selfTestApp();

// The run's application session when it has an open window, else none.
Session* sessionWithWindow(const devtools::Context& context);

}  // namespace tvx::app
