#pragma once
// The program's own file operations, one implementation per platform
// (file_io_posix.cpp, file_io_win.cpp) with what both share in file_io.cpp:
// whole-file reads and safe writes of the files it keeps (settings,
// bindings, profiles, best times), the descriptors of the files it streams,
// the moves of the import, free disk space and the private folder of a
// self-test run.
//
// Every file is opened in binary mode (the log stream excepted) and is never
// inherited by a child process. Failures keep the runtime's error number
// (errno) where a caller words the message itself.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tvx::core {

enum class ReadStatus { Ok, Missing, Failed };

// Reads the whole file into `out`. Missing: the file (or a folder on its way)
// does not exist. Failed: any other reason, written to `error` as the system's
// text; such a file must not be replaced by defaults.
ReadStatus readWholeFile(const std::filesystem::path& file, std::string& out, std::string& error);

// Writes `data` to a temporary file of this write's own beside `file`
// ("<file>.<six random letters and digits>.tmp", made exclusively), checks
// every write, flushes it to the disk and checks the close, then renames it
// over `file` (replacing it in one step; on Linux the folder is synced after
// it). Two processes saving one file at once leave one of their two whole
// versions. On failure the old file is untouched and `error` holds "cannot
// write <tmp>: <reason>" or "cannot replace <file>: <reason>". A temporary
// file that failed to be written is removed; one that failed to be renamed
// stays behind.
bool writeFileAtomic(const std::filesystem::path& file, std::string_view data, std::string& error);

// A new folder "<prefix>" plus six random letters and digits below the user's
// temporary folder, made exclusively (a name that exists already is never
// taken), readable by its owner only; none with the reason in `error`.
std::optional<std::filesystem::path> makePrivateTempFolder(std::string_view prefix, std::string& error);

// The runtime's text for an error number.
std::string errorText(int errnoValue);
// Whether the error number says the disk (or the user's quota) is full.
bool isOutOfSpace(int errnoValue);

// Descriptors: -1 with errno set on failure. Closing, syncing and writeAll
// allocate nothing and take no lock of ours, so that a crash handler may
// use them.
int openForReading(const std::filesystem::path& file);
int openForWriting(const std::filesystem::path& file);  // created or truncated
// False with errno set; the descriptor is closed in any case.
bool closeFile(int fd);
// Flushes the file's data to the disk; false with errno set.
bool syncFile(int fd);
// The size of the open file; none with errno set.
std::optional<std::uint64_t> fileSizeOf(int fd);
// Writes all of `data` to the descriptor, retrying interrupted and partial
// writes; false with errno set on failure.
bool writeAll(int fd, std::string_view data);

// A text-mode stream that writes the file anew (the platform's line ends);
// null with errno set.
std::FILE* openTextForWriting(const std::filesystem::path& file);
// The descriptor behind an open stream.
int descriptorOf(std::FILE* stream);

// Renames `from` to `to`, replacing a file there; 0 or the error number.
int renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
// A second name `link` for the file `existing`; 0 or the error number (the
// file system may have no such links).
int linkFile(const std::filesystem::path& existing, const std::filesystem::path& link);

// Bytes free for the user on the volume that holds `folder`; none with the
// reason in `error`.
std::optional<std::uint64_t> freeDiskBytes(const std::filesystem::path& folder, std::string& error);

}  // namespace tvx::core
