#pragma once
// The catalogue loader's table readers: a cfg table read through the file
// system, its message when it is missing, and the count of its rows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ini_table.h"
#include "game/game_data.h"

namespace tvx::core {
class Vfs;
}

namespace tvx::game {

struct LoadContext {
    const core::Vfs* vfs = nullptr;
    GameData* data = nullptr;  // receives the line counts
    std::string* error = nullptr;
};

// The rows of `path` split at `separators`, or nothing with "missing data
// file {path}" in the context's error.
std::optional<core::IniTable> readTableRows(const LoadContext& context, std::string_view path,
                                            std::string_view separators);

// The table at `path` (tab-separated), its line count recorded. A missing
// table has no rows; when `required` it also sets "missing data file {path}".
DataFileTable readDataFileTable(const LoadContext& context, std::string_view path, bool required);

// lineCounts at the normalised `path` becomes `count`.
void recordLineCount(GameData& data, std::string_view path, std::uint64_t count);

}  // namespace tvx::game
