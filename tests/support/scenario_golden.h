#pragma once
// Step lists whose messages are kept as golden files. Unlike a scenario,
// which stops at its first failure, every step of the list runs, so one file
// shows many failure messages in a row. <folder>/scenarios/<name>.json holds
// {"steps": [...]}; the transcript, one "[PASS] op message" or "[FAIL] op
// message" line per step (an exception's text as the runner words it), is
// compared with <folder>/golden/<name>.out. TVX_UPDATE_GOLDEN=1 rewrites the
// golden files instead.

#include <filesystem>
#include <string>

#include "devtools/context.h"

namespace tvx::test {

// Runs every step of the file on the context; the transcript with `folder`
// written as "<data>", `temp` (when given) as "<tmp>", and the six random
// letters of a private temporary folder's name as XXXXXX.
std::string runGoldenSteps(const std::filesystem::path& folder, const std::string& name, devtools::Context& context,
                           const std::filesystem::path& temp = {});

// Compares the transcript with the golden file (or rewrites it).
void expectGoldenOutput(const std::filesystem::path& folder, const std::string& name, const std::string& out);

}  // namespace tvx::test
