// A full disk shows only when the data reaches the device: the device that
// is always full stands in for it.

#include "core/settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "temp_dir.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;

TEST(SettingsTest, AFullDiskKeepsTheOldFileAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const fs::path file = dir / "settings.json";
    const std::string temp = file.string() + ".tmp";
    test::writeFile(file, std::string("old\n"));
    fs::create_symlink("/dev/full", temp);
    std::string error;
    EXPECT_FALSE(saveSettingsJson(file, Settings{}, error));
    EXPECT_EQ(error, "cannot write " + temp + ": " + std::strerror(ENOSPC));
    EXPECT_EQ(test::readFile(file), "old\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
}

}  // namespace
}  // namespace tvx::core
