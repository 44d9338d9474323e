// Starting a program on Windows: the command line that the system's parser
// reads back as the arguments it was made of, and the child's standard
// output and error in files of their own or in one (as the sample-data
// tool's ffmpeg has them, found by its name alone). The child is this test
// program running one test that writes to both streams.

#include "core/process_start.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/path_text.h"
#include "core/wide_text.h"
#include "temp_dir.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

constexpr DWORD kPatienceMs = 120000;  // a child that hangs fails the test
constexpr const char* kChildFilter = "--gtest_filter=ProcessStartTest.DISABLED_ChildWritesToBothStreams";

std::vector<std::string> readBack(const std::wstring& line) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::string> out;
    for (int i = 0; words != nullptr && i < count; ++i) out.push_back(utf8FromWide(words[i]));
    if (words != nullptr) LocalFree(words);
    return out;
}

TEST(ProcessStartTest, TheCommandLineReadsBackAsItsArguments) {
    const std::vector<std::vector<std::string>> cases{
        {"prog", "plain", "-x=1"},
        {"prog", ""},
        {"prog", "two words", "a\ttab"},
        {"prog", "say \"hi\"", "\""},
        {"prog", "C:\\a folder\\", "back\\\\slash\\\"quote", "trailing\\\\"},
        {"prog", "Gr\xC3\xBC\xC3\x9F" "e", "\\\\server\\share\\"},
    };
    for (const auto& arguments : cases) {
        const std::wstring line = commandLineOf(arguments);
        EXPECT_EQ(readBack(line), arguments) << utf8FromWide(line);
    }
}

TEST(ProcessStartTest, DISABLED_ChildWritesToBothStreams) {
    std::fputs("to the output\n", stdout);
    std::fputs("to the error\n", stderr);
}

// The exit code of the child, which must end in time; -1 when it does not.
long waitFor(HANDLE child) {
    DWORD code = 0;
    const bool ended = WaitForSingleObject(child, kPatienceMs) == WAIT_OBJECT_0 && GetExitCodeProcess(child, &code);
    if (!ended) TerminateProcess(child, 1);
    CloseHandle(child);
    return ended ? static_cast<long>(code) : -1;
}

TEST(ProcessStartTest, TheChildsOutputAndErrorGoToTheirFilesOrToOne) {
    TempDir dir;
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const fs::path program(self);

    DWORD error = 0;
    const ProcessStart apart{.program = program,
                             .arguments = {pathToUtf8(program), kChildFilter, "--gtest_also_run_disabled_tests"},
                             .output = dir / "out.txt",
                             .error = dir / "err.txt"};
    HANDLE child = startProcess(apart, error);
    ASSERT_NE(child, nullptr) << "error " << error;
    EXPECT_EQ(waitFor(child), 0);
    EXPECT_NE(readFile(dir / "out.txt").find("to the output"), std::string::npos);
    EXPECT_EQ(readFile(dir / "out.txt").find("to the error"), std::string::npos);
    EXPECT_NE(readFile(dir / "err.txt").find("to the error"), std::string::npos);

    // By its name alone, which the system looks for beside this program.
    const ProcessStart together{
        .arguments = {pathToUtf8(program.filename()), kChildFilter, "--gtest_also_run_disabled_tests"},
        .output = dir / "both.txt",
        .flags = CREATE_NO_WINDOW};
    child = startProcess(together, error);
    ASSERT_NE(child, nullptr) << "error " << error;
    EXPECT_EQ(waitFor(child), 0);
    const std::string both = readFile(dir / "both.txt");
    EXPECT_NE(both.find("to the output"), std::string::npos) << both;
    EXPECT_NE(both.find("to the error"), std::string::npos) << both;
}

TEST(ProcessStartTest, AProgramThatIsNotThereIsNotStarted) {
    TempDir dir;
    DWORD error = 0;
    const ProcessStart missing{.program = dir / "no-such-program.exe",
                               .arguments = {"no-such-program.exe"},
                               .output = dir / "out.txt"};
    EXPECT_EQ(startProcess(missing, error), nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace tvx::core
