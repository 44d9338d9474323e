#pragma once
// Windows only (path_text_win.cpp): UTF-8 <-> UTF-16, for the text handed to
// and taken from the system's wide calls (paths, environment variables,
// command lines). Text that is not valid UTF-8, or not valid UTF-16, gets
// U+FFFD in the bad places.

#include <string>
#include <string_view>

namespace tvx::core {

std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

}  // namespace tvx::core
