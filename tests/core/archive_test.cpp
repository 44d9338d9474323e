/*
 * Checks how archive paths are normalised, how a folder is opened as an archive, and how bytes are
 * read from a file at an offset. The folder tests build a small tree in a temporary folder, open
 * it, and then ask for its files by path in mixed case and with either slash. The tree has to be
 * complete before openDirArchive runs, because the list is made at that point and later changes on
 * disk do not alter it. Reading goes to the disk again, so a listed file can still fail to read.
 */
#include "core/archive.h"

#include <gtest/gtest.h>

#include "core/file_io.h"
#include "core/log.h"
#include "core/path_text.h"
#include "temp_dir.h"

namespace tvx::core {
namespace {

using test::TempDir;
using test::writeFile;

TEST(NormalizeArchivePathTest, Table) {
    // Each pair is an input and its normal form. In "x/../../y/./Z" the first ".." cancels x, the
    // second has nothing left to cancel and is dropped, "." vanishes and Z becomes lower case,
    // which gives "y/z". Names such as "..." and "..c" are ordinary names, not steps upward.
    const std::pair<std::string, std::string> cases[] = {
        {"CFG\\Cars\\..\\GameOptions.INI", "cfg/gameoptions.ini"},
        {"/a//b/./c/", "a/b/c"},
        {"../../x", "x"},
        {"a/b/..", "a"},
        {"a/..", ""},
        {".", ""},
        {"", ""},
        {"\\\\//", ""},
        {"a/b/../../c", "c"},
        {"x/../../y/./Z", "y/z"},
        {"...", "..."},
        {"a/.b/..c", "a/.b/..c"},
        {"\xC3\x84.TXT", "\xC3\x84.txt"},  // bytes outside A-Z pass through
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(normalizeArchivePath(in), want) << in;
        EXPECT_EQ(normalizeArchivePath(want), want) << "idempotent: " << want;
    }
}

TEST(DirArchiveTest, IndexesFilesByNormalisedPath) {
    TempDir dir;
    writeFile(dir / "Sub/File.TXT", std::string("hello"));
    writeFile(dir / "empty.bin", std::string());
    std::string error;
    auto archive = openDirArchive(dir.path(), error);
    ASSERT_TRUE(archive) << error;
    const auto entries = archive->list();
    // The checks by index below rely on entries ordered by normalised path, since empty.bin was
    // written second but comes first. The path is in lower case for lookups, while the name keeps
    // the spelling on disk.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, "empty.bin");
    EXPECT_EQ(entries[1].path, "sub/file.txt");
    EXPECT_EQ(entries[1].name, "Sub/File.TXT");
    EXPECT_EQ(entries[1].size, 5u);
    EXPECT_EQ(entries[1].source, "dir:" + dir.path().string());
    EXPECT_EQ(archive->label(), dir.path().string());

    EXPECT_TRUE(archive->contains("SUB\\file.txt"));
    EXPECT_FALSE(archive->contains("sub")) << "folders are not contained";
    const auto bytes = archive->read("sub/FILE.txt");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "hello");
    const auto empty = archive->read("EMPTY.BIN");
    // The result itself tells present from missing: an empty file gives a result with no bytes, a
    // missing one gives none.
    ASSERT_TRUE(empty) << "an empty file is present";
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(archive->read("missing.txt"));
}

TEST(DirArchiveTest, DepthLimit) {
    TempDir dir;
    std::filesystem::path deep = dir.path();
    for (int i = 0; i < 25; ++i) {
        deep /= "d";
        // At i == 23 the path has just gained its 24th "d", so in.txt lies at the deepest level
        // that is still indexed. After the loop the path has 25, which puts out.txt one level too
        // deep.
        if (i == 23) writeFile(deep / "in.txt", std::string("24 folders above"));
    }
    writeFile(deep / "out.txt", std::string("25 folders above"));
    std::string error;
    auto archive = openDirArchive(dir.path(), error);
    ASSERT_TRUE(archive);
    std::string prefix;
    for (int i = 0; i < 24; ++i) prefix += "d/";
    EXPECT_TRUE(archive->contains(prefix + "in.txt"));
    EXPECT_FALSE(archive->contains(prefix + "d/out.txt"));
}

TEST(DirArchiveTest, OpenFailures) {
    TempDir dir;
    writeFile(dir / "file", std::string("x"));
    // The starting text shows that a failed open really replaces the message.
    std::string error = "untouched";
    EXPECT_FALSE(openDirArchive(dir / "file", error));
    EXPECT_EQ(error, (dir / "file").string() + ": not a directory");
    EXPECT_FALSE(openDirArchive(dir / "missing", error));
    EXPECT_EQ(error, (dir / "missing").string() + ": not a directory");
}

TEST(DirArchiveTest, DeletedFileStaysListedAndFailsToRead) {
    TempDir dir;
    writeFile(dir / "gone.txt", std::string("x"));
    std::string error;
    auto archive = openDirArchive(dir.path(), error);
    ASSERT_TRUE(archive);
    std::filesystem::remove(dir / "gone.txt");
    EXPECT_TRUE(archive->contains("gone.txt"));
    openLogFile({LogLevel::Info, {}, 1, true});
    // The capture has to begin before the read, which is what logs the error.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(archive->read("gone.txt"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[error] cannot open " + pathToUtf8(dir / "gone.txt") + ": No such file"), std::string::npos)
        << err;
}

TEST(ReadFileAtTest, ReadsAtOffsetsAndFailsPastTheEnd) {
    TempDir dir;
    writeFile(dir / "f", std::string("0123456789"));
    const int fd = openForReading(dir / "f");
    ASSERT_GE(fd, 0);
    char buf[4] = {};
    EXPECT_TRUE(readFileAt(fd, buf, 4, 3));
    EXPECT_EQ(std::string(buf, 4), "3456");
    // Offset 100 is far past the ten bytes, yet a request for none succeeds.
    EXPECT_TRUE(readFileAt(fd, buf, 0, 100)) << "nothing to read";
    // Four bytes from offset 8 would need twelve, and only two are left, so the call fails instead
    // of reporting a partial read.
    EXPECT_FALSE(readFileAt(fd, buf, 4, 8)) << "short read";
    closeFile(fd);
}

}  // namespace
}  // namespace tvx::core
