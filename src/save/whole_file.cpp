/*
 * Adapts the core file functions to byte vectors: reading goes through a string and puts the path
 * in front of a failure's reason, while writing makes the folder first and then hands over to the
 * atomic write.
 */
#include "save/whole_file.h"

#include <string_view>
#include <system_error>

#include "core/path_text.h"

namespace tvx::save {
namespace fs = std::filesystem;

ReadResult readWholeFile(const fs::path& file) {
    ReadResult result;
    std::string text, reason;
    result.status = core::readWholeFile(file, text, reason);
    // A missing file leaves `error` empty, so callers word that case themselves.
    if (result.ok()) {
        result.bytes.assign(text.begin(), text.end());
    } else if (result.status == core::ReadStatus::Failed) {
        result.error = "cannot read " + core::pathToUtf8(file) + ": " + reason;
    }
    return result;
}

bool writeWholeFile(const fs::path& file, std::span<const std::uint8_t> bytes, std::string& error) {
    if (file.has_parent_path()) {
        std::error_code ignored;  // a missing folder makes the write fail with its reason
        fs::create_directories(file.parent_path(), ignored);
    }
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return core::writeFileAtomic(file, data, error);
}

}  // namespace tvx::save
