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

void writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
void writeFile(const std::filesystem::path& file, const std::string& text);
std::string readFile(const std::filesystem::path& file);

// Everything below `dir`, by relative path: files with their bytes, folders,
// and links with their targets (not followed); to compare before and after.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir);

}  // namespace tvx::test
