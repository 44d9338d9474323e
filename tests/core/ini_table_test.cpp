/*
 * Checks how a text becomes rows of cells and how those cells are read back. One test parses a
 * table of texts and compares the complete rows, one reads single cells as text, decimal, float
 * and hex numbers, and the last finds rows by their first cell. A position outside the table or a
 * cell that holds no number gives an empty or zero value instead of an error.
 */
#include "core/ini_table.h"

#include <gtest/gtest.h>

#include <climits>

namespace tvx::core {
namespace {

using Rows = std::vector<IniRow>;

TEST(IniTableTest, ParseTable) {
    const std::string longLine(5000, 'a');
    // A line is cut after 4095 bytes: the 4093 b, the space and the c of "cut" fit, so the second
    // cell is just "c" and the rest is dropped. The next line still becomes a row of its own.
    const std::string longCells = std::string(4093, 'b') + " cut dropped";
    struct Case {
        std::string text;
        const char* separators;
        bool lower;
        Rows rows;
    };
    const Case cases[] = {
        {"a\tb\r\nc", " \t", false, {{"a", "b"}, {"c"}}},
        {"a\rb", " \t", false, {{"a"}, {"b"}}},
        {"\r\r\n\n", " \t", false, {}},
        {"x // note", " \t", false, {{"x"}}},
        {"x//y", " \t", false, {{"x//y"}}},
        {"//c a b\n/ a\n  // c\nq", " \t", false, {{"/", "a"}, {"q"}}},
        {"first field\tsecond", "\t", false, {{"first field", "second"}}},
        {"\t a \t\t b \t\n\t\t\t\n", " \t", false, {{"a", "b"}}},
        {"DataFile\tResource.QRX", " \t", true, {{"datafile", "resource.qrx"}}},
        {"\xC3\x84Q x", " ", true, {{"\xC3\x84q", "x"}}},
        {"[Section]\nkey = value", " \t", false, {{"[Section]"}, {"key", "=", "value"}}},
        {" a b ", "", false, {{" a b "}}},
        {longLine + "\nnext", " \t", false, {{std::string(4095, 'a')}, {"next"}}},
        {longCells + "\nnext", " \t", false, {{std::string(4093, 'b'), "c"}, {"next"}}},
    };
    for (const Case& c : cases) {
        IniTable table;
        // parse has to replace the rows of an earlier call, so the table begins with a stale one.
        table.rows = {{"stale"}};
        table.parse(c.text, c.separators, c.lower);
        EXPECT_EQ(table.rows, c.rows) << c.text.substr(0, 40);
    }
}

TEST(IniTableTest, TypedCells) {
    IniTable table;
    // The tab is the sole separator here, so cell 2 keeps its leading space and the number reader
    // has to skip it.
    table.parse("12ab\tabc\t -7\t1.5e2\t0x1F\t0X1f\t1F\t0x\t0xZ1\t0x123456789A\t99999999999\t-99999999999\t.5x",
                "\t", false);
    EXPECT_EQ(table.cell(0, 1), "abc");
    EXPECT_EQ(table.cell(0, 99), "");
    EXPECT_EQ(table.cell(5, 0), "");
    EXPECT_EQ(table.cellInt(0, 0), 12);
    EXPECT_EQ(table.cellInt(0, 1), 0);
    EXPECT_EQ(table.cellInt(0, 2), -7);
    EXPECT_EQ(table.cellInt(0, 99), 0);
    EXPECT_EQ(table.cellInt(0, 10), INT32_MAX) << "saturates";
    EXPECT_EQ(table.cellInt(0, 11), INT32_MIN) << "saturates";
    EXPECT_FLOAT_EQ(table.cellFloat(0, 3), 150.0f);
    EXPECT_FLOAT_EQ(table.cellFloat(0, 12), 0.5f);
    EXPECT_EQ(table.cellFloat(0, 1), 0.0f);
    EXPECT_EQ(table.cellHex(0, 4), 31u);
    EXPECT_EQ(table.cellHex(0, 5), 31u);
    EXPECT_EQ(table.cellHex(0, 6), 0u) << "no prefix";
    EXPECT_EQ(table.cellHex(0, 7), 0u) << "prefix alone";
    // Z adds 0 and the 1 after it still counts: 0 * 16 + 1 = 1.
    EXPECT_EQ(table.cellHex(0, 8), 1u) << "other bytes count as 0";
    EXPECT_EQ(table.cellHex(0, 9), 0x3456789Au) << "wraps to the last eight digits";
    EXPECT_EQ(table.cellHex(0, 99), 0u);
    EXPECT_EQ(toInt("  +42 rest"), 42);
    EXPECT_EQ(toInt(std::string_view("123456", 2)), 12) << "only the view is read";
}

TEST(IniTableTest, RowLookup) {
    IniTable table;
    table.parse("DataFile\r\ndatafile other.qrx\r\nCar a 1\r\ncar b 2\r\nCAR c 3\r\n", " \t", false);
    // Row 0 matches, case ignored, but has a single cell. The lookup then gives nothing and does
    // not go on to "other.qrx" in row 1.
    EXPECT_FALSE(table.lookup("datafile", 1)) << "only the first matching row counts";
    EXPECT_EQ(table.lookup("DATAFILE", 0), "DataFile");
    EXPECT_EQ(table.lookup("car", 2), "1");
    EXPECT_FALSE(table.lookup("ca", 0));
    ASSERT_NE(table.findRow("cAr"), nullptr);
    EXPECT_EQ((*table.findRow("cAr"))[1], "a");
    EXPECT_EQ(table.findRow("bus"), nullptr);
    const auto cars = table.findRows("car");
    ASSERT_EQ(cars.size(), 3u);
    EXPECT_EQ((*cars[2])[1], "c");
}

}  // namespace
}  // namespace tvx::core
