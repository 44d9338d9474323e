/*
 * Loads text tables through the virtual file system and splits them into rows, reporting through
 * the pointers in LoadContext, which must be set. One reader answers a missing file with nothing,
 * the other with an empty table.
 */
#include "game/table_readers.h"

#include <fmt/format.h>

#include "core/archive.h"
#include "core/vfs.h"
#include "game/text_helpers.h"

namespace tvx::game {

std::optional<core::IniTable> readTableRows(const LoadContext& context, std::string_view path,
                                            std::string_view separators) {
    const std::optional<std::string> text = context.vfs->readText(path);
    if (!text) {
        *context.error = fmt::format("missing data file {}", path);
        return std::nullopt;
    }
    core::IniTable table;
    table.parse(*text, separators, false);
    return table;
}

// An empty table can also come from an empty file, so callers that need the file must look at the
// context's error. A missing file records no count.
DataFileTable readDataFileTable(const LoadContext& context, std::string_view path, bool required) {
    DataFileTable table;
    table.path = std::string(path);
    if (const std::optional<std::string> text = context.vfs->readText(path)) {
        table.rows.parse(*text, "\t", false);
        recordLineCount(*context.data, path, nonBlankRowCount(table.rows.rows));
    } else if (required) {
        *context.error = fmt::format("missing data file {}", path);
    }
    return table;
}

void recordLineCount(GameData& data, std::string_view path, std::uint64_t count) {
    data.lineCounts[core::normalizeArchivePath(path)] = count;
}

}  // namespace tvx::game
