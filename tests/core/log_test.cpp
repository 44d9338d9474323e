/*
 * Runs the logger against files in temporary folders and against captured standard error. Opening
 * the log sets the threshold, the folder, the number of files kept and the echo to standard error,
 * and it also moves the files of earlier runs along. This state belongs to the process and
 * outlives a single test, so message counts are compared with snapshots taken before. A log file
 * is read after it was closed or after a warning flushed it, because earlier the lines may still
 * sit in a buffer.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "temp_dir.h"

namespace tvx::core {
namespace {

using test::readFile;
using test::TempDir;

// Splits a log file into lines. The newline that ends the text adds no empty last element, so the
// size of the result is the number of lines logged.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a text file's line end
        out.push_back(line);
    }
    return out;
}

TEST(LogLevelTest, ParsesOnlyExactNames) {
    // Two names lead to Warn, "warn" and "warning", but the way back through logLevelName gives
    // the short one.
    const std::pair<const char*, LogLevel> good[] = {
        {"trace", LogLevel::Trace}, {"debug", LogLevel::Debug}, {"info", LogLevel::Info},
        {"warn", LogLevel::Warn},   {"warning", LogLevel::Warn}, {"error", LogLevel::Error},
        {"off", LogLevel::Off}};
    for (const auto& [text, want] : good) {
        LogLevel level = LogLevel::Info;
        EXPECT_TRUE(parseLogLevel(text, level)) << text;
        EXPECT_EQ(level, want) << text;
    }
    for (const char* text : {"Info", "WARN", " info", "info ", "", "warnings", "5"}) {
        LogLevel level = LogLevel::Debug;
        EXPECT_FALSE(parseLogLevel(text, level)) << '"' << text << '"';
        EXPECT_EQ(level, LogLevel::Debug) << "untouched on failure";
    }
    EXPECT_EQ(logLevelName(LogLevel::Warn), "warn");
    EXPECT_EQ(logLevelName(LogLevel::Off), "off");
}

TEST(LogTimeTest, TruncatesToMilliseconds) {
    using namespace std::chrono;
    // 1970-01-02 13:04:05 plus 999.9 ms
    const system_clock::time_point t{days{1} + hours{13} + minutes{4} + seconds{5} + microseconds{999900}};
    // Exactly the twelve characters of HH:MM:SS.mmm, with no terminating null, which is why the
    // strings below are built with an explicit length.
    char out[12];
    formatLogTime(t, out);
    // Rounding 999.9 ms would carry into the next second and show 13:04:06.000. The hours are
    // those counted from the epoch, with no time zone applied.
    EXPECT_EQ(std::string(out, 12), "13:04:05.999");
    formatLogTime(system_clock::time_point{days{20000}}, out);
    EXPECT_EQ(std::string(out, 12), "00:00:00.000");
}

TEST(LogTest, LineFormatAndThresholds) {
    TempDir dir;
    openLogFile({LogLevel::Info, dir.path(), 5, false});
    const auto debugBefore = logMessageCount(LogLevel::Debug);
    const auto infoBefore = logMessageCount(LogLevel::Info);
    logDebug("test: hidden {}", 1);
    logInfo("test: shown {} {}", 2, "x");
    logWarn("test: warned");
    EXPECT_EQ(logMessageCount(LogLevel::Debug), debugBefore) << "a disabled level is not counted";
    EXPECT_EQ(logMessageCount(LogLevel::Info), infoBefore + 1);

    // the warn line flushed the file, the info line before it too
    const auto got = lines(readFile(dir / "torvex.log"));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(std::regex_match(got[0], std::regex(R"(\d\d:\d\d:\d\d\.\d{3} \[info\] test: shown 2 x)")))
        << got[0];
    EXPECT_TRUE(std::regex_match(got[1], std::regex(R"(\d\d:\d\d:\d\d\.\d{3} \[warn\] test: warned)")))
        << got[1];

    // Keeping one file means that torvex.log itself is started anew, so the two lines from above
    // are gone and the count below is exactly four.
    openLogFile({LogLevel::Trace, dir.path(), 1, false});
    logDebug("a");
    logInfo("b");
    logWarn("c");
    logError("d");
    closeLogFile();
    EXPECT_EQ(lines(readFile(dir / "torvex.log")).size(), 4u) << "trace enables all four front ends";
    EXPECT_EQ(logFilePath(), dir / "torvex.log") << "the path survives closing";
}

TEST(LogTest, OffWritesAndCountsNothing) {
    TempDir dir;
    // The echo is on, so a line that slipped past the threshold would show up in the captured
    // standard error.
    openLogFile({LogLevel::Off, dir.path(), 1, true});
    std::uint64_t before[5];
    for (int i = 0; i < 5; ++i) before[i] = logMessageCount(static_cast<LogLevel>(i));
    testing::internal::CaptureStderr();
    logError("test: never");
    // Calls the writer directly, without a front end such as logError, to show that Off is no
    // usable level for a message either.
    writeLogLine(LogLevel::Off, "never either");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    closeLogFile();
    EXPECT_EQ(readFile(dir / "torvex.log"), "");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(logMessageCount(static_cast<LogLevel>(i)), before[i]);
    EXPECT_EQ(logMessageCount(LogLevel::Off), 0u);
}

TEST(LogTest, EchoAndEmptyFolder) {
    testing::internal::CaptureStderr();
    // With no log file open an info line still reaches standard error, whether this test runs
    // alone or after others that closed theirs.
    logInfo("test: before open");
    openLogFile({LogLevel::Info, {}, 5, true});
    logInfo("test: no file");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[info] test: before open\n"), std::string::npos);
    EXPECT_NE(err.find("[info] test: no file\n"), std::string::npos);
    EXPECT_TRUE(logFilePath().empty());
    EXPECT_EQ(logFileDescriptor(), -1);
}

TEST(LogTest, UnopenableFileWarnsOnStderr) {
    TempDir dir;
    test::writeFile(dir / "blocker", std::string("x"));
    testing::internal::CaptureStderr();
    // The folder given is a regular file, so torvex.log cannot be created below it. The warning is
    // expected although the echo is off, and without a time in front.
    openLogFile({LogLevel::Info, dir / "blocker", 5, false});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[warn] cannot open log file " + (dir / "blocker" / "torvex.log").string() + "\n");
    EXPECT_TRUE(logFilePath().empty());
}

// One rotation: the files before opening, the number to keep, and what must be there afterwards.
// The number counts torvex.log too, so 5 leaves torvex.log and torvex.1.log to torvex.4.log; zero
// and negative numbers act like 1.
struct RotationCase {
    const char* name;
    std::int32_t keepFiles;
    std::vector<int> present;        // runs on disk before opening: 0 is torvex.log
    std::vector<std::pair<int, std::string>> after;  // file number and the run it holds
    std::vector<int> absent;
};

std::string logName(int n) { return n == 0 ? "torvex.log" : "torvex." + std::to_string(n) + ".log"; }

TEST(LogTest, RotationTable) {
    const RotationCase cases[] = {
        {"five full", 5, {0, 1, 2, 3, 4}, {{0, ""}, {1, "run0"}, {2, "run1"}, {3, "run2"}, {4, "run3"}}, {5}},
        {"gap moves up", 5, {0, 1, 3}, {{0, ""}, {1, "run0"}, {2, "run1"}, {4, "run3"}}, {3}},
        {"keep one", 1, {0, 1}, {{0, ""}, {1, "run1"}}, {2}},
        {"keep zero", 0, {0}, {{0, ""}}, {1}},
        {"keep negative", -3, {0}, {{0, ""}}, {1}},
        {"keep three", 3, {0, 1, 2}, {{0, ""}, {1, "run0"}, {2, "run1"}}, {3}},
    };
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The content records the old number, so a moved file can be recognised. With five kept,
        // run0 to run3 each move up by one and run4 is overwritten.
        for (int n : c.present) test::writeFile(dir / logName(n), "run" + std::to_string(n));
        openLogFile({LogLevel::Info, dir.path(), c.keepFiles, false});
        closeLogFile();
        for (const auto& [n, text] : c.after) EXPECT_EQ(readFile(dir / logName(n)), text) << logName(n);
        for (int n : c.absent) EXPECT_FALSE(std::filesystem::exists(dir / logName(n))) << logName(n);
    }
}

TEST(LogTest, LinesOfThreadsNeverInterleave) {
    TempDir dir;
    openLogFile({LogLevel::Info, dir.path(), 1, false});
    constexpr int kThreads = 8, kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::string payload(200, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) logInfo("test: {} {} {}", t, i, payload);
        });
    }
    // The threads have to finish before the log is closed, or their last lines would miss the
    // file.
    for (auto& th : threads) th.join();
    closeLogFile();
    const auto got = lines(readFile(dir / "torvex.log"));
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kThreads * kLines));
    // One letter and 199 repeats of it make up the payload of 200, so a line broken up by another
    // thread does not match. The single digit and the range a to h allow for at most eight threads
    // with this numbering.
    const std::regex shape(R"(\d\d:\d\d:\d\d\.\d{3} \[info\] test: (\d) \d+ ([a-h])\2{199})");
    std::set<std::string> seen;
    for (const std::string& line : got) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line.substr(0, 80);
        EXPECT_EQ(m[1].str()[0] - '0', m[2].str()[0] - 'a');
        // Skips the twelve characters of the time and the space after them. What remains differs
        // by thread and index, so a line written twice makes the set smaller than the list.
        seen.insert(line.substr(13));
    }
    EXPECT_EQ(seen.size(), got.size());
}

}  // namespace
}  // namespace tvx::core
