/*
 * Splits configuration text into rows of cells and reads cells back as text or numbers. parse
 * fills the table, and the number readers go through cell, so a place outside the table reads as
 * 0. The row searches look at the first cell without a size check, which holds because parse
 * stores no empty row.
 */
#include "core/ini_table.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/ascii.h"

namespace tvx::core {

namespace {

// Bytes of a line beyond this are dropped; they do not become a further row.
constexpr std::size_t kMaxLineBytes = 4095;
// Counts the "0x" too, so at most 37 digits are read.
constexpr std::size_t kMaxHexCellBytes = 39;

// Splits one line (no line-end bytes) into `row`.
void splitLine(std::string_view line, std::string_view separators, bool lowerCase, IniRow& row) {
    // Without separators the whole line is one cell, and "//" in it is kept.
    if (separators.empty()) {
        row.emplace_back(line);
    } else {
        std::size_t pos = 0;
        while ((pos = line.find_first_not_of(separators, pos)) != std::string_view::npos) {
            const std::size_t end = std::min(line.find_first_of(separators, pos), line.size());
            const std::string_view token = line.substr(pos, end - pos);
            // Only a token that begins with "//" starts a comment: "a//b" stays one cell.
            if (token.size() >= 2 && token.substr(0, 2) == "//") break;
            row.emplace_back(token);
            pos = end;
        }
    }
    if (lowerCase) {
        for (std::string& cell : row) cell = asciiLower(cell);
    }
}

// Any other character counts as the digit 0 and still takes a place: "0x1G" reads as 16.
std::uint32_t hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    return 0;
}

}  // namespace

void IniTable::parse(std::string_view text, std::string_view separators, bool lowerCase) {
    rows.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        const std::string_view line = text.substr(pos, std::min(end - pos, kMaxLineBytes));
        pos = end;
        // "\r\n" is one line end; a lone "\r" or "\n" is one as well.
        if (pos < text.size()) pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
        if (line.empty()) continue;
        IniRow row;
        splitLine(line, separators, lowerCase, row);
        if (!row.empty()) rows.push_back(std::move(row));
    }
}

const std::string& IniTable::cell(std::size_t row, std::size_t column) const {
    // Static, so that the returned reference outlives the call.
    static const std::string empty;
    if (row >= rows.size() || column >= rows[row].size()) return empty;
    return rows[row][column];
}

std::int32_t IniTable::cellInt(std::size_t row, std::size_t column) const { return toInt(cell(row, column)); }

float IniTable::cellFloat(std::size_t row, std::size_t column) const { return toFloat(cell(row, column)); }

std::uint32_t IniTable::cellHex(std::size_t row, std::size_t column) const {
    const std::string& whole = cell(row, column);
    if (whole.size() <= 2 || whole[0] != '0' || (whole[1] != 'x' && whole[1] != 'X')) return 0;
    const std::string_view kept = std::string_view(whole).substr(0, kMaxHexCellBytes);
    std::uint32_t value = 0;
    // Overflow drops the high digits: "0x123456789" gives 0x23456789.
    for (const char c : kept.substr(2)) value = value * 16u + hexDigit(c);
    return value;
}

const IniRow* IniTable::findRow(std::string_view name) const {
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const IniRow& r) { return equalsNoCase(r[0], name); });
    return it == rows.end() ? nullptr : &*it;
}

// The pointers lead into rows, so they last only until the table is parsed again or changed.
std::vector<const IniRow*> IniTable::findRows(std::string_view name) const {
    std::vector<const IniRow*> found;
    for (const IniRow& row : rows) {
        if (equalsNoCase(row[0], name)) found.push_back(&row);
    }
    return found;
}

std::optional<std::string> IniTable::lookup(std::string_view key, std::size_t column) const {
    const IniRow* row = findRow(key);
    if (!row || column >= row->size()) return std::nullopt;
    return (*row)[column];
}

std::int32_t toInt(std::string_view text) {
    const std::string copy(text);
    // The C functions need a terminating zero, which a view does not promise.
    const long long value = std::strtoll(copy.c_str(), nullptr, 10);
    // "3000000000" becomes 2147483647.
    return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

float toFloat(std::string_view text) {
    const std::string copy(text);
    return std::strtof(copy.c_str(), nullptr);
}

}  // namespace tvx::core
