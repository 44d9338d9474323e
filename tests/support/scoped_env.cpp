#include "scoped_env.h"

#include <cstdlib>

namespace tvx::test {

namespace {

void set(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set(name_, value);
}

ScopedEnv::~ScopedEnv() { set(name_, old_); }

}  // namespace tvx::test
