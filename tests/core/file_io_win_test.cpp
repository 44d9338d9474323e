// The safe write over a file that another program holds open: the write
// fails with a message that names the file, and the old content stays whole.

#include "core/file_io.h"

#include <gtest/gtest.h>

#include <io.h>
#include <windows.h>

#include "core/archive.h"
#include "core/path_text.h"
#include "temp_dir.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The file opened as an editor opens it: readers may share it, nobody may
// replace or delete it.
class HeldOpen {
public:
    explicit HeldOpen(const fs::path& file)
        : handle_(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldOpen() { release(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release() {
        if (held()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

TEST(FileIoWinTest, AReplaceOverAFileHeldOpenFailsByNameAndKeepsTheOldFile) {
    TempDir dir;
    const fs::path file = dir.path() / pathFromUtf8("Zo\xC3\xAB") / "settings.json";
    fs::create_directories(file.parent_path());
    std::string error;
    ASSERT_TRUE(writeFileAtomic(file, "old content", error)) << error;
    HeldOpen editor(file);
    ASSERT_TRUE(editor.held());
    EXPECT_FALSE(writeFileAtomic(file, "new", error));
    EXPECT_EQ(error.rfind("cannot replace " + pathToUtf8(file) + ": ", 0), 0u) << error;
    EXPECT_GT(error.size(), ("cannot replace " + pathToUtf8(file) + ": ").size()) << "with the reason";
    editor.release();
    EXPECT_EQ(test::readFile(file), "old content");
    ASSERT_TRUE(writeFileAtomic(file, "new", error)) << "once it is closed: " << error;
    EXPECT_EQ(test::readFile(file), "new");
}

// A descriptor of ours is not inherited by a child process, and reads at
// explicit offsets.
TEST(FileIoWinTest, OurDescriptorsAreNotInherited) {
    TempDir dir;
    const fs::path file = dir / "resource.qrx";
    std::string error;
    ASSERT_TRUE(writeFileAtomic(file, "0123456789", error)) << error;
    const int fd = openForReading(file);
    ASSERT_GE(fd, 0);
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
    char bytes[4] = {};
    EXPECT_TRUE(readFileAt(fd, bytes, 4, 6));
    EXPECT_EQ(std::string(bytes, 4), "6789");
    EXPECT_TRUE(readFileAt(fd, bytes, 2, 0));
    EXPECT_EQ(std::string(bytes, 2), "01") << "an earlier offset after a later one";
    EXPECT_TRUE(closeFile(fd));
}

}  // namespace
}  // namespace tvx::core
