// A full disk shows only when the data reaches the device: a small disk of
// the test's own, filled up, stands in for it.

#include "core/settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "small_disk.h"
#include "temp_dir.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;

TEST(SettingsTest, AFullDiskKeepsTheOldFileAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    test::SmallDisk disk(dir / "disk", 1 << 20);
    test::requireSmallDisk(disk);
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    const fs::path file = disk / "settings.json";
    test::writeFile(file, std::string("old\n"));
    disk.fill();
    std::string error;
    EXPECT_FALSE(saveSettingsJson(file, Settings{}, error));
    EXPECT_EQ(test::maskTemporaryNames(error), "cannot write " + file.string() + ".*.tmp: " + std::strerror(ENOSPC));
    EXPECT_EQ(test::readFile(file), "old\n");
    EXPECT_EQ(disk.temporaryFiles(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tvx::core
