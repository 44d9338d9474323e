/*
 * Checks two ways of reading an environment variable, as a plain yes or no and as a path that
 * gives way to a fallback, with scoped overrides stacked inside one test.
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

TEST(UserDirsTest, EnvIsSetAsksOnlyWhetherTheVariableExists) {
    ScopedEnv set("TVX_TEST_VAR", "x");
    EXPECT_TRUE(envIsSet("TVX_TEST_VAR"));
    // The first override is still alive here; this newer one hides it and is destroyed before it.
    ScopedEnv unset("TVX_TEST_VAR", std::nullopt);
    EXPECT_FALSE(envIsSet("TVX_TEST_VAR"));
}

TEST(UserDirsTest, EnvPathTakesOnlyNonEmptyValues) {
    ScopedEnv set("TVX_TEST_VAR", "/some/where");
    EXPECT_EQ(envPath("TVX_TEST_VAR", "/fallback"), fs::path("/some/where"));
    ScopedEnv empty("TVX_TEST_VAR", "");
    EXPECT_EQ(envPath("TVX_TEST_VAR", "/fallback"), fs::path("/fallback"));
    ScopedEnv unset("TVX_TEST_VAR", std::nullopt);
    EXPECT_EQ(envPath("TVX_TEST_VAR", "/fallback"), fs::path("/fallback"));
}

}  // namespace
}  // namespace tvx::core
