// Crash reports on Windows: a real access violation and an abort, each in a
// child process that the death test starts, and the walk's frame lines. The
// child runs the test again from its start, so the log folder is one that
// both find by name; gtest's regular expressions here are its simple ones.

#include "core/crash.h"
#include "core/crash_win.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <windows.h>

#include "core/log.h"
#include "crash_reports.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using namespace test_crash;

constexpr DWORD kAccessViolation = 0xC0000005;
constexpr int kAbortExitCode = 3;  // the runtime's exit code of an abort

// A log folder of the test's own below the working folder, empty at first.
// Its name does not begin with "crash-", so that a test running beside it
// that counts the crash reports in the working folder never counts it.
class LogFolder {
public:
    explicit LogFolder(const char* name) : path_(fs::current_path() / name) {
        if (!inChild()) {
            fs::remove_all(path_);
            fs::create_directories(path_);
        }
    }
    ~LogFolder() {
        std::error_code ec;
        if (!inChild()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const char* name) const { return path_ / name; }

private:
    static bool inChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }
    fs::path path_;
};

void startLoggingAndHandlers(const fs::path& folder) {
    openLogFile({LogLevel::Info, folder, 5, false});
    logWarn("crash test: log is open");
    installCrashHandlers();
}

[[gnu::noinline]] void writeToProtectedPage() {
    void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
    *static_cast<volatile int*>(page) = 1;
}

TEST(CrashDeathTest, AnAccessViolationIsReportedEverywhereThenEndsTheProcessWithItsCode) {
    LogFolder dir("logs-of-crash-test-access-violation");
    const std::time_t before = std::time(nullptr);
    EXPECT_EXIT(
        {
            startLoggingAndHandlers(dir.path());
            writeToProtectedPage();
        },
        testing::ExitedWithCode(static_cast<int>(kAccessViolation)),
        "\\*\\*\\* FATAL exception 0xc0000005 at 0x\\w+ .+ backtrace:\n"
        "  #00 tvx_core_tests\\.exe\\+0x\\w+\n  #01 ");
    const std::time_t after = std::time(nullptr);
    const auto modules = checkFiles(dir.path(), "\n*** FATAL exception 0xc0000005 at 0x", before, after);
    ASSERT_GE(modules.size(), 3u);
    EXPECT_EQ(modules[0], "tvx_core_tests.exe") << "the first frame is the faulting function's";
    EXPECT_LE(modules.size(), 64u);
    EXPECT_TRUE(contains(modules, "kernel32.dll") || contains(modules, "ntdll.dll"))
        << "the walk reaches the thread's start in the system";
}

TEST(CrashDeathTest, AnAbortIsReportedEverywhereThenEndsAsAnAbort) {
    LogFolder dir("logs-of-crash-test-abort");
    const std::time_t before = std::time(nullptr);
    const std::string header = std::string("\n*** FATAL signal SIGABRT ") + kDash + " backtrace:\n";
    EXPECT_EXIT(
        {
            startLoggingAndHandlers(dir.path());
            std::abort();
        },
        testing::ExitedWithCode(kAbortExitCode), "\\*\\*\\* FATAL signal SIGABRT .+ backtrace:\n  #00 \\S+\n  #01 ");
    const auto modules = checkFiles(dir.path(), header, before, std::time(nullptr));
    EXPECT_TRUE(contains(modules, "tvx_core_tests.exe"));
}

TEST(CrashDeathTest, WithoutALogFolderOnlyStandardErrorGetsTheReport) {
    const auto before = crashFiles(fs::current_path());
    EXPECT_EXIT(
        {
            openLogFile({LogLevel::Info, {}, 5, false});
            installCrashHandlers();
            writeToProtectedPage();
        },
        testing::ExitedWithCode(static_cast<int>(kAccessViolation)), "FATAL exception 0xc0000005 at 0x\\w+ \\S+ backtrace:\n  #00 ");
    EXPECT_EQ(crashFiles(fs::current_path()), before);
}

// The walk from here, and from an address outside every module, written
// without dying.
TEST(CrashDeathTest, FrameLines) {
    LogFolder dir("logs-of-crash-test-frame-lines");
    EXPECT_EXIT(
        {
            startLoggingAndHandlers(dir.path());
            CONTEXT here{};
            RtlCaptureContext(&here);
            writeCrashReport("first\n", here);
            CONTEXT nowhere{};
            nowhere.Rip = 0x10;
            writeCrashReport("second\n", nowhere);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "first\n  #00 tvx_core_tests\\.exe\\+0x\\w+\n");
    std::string log = readFile(dir / "torvex.log");
    log.erase(std::remove(log.begin(), log.end(), '\r'), log.end());
    const auto first = frameModules(log, "first\n");
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first[0], "tvx_core_tests.exe");
    EXPECT_EQ(frameModules(log, "second\n"), (std::vector<std::string>{"?"}))
        << "an address outside every module, and a stack that ends";
    EXPECT_NE(log.find("  #00 ?+0x10\n"), std::string::npos);
}

}  // namespace
}  // namespace tvx::core
