// The retail text tables under cfg that are not the part or car catalogue:
// the car statistics of the race (and a mod folder's copy), the scene's
// specularity and ambient tables, and the further tables the catalogue keeps
// as raw rows. Tab or space separated rows, "//" comments.

#include <array>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "sample_game.h"

namespace tvx::sampledata {

namespace {

using Rates = std::array<double, 6>;  // neutral, gears 1 to 5, percent per second

// One row of the car statistics: the class, then each rate after a label
// cell that the reader skips.
std::string statsRow(const char* name, const Rates& r) {
    return fmt::format("{}\t{:.1f}\tG1\t{:.1f}\tG2\t{:.1f}\tG3\t{:.1f}\tG4\t{:.1f}\tG5\t{:.1f}\r\n", name, r[0], r[1], r[2],
                       r[3], r[4], r[5]);
}

// Five classes (17, 15, 13, 10 and 7 s) between comments, with a lower-case
// class and a row one cell short among them, which the reader skips.
std::string carStats(const char* heading, const std::array<Rates, 5>& rows) {
    std::string text = fmt::format("// {}\r\n// class\tneutral\t\tgear 1 .. gear 5 (label, rate)\r\n", heading);
    text += "// 17 s cars\r\n" + statsRow("CLASS_E", rows[0]);
    text += "// 15 s cars\r\n" + statsRow("CLASS_D", rows[1]);
    text += "class_a\t99\tG1\t99\tG2\t99\tG3\t99\tG4\t99\tG5\t99\r\n";
    text += "CLASS_X\t99\tG1\t99\tG2\t99\tG3\t99\tG4\t99\tG5\r\n";
    text += "// 13 s cars\r\n" + statsRow("CLASS_C", rows[2]);
    text += "// 10 s cars\r\n" + statsRow("CLASS_B", rows[3]);
    text += "// 7 s cars\r\n" + statsRow("CLASS_A", rows[4]);
    text += "// end of table\r\n";
    return text;
}

}  // namespace

std::string specularityTable(const std::vector<SpecularRow>& rows) {
    std::string text = "// level\tred\tgreen\tblue (0 to 255)\tpower\tenvironment map\r\n";
    for (const SpecularRow& r : rows) {
        text += fmt::format("{}\t{}\t{}\t{}\t{}\timages\\CANDYCOAT_01.TGA\r\n", r.level, r.red, r.green, r.blue, r.power);
    }
    return text;
}

std::string ambientTable(const std::vector<AmbientRow>& rows) {
    std::string text = "// level\tred\tgreen\tblue (0 to 255)\r\n";
    for (const AmbientRow& r : rows) text += fmt::format("{}\t{}\t{}\t{}\r\n", r.level, r.red, r.green, r.blue);
    return text;
}

void addConfigTables(SampleGame& game) {
    game.addText(Place::Archive, "cfg\\carstats.ini", "car statistics of the race",
                 carStats("car statistics: engine-speed rise at full throttle, percent a second",
                          {{{60.0, 34.0, 26.0, 20.0, 16.0, 13.0},
                            {67.5, 38.0, 29.0, 23.0, 18.0, 14.5},
                            {75.0, 43.0, 33.0, 26.0, 20.5, 16.5},
                            {82.5, 49.0, 38.0, 30.0, 24.0, 19.0},
                            {90.0, 56.0, 44.0, 35.0, 28.0, 22.0}}}),
                 ZipMethod::Stored);
    game.addText(Place::Folder, "mods/NightPack/cfg/CarStats.ini", "mod folder 2: replaces the archive's car statistics",
                 carStats("night pack: quicker engines",
                          {{{63.0, 36.0, 27.5, 21.0, 17.0, 14.0},
                            {70.0, 40.0, 30.5, 24.0, 19.0, 15.5},
                            {78.0, 45.0, 34.5, 27.5, 21.5, 17.5},
                            {85.0, 51.0, 39.5, 31.5, 25.0, 20.0},
                            {93.0, 58.0, 45.5, 36.5, 29.0, 23.0}}}));
    // The scene's lighting tables: a row per level file, matched by the whole
    // name; the ambient row of a level is the row with the same number.
    game.addText(Place::Archive, "cfg\\Specularity.ini", "scene: paint highlight of each level (specularity)",
                 specularityTable({{"TRACK_TEST_00.LVL", 180, 180, 190, 250},
                                   {"TRACK_DRAG_01.LVL", 235, 232, 220, 300},
                                   {"TRACK_01.LVL", 255, 226, 200, 280},
                                   {"TRACK_02.LVL", 200, 190, 180, 200},
                                   {"TRACK_03.LVL", 240, 225, 200, 260},
                                   {"TRACK_04.LVL", 230, 235, 245, 320}}),
                 ZipMethod::Stored);
    game.addText(Place::Archive, "cfg\\ambients.ini", "scene: ambient light of each level (rows as in Specularity.ini)",
                 ambientTable({{"TRACK_TEST_00.LVL", 90, 90, 100},
                               {"TRACK_DRAG_01.LVL", 92, 94, 108},
                               {"TRACK_01.LVL", 104, 92, 88},
                               {"TRACK_02.LVL", 80, 82, 96},
                               {"TRACK_03.LVL", 98, 92, 84},
                               {"TRACK_04.LVL", 96, 102, 112}}));

    game.addText(Place::Archive, "cfg\\Cars.ini", "catalogue: car table (kept as entries)",
                 "// car\tnumber\treal\tnumber\r\n"
                 "CARA\t1\t15.5\t2000\r\n"
                 "CARB\t2\t14.25\t2600\r\n"
                 "CARC\t3\t13.0\r\n"
                 "CARD\r\n");
    game.addText(Place::Archive, "cfg\\Tracks.ini", "catalogue: track table (raw rows)",
                 "// location\tlevel\tname\r\n"
                 "0\tTRACK_TEST_00.LVL\tTest Track\r\n"
                 "1\tTRACK_01.LVL\tLakefront\r\n"
                 "2\tTRACK_02.LVL\tDocks\r\n"
                 "3\tTRACK_03.LVL\tOld Town\r\n"
                 "4\tTRACK_04.LVL\tAirfield\r\n"
                 "5\tTRACK_DRAG_01.LVL\tDragstrip\r\n");
    game.addText(Place::Archive, "cfg\\general.ini", "catalogue: general table (raw rows)",
                 "// key\tvalue\r\n"
                 "StartMoney\t5000\r\n"
                 "QuarterMile\t157.087\r\n"
                 "  \r\n"
                 "WeeksPerYear\t48\r\n");
    game.addText(Place::Archive, "cfg\\Paint.ini", "catalogue: paint colour table (raw rows)",
                 "// colour\tred\tgreen\tblue\r\n"
                 "Red\t255\t0\t0\r\n"
                 "Black\t0\t0\t0\r\n"
                 "White\t255\t255\t255\r\n"
                 "Blue\t20\t40\t220\r\n");
    game.addText(Place::Archive, "cfg\\carlist.ini", "catalogue: car list table (raw rows)",
                 "// car file\r\n"
                 "CarA.ini\r\n"
                 "CarB.INI\r\n"
                 "carc.ini\r\n");
    game.addText(Place::Archive, "cfg\\Racers.ini", "catalogue: racer table in cfg (raw rows)",
                 "// racer\tlocation\r\n"
                 "Racer01.ini\t1\r\n"
                 "Racer11.ini\t2\r\n");
}

}  // namespace tvx::sampledata
