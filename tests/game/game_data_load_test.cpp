// GameData::load on small catalogues held in memory: the rules of each table.

#include "game/game_data.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <memory>

#include "core/game_mount.h"
#include "core/vfs.h"
#include "memory_archive.h"

namespace tvx::game {
namespace {

using Files = test::MemoryArchive::Files;

// Key and value rows, one per value; an empty value leaves the row its key only.
std::string keyValues(const std::vector<std::string>& values) {
    // The comment line is neither a row nor a counted line, so values[0] becomes row 0 of the
    // table.
    std::string text = "// key\tvalue\r\n";
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The value goes in unescaped, so a tab inside it starts another cell: "YEAR\t1970" gives
        // a row of three cells.
        text += values[i].empty() ? fmt::format("K{}\r\n", i) : fmt::format("K{}\t{}\r\n", i, values[i]);
    }
    return text;
}

std::vector<std::string> numbered(std::size_t rows) {
    std::vector<std::string> v;
    // Row i holds "i.5", so a loaded field shows which row it came from and how it was read: row 5
    // gives 5 as an integer and 5.5 as a float or text.
    for (std::size_t i = 0; i < rows; ++i) v.push_back(fmt::format("{}.5", i));
    return v;
}

// The least catalogue that loads: one engine slot with one part, one body
// slot, no chassis slots, a car, a racer and the required tables.
Files baseFiles() {
    // The row counts matter. A part's rows 16 to 22 are its race parameters, so the engine part's
    // 23 rows fill them exactly and the paint's 16 rows stop just before them. A racer uses 21
    // rows and a car four; rows beyond these become extra rows.
    return {
        {"cfg\\Slots_Engine.ini", "ENGINE_00\tBlock\t1\tEngine\\Blocks.ini\t30\t0\t0x10000000\r\n"},
        {"cfg\\Slots_Body.ini", "BODY_00\tPaint\t0\tPaintList.ini\r\n"},
        {"cfg\\Slots_Chassis.ini", "// no chassis slots\r\n"},
        {"cfg\\Slot_Desc.ini", "ENGINE_00\tThe block.\r\n"},
        {"cfg\\Engine\\Blocks.ini", "E_Block_00\tStock\tE_Block_00.ini\r\n"},
        {"cfg\\Engine\\E_Block_00.ini", keyValues(numbered(23))},
        {"cfg\\PaintList.ini", "B_Paint_00\tPaint\tB_Paint_00.ini\r\n"},
        {"cfg\\B_Paint_00.ini", keyValues(numbered(16))},
        {"cfg\\cars\\CarA.ini", keyValues({"CARA", "Velmora", "cara_01", "CarA.jpg"})},
        {"cfg\\racers\\Racers.ini", "CLASS_D\tR1.ini\r\n"},
        {"cfg\\racers\\R1.ini", keyValues(numbered(21))},
        {"cfg\\Tires.ini", "Stock_B\r\n"},
        {"cfg\\carstats.ini", "CLASS_A\t1\r\n"},
        {"cfg\\Specularity.ini", "TRACK\t1\r\n"},
        {"cfg\\ambients.ini", "TRACK\t1\r\n"},
    };
}

// The data is kept even when loading fails, so a test can look at both the error and what was read
// up to that point.
struct Loaded {
    GameData data;
    bool ok = false;
    std::string error;
};

// Mounts the files as one archive, sets the game's search folders and loads. Options text passed
// here takes the place of cfg/GameOptions.ini; nullopt leaves the choice to the archive, whereas
// an empty string counts as a given text of no rows. The Vfs ends with this call, so the tests
// read the data without it.
Loaded load(const Files& files, const std::optional<std::string>& options = std::nullopt) {
    core::Vfs vfs;
    vfs.mount(std::make_unique<test::MemoryArchive>("memory", files));
    vfs.setSearchFolders(core::gameSearchFolders());
    Loaded out;
    out.ok = GameData::load(out.data, vfs, out.error, options);
    return out;
}

Files with(Files files, const Files& changes) {
    // A name already present gets the new content and any other name is added. The base set is
    // taken by value, so each test changes its own copy.
    for (const auto& [name, data] : changes) files[name] = data;
    return files;
}

TEST(GameDataLoadTest, GameOptionsFields) {
    // Options are read by position, not by key: row 0 is the version number, row 1 the archive
    // name, row 6 the controller and row 7 the last number. The rows A to D only hold the places
    // between. Blanks and tabs both separate key from value.
    const std::string full = "Version 3\r\nDataFile\tResource.QRX\r\nA 1\r\nB 1\r\nC 1\r\nD 1\r\nController\t{}\r\nUnits 2\r\n";
    const struct {
        const char* what;
        std::optional<std::string> inVfs, given;
        std::int32_t row0;
        const char* archive;
        // Controllers 0 to 4 are kept and others become -1. With no options at all it is also -1,
        // but a text too short to reach row 6 gives 0.
        std::int32_t controller, row7;
        std::optional<std::uint64_t> lines;
    } cases[] = {
        {"none at all", {}, {}, 0, "resource.qrx", -1, 0, {}},
        {"empty text", {}, "", 0, "resource.qrx", 0, 0, 0},
        {"one row", "Version\t3\r\n", {}, 3, "resource.qrx", 0, 0, 1},
        {"archive row without a value", "Version 3\r\nDataFile\r\n", {}, 3, "resource.qrx", 0, 0, 2},
        {"controller 4", fmt::format(fmt::runtime(full), 4), {}, 3, "resource.qrx", 4, 2, 8},
        {"controller 0", fmt::format(fmt::runtime(full), 0), {}, 3, "resource.qrx", 0, 2, 8},
        {"controller 5", fmt::format(fmt::runtime(full), 5), {}, 3, "resource.qrx", -1, 2, 8},
        {"controller -1", fmt::format(fmt::runtime(full), -1), {}, 3, "resource.qrx", -1, 2, 8},
        {"given text wins", "Version 9\r\n", "Version 1\r\nDataFile Other.QRX\r\n", 1, "other.qrx", 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Files files = baseFiles();
        if (c.inVfs) files["cfg\\GameOptions.ini"] = *c.inVfs;
        const Loaded l = load(files, c.given);
        ASSERT_TRUE(l.ok) << l.error;
        EXPECT_EQ(l.data.optionRow0, c.row0);
        EXPECT_EQ(l.data.archiveName, c.archive);
        EXPECT_EQ(l.data.controller, c.controller);
        EXPECT_EQ(l.data.optionRow7, c.row7);
        const auto count = l.data.lineCounts.find("cfg/gameoptions.ini");
        // A count exists only for a text that was read: an empty text counts 0 lines, while no
        // text leaves no entry.
        EXPECT_EQ(count == l.data.lineCounts.end() ? std::nullopt : std::optional(count->second), c.lines);
    }
    // The file is found whatever the case of its name, and both keys and values are stored in
    // lower case.
    const Loaded lower = load(with(baseFiles(), {{"cfg\\gameoptions.ini", "Version 3\r\nDataFile RESOURCE.Qrx\r\n"}}));
    EXPECT_EQ(lower.data.gameOptions.rows, (std::vector<IniRow>{{"version", "3"}, {"datafile", "resource.qrx"}}));
}

TEST(GameDataLoadTest, SlotCellsAndDescriptions) {
    // The cell is read as a hexadecimal number with optional sign and 0x prefix. Reading stops at
    // the first character that does not fit, so "1fz" is 0x1F and "zz" is 0. Values too large for
    // 32 bits become 0xFFFFFFFF, and a minus sign wraps: -0x10 is 0xFFFFFFF0.
    const struct {
        const char* cell;
        std::uint32_t value;
    } hex[] = {
        {"0x0A000000", 0x0A000000}, {"0A000000", 0x0A000000}, {"ff", 0xFF}, {"0X1f", 0x1F}, {"1fz", 0x1F},
        {"0x", 0}, {"0xg", 0}, {"x1", 0}, {"zz", 0}, {"123456789", 0xFFFFFFFF}, {"0x1ffffffff", 0xFFFFFFFF},
        {"-1", 0xFFFFFFFF}, {"-0x10", 0xFFFFFFF0}, {"+a", 0xA}, {" 7", 7}, {"00000000FFFFFFFF", 0xFFFFFFFF},
    };
    std::string engine;
    // The cell goes into the name too, which tells the slots apart. Cells here are split at tabs
    // only, so the blank in " 7" reaches the number reader.
    for (const auto& h : hex) engine += fmt::format("ENGINE_{}\tE\t0\tNone.ini\t70000\t-2\t{}\r\n", h.cell, h.cell);
    engine += "ENGINE_SHORT\tE\t0\r\n";          // three cells: no slot
    engine += "BODY_00\tTwin\tyes\tNone.ini\r\n"; // the same name as the body slot
    const Loaded l = load(with(baseFiles(), {
        {"cfg\\Slots_Engine.ini", engine},
        {"cfg\\None.ini", "// no parts\r\n"},
        {"cfg\\Slot_Desc.ini", "BODY_00\tfirst\r\nbody_00\tnot matched\r\nNOSLOT\tignored\r\nBODY_00\r\nBODY_00\tlast\r\n"},
    }));
    ASSERT_TRUE(l.ok) << l.error;
    const auto& slots = l.data.slots;
    // The two extra slots are the twin and the body slot of the base files; the three-cell row
    // makes none.
    ASSERT_EQ(slots.size(), std::size(hex) + 2);
    for (std::size_t i = 0; i < std::size(hex); ++i) {
        SCOPED_TRACE(hex[i].cell);
        EXPECT_EQ(slots[i].hexValue, hex[i].value);
        EXPECT_EQ(slots[i].number4, 4464);  // 70000 cut to 16 bits
        EXPECT_EQ(slots[i].number5, -2);
        EXPECT_EQ(slots[i].kind, SlotKind::Engine);
    }
    const CatalogSlot& twin = slots[std::size(hex)];
    // Slots are stored in the order engine, body, chassis. With no chassis slots the body slot is
    // the last.
    const CatalogSlot& body = slots.back();
    EXPECT_EQ(twin.name, "BODY_00");
    EXPECT_EQ(twin.required, 0);  // not a number
    EXPECT_EQ(body.kind, SlotKind::Body);
    EXPECT_EQ(body.number4, 0);
    EXPECT_EQ(body.hexValue, 0u);  // cells 4 to 6 absent
    // Descriptions are matched by exact name, case included, and go to both slots of that name in
    // file order. A row without text still adds an empty line.
    const std::vector<std::string> lines{"first", "", "last"};
    EXPECT_EQ(twin.descriptions, lines);
    EXPECT_EQ(body.descriptions, lines);
    // The same number as the slot count, but by another sum: here the extra two are the skipped
    // short row and the twin, both lines of this file.
    EXPECT_EQ(l.data.lineCounts.at("cfg/slots_engine.ini"), std::size(hex) + 2);
}

TEST(GameDataLoadTest, PartsFromListsAndDetailFiles) {
    std::vector<std::string> detail = numbered(24);
    detail[0] = "Big Block";
    detail[3] = "7";
    detail[4] = "250";
    detail[7] = "0.1";
    // The emptied row keeps its place, so the second description line is empty and the rows after
    // it do not move up.
    detail[11] = "";
    // A detail file is looked up in the folder of the list that names it: S0.ini from
    // sub/Shocks.ini is sub/S0.ini, while a list directly in cfg gives just Plain.ini.
    const Loaded l = load(with(baseFiles(), {
        {"cfg\\Slots_Chassis.ini", "CHASSIS_00\tA\t1\tsub/Shocks.ini\r\nCHASSIS_01\tB\t0\tC_List.ini\r\n"},
        {"cfg\\sub\\Shocks.ini", "C_Shocks_00\tx\tS0.ini\r\nshort\trow\r\nE_Block_00\ttwin\tS1.ini\r\n"},
        {"cfg\\sub\\S0.ini", keyValues(detail)},
        {"cfg\\sub\\S1.ini", keyValues(numbered(16))},
        {"cfg\\C_List.ini", "C_Plain_00\tx\tPlain.ini\r\n"},
        {"cfg\\Plain.ini", keyValues(numbered(30))},
    }));
    ASSERT_TRUE(l.ok) << l.error;
    const auto& parts = l.data.parts;
    // The engine block and the paint come first as 0 and 1, then the chassis parts as 2, 3 and 4.
    ASSERT_EQ(parts.size(), 5u);
    const CatalogPart& shocks = parts[2];
    EXPECT_EQ(shocks.name, "C_Shocks_00");
    EXPECT_EQ(shocks.detailFile, "sub/S0.ini");
    EXPECT_EQ(shocks.slotName, "CHASSIS_00");
    EXPECT_EQ(shocks.slotIndex, 2);
    EXPECT_EQ(shocks.displayName, "Big Block");
    EXPECT_EQ(shocks.maxLife, 7u);
    EXPECT_EQ(shocks.price, 250);
    EXPECT_EQ(shocks.value, 5);  // "5.5" read as an integer
    // The text is read as a float and then widened, so the result differs slightly from the double
    // 0.1 and a comparison with 0.1 would fail.
    EXPECT_EQ(shocks.respect, static_cast<double>(0.1f));
    EXPECT_EQ(shocks.descriptionLines, (std::array<std::string, 3>{"10.5", "", "12.5"}));
    EXPECT_EQ(shocks.raceParams, (std::array<double, 7>{16.5, 17.5, 18.5, 19.5, 20.5, 21.5, 22.5}));
    EXPECT_EQ(shocks.extraRows, (std::vector<IniRow>{{"K23", "23.5"}}));
    const CatalogPart& twin = parts[3];  // the list's short row is skipped
    EXPECT_EQ(twin.name, "E_Block_00");
    // Sixteen rows end before the race parameters, which then stay zero.
    EXPECT_EQ(twin.raceParams, (std::array<double, 7>{}));
    EXPECT_TRUE(twin.extraRows.empty());
    EXPECT_EQ(parts[4].detailFile, "Plain.ini");
    // Rows 23 to 29 of the thirty are left over.
    EXPECT_EQ(parts[4].extraRows.size(), 7u);
    EXPECT_EQ(l.data.findPartByName("E_Block_00"), 0);  // the first part of a name
    EXPECT_EQ(l.data.slots[2].partIndices, (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(l.data.slots[0].partIndices, (std::vector<std::int32_t>{0}));
    // The short row makes no part but still counts as a line.
    EXPECT_EQ(l.data.lineCounts.at("cfg/sub/shocks.ini"), 3u);
    EXPECT_EQ(l.data.lineCounts.at("cfg/sub/s0.ini"), 24u);
}

TEST(GameDataLoadTest, CarsSortedByFileNameWithTheirRows) {
    const Loaded l = load(with(baseFiles(), {
        {"cfg\\cars\\CarA.ini", std::nullopt},
        {"cfg\\Cars\\car_b.ini", keyValues({"B", "b", "carb_02"})},
    }));
    EXPECT_EQ(l.error, "missing data file cfg/cars/cara.ini");  // listed, but it cannot be read

    // Folder and extension match in any case and with either separator. A name of only ".ini",
    // another extension, a subfolder and a folder that merely starts with "cars" are left out.
    const Loaded ok = load(with(baseFiles(), {
        {"cfg\\Cars\\car_b.ini", keyValues({"B", "b", "carb_02", "b.jpg", "YEAR\t1970"})},
        {"cfg\\cars\\CarA.ini", keyValues({"A", "a", "Cara_01"})},
        {"CFG/CARS/CarC.Ini", keyValues({"C", "c", "c", "c.jpg", "x", "y"})},
        {"cfg\\cars\\.ini", keyValues({"DOT"})},
        {"cfg\\cars\\notes.txt", keyValues({"TXT"})},
        {"cfg\\cars\\old\\CarD.ini", keyValues({"SUB"})},
        {"cfg\\carsx\\CarE.ini", keyValues({"NEAR"})},
    }));
    ASSERT_TRUE(ok.ok) << ok.error;
    std::vector<std::string> order;
    for (const CatalogCar& c : ok.data.cars) order.push_back(c.fileName + ":" + c.id + ":" + c.model);
    // File names sort by character code with their case kept, so the capital C puts CarC.Ini
    // before car_b.ini. Model names are turned to upper case.
    EXPECT_EQ(order, (std::vector<std::string>{"CarA.ini:A:CARA_01", "CarC.Ini:C:C", "car_b.ini:B:CARB_02"}));
    // This car has only three rows: the missing fourth leaves text3 empty and is no error.
    EXPECT_TRUE(ok.data.cars[0].extraRows.empty());
    EXPECT_EQ(ok.data.cars[0].text3, "");
    EXPECT_EQ(ok.data.cars[1].extraRows, (std::vector<IniRow>{{"K4", "x"}, {"K5", "y"}}));
    EXPECT_EQ(ok.data.cars[2].extraRows, (std::vector<IniRow>{{"K4", "YEAR", "1970"}}));
    EXPECT_EQ(ok.data.lineCounts.at("cfg/cars/carc.ini"), 6u);

    // The folder still has entries here, but none that counts as a car file, so loading must fail
    // as if it were empty.
    Files noCars = baseFiles();
    noCars.erase("cfg\\cars\\CarA.ini");
    noCars["cfg\\cars\\.ini"] = keyValues({"DOT"});
    noCars["cfg\\cars\\old\\CarD.ini"] = keyValues({"SUB"});
    const Loaded empty = load(noCars);
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.error, "There are no cars! (cfg/cars/*.ini)");
    EXPECT_TRUE(empty.data.cars.empty());
    // Parts are loaded before cars, so the engine block and the paint are already there when the
    // load stops.
    EXPECT_EQ(empty.data.parts.size(), 2u);  // what was read before stays
}

TEST(GameDataLoadTest, RacerClassesAndRows) {
    std::vector<std::string> rows = numbered(22);
    rows[1] = "Dex Calloway";
    rows[11] = "70000";
    // The class needs an exact match of the cell, case included; anything else is class 0. Row 12
    // counts as absent only when it is empty or exactly "NONE", so "none" is present with number
    // 0. The number is read from the leading digits: "12abc" gives 12.
    const struct {
        const char* cell0;
        std::int32_t racerClass;
        const char* row12;
        std::int32_t has, number;
    } cases[] = {
        {"CLASS_D", 1, "NONE", 0, 0}, {"CLASS_C", 2, "7", 1, 7},   {"CLASS_B", 3, "12abc", 1, 12},
        {"CLASS_A", 4, "", 0, 0},     {"class_a", 0, "none", 1, 0}, {"CLASS_AX", 0, "-3", 1, -3},
        {"CLASS_", 0, "NONE!", 1, 0}, {"CLASS_E", 0, "0", 1, 0},
    };
    Files files = baseFiles();
    std::string list;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        list += fmt::format("{}\tR{}.ini\r\n", cases[i].cell0, i);
        // Racers with an odd index get a 22nd row, one more than the fields use, and so exactly
        // one extra row.
        std::vector<std::string> r(rows.begin(), rows.begin() + (i % 2 ? 22 : 21));
        r[12] = cases[i].row12;
        files[fmt::format("cfg\\racers\\R{}.ini", i)] = keyValues(r);
    }
    files["cfg\\racers\\Racers.ini"] = list;
    const Loaded l = load(files);
    ASSERT_TRUE(l.ok) << l.error;
    ASSERT_EQ(l.data.racers.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].cell0);
        const CatalogRacer& r = l.data.racers[i];
        EXPECT_EQ(r.racerClass, cases[i].racerClass);
        EXPECT_EQ(r.fileName, fmt::format("R{}.ini", i));
        EXPECT_EQ(r.text12, cases[i].row12);
        EXPECT_EQ(r.hasText12, cases[i].has);
        EXPECT_EQ(r.text12Number, cases[i].number);
        EXPECT_EQ(r.extraRows.size(), i % 2);
    }
    const CatalogRacer& r = l.data.racers[0];
    EXPECT_EQ(r.text0, "0.5");
    EXPECT_EQ(r.text1, "Dex Calloway");
    EXPECT_EQ(r.number2, 2.5f);
    // Integer fields drop the fraction: row 3 holds "3.5" and gives 3, while the float fields keep
    // theirs.
    EXPECT_EQ(r.valueBefore10Wins, 3);
    EXPECT_EQ(r.requiredRespect, 5);
    EXPECT_EQ(r.numbers8to10, (std::array<float, 3>{8.5f, 9.5f, 10.5f}));
    // 70000 is cut to 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(r.number11, 4464);
    EXPECT_EQ(r.text13, "13.5");
    EXPECT_EQ(r.numbers14to20[6], 20.5f);
    EXPECT_EQ(l.data.lineCounts.at("cfg/racers/r1.ini"), 22u);

