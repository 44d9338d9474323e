/*
 * Turns a failed folder creation into an exception, so callers get a usable path or none.
 */
#include "bench_system.h"

#include <stdexcept>

#include "core/file_io.h"

namespace tvx::bench {

std::filesystem::path benchFolder() {
    std::string error;
    const auto folder = core::makePrivateTempFolder("tvx-bench-", error);
    if (!folder) throw std::runtime_error(error);
    return *folder;
}

}  // namespace tvx::bench
