/*
 * Filters, stamps and counts log lines and writes them to standard error and a log file. All
 * functions share one LoggerState. writeLogLine tests the level and builds its line before it
 * takes the mutex, which then covers the output to both places. openLogFile closes the former
 * file, shifts the older ones and opens a new one under that same mutex.
 */
#include "core/log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

#include "core/file_io.h"
#include "core/path_text.h"

namespace tvx::core {
namespace {

// Indexed by the value of LogLevel, so the order must match the enum.
constexpr std::array<std::string_view, 6> kLevelNames = {"trace", "debug", "info",
                                                         "warn",  "error", "off"};

// The level, descriptor and counters are atomic because they are read without logMutex; writing a
// line reads the echo flag and the file under it.
struct LoggerState {
    std::atomic<std::int32_t> currentLevel{static_cast<std::int32_t>(LogLevel::Info)};
    bool echoToStderr = true;
    std::FILE* logFile = nullptr;
    std::atomic<int> logFd{-1};
    std::filesystem::path logPath;
    char crashDir[4096] = {};
    // One counter each for Trace to Error; Off has none.
    std::array<std::atomic<std::uint64_t>, 5> messageCounts{};
    std::mutex logMutex;
};

// Made on first use, so logging also works while other static objects are being constructed.
LoggerState& state() {
    // Never destroyed: lines may still be written while static objects die.
    static LoggerState* s = new LoggerState;
    return *s;
}

// Number 0 is the file being written; a higher number is an older file.
std::filesystem::path rotatedName(const std::filesystem::path& folder, int n) {
    if (n == 0) return folder / "torvex.log";
    return folder / ("torvex." + std::to_string(n) + ".log");
}

void rotate(const std::filesystem::path& folder, std::int32_t keepFiles) {
    const int keep = keepFiles < 1 ? 1 : keepFiles;
    // Oldest first, so each name is free before the next file moves into it. With 3 files kept,
    // torvex.1.log replaces torvex.2.log, then torvex.log becomes torvex.1.log. The other
    // direction would push one file through every name.
    for (int n = keep - 1; n >= 1; --n) {
        std::error_code ec;
        const auto source = rotatedName(folder, n - 1);
        if (!std::filesystem::exists(source, ec) || ec) continue;
        renameReplacing(source, rotatedName(folder, n));  // a failure leaves the file as it was
    }
}

// Standard error is written with the descriptor itself, so that a line is one
// write and never mixes with a line of another thread or process.
void writeToStandardError(std::string_view text) { writeAll(2, text); }

// The caller holds logMutex. With no file open this only resets the fields.
void closeLocked(LoggerState& s) {
    if (s.logFile) std::fclose(s.logFile);
    s.logFile = nullptr;
    s.logFd.store(-1);
}

}  // namespace

// Case matters, and level is left alone when the text is unknown.
bool parseLogLevel(std::string_view text, LogLevel& level) {
    if (text == "warning") {
        level = LogLevel::Warn;
        return true;
    }
    for (std::size_t i = 0; i < kLevelNames.size(); ++i) {
        if (text == kLevelNames[i]) {
            level = static_cast<LogLevel>(i);
            return true;
        }
    }
    return false;
}

// A negative value turns into a huge index, so the one comparison covers both ends; the result is
// then empty.
std::string_view logLevelName(LogLevel level) {
    const auto i = static_cast<std::size_t>(level);
    return i < kLevelNames.size() ? kLevelNames[i] : std::string_view{};
}

void setLogLevel(LogLevel level) {
    state().currentLevel.exchange(static_cast<std::int32_t>(level));
}

LogLevel logLevel() { return static_cast<LogLevel>(state().currentLevel.load()); }

void openLogFile(const LogConfig& config) {
    LoggerState& s = state();
    std::lock_guard lock(s.logMutex);
    // The level and the echo setting take effect even when no file is opened.
    s.currentLevel.exchange(static_cast<std::int32_t>(config.level));
    s.echoToStderr = config.console;
    // Closed before the rotation, since Windows may refuse to rename an open file.
    closeLocked(s);
    s.logPath.clear();
    if (config.folder.empty()) return;

    std::error_code ec;
    // An error here is not examined; a folder that could not be made shows up when the file is
    // opened.
    std::filesystem::create_directories(config.folder, ec);
    rotate(config.folder, config.keepFiles);
    s.logPath = config.folder / "torvex.log";
    s.logFile = openTextForWriting(s.logPath);
    if (!s.logFile) {
        // Printed directly: writeLogLine would wait for the mutex this function already holds.
        std::fprintf(stderr, "[warn] cannot open log file %s\n", pathToUtf8(s.logPath).c_str());
        s.logPath.clear();
        return;
    }
    s.logFd.store(descriptorOf(s.logFile));
    const std::string folder = pathToUtf8(config.folder);
    // Leaves room for the terminating zero; a longer folder name is cut.
    const std::size_t n = std::min(folder.size(), sizeof(s.crashDir) - 1);
    std::memcpy(s.crashDir, folder.data(), n);
    s.crashDir[n] = '\0';
}

// Later lines still go to standard error when the echo is on.
void closeLogFile() {
    LoggerState& s = state();
    std::lock_guard lock(s.logMutex);
    closeLocked(s);
}

const std::filesystem::path& logFilePath() { return state().logPath; }

void formatLogTime(std::chrono::system_clock::time_point time, char out[12]) {
    constexpr std::int64_t kDayMillis = 24LL * 60 * 60 * 1000;
    // floor rounds down for times before 1970 too, where a plain cast would round towards zero.
    const auto sinceEpoch = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch());
    std::int64_t ms = sinceEpoch.count() % kDayMillis;
    // The remainder keeps its sign: -1 becomes 86399999, which prints as 23:59:59.999.
    if (ms < 0) ms += kDayMillis;
    const auto put2 = [&](int at, std::int64_t v) {
        out[at] = static_cast<char>('0' + v / 10);
        out[at + 1] = static_cast<char>('0' + v % 10);
    };
    put2(0, ms / 3600000);
    out[2] = ':';
    put2(3, ms / 60000 % 60);
    out[5] = ':';
    put2(6, ms / 1000 % 60);
    out[8] = '.';
    const std::int64_t milli = ms % 1000;
    out[9] = static_cast<char>('0' + milli / 100);
    out[10] = static_cast<char>('0' + milli / 10 % 10);
    out[11] = static_cast<char>('0' + milli % 10);
}

