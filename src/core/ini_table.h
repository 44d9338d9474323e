#pragma once
// The retail cfg text tables: one record a line, cells split at separator
// bytes, "//" tokens start a comment. No quoting, sections or key=value syntax.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::core {

using IniRow = std::vector<std::string>;

class IniTable {
public:
    // Every row has at least one cell and no cell is empty.
    std::vector<IniRow> rows;

    // Replaces all rows. Every byte of `separators` separates cells (callers
    // pass "\t" or " \t"); `lowerCase` turns ASCII letters to lower case.
    void parse(std::string_view text, std::string_view separators, bool lowerCase);

    // The cell, or an empty string outside the table.
    const std::string& cell(std::size_t row, std::size_t column) const;
    std::int32_t cellInt(std::size_t row, std::size_t column) const;
    float cellFloat(std::size_t row, std::size_t column) const;
    std::uint32_t cellHex(std::size_t row, std::size_t column) const;  // "0x" prefix required

    // Rows whose first cell equals `name` ignoring ASCII case.
    const IniRow* findRow(std::string_view name) const;
    std::vector<const IniRow*> findRows(std::string_view name) const;

    // The cell at `column` of the first row whose first cell is `key` (ignoring
    // ASCII case); nothing when that row is too short or there is none.
    std::optional<std::string> lookup(std::string_view key, std::size_t column) const;
};

// One number read as "%d" / "%f" would read it: leading white space, text after
// the number ignored, 0 when there is no number. Integers beyond the 32-bit
// range saturate.
std::int32_t toInt(std::string_view text);
float toFloat(std::string_view text);

}  // namespace tvx::core
