/*
 * Keeps the operations in one sorted map that is built on first use, so registering works even
 * during static initialisation.
 */
#include "devtools/registry.h"

#include <functional>
#include <map>

namespace tvx::devtools {
namespace {

using Registry = std::map<std::string, OpFunction, std::less<>>;

Registry& registry() {
    static Registry ops;
    return ops;
}

}  // namespace

void registerOp(std::string name, OpFunction function) {
    // A known name keeps its map node and gets the new function assigned, so pointers from findOp
    // stay valid.
    registry().insert_or_assign(std::move(name), std::move(function));
}

const OpFunction* findOp(std::string_view name) {
    const Registry& ops = registry();
    const auto it = ops.find(name);
    return it == ops.end() ? nullptr : &it->second;
}

std::vector<std::string> listOps() {
    std::vector<std::string> names;
    for (const auto& entry : registry()) names.push_back(entry.first);
    return names;
}

}  // namespace tvx::devtools
