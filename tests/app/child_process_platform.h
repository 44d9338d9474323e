#pragma once
// What each platform's source gives the shared part of child_process.cpp.

#include "child_process.h"

namespace tvx::test::detail {

// Runs the child to its end (or ends it after the time-out); with `until`,
// asks it to quit once its standard error holds that text.
ChildResult runAndWait(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const ChildFolders& folders, const std::map<std::string, std::optional<std::string>>& env,
                       double timeoutSeconds, const std::string* until);

}  // namespace tvx::test::detail
