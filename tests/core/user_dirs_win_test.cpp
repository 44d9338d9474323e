// The per-user folders on Windows: the system's variables, read wide, and
// the fallbacks below the profile folder and the temporary folder.

#include "core/user_dirs.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "scoped_env.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

using Env = std::map<std::string, std::optional<std::string>>;

TEST(UserDirsWinTest, TheSystemVariablesThenTheProfileThenTheTemporaryFolder) {
    const fs::path temp = fs::temp_directory_path();
    struct Case {
        const char* what;
        Env env;
        fs::path data, config;
    };
    // The first row sets the profile as well, to show that it is ignored once the specific
    // variables have values. In the second row the empty strings send both folders below C:\h, and
    // in the third they land below the temporary folder.
    const Case cases[] = {
        {"system variables", {{"LOCALAPPDATA", "D:\\l"}, {"APPDATA", "E:\\r"}, {"USERPROFILE", "C:\\h"}},
         "D:\\l\\torvex", "E:\\r\\torvex"},
        {"empty counts as unset", {{"LOCALAPPDATA", ""}, {"APPDATA", ""}, {"USERPROFILE", "C:\\h"}},
         fs::path("C:\\h") / "AppData/Local" / "torvex", fs::path("C:\\h") / "AppData/Roaming" / "torvex"},
        {"no profile at all", {}, temp / "AppData/Local" / "torvex", temp / "AppData/Roaming" / "torvex"},
    };
    for (const Case& c : cases) {
        // Keeps the three overrides in force until the checks of this round are done.
        std::vector<std::unique_ptr<ScopedEnv>> scoped;
        for (const char* name : {"LOCALAPPDATA", "APPDATA", "USERPROFILE"}) {
            const auto it = c.env.find(name);
            // A name the row leaves out is actively unset, otherwise the value of the machine
            // running the test would decide the result.
            scoped.push_back(std::make_unique<ScopedEnv>(name, it == c.env.end() ? std::nullopt : it->second));
        }
        EXPECT_EQ(dataDir(), c.data) << c.what;
        EXPECT_EQ(configDir(), c.config) << c.what;
        EXPECT_EQ(logDir(), c.data / "logs") << c.what;
    }
}

TEST(UserDirsWinTest, TheSystemDriveRoot) {
    {
        ScopedEnv drive("SystemDrive", "D:");
        EXPECT_EQ(systemDriveRoot(), fs::path("D:\\"));
        // Joining "Games" to a bare "D:" would give "D:Games", which Windows resolves against the
        // current folder of that drive.
        EXPECT_EQ(systemDriveRoot() / "Games", fs::path("D:\\Games")) << "the root, not the drive's current folder";
    }
    ScopedEnv unset("SystemDrive", std::nullopt);
    EXPECT_EQ(systemDriveRoot(), fs::path("C:\\"));
}

}  // namespace
}  // namespace tvx::core
