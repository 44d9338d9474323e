/*
 * Defines the virtual destructor out of line, in one translation unit.
 */
#include "devtools/backend_session.h"

namespace tvx::devtools {

BackendSession::~BackendSession() = default;

}  // namespace tvx::devtools
