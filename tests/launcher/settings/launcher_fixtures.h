#pragma once
// The sample game written once per test process, for the launcher's tests
// that need a usable game folder (with the Wine prefix and its saves).

#include <filesystem>

namespace tvx::launcher::test {

const std::filesystem::path& sampleGameDir();

}  // namespace tvx::launcher::test
