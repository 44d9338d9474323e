// The bindings file named by the settings, in a folder named in letters
// outside ASCII: written, read back and found through the settings' text.

#include "input/input_config.h"

#include <gtest/gtest.h>

#include "core/path_text.h"
#include "core/settings.h"
#include "temp_dir.h"

namespace tvx::input {
namespace {

namespace fs = std::filesystem;

TEST(UnicodeBindings, TheBindingsFileInAFolderNamedOutsideAscii) {
    test::TempDir dir;
    const fs::path file = dir.path() / core::pathFromUtf8("Zo\xC3\xAB") /
                          core::pathFromUtf8("\xE3\x82\xAD\xE3\x83\xBC") / "input.json";
    core::Settings settings;
    settings.input.bindingsFile = core::pathToUtf8(file);
    EXPECT_EQ(inputConfigPath(settings), file);

    InputConfig config;
    config.sensitivity = 7;
    std::string error;
    ASSERT_TRUE(writeFileAtomically(inputConfigPath(settings), config, error)) << error;
    InputConfig read;
    ASSERT_TRUE(loadInputConfig(file, read, error)) << error;
    EXPECT_EQ(read.sensitivity, 7);
}

}  // namespace
}  // namespace tvx::input
