#pragma once
// The one process-wide table of self-test operations by name. Every module
// registers its own operations before a scenario starts; the runner looks
// each step's operation up here.

#include <string>
#include <string_view>
#include <vector>

#include "devtools/context.h"

namespace tvx::devtools {

// Adds the operation, or replaces the function of a name already present.
void registerOp(std::string name, OpFunction function);
// The operation of that exact name (bytes compared, letter case included), or
// none. The pointer stays valid for the life of the program; after the name
// is registered again it refers to the new function.
const OpFunction* findOp(std::string_view name);
// Every registered name in ascending byte order.
std::vector<std::string> listOps();

}  // namespace tvx::devtools
