#pragma once
// The program's one diagnostic channel: a level threshold, one line format,
// standard error and a rotated log file.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace tvx::core {

enum class LogLevel : std::int32_t { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Off = 5 };

struct LogConfig {
    LogLevel level = LogLevel::Info;
    std::filesystem::path folder;  // empty: no log file
    std::int32_t keepFiles = 5;    // below 1 counts as 1
    bool console = true;           // echo every line to standard error
};

bool parseLogLevel(std::string_view text, LogLevel& level);
std::string_view logLevelName(LogLevel level);
void setLogLevel(LogLevel level);
LogLevel logLevel();

void openLogFile(const LogConfig& config);
void closeLogFile();
const std::filesystem::path& logFilePath();

void writeLogLine(LogLevel level, std::string_view message);
std::uint64_t logMessageCount(LogLevel level);

// Formats "HH:MM:SS.mmm", the UTC time of day truncated (not rounded) to
// milliseconds; writes 12 characters.
void formatLogTime(std::chrono::system_clock::time_point time, char out[12]);

// Read by the crash handlers without locking.
int logFileDescriptor();
const char* crashFolder();

template <typename... Args>
void logAt(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
    if (logLevel() > level) return;
    writeLogLine(level, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void logDebug(fmt::format_string<Args...> format, Args&&... args) {
    logAt(LogLevel::Debug, format, std::forward<Args>(args)...);
}
template <typename... Args>
void logInfo(fmt::format_string<Args...> format, Args&&... args) {
    logAt(LogLevel::Info, format, std::forward<Args>(args)...);
}
template <typename... Args>
void logWarn(fmt::format_string<Args...> format, Args&&... args) {
    logAt(LogLevel::Warn, format, std::forward<Args>(args)...);
}
template <typename... Args>
void logError(fmt::format_string<Args...> format, Args&&... args) {
    logAt(LogLevel::Error, format, std::forward<Args>(args)...);
}

}  // namespace tvx::core
