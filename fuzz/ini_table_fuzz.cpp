// The retail cfg tables: the first byte picks the separators and the case
// rule, the rest is the text; every cell is then read in every way.

#include "core/ini_table.h"
#include "fuzz_support.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool spaces = (data[0] & 1) != 0;
    const bool lowerCase = (data[0] & 2) != 0;
    const std::string_view text = fuzz::textOf({data + 1, size - 1});
    const fuzz::HeapWatch heap;
    core::IniTable table;
    table.parse(text, spaces ? " \t" : "\t", lowerCase);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const core::IniRow& row = table.rows[r];
        fuzz::require(!row.empty(), "a row without cells");
        for (std::size_t c = 0; c <= row.size(); ++c) {
            fuzz::require(c == row.size() || !row[c].empty(), "an empty cell");
            (void)table.cellInt(r, c);
            (void)table.cellFloat(r, c);
            (void)table.cellHex(r, c);
        }
        // Callers look up a few names each; a look-up per row would only
        // make this target slow in the square of the rows.
        if (r < 64) {
            fuzz::require(table.findRow(row[0]) != nullptr, "a row that its own name does not find");
            (void)table.lookup(row[0], row.size());
        }
    }
    (void)table.cell(table.rows.size(), 0);
    heap.requireAtMost(fuzz::inputBound(size), "parsing a table");
    return 0;
}
