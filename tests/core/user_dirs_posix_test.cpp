/*
 * Checks which environment variables decide the user's data and config folders, and in what order.
 * Each case lists the variables it sets; applyEnv() sets those and unsets the rest for one pass of
 * the loop, so the machine's own environment has no influence. The save, mod and log folders are
 * then expected directly beneath the data folder.
 */
#include "core/user_dirs.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "scoped_env.h"
#include "temp_dir.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

using Env = std::map<std::string, std::optional<std::string>>;

// Every variable the folders depend on, unset unless the case names it.
std::vector<std::unique_ptr<ScopedEnv>> applyEnv(const Env& env) {
    std::vector<std::unique_ptr<ScopedEnv>> scoped;
    for (const char* name : {"LOCALAPPDATA", "APPDATA", "USERPROFILE", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"}) {
        const auto it = env.find(name);
        // A missing entry becomes nullopt, which unsets the variable. An entry with an empty
        // string stays a different case.
        scoped.push_back(std::make_unique<ScopedEnv>(name, it == env.end() ? std::nullopt : it->second));
    }
    return scoped;
}

TEST(UserDirsTest, WindowsVariablesWinThenXdgThenHome) {
    test::TempDir temp;  // the temporary folder when there is no home at all
    // Must be in place before the cases run: with no home set, the expected paths start from this
    // folder.
    ScopedEnv tmp("TMPDIR", temp.path().string());
    const std::string t = temp.path().string();
    struct Case {
        const char* what;
        Env env;
        fs::path data, config;
    };
    // With USERPROFILE "/h" and HOME "/u" both set, "/h" wins. The last case shows that data and
    // config are chosen separately: APPDATA moves only the config folder.
    const Case cases[] = {
        {"windows variables", {{"LOCALAPPDATA", "/l"}, {"APPDATA", "/r"}, {"USERPROFILE", "/h"}, {"XDG_DATA_HOME", "/xd"}},
         "/l/torvex", "/r/torvex"},
        {"empty counts as unset", {{"LOCALAPPDATA", ""}, {"APPDATA", ""}, {"USERPROFILE", "/h"}, {"HOME", "/u"}},
         "/h/.local/share/torvex", "/h/.config/torvex"},
        {"xdg folders", {{"XDG_DATA_HOME", "/xd"}, {"XDG_CONFIG_HOME", "/xc"}, {"HOME", "/u"}},
         "/xd/torvex", "/xc/torvex"},
        {"home only", {{"HOME", "/u"}}, "/u/.local/share/torvex", "/u/.config/torvex"},
        {"no home at all", {}, t + "/.local/share/torvex", t + "/.config/torvex"},
        {"config on its own", {{"APPDATA", "/d/roaming"}, {"HOME", "/u"}}, "/u/.local/share/torvex", "/d/roaming/torvex"},
    };
    for (const Case& c : cases) {
        // The returned objects must be held for the whole pass; dropping the result would end the
        // settings before the checks.
        const auto scoped = applyEnv(c.env);
        EXPECT_EQ(dataDir(), c.data) << c.what;
        EXPECT_EQ(configDir(), c.config) << c.what;
        EXPECT_EQ(saveDir(), c.data / "saves") << c.what;
        EXPECT_EQ(modDir(), c.data / "mods") << c.what;
        EXPECT_EQ(logDir(), c.data / "logs") << c.what;
    }
}

}  // namespace
}  // namespace tvx::core
