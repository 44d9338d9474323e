// Two files whose names differ only in letter case, which a case-sensitive
// file system holds.

#include "core/archive.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace tvx::core {
namespace {

using test::TempDir;
using test::writeFile;

TEST(DirArchiveTest, CaseTwinsGiveOneEntry) {
    TempDir dir;
    writeFile(dir / "a.txt", std::string("lower"));
    writeFile(dir / "A.TXT", std::string("upper"));
    std::string error;
    auto archive = openDirArchive(dir.path(), error);
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->list().size(), 1u);
    const auto bytes = archive->read("a.txt");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(archive->list()[0].name, std::string(bytes->begin(), bytes->end()) == "lower" ? "a.txt" : "A.TXT");
}

}  // namespace
}  // namespace tvx::core
