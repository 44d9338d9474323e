/*
 * Repeats the platform's single write until no data is left, so that callers see either a complete
 * write or a failure.
 */
#include "core/file_io.h"

#include <cerrno>

#include "core/file_io_platform.h"

namespace tvx::core {

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const long n = writeSome(fd, data);
        if (n < 0) return false;
        // A zero-byte write sets no errno, and retrying it could loop forever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace tvx::core
