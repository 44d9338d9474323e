#pragma once
// A private temporary folder (mode 0700, unpredictable name) removed with its
// contents when the object dies.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tvx::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// True when `folder` is a folder (not a link to one) that only its owner can
// open: mode 0700 on Linux; on Windows, where a new folder takes the rights of
// the user's own temporary folder, a folder that is no reparse point.
bool isPrivateFolder(const std::filesystem::path& folder);

// Makes `link` a symbolic link to `target` (a file or a folder); false where
// the system makes none (on Windows it takes a privilege or the developer
// mode, and Wine makes none at all): the tests of links skip there.
bool createSymlink(const std::filesystem::path& target, const std::filesystem::path& link);
inline constexpr const char* kNoSymlinks = "no symbolic links can be made here";

void writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
void writeFile(const std::filesystem::path& file, const std::string& text);
std::string readFile(const std::filesystem::path& file);
// A text file that a program wrote through a text stream (a log, a report),
// with the platform's line ends read as "\n" (Windows writes "\r\n").
std::string readTextFile(const std::filesystem::path& file);

// Everything below `dir`, by relative path: files with their bytes, folders,
// and links with their targets (not followed); to compare before and after.
// Empty for a folder that does not exist.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir);

// The temporary files that safe writes leave in `folder` while they run
// ("<file>.<six letters and digits>.tmp"), by name; empty when there are none
// or there is no such folder.
std::vector<std::string> temporaryFilesIn(const std::filesystem::path& folder);
// A file name of as many characters as file systems take (255), ending in
// `suffix`: the file can be made, but no temporary file named after it.
std::string longestFileName(const std::string& suffix);
// `text` with the letters and digits of every such temporary name written as
// "*" ("<file>.*.tmp"), so that a message naming one compares whole.
std::string maskTemporaryNames(std::string text);

}  // namespace tvx::test
