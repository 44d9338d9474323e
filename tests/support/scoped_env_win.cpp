#include "scoped_env.h"

#include <cstdlib>

#include "core/wide_text.h"

namespace tvx::test {

// Through the C runtime's wide calls, which change the process's own block
// as well: children, the system's calls and the runtime's getenv all see it.
void setEnv(const std::string& name, const std::optional<std::string>& value) {
    // an empty value removes the variable
    ::_wputenv_s(core::wideFromUtf8(name).c_str(), value ? core::wideFromUtf8(*value).c_str() : L"");
}

std::optional<std::string> getEnv(const std::string& name) {
    const wchar_t* value = ::_wgetenv(core::wideFromUtf8(name).c_str());
    if (value == nullptr) return std::nullopt;
    return core::utf8FromWide(value);
}

const char* tempFolderVariable() { return "TMP"; }

}  // namespace tvx::test
