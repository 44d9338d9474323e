#pragma once
// The game-data catalogue: the buyable cars, the part slots of a car, the
// catalogue parts of every slot, the street racers, the tyre names, the paint
// images of each car model and the further cfg tables kept as raw rows. Loaded
// once from the retail cfg tables by GameData::load, then only read.
//
// Texts are the retail files' 8-bit bytes. Indices are 32-bit with -1 for
// none. Records whose meaning the catalogue does not know keep their cells by
// position (text1, number4, ...); their users interpret them.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ini_table.h"

namespace tvx::core {
class Vfs;
}

namespace tvx::game {

using core::IniRow;

// One table file kept whole.
struct DataFileTable {
    std::string path;     // as asked for, e.g. "cfg/Tracks.ini"
    core::IniTable rows;  // empty when the file is missing

    // The first row whose first cell equals `key` ignoring ASCII case.
    const IniRow* findRowNoCase(std::string_view key) const;
};

// One car file of cfg/cars (key and value rows, read by position).
struct CatalogCar {
    std::string id;        // row 0; SHEBEAST, REPTO, BRAIN and ALIEN are the special cars
    std::string text1;     // row 1
    std::string model;     // row 2, upper-cased: the body model and the key of its paint images
    std::string fileName;  // the file's own name as stored, e.g. "CarS.ini"
    std::string text3;     // row 3
    std::vector<IniRow> extraRows;  // rows 4 to the end, when the file has at least 5 rows
};

enum class SlotKind : std::int16_t { Engine = 0, Body = 1, Chassis = 2 };

// One row of a slot table.
struct CatalogSlot {
    std::string name;          // cell 0, e.g. "ENGINE_00"
    std::string text1;         // cell 1
    std::int32_t required = 0; // cell 2: non-zero when a car races only with a live part here
    std::string partListFile;  // cell 3, relative to cfg
    std::int16_t number4 = 0;  // cell 4
    std::int16_t number5 = 0;  // cell 5
    std::uint32_t hexValue = 0;  // cell 6, hexadecimal
    SlotKind kind = SlotKind::Engine;
    std::vector<std::string> descriptions;  // from cfg/Slot_Desc.ini, in file order
    std::vector<std::int32_t> partIndices;  // this slot's parts, in load order
};

// One row of a slot's part list plus the part's own detail file.
struct CatalogPart {
    std::string name;        // list cell 0: the catalogue name owned parts store
    std::string listText;    // list cell 1
    std::string detailFile;  // the list file's folder and list cell 2, relative to cfg
    std::string slotName;
    std::int32_t slotIndex = -1;
    std::string displayName;  // detail row 0: the name shown to the player
    std::string text1;        // detail row 1
    std::string text2;        // detail row 2
    std::uint32_t maxLife = 0;  // row 3: life of a new part in wear steps
    std::int32_t price = 0;     // row 4
    std::int32_t value = 0;     // row 5: what the part adds to a car's value
    double number6 = 0;         // row 6
    double respect = 0;         // row 7
    double workHours = 0;       // row 8: calendar hours to fit the part
    std::string imageFile;      // row 9: the part's picture
    std::array<std::string, 3> descriptionLines;  // rows 10 to 12
    std::string tyreName;       // row 13: a name of the tyre list
    std::string text14;         // row 14
    std::string text15;         // row 15
    std::array<double, 7> raceParams{};  // rows 16 to 22: the race's tuning values
    std::vector<IniRow> extraRows;       // rows 23 to the end, when the file has at least 24 rows

