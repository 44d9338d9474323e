#pragma once
// The profile self-test operations: "save_profile" writes the self-test
// career as a profile file, "load_profile" reads one into it (optionally
// checking that it writes back byte for byte). Relative profile names live
// in a private save folder of the run, removed when the run ends.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "devtools/context.h"

namespace tvx::save {

// The career's operations, then "save_profile" and "load_profile".
void registerSelfTestOps();

// The run's save folder, made (mode 0700, a fresh name in the temporary
// folder) on first use and removed with the run's state; none with the
// reason in `error`.
std::optional<std::filesystem::path> saveDirFor(devtools::Context& context, std::string& error);

// The profile file the step's "file" names (PlayerProfile00.cfg by
// default) inside the save folder; none with the reason for a name that is
// absolute or climbs out of the folder, or when the folder cannot be made.
std::optional<std::filesystem::path> saveFilePath(devtools::Context& context, const nlohmann::json& step,
                                                  std::string& error);

devtools::StepResult opSaveProfile(devtools::Context& context, const nlohmann::json& step);
devtools::StepResult opLoadProfile(devtools::Context& context, const nlohmann::json& step);

}  // namespace tvx::save
