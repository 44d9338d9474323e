#pragma once
// Runs the torvex executable as a child process with a private set of
// per-user folders, and collects its exit code and its output.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tvx::test {

struct ChildResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;    // standard output
    std::string err;    // standard error
};

// The folders a child sees as its own: every per-user variable points below
// `root` (local data root/local, roaming config root/roaming, home root/home),
// and the child starts in root/cwd.
struct ChildFolders {
    explicit ChildFolders(const std::filesystem::path& root);
    std::filesystem::path root, local, roaming, home, cwd;

    std::filesystem::path logFile() const { return local / "torvex" / "logs" / "torvex.log"; }
    std::filesystem::path settingsFile() const { return roaming / "torvex" / "settings.json"; }
};

// Runs `program` with `args` in the folders. `env` adds variables (a value of
// none removes one); TVX_GAME_DIR and WINEPREFIX are removed unless given.
// A child still running after `timeoutSeconds` is killed (exit code -1).
ChildResult runChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const ChildFolders& folders,
                     const std::map<std::string, std::optional<std::string>>& env = {},
                     double timeoutSeconds = 120);

}  // namespace tvx::test
