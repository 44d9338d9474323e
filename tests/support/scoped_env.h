#pragma once
// Sets (or unsets, with no value) an environment variable for the life of the
// object and restores the old value afterwards.

#include <optional>
#include <string>

namespace tvx::test {

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace tvx::test
