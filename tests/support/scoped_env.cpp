/*
 * Reads the old value before the body overwrites it; nullopt later removes the variable again.
 */
#include "scoped_env.h"

#include <utility>

namespace tvx::test {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), old_(getEnv(name_)) {
    setEnv(name_, value);
}

ScopedEnv::~ScopedEnv() { setEnv(name_, old_); }

}  // namespace tvx::test
