/*
 * Places the saves, mods and logs folders directly below the data folder.
 */
#include "core/user_dirs.h"

namespace tvx::core {
namespace fs = std::filesystem;

fs::path saveDir() { return dataDir() / "saves"; }
fs::path modDir() { return dataDir() / "mods"; }
fs::path logDir() { return dataDir() / "logs"; }

}  // namespace tvx::core
