#pragma once
// ASCII-only letter case: retail names are 8-bit text, and only A to Z change.

#include <string>
#include <string_view>

namespace tvx::core {

char asciiLower(char c);
std::string asciiLower(std::string_view text);
char asciiUpper(char c);
std::string asciiUpper(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace tvx::core
