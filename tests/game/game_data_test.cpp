// The catalogue's queries and text helpers, on small catalogues built here.

#include "game/game_data.h"

#include <gtest/gtest.h>

#include <array>

#include "core/archive.h"
#include "game/text_helpers.h"

namespace tvx::game {
namespace {

CatalogCar car(const char* fileName, const char* id) {
    CatalogCar c;
    c.fileName = fileName;
    c.id = id;
    return c;
}

CatalogSlot slot(const char* name) {
    CatalogSlot s;
    s.name = name;
    return s;
}

// The contents hold the awkward cases on purpose: repeated and empty names, names differing in
// letter case and an id with a trailing blank. Tests expect positions in these lists, so a new
// entry belongs at the end.
GameData smallCatalogue() {
    GameData d;
    d.cars = {car("CarA.ini", "CARA"), car("CarS.ini", "SHEBEAST"), car("carr.INI", "REPTO"), car("CarB.ini", "BRAIN"),
              car("CarI.ini", "ALIEN"), car("CarX.ini", "shebeast"), car("CarY.ini", "BRAIN ")};
    d.slots = {slot("ENGINE_00"), slot(""), slot("BODY_00"), slot("ENGINE_00"), slot("")};
    d.tyres = {"Stock_A", "", "Stock_B", "stock_b", ""};
    d.partIndexByName = {{"B_Paint_00", 0}, {"C_Shocks_02", 3}};
    d.paintImages = {{"CARA_01", {"a.tga", "B.TGA"}}, {"PAINTSHOP", {"c.tga"}}};
    return d;
}

// Lookups give the index of the first match, or -1 when nothing matches. An empty name is searched
// like any other text, so it finds index 1 among the slots and the tyres, but -1 among the parts,
// which have no empty key.
TEST(GameDataTest, LookupsByName) {
    const GameData d = smallCatalogue();
    const struct {
        const char* what;
        std::int32_t found, expected;
    } cases[] = {
        {"slot", d.findSlot("BODY_00"), 2},
        {"slot, first of two", d.findSlot("ENGINE_00"), 0},
        {"slot, empty name: first empty one", d.findSlot(""), 1},
        {"slot, case matters", d.findSlot("body_00"), -1},
        {"no slots", GameData{}.findSlot(""), -1},
        {"tyre", d.findTyre("Stock_B"), 2},
        {"tyre, other case", d.findTyre("stock_b"), 3},
        {"tyre, empty name", d.findTyre(""), 1},
        {"tyre, unknown", d.findTyre("Slick"), -1},
        {"car, other case", d.findCarNoCase("CARR.ini"), 2},
        {"car, exact", d.findCarNoCase("CarS.ini"), 1},
        {"car, not a prefix", d.findCarNoCase("CarS"), -1},
        {"part", d.findPartByName("C_Shocks_02"), 3},
        {"part, case matters", d.findPartByName("b_paint_00"), -1},
        {"part, empty name", d.findPartByName(""), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.found, c.expected);
    }
}

TEST(GameDataTest, SpecialCarsByExactId) {
    const GameData d = smallCatalogue();
    // The flags follow the order of the cars. SHEBEAST, REPTO, BRAIN and ALIEN at 1 to 4 count as
    // special; "shebeast" at 5 and "BRAIN " at 6 do not, as case and trailing blanks matter.
    const std::array<bool, 7> special{false, true, true, true, true, false, false};
    for (std::int32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.isSpecialCar(i), special[static_cast<std::size_t>(i)]);
    }
    // An index outside the list answers false, so -1 and 7 need no check by the caller, nor does 0
    // on an empty catalogue.
    EXPECT_FALSE(d.isSpecialCar(-1));
    EXPECT_FALSE(d.isSpecialCar(7));
    EXPECT_FALSE(GameData{}.isSpecialCar(0));
}

TEST(GameDataTest, PaintImagesByModelInAnyCase) {
    GameData d = smallCatalogue();
    for (const char* model : {"CARA_01", "cara_01", "CaRa_01"}) {
        SCOPED_TRACE(model);
        const auto* images = d.entryFor(model);
        ASSERT_NE(images, nullptr);
        // Comparing addresses shows that the result points into the map itself and is no copy.
        EXPECT_EQ(images, &d.paintImages.at("CARA_01"));
    }
    EXPECT_EQ(d.entryFor("CARB_02"), nullptr);
    EXPECT_EQ(d.entryFor(""), nullptr);
    EXPECT_EQ(d.paintImages.size(), 2u);  // looking up never inserts
}

TEST(GameDataTest, TableRowsByFirstCellIgnoringCase) {
    DataFileTable t;
    // Rows 1 and 2 have the same first cell apart from case; the search must stop at row 1. It
    // compares the whole cell, so "TRACK_0" finds nothing.
    t.rows.rows = {{}, {"Track_01", "a"}, {"TRACK_01", "b"}, {"track_02"}};
    EXPECT_EQ(t.findRowNoCase("track_01"), &t.rows.rows[1]);
    EXPECT_EQ(t.findRowNoCase("TRACK_02"), &t.rows.rows[3]);
    EXPECT_EQ(t.findRowNoCase("TRACK_0"), nullptr);
    EXPECT_EQ(t.findRowNoCase(""), nullptr);  // the row without cells is skipped
}

TEST(GameDataTest, CaseHelpersAreAsciiOnly) {
    const struct {
        std::string a, b;
        bool equal, less;
    } cases[] = {
        {"CarS.ini", "cars.INI", true, false},
        {"abc", "abd", false, true},
        {"ab", "abc", false, true},    // a proper prefix sorts first
        {"abc", "ab", false, false},
        {"", "", true, false},
        {"B", "a", false, false},      // compared upper-cased: 'B' after 'A'
        {"_", "z", false, false},      // '_' sorts after the letters once they are upper case
        {"\xC9t", "Et", false, true},  // bytes from 0x80 sort before ASCII
        {"\xE9", "\xC9", false, false}, // and do not change case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(namesEqualNoCase(c.a, c.b), c.equal);
        EXPECT_EQ(lessNoCase(c.a, c.b), c.less);
    }
    // The byte 0xE9 stays as it is while the x behind it changes. A hex escape takes in every hex
    // digit that follows, so a letter from a to f could not stand there.
    EXPECT_EQ(toUpper("cara_01 \xE9x"), "CARA_01 \xE9X");
    const core::ArchiveEntry a{"cfg/cars/zeta.ini", "cfg\\Cars\\Zeta.ini", 0, ""};
    const core::ArchiveEntry b{"a/alpha.ini", "a/z/ALPHA.ini", 0, ""};
    EXPECT_TRUE(entryBaseNameLess(b, a));  // by the last component only
    EXPECT_FALSE(entryBaseNameLess(a, b));
}

TEST(GameDataTest, PositionAndCellHelpers) {
    // Both kinds of separator count, and the later one wins: the slash at 10, not the backslash at
    // 3.
    EXPECT_EQ(lastSeparator("cfg\\Engine/Blocks.ini"), 10);
    EXPECT_EQ(lastSeparator("a\\b\\c"), 3);
    EXPECT_EQ(lastSeparator("Blocks.ini"), -1);
    EXPECT_EQ(findChar("a.b.c", '.'), 1);
    EXPECT_EQ(findChar("abc", '.'), -1);
    EXPECT_EQ(findChar("", 'a'), -1);

    const core::IniRow row{"NAME", "Engine"};
    EXPECT_EQ(cellOrEmpty(row, 0), "NAME");
    EXPECT_EQ(secondCellOrEmpty(row), "Engine");
    EXPECT_EQ(cellOrEmpty(row, 2), "");
    EXPECT_EQ(&cellOrEmpty(row, 5), &secondCellOrEmpty(core::IniRow{"x"}));  // one shared empty text
    // Rows 0 and 3 count, as one cell with visible text is enough. Blanks, tabs and carriage
    // returns do not fill a row.
    EXPECT_EQ(nonBlankRowCount({{"a"}, {" ", "\t"}, {"\r"}, {" ", "b"}, {}}), 2u);

    // All 20 places are used and no zero follows, so the length must come from the array's size.
    const char full[20] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J',
                           'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T'};
    const char shortName[20] = "Tester";
    // The text ends at the first zero; the 'c' behind it is left over and must not appear.
    char inner[8] = {'a', 'b', 0, 'c', 0, 0, 0, 0};
    EXPECT_EQ(stringFromCharField(full), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(stringFromCharField(shortName), "Tester");
    EXPECT_EQ(stringFromCharField(inner), "ab");
}

}  // namespace
}  // namespace tvx::game