void writeLogLine(LogLevel level, std::string_view message) {
    LoggerState& s = state();
    const auto value = static_cast<std::int32_t>(level);
    // Repeats the threshold test of logAt for direct callers. Only 0 to 4 get past, which keeps
    // the counter index in range.
    if (value < s.currentLevel.load() || level == LogLevel::Off || value < 0 || value > 5) return;
    // Counted even when there is neither echo nor file.
    s.messageCounts[static_cast<std::size_t>(value)].fetch_add(1);

    char stamp[12];
    formatLogTime(std::chrono::system_clock::now(), stamp);
    std::string line;
    // The additions take at most 22 bytes: 12 of time, 4 of brackets and spaces, 5 of level name
    // and the line end.
    line.reserve(message.size() + 24);
    line.append(stamp, sizeof stamp);
    line.append(" [").append(logLevelName(level)).append("] ").append(message).push_back('\n');

    std::lock_guard lock(s.logMutex);
    if (s.echoToStderr) writeToStandardError(line);
    if (s.logFile) {
        std::fwrite(line.data(), 1, line.size(), s.logFile);
        // Warnings and errors reach the system at once; lesser lines may wait in the stream's
        // buffer.
        if (level > LogLevel::Info) std::fflush(s.logFile);
    }
}

std::uint64_t logMessageCount(LogLevel level) {
    const auto i = static_cast<std::size_t>(level);
    return i < 5 ? state().messageCounts[i].load() : 0;
}

// -1 while no log file is open.
int logFileDescriptor() { return state().logFd.load(); }

const char* crashFolder() { return state().crashDir; }

}  // namespace tvx::core
