#pragma once
// Input recordings on disk: little-endian, "TVIR", version 1, the action
// count 19, the frame count, then per tick the 19 action values (floats) and
// a mask of their analog flags.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "input/input_system.h"

namespace tvx::input {

// False with "cannot write <path>" when the file cannot be created or written.
bool writeInputRecording(const std::vector<ActionFrame>& frames, const std::filesystem::path& file,
                         std::string& error);

// None with "<path>: <reason>" for a file that is no recording, of another
// version, or shorter than its frame count says.
std::optional<std::vector<ActionFrame>> readInputRecording(const std::filesystem::path& file, std::string& error);

}  // namespace tvx::input
