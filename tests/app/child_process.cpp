/*
 * Makes a child's private folders and hands the run to the platform's runAndWait; the two run
 * functions differ only in whether they pass a text to wait for.
 */
#include "child_process.h"

#include "child_process_platform.h"

namespace tvx::test {

namespace fs = std::filesystem;

// The other paths are built from the member root, so it must stay declared first. Folders that
// already exist are kept with their contents.
ChildFolders::ChildFolders(const fs::path& rootFolder)
    : root(rootFolder), local(root / "local"), roaming(root / "roaming"), home(root / "home"), cwd(root / "cwd") {
    for (const fs::path& folder : {local, roaming, home, cwd}) fs::create_directories(folder);
}

ChildResult runChild(const fs::path& program, const std::vector<std::string>& args, const ChildFolders& folders,
                     const std::map<std::string, std::optional<std::string>>& env, double timeoutSeconds) {
    return detail::runAndWait(program, args, folders, env, timeoutSeconds, nullptr);
}

ChildResult runChildUntil(const fs::path& program, const std::vector<std::string>& args, const ChildFolders& folders,
                          const std::map<std::string, std::optional<std::string>>& env, const std::string& until,
                          double timeoutSeconds) {
    return detail::runAndWait(program, args, folders, env, timeoutSeconds, &until);
}

}  // namespace tvx::test
