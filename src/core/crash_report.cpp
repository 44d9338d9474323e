/*
 * Sends one crash report, line by line, to up to three descriptors held in fds_, where -1 marks a
 * slot with no destination. The constructor fills the slots and writes the header, frame() adds
 * lines, and the destructor syncs what was written. prepare() must have run before the first
 * report.
 */
#include "core/crash_report.h"

#include <ctime>
#include <string_view>

#include "core/file_io.h"
#include "core/fixed_text.h"
#include "core/log.h"

namespace tvx::core {
namespace {

// The longest line fits: a module name of 259 bytes, a two-digit index and 16 hex digits of offset
// make 285 bytes plus the terminator.
constexpr std::size_t kFrameLineSize = 324;

// "<folder>/crash-<seconds since 1970>.log"; -1 without a folder.
int openCrashFileIn(const char* folder) {
    if (folder == nullptr || folder[0] == '\0') return -1;
    char name[kCrashNameSize];
    FixedText(name, sizeof name).add(folder).add("/crash-").dec(static_cast<std::int64_t>(std::time(nullptr)), 1).add(".log");
    return openCrashFile(name);
}

}  // namespace

void formatFaultHeader(char (&header)[kCrashHeaderSize], std::uint32_t code, std::uintptr_t address) {
    FixedText(header, sizeof header)
        .add("\n*** FATAL exception 0x")
        .hex(code, 8)
        .add(" at 0x")
        .hex(address, 1)
        .add(" \xE2\x80\x94 backtrace:\n");
}

void CrashReport::prepare() {
    (void)logFileDescriptor();
    (void)crashFolder();
}

CrashReport::CrashReport(const char* header) {
    const int logFd = logFileDescriptor();
    // Every negative result becomes -1, the one value that the loops below skip.
    fds_[1] = logFd >= 0 ? logFd : -1;
    fds_[2] = openCrashFileIn(crashFolder());
    write(header);
}

CrashReport::~CrashReport() {
    for (int fd : fds_) {
        if (fd != -1) (void)syncFile(fd);
    }
    // Only the crash file was opened here; standard error and the log stay open for their other
    // users.
    if (fds_[2] != -1) (void)closeFile(fds_[2]);
}

void CrashReport::frame(int index, const char* module, std::uintptr_t offset) const {
    char line[kFrameLineSize];
    FixedText(line, sizeof line).add("  #").dec(index, 2).add(' ').add(module).add("+0x").hex(offset, 1).add('\n');
    write(line);
}

void CrashReport::write(const char* text) const {
    for (int fd : fds_) {
        if (fd != -1) (void)writeAll(fd, std::string_view(text));
    }
}

}  // namespace tvx::core
