#pragma once
// Whole-file reads and writes for files the program keeps for itself
// (settings, bindings, profiles, best times).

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

// Writes `data` to the name plus ".tmp", checks every write, the close and an
// fsync, then renames it over `file`. On failure the old file is untouched and
// `error` holds "cannot write <tmp>: <reason>" or "cannot replace <file>:
// <reason>". A temporary file that failed to be written is removed; one that
// failed to be renamed stays behind.
bool writeFileAtomic(const std::filesystem::path& file, std::string_view data, std::string& error);

// A new folder "<prefix>XXXXXX" in the system's temporary folder ($TMPDIR,
// else /tmp), made by mkdtemp with mode 0700, so that nobody else can have
// planted it or a link in its place; none with the reason in `error`.
std::optional<std::filesystem::path> makePrivateTempFolder(std::string_view prefix, std::string& error);

// Writes all of `data` to the descriptor, retrying interrupted and partial
// writes; false with errno set on failure.
bool writeAll(int fd, std::string_view data);

}  // namespace tvx::core
