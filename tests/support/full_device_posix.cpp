/*
 * Gives the path of Linux's device whose writes fail with ENOSPC.
 */
#include "full_device.h"

namespace tvx::test {

std::filesystem::path fullDevice() { return "/dev/full"; }

}  // namespace tvx::test
