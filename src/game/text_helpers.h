#pragma once
// Small text helpers of the catalogue and its neighbours. Letter case is
// ASCII only: bytes from 0x80 up never change.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ini_table.h"

namespace tvx::core {
struct ArchiveEntry;
}

namespace tvx::game {

// Same length and the same bytes once upper-cased.
bool namesEqualNoCase(std::string_view a, std::string_view b);
// Upper-cased bytes compared as signed 8-bit values (so bytes from 0x80 sort
// before ASCII); a proper prefix sorts first.
bool lessNoCase(std::string_view a, std::string_view b);
// lessNoCase of the last path components of the entries' stored names.
bool entryBaseNameLess(const core::ArchiveEntry& a, const core::ArchiveEntry& b);
std::string toUpper(std::string_view s);

// Position of the last '\' or '/', or -1.
std::ptrdiff_t lastSeparator(std::string_view text);
// Position of the first `ch`, or -1.
std::ptrdiff_t findChar(std::string_view text, char ch);

// Cell `i` of a row, or a shared empty string when the row is shorter.
const std::string& cellOrEmpty(const core::IniRow& row, std::size_t i);
const std::string& secondCellOrEmpty(const core::IniRow& row);
// Rows with at least one cell holding a byte other than space, tab or CR.
std::uint64_t nonBlankRowCount(const std::vector<core::IniRow>& rows);

// The text of a fixed-size record field up to its first zero byte (the whole
// field when it has none).
std::string stringFromCharField(std::span<const char> field);
// Fills a fixed-size record field with the text's first bytes and zeros the
// rest; a text as long as the field leaves no terminator.
void copyToCharField(std::span<char> field, std::string_view text);

}  // namespace tvx::game
