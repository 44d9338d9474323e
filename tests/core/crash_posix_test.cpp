/*
 * Crashes child processes on purpose and checks the report that the crash handlers leave on
 * standard error, in a crash file and in the log. EXPECT_EXIT runs each crashing block in a child
 * and matches its exit and its standard error; the parent then reads the files that the child left
 * in the shared temporary folder. The log must be open before the crash, because its folder is
 * where the crash file is looked for. The last test calls the report writer directly with made-up
 * frames.
 */
#include "core/crash.h"
#include "core/crash_posix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>

#include <sys/mman.h>

#include "core/log.h"
#include "crash_reports.h"
#include "temp_dir.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using namespace test_crash;

void startLoggingAndHandlers(const fs::path& folder) {
    openLogFile({LogLevel::Info, folder, 5, false});
    // checkFiles looks for this very text, to show that the log keeps its earlier lines when a
    // report is added.
    logWarn("crash test: log is open");
    installCrashHandlers();
}

// PROT_NONE makes the page fault on every access, and volatile keeps the compiler from dropping
// the write. Without inlining, the function has a frame and an address of its own.
[[gnu::noinline]] void writeToProtectedPage() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

// Being volatile, the flag has to be read on each call, so the compiler cannot treat the recursion
// as endless and rework it.
volatile bool g_keepRecursing = true;

[[gnu::noinline]] int recurseForever(int depth) {
    volatile char pad[256];
    pad[0] = static_cast<char>(depth);
    // Reading pad after the call returns keeps this from being a tail call, which could become a
    // loop that uses no more stack.
    if (g_keepRecursing) return recurseForever(depth + 1) + pad[0];
    return pad[0];
}

TEST(CrashDeathTest, FaultReportGoesEverywhereThenTheSignalEndsTheProcess) {
    TempDir dir;
    const std::time_t before = std::time(nullptr);
    EXPECT_EXIT(
        {
            startLoggingAndHandlers(dir.path());
            writeToProtectedPage();
        },
        testing::KilledBySignal(SIGSEGV),
        "\\*\\*\\* FATAL exception 0x0000000b at 0x[0-9a-f]+ .+ backtrace:\n"
        "  #00 tvx_core_tests\\+0x[0-9a-f]+\n  #01 ");
    const std::time_t after = std::time(nullptr);
    // The header stops at "0x" because the address differs from run to run. 0x0000000b is 11, the
    // number of SIGSEGV.
    const std::string header = "\n*** FATAL exception 0x0000000b at 0x";
    // The crash file's name holds its time in seconds, which must lie between the times taken
    // before and after the child ran.
    const auto modules = checkFiles(dir.path(), header, before, after);
    for (const fs::path& file : crashFiles(dir.path())) {
        // The mask compares all permission bits, so the file must be readable and writable by its
        // owner and closed to everyone else.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    ASSERT_GE(modules.size(), 3u);
    EXPECT_EQ(modules[0], "tvx_core_tests") << "the first frame is the faulting function's";
    EXPECT_LE(modules.size(), 64u);
    EXPECT_TRUE(contains(modules, "libc.so.6")) << "frames below main lie in the C library";
}

TEST(CrashDeathTest, AbortReportGoesEverywhereThenTheSignalEndsTheProcess) {
    TempDir dir;
    const std::time_t before = std::time(nullptr);
    // No address varies here, so the header can be the whole line, and its final line end puts the
    // frames right after it.
    const std::string header = std::string("\n*** FATAL signal SIGABRT ") + kDash + " backtrace:\n";
    EXPECT_EXIT(
        {
            startLoggingAndHandlers(dir.path());
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "\\*\\*\\* FATAL signal SIGABRT .+ backtrace:\n  #00 [^\n]+\n  #01 ");
    const std::time_t after = std::time(nullptr);
    const auto modules = checkFiles(dir.path(), header, before, after);
    EXPECT_TRUE(contains(modules, "tvx_core_tests"));
    EXPECT_TRUE(contains(modules, "libc.so.6")) << "abort lies in the C library";
}

// The overflow runs the handler on the alternate stack; the walk stops at 64.
TEST(CrashDeathTest, StackOverflowIsReportedWithAtMost64Frames) {
    TempDir dir;
    const std::time_t before = std::time(nullptr);
    EXPECT_EXIT(
        {
            startLoggingAndHandlers(dir.path());
            recurseForever(0);
        },
        testing::KilledBySignal(SIGSEGV), "FATAL exception 0x0000000b .+  #63 tvx_core_tests\\+0x[0-9a-f]+\n$");
    const auto modules = checkFiles(dir.path(), "\n*** FATAL exception 0x0000000b at 0x", before, std::time(nullptr));
    EXPECT_EQ(modules.size(), 64u);
}

TEST(CrashDeathTest, WithoutALogFolderOnlyStandardErrorGetsTheReport) {
    // A fresh child process, so that no earlier test has named a log folder.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A crash file written without a log folder might land in the working folder, so its listing
    // must be the same afterwards.
    const auto before = crashFiles(fs::current_path());
    EXPECT_EXIT(
        {
            openLogFile({LogLevel::Info, {}, 5, false});
            installCrashHandlers();
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "FATAL signal SIGABRT .+  #00 ");
    EXPECT_EQ(crashFiles(fs::current_path()), before);
    // The checks above are EXPECTs, which carry on after a failure, so the style is restored for
    // later tests either way.
    GTEST_FLAG_SET(death_test_style, style);
}

// Frames outside every module, the null address that ends a walk, and the
// 64-frame limit, written without dying.
TEST(CrashDeathTest, FrameLines) {
    TempDir dir;
    EXPECT_EXIT(
        {
            startLoggingAndHandlers(dir.path());
            void* frames[100];
            for (void*& f : frames) f = reinterpret_cast<void*>(std::uintptr_t{0x10});
            frames[0] = reinterpret_cast<void*>(&writeToProtectedPage);
            writeCrashReport("first\n", frames, 100);
            frames[2] = nullptr;
            writeCrashReport("second\n", frames, 100);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "first\n  #00 tvx_core_tests\\+0x[0-9a-f]+\n  #01 \\?\\+0x10\n");
    const std::string log = readFile(dir / "torvex.log");
    const auto first = frameModules(log, "first\n");
    EXPECT_EQ(first.size(), 64u);
    const auto second = frameModules(log, "second\n");
    EXPECT_EQ(second, (std::vector<std::string>{"tvx_core_tests", "?"})) << "a null address ends the walk";
    EXPECT_NE(log.find("  #63 ?+0x10\n"), std::string::npos);
}

}  // namespace
}  // namespace tvx::core
