#pragma once
// A ZIP that holds the CD image, as a download comes: one member written out
// through a 1 MiB buffer (stored, or inflated on the way) and checked
// against its CRC-32 and size.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/import_types.h"

namespace tvx::launcher {

// Writes the first member whose name ends with `suffix` (ignoring ASCII case)
// to `output` and returns its name as stored; none with the reason. A member
// that inflates past its stated size is stopped there. A partly written
// `output` stays behind.
std::optional<std::string> unpackZipImage(const std::filesystem::path& zip, std::string_view suffix,
                                          const std::filesystem::path& output, std::string& error,
                                          const ImportProgress& progress);

}  // namespace tvx::launcher
