#pragma once
// The folder of a career's magazine covers. Its name comes from the profile
// ("covers\NAME"; imported profiles bring any text), so it is turned into a
// path below the saves folder here and nowhere else: the profile manager,
// the cover writer and the magazine all use this one function.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tvx::save {

// saves / the folder name, with backslashes as separators. Refused (empty
// result, `error` says why): an empty name, an empty, "." or ".." part, a
// leading separator (a root) and a colon (a drive or a stream); the result
// is then checked to lie below the saves folder.
std::optional<std::filesystem::path> coversFolderPath(const std::filesystem::path& savesDir,
                                                      std::string_view coversDir, std::string& error);

}  // namespace tvx::save
