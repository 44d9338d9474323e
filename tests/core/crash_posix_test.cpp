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
#include "temp_dir.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

const char* const kDash = "\xE2\x80\x94";

std::vector<fs::path> crashFiles(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("crash-", 0) == 0) out.push_back(entry.path());
    }
    return out;
}

// The report's frame lines after the line that holds `header`: numbered from 00 without a
// gap; returns the module names.
std::vector<std::string> frameModules(const std::string& text, const std::string& header) {
    const std::size_t at = text.find(header);
    EXPECT_NE(at, std::string::npos) << "no header '" << header << "' in:\n" << text;
    if (at == std::string::npos) return {};
    std::size_t from = at + header.size();
    if (header.back() != '\n') from = text.find('\n', from) + 1;  // the rest of the header line
    std::istringstream in(text.substr(from));
    const std::regex frame(R"(  #(\d\d) ([^+]+)\+0x[0-9a-f]+)");
    std::vector<std::string> modules;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, frame)) break;
        EXPECT_EQ(std::stoi(m[1]), static_cast<int>(modules.size())) << line;
        modules.push_back(m[2]);
    }
    return modules;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

void startLoggingAndHandlers(const fs::path& folder) {
    openLogFile({LogLevel::Info, folder, 5, false});
    logWarn("crash test: log is open");
    installCrashHandlers();
}

[[gnu::noinline]] void writeToProtectedPage() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

volatile bool g_keepRecursing = true;

[[gnu::noinline]] int recurseForever(int depth) {
    volatile char pad[256];
    pad[0] = static_cast<char>(depth);
    if (g_keepRecursing) return recurseForever(depth + 1) + pad[0];
    return pad[0];
}

// Checks the report in the crash file and the log: each holds it once, after
// the log's own lines. Returns the crash file's frame modules.
std::vector<std::string> checkFiles(const fs::path& folder, const std::string& header, std::time_t before,
                                    std::time_t after) {
    const auto files = crashFiles(folder);
    EXPECT_EQ(files.size(), 1u);
    if (files.size() != 1) return {};
    const std::string name = files[0].filename().string();
    std::smatch m;
    EXPECT_TRUE(std::regex_match(name, m, std::regex(R"(crash-(\d+)\.log)"))) << name;
    const long long seconds = std::stoll(m[1]);
    EXPECT_GE(seconds, static_cast<long long>(before));
    EXPECT_LE(seconds, static_cast<long long>(after));
    EXPECT_EQ(fs::status(files[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const std::string crash = readFile(files[0]);
    EXPECT_EQ(crash.rfind(header, 0), 0u) << "the crash file starts with the header";
    const auto modules = frameModules(crash, header);
    const std::string log = readFile(folder / "torvex.log");
    EXPECT_NE(log.find("crash test: log is open"), std::string::npos);
    EXPECT_NE(log.find(crash), std::string::npos) << "the log holds the same report:\n" << log;
    return modules;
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
    const std::string header = "\n*** FATAL exception 0x0000000b at 0x";
    const auto modules = checkFiles(dir.path(), header, before, after);
    ASSERT_GE(modules.size(), 3u);
    EXPECT_EQ(modules[0], "tvx_core_tests") << "the first frame is the faulting function's";
    EXPECT_LE(modules.size(), 64u);
    EXPECT_TRUE(contains(modules, "libc.so.6")) << "frames below main lie in the C library";
}

TEST(CrashDeathTest, AbortReportGoesEverywhereThenTheSignalEndsTheProcess) {
    TempDir dir;
    const std::time_t before = std::time(nullptr);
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
    const auto before = crashFiles(fs::current_path());
    EXPECT_EXIT(
        {
            openLogFile({LogLevel::Info, {}, 5, false});
            installCrashHandlers();
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "FATAL signal SIGABRT .+  #00 ");
    EXPECT_EQ(crashFiles(fs::current_path()), before);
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
