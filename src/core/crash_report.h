#pragma once
// The crash report's text and its writer, shared by both platforms' handlers
// (crash_posix.cpp, crash_win.cpp): the header line and the frame lines go to
// standard error, to the open log file and to a new crash file in the log
// folder. Everything here runs inside a signal handler or an exception
// filter: no lock, no allocation, fixed buffers and raw descriptor writes.

#include <cstddef>
#include <cstdint>

namespace tvx::core {

inline constexpr std::size_t kCrashHeaderSize = 160;
inline constexpr std::size_t kCrashModuleNameSize = 260;
inline constexpr std::size_t kCrashNameSize = 4200;  // the crash file's whole name
inline constexpr const char* kAbortHeader = "\n*** FATAL signal SIGABRT \xE2\x80\x94 backtrace:\n";

// "\n*** FATAL exception 0x<code> at 0x<address> — backtrace:\n", the code in
// eight hex digits.
void formatFaultHeader(char (&header)[kCrashHeaderSize], std::uint32_t code, std::uintptr_t address);

// One report: made with its header, which it writes at once; each frame line
// follows; the end flushes every destination and closes the crash file.
class CrashReport {
public:
    // Called once at install, outside every handler: the logger's state comes
    // into being on first use, which must not be inside a handler.
    static void prepare();

    explicit CrashReport(const char* header);
    ~CrashReport();
    CrashReport(const CrashReport&) = delete;
    CrashReport& operator=(const CrashReport&) = delete;

    // "  #<index, two digits> <module>+0x<offset>".
    void frame(int index, const char* module, std::uintptr_t offset) const;

private:
    void write(const char* text) const;

    int fds_[3] = {2, -1, -1};  // standard error, the log file, the crash file
};

// The platform's: creates the crash file `name` (UTF-8) anew, readable and
// writable by its owner, never inherited; -1 when it cannot.
int openCrashFile(const char* name);

}  // namespace tvx::core