    // The career's prices (career_tables.cpp), truncated toward zero.
    // In the used-part lot: 0.55 x price, at least 5.
    std::int32_t usedLotPrice() const;
    // What selling a part of that life pays: the price at full life, else
    // 0.75 x price x the share of life left; at least 5.
    std::int32_t resalePrice(std::uint32_t life) const;
    // What the part adds to a car's value at that life.
    std::int32_t lifeValue(std::uint32_t life) const;
};

// One row of cfg/racers/Racers.ini plus the racer's own file.
struct CatalogRacer {
    std::int32_t racerClass = 0;  // "CLASS_D" 1, "CLASS_C" 2, "CLASS_B" 3, "CLASS_A" 4, else 0
    std::string fileName;         // below cfg/racers/
    std::string text0;            // row 0
    std::string text1;            // row 1
    float number2 = 0;            // row 2
    std::int32_t valueBefore10Wins = 0;  // row 3: the stake while beaten fewer than 10 times
    std::int32_t valueAfter10Wins = 0;   // row 4
    std::int32_t requiredRespect = 0;    // row 5
    std::int32_t number6 = 0;            // row 6
    std::int32_t number7 = 0;            // row 7
    std::array<float, 3> numbers8to10{};  // rows 8 to 10
    std::int16_t number11 = 0;            // row 11
    std::int32_t hasText12 = 0;           // 1 when row 12 is neither empty nor "NONE"
    std::int32_t text12Number = 0;        // row 12 as a number when hasText12
    std::string text12;                   // row 12
    std::string text13;                   // row 13
    std::array<float, 7> numbers14to20{};  // rows 14 to 20
    std::vector<IniRow> extraRows;         // rows 21 to the end, when the file has at least 22 rows
};

// One row of cfg/Cars.ini.
struct CarsIniEntry {
    std::string name;          // cell 0
    std::int32_t number1 = 0;  // cell 1
    float number2 = 0;         // cell 2
    std::int32_t number3 = 0;  // cell 3
};

struct GameData {
    std::vector<CatalogCar> cars;      // sorted by file name ignoring case
    std::vector<CatalogSlot> slots;    // engine, body, chassis tables, each in file order
    std::vector<CatalogPart> parts;    // slot by slot, each in its list's order
    std::vector<CatalogRacer> racers;  // in list order; the roster of map tier t is 10t..10t+9
    std::vector<std::string> tyres;
    // Folder below paintshop (upper-cased) -> its .tga names, sorted ignoring case.
    std::map<std::string, std::vector<std::string>> paintImages;
    DataFileTable carStats;     // cfg/carstats.ini
    DataFileTable specularity;  // cfg/Specularity.ini
    DataFileTable ambients;     // cfg/ambients.ini
    std::int32_t optionRow0 = 0;
    std::string archiveName = "resource.qrx";
    std::int32_t controller = -1;  // 0..4, or -1
    std::int32_t optionRow7 = 0;
    core::IniTable gameOptions;  // cells lower-cased
    std::vector<CarsIniEntry> carsIniEntries;
    DataFileTable tracks;       // cfg/Tracks.ini
    DataFileTable general;      // cfg/general.ini
    DataFileTable cameras;      // cfg/Cameras.ini
    DataFileTable paintTable;   // cfg/Paint.ini
    DataFileTable carList;      // cfg/carlist.ini
    DataFileTable racersTable;  // cfg/Racers.ini
    // Normalised path of every table read -> its number of non-blank rows.
    std::map<std::string, std::uint64_t> lineCounts;
    std::map<std::string, std::int32_t> partIndexByName;  // the first part of a name wins

    // Replaces `out` with the catalogue read from the cfg tables of `vfs`.
    // `gameOptionsText` is cfg/gameoptions.ini when the caller has read it
    // already; without it the file comes from `vfs`. On false `error` holds
    // the one reason and `out` what was read before the failure.
    static bool load(GameData& out, const core::Vfs& vfs, std::string& error,
                     const std::optional<std::string>& gameOptionsText = std::nullopt);

    std::int32_t findPartByName(std::string_view name) const;  // exact
    std::int32_t findSlot(std::string_view name) const;        // exact, first match
    std::int32_t findCarNoCase(std::string_view fileName) const;
    std::int32_t findTyre(std::string_view name) const;  // exact, first match
    bool isSpecialCar(std::int32_t index) const;
    // The paint images of a model (any letter case), or null; never inserts.
    const std::vector<std::string>* entryFor(std::string_view model) const;
};

}  // namespace tvx::game
