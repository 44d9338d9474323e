/*
 * Makes the folder with mkdtemp, below TMPDIR or, when that is unset or empty, below /tmp.
 */
#include "temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tvx::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tvx-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // mkdtemp has replaced the X's in the buffer itself.
    path_ = pattern;
}

bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    // lstat looks at a link itself, so a link fails S_ISDIR.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 0777) == 0700;
}

}  // namespace tvx::test
