/*
 * Maps the optional value onto setenv and unsetenv, so an empty string stays a set variable.
 */
#include "scoped_env.h"

#include <cstdlib>

namespace tvx::test {

void setEnv(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

std::optional<std::string> getEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    // Copied, because a later setenv may change or free the text.
    return std::string(value);
}

const char* tempFolderVariable() { return "TMPDIR"; }

}  // namespace tvx::test