    // Unlike a short row in a part list, a racer row without a file name is not skipped. Its empty
    // name leaves just the folder as the path, and the load fails on it.
    const Loaded oneCell = load(with(baseFiles(), {{"cfg\\racers\\Racers.ini", "CLASS_D\r\n"}}));
    EXPECT_EQ(oneCell.error, "missing data file cfg/racers/");
}

TEST(GameDataLoadTest, PaintImagesByFolder) {
    const Loaded l = load(with(baseFiles(), {
        {"Paintshop/CarA_01/b.tga", "x"},
        {"PAINTSHOP\\cara_01\\A.TGA", "x"},
        {"paintshop/cara_01/.tga", "x"},
        {"paintshop/cara_01/tga", "x"},
        {"paintshop/cara_01/c.bmp", "x"},
        {"paintshop/cara_01/b.tga.txt", "x"},
        {"paintshop/Top.tga", "x"},
        {"paintshop/a/Deep/z.tga", "x"},
        {"paintshopx/CARA_01/y.tga", "x"},
        {"images/CARA_01/y.tga", "x"},
    }));
    ASSERT_TRUE(l.ok) << l.error;
    // The key is the upper-case name of the folder that directly holds the image, so the two
    // spellings of cara_01 merge and a/Deep is filed under DEEP. File names keep their case and
    // are sorted. The name must end in ".tga" in any case, which ".tga" alone does and "tga" does
    // not.
    const std::map<std::string, std::vector<std::string>> expected{
        {"CARA_01", {".tga", "A.TGA", "b.tga"}}, {"DEEP", {"z.tga"}}, {"PAINTSHOP", {"Top.tga"}}};
    EXPECT_EQ(l.data.paintImages, expected);
    // Paint images are optional: without any the load succeeds with an empty map.
    EXPECT_TRUE(load(baseFiles()).data.paintImages.empty());
}

