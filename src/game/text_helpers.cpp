/*
 * Text helpers for names, paths, table cells and fixed-size record fields. Searches return a
 * signed position with -1 for no match, so callers can test the sign.
 */
#include "game/text_helpers.h"

#include <algorithm>

#include "core/archive.h"
#include "core/ascii.h"

namespace tvx::game {

namespace {

std::string_view baseName(std::string_view path) {
    const std::ptrdiff_t sep = lastSeparator(path);
    // "data/cars\red.tex" has its last separator at 9, so the name starts at 10; without a
    // separator the whole path is the name.
    return sep < 0 ? path : path.substr(static_cast<std::size_t>(sep) + 1);
}

const std::string& emptyText() {
    // A static string lets cellOrEmpty return a reference that stays valid after the call.
    static const std::string empty;
    return empty;
}

}  // namespace

bool namesEqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return core::asciiUpper(x) == core::asciiUpper(y); });
}

bool lessNoCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The signed cast fixes the order whatever the platform's char is: byte 0xE9 becomes -23
        // and sorts before "A" at 65.
        return static_cast<signed char>(core::asciiUpper(x)) < static_cast<signed char>(core::asciiUpper(y));
    });
}

bool entryBaseNameLess(const core::ArchiveEntry& a, const core::ArchiveEntry& b) {
    return lessNoCase(baseName(a.name), baseName(b.name));
}

std::string toUpper(std::string_view s) { return core::asciiUpper(s); }

std::ptrdiff_t lastSeparator(std::string_view text) {
    const std::size_t pos = text.find_last_of("\\/");
    return pos == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(pos);
}

std::ptrdiff_t findChar(std::string_view text, char ch) {
    const std::size_t pos = text.find(ch);
    return pos == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(pos);
}

const std::string& cellOrEmpty(const core::IniRow& row, std::size_t i) {
    return i < row.size() ? row[i] : emptyText();
}

const std::string& secondCellOrEmpty(const core::IniRow& row) { return cellOrEmpty(row, 1); }

std::uint64_t nonBlankRowCount(const std::vector<core::IniRow>& rows) {
    const auto blank = [](const std::string& cell) { return cell.find_first_not_of(" \t\r") == std::string::npos; };
    return static_cast<std::uint64_t>(std::count_if(rows.begin(), rows.end(), [&](const core::IniRow& row) {
        // A row without cells counts as blank too, because all_of holds for an empty range.
        return !std::all_of(row.begin(), row.end(), blank);
    }));
}

std::string stringFromCharField(std::span<const char> field) {
    const auto end = std::find(field.begin(), field.end(), '\0');
    return std::string(field.begin(), end);
}

void copyToCharField(std::span<char> field, std::string_view text) {
    const std::size_t n = std::min(field.size(), text.size());
    std::copy_n(text.begin(), n, field.begin());
    // Clearing the tail removes what a longer earlier text left: "abc" in five bytes is followed
    // by two zeros.
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), '\0');
}

}  // namespace tvx::game
