#include "child_process.h"

namespace tvx::test {

namespace fs = std::filesystem;

ChildFolders::ChildFolders(const fs::path& rootFolder)
    : root(rootFolder), local(root / "local"), roaming(root / "roaming"), home(root / "home"), cwd(root / "cwd") {
    for (const fs::path& folder : {local, roaming, home, cwd}) fs::create_directories(folder);
}

}  // namespace tvx::test
