#pragma once
// A device where every write fails as on a full disk, for the tests of what
// a full disk does: Linux's /dev/full (a link to it stands for a file). Empty
// on Windows, which has no such device: there those tests are skipped.

#include <filesystem>

namespace tvx::test {

std::filesystem::path fullDevice();

// The reason a test gives when it skips for want of the device.
inline constexpr const char* kNoFullDevice = "no device that is always full here (Linux has /dev/full)";

}  // namespace tvx::test
