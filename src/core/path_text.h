#pragma once
// The one pair of conversions between file-system paths and the program's
// text, which is UTF-8 everywhere (settings, the command line, messages, the
// log). A path made from narrow text any other way would go through the
// system's code page on Windows and lose every letter outside it. One
// implementation per platform: path_text_posix.cpp (paths are bytes, taken
// as they are) and path_text_win.cpp (UTF-16 paths; text that is not valid
// UTF-8, or a path that is not valid UTF-16, gets U+FFFD in the bad places).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tvx::core {

// The path that UTF-8 `text` names; "/" and the platform's separator both
// separate parts.
std::filesystem::path pathFromUtf8(std::string_view text);

// The path as UTF-8 text, with the platform's separators as they stand.
std::string pathToUtf8(const std::filesystem::path& path);

// The path as UTF-8 text with "/" between its parts.
std::string genericPathToUtf8(const std::filesystem::path& path);

// The path as the narrow text that a C library which opens files with the
// system's narrow calls needs: the path's own bytes here; on Windows its
// text in the ANSI code page when every letter is there, else the short
// (8.3) form of its folders, with "/" between the parts (which the system
// takes too, and which such libraries look for). None when the path has no
// such form.
std::optional<std::string> narrowSystemPath(const std::filesystem::path& path);

}  // namespace tvx::core
