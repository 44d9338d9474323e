#pragma once
// Sets (or unsets, with no value) an environment variable for the life of the
// object and restores the old value afterwards.

#include <optional>
#include <string>

namespace tvx::test {

// Sets a variable of this process (none removes it), as its children and the
// system see it, with UTF-8 text on every platform; getEnv reads one.
void setEnv(const std::string& name, const std::optional<std::string>& value);
std::optional<std::string> getEnv(const std::string& name);

// The variable that names the user's temporary folder: TMPDIR on Linux, TMP
// on Windows.
const char* tempFolderVariable();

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
