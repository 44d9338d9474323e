#include "app/app_ops.h"

#include "app/display_ops.h"
#include "app/session.h"

namespace tvx::app {

namespace {

GameApp* gApp = nullptr;

}  // namespace

GameApp* selfTestApp() { return gApp; }

Session* sessionWithWindow(const devtools::Context& context) {
    auto* session = dynamic_cast<Session*>(context.session);
    return session != nullptr && session->window() != nullptr ? session : nullptr;
}

void registerAppOps(GameApp* app) {
    gApp = app;
    registerDisplayOps();
}

}  // namespace tvx::app