TEST(GameDataLoadTest, OptionalTablesAndLineCounts) {
    const Loaded bare = load(baseFiles());
    ASSERT_TRUE(bare.ok) << bare.error;
    const GameData& d = bare.data;
    for (const DataFileTable* t : {&d.tracks, &d.general, &d.cameras, &d.paintTable, &d.carList, &d.racersTable}) {
        SCOPED_TRACE(t->path);
        // An absent optional table is no error: it keeps its path but has no rows.
        EXPECT_TRUE(t->rows.rows.empty());
    }
    EXPECT_EQ(d.tracks.path, "cfg/Tracks.ini");
    // This is a different file from the required class list cfg/racers/Racers.ini, which is why
    // the table is empty although racers were loaded.
    EXPECT_EQ(d.racersTable.path, "cfg/Racers.ini");
    EXPECT_EQ(d.carStats.path, "cfg/carstats.ini");
    EXPECT_TRUE(d.carsIniEntries.empty());
    // Keys of the line counts are in lower case, unlike the table paths, so a lookup has to use
    // the lower-case form.
    EXPECT_EQ(d.lineCounts.count("cfg/tracks.ini"), 0u);

    const Loaded full = load(with(baseFiles(), {
        {"cfg\\Cars.ini", "CARA\t1\t2.5\t3\r\nCARB\r\n \t \r\nCARC\tx\t1e1\r\n"},
        {"cfg\\Tracks.ini", "1\tTRACK_01.LVL\r\n\r\n   \r\n2\tTRACK_02.LVL\r\n"},
        {"cfg\\Cameras.ini", "CAM\t1\r\n"},
    }));
    ASSERT_TRUE(full.ok) << full.error;
    const auto& e = full.data.carsIniEntries;
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].name, "CARA");
    EXPECT_EQ(e[0].number1, 1);
    EXPECT_EQ(e[0].number2, 2.5f);
    EXPECT_EQ(e[0].number3, 3);
    // Cells missing from the row read as 0.
    EXPECT_EQ(e[1].number1, 0);
    EXPECT_EQ(e[2].name, " ");  // a blank row is a row, but counts for no line
    EXPECT_EQ(e[3].number2, 10.0f);
    EXPECT_EQ(full.data.lineCounts.at("cfg/cars.ini"), 3u);
    // Of the four lines the fully empty one makes no row but the line of blanks does, giving three
    // rows. Only the two lines with text are counted below.
    EXPECT_EQ(full.data.tracks.rows.rows.size(), 3u);
    EXPECT_EQ(full.data.lineCounts.at("cfg/tracks.ini"), 2u);
    // The address is compared, so the lookup must return the stored row itself rather than a copy.
    EXPECT_EQ(full.data.cameras.findRowNoCase("cam"), &full.data.cameras.rows.rows[0]);
}

}  // namespace
}  // namespace tvx::game
