// GameData::load: the cfg tables in their fixed order. Every table is split at
// tabs only, except the game options (spaces and tabs, lower-cased).

#include <algorithm>
#include <fmt/format.h>

#include "core/archive.h"
#include "core/vfs.h"
#include "game/game_data.h"
#include "game/table_readers.h"
#include "game/text_helpers.h"

namespace tvx::game {

namespace {

constexpr std::string_view kTab = "\t";
// A detail file must reach row 15 (text15). The tuning values from row 16 on and the extra rows
// are not demanded.
constexpr std::size_t kMinDetailRows = 16;

// Key and value files: cell 1 of row `r`, read by position only.
const std::string& valueAt(const core::IniTable& t, std::size_t r) { return t.cell(r, 1); }
std::int32_t intAt(const core::IniTable& t, std::size_t r) { return core::toInt(valueAt(t, r)); }
float floatAt(const core::IniTable& t, std::size_t r) { return core::toFloat(valueAt(t, r)); }

std::vector<IniRow> rowsFrom(const core::IniTable& t, std::size_t first) {
    // Guards the iterator arithmetic: a table that ends at or before the first wanted row gives an
    // empty list.
    if (t.rows.size() <= first) return {};
    return {t.rows.begin() + static_cast<std::ptrdiff_t>(first), t.rows.end()};
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// As strtoul with base 16 reads it where unsigned long has 32 bits: leading
// white space, an optional sign, an optional "0x" before a digit, then the
// digits; past 0xFFFFFFFF gives 0xFFFFFFFF; no digit gives 0.
std::uint32_t hexCellValue(std::string_view cell) {
    std::size_t i = 0;
    while (i < cell.size() && (cell[i] == ' ' || (cell[i] >= '\t' && cell[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < cell.size() && (cell[i] == '+' || cell[i] == '-')) negative = cell[i++] == '-';
    // The prefix is skipped only when a hex digit follows. For "0xZ" the digit loop therefore
    // reads the leading 0, stops at the x and gives 0.
    if (i + 2 < cell.size() && cell[i] == '0' && (cell[i + 1] == 'x' || cell[i + 1] == 'X') &&
        hexDigitValue(cell[i + 2]) >= 0) {
        i += 2;
    }
    std::uint64_t value = 0;
    bool overflow = false, digits = false;
    for (; i < cell.size() && hexDigitValue(cell[i]) >= 0; ++i) {
        digits = true;
        value = value * 16 + static_cast<std::uint64_t>(hexDigitValue(cell[i]));
        // Pinning the value at the limit keeps a very long digit string from overflowing the
        // 64-bit accumulator. The flag remembers the overflow, which later wins over the sign.
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    if (!digits) return 0;
    if (overflow) return 0xFFFFFFFFu;
    const auto v = static_cast<std::uint32_t>(value);
    // Negation wraps modulo 2^32, so "-1" gives 0xFFFFFFFF and "-10" gives 0xFFFFFFF0.
    return negative ? 0u - v : v;
}

// Text passed by the caller wins over the file in the Vfs. With neither, the defaults of GameData
// stay and the load carries on, because this step reports no failure.
void loadGameOptions(GameData& out, const core::Vfs& vfs, const std::optional<std::string>& given) {
    const std::optional<std::string> text = given ? given : vfs.readText("cfg/gameoptions.ini");
    if (!text) return;
    core::IniTable& t = out.gameOptions;
    t.parse(*text, " \t", true);
    out.optionRow0 = t.cellInt(0, 1);
    // The default archive name is replaced only when row 1 really has a second cell. The name
    // arrives lower-cased, like every cell of this table.
    if (t.rows.size() >= 2 && t.rows[1].size() >= 2) out.archiveName = t.rows[1][1];
    const std::int32_t controller = t.cellInt(6, 1);
    // Any number outside 0..4 becomes -1, the value for no controller.
    out.controller = controller >= 0 && controller <= 4 ? controller : -1;
    out.optionRow7 = t.cellInt(7, 1);
    recordLineCount(out, "cfg/gameoptions.ini", nonBlankRowCount(t.rows));
}

// Appends to the slots already loaded, so the order of the three calls in GameData::load fixes
// every slot index. Rows with fewer than four cells make no slot but are still part of the rows
// handed to the line count; cells 4 to 6 may be absent.
bool loadSlotTable(const LoadContext& ctx, std::string_view path, SlotKind kind) {
    const auto table = readTableRows(ctx, path, kTab);
    if (!table) return false;
    for (const IniRow& row : table->rows) {
        if (row.size() < 4) continue;
        CatalogSlot slot;
        slot.name = row[0];
        slot.text1 = row[1];
        slot.required = core::toInt(row[2]);
        slot.partListFile = row[3];
        slot.number4 = static_cast<std::int16_t>(core::toInt(cellOrEmpty(row, 4)));
        slot.number5 = static_cast<std::int16_t>(core::toInt(cellOrEmpty(row, 5)));
        slot.hexValue = hexCellValue(cellOrEmpty(row, 6));
        slot.kind = kind;
        ctx.data->slots.push_back(std::move(slot));
    }
    recordLineCount(*ctx.data, path, nonBlankRowCount(table->rows));
    return true;
}

// Needs all three slot tables loaded first, since it only searches existing slots. A row's text
// goes to every slot with exactly that name, and a row naming no slot is dropped.
bool loadSlotDescriptions(const LoadContext& ctx) {
    constexpr std::string_view path = "cfg/Slot_Desc.ini";
    const auto table = readTableRows(ctx, path, kTab);
    if (!table) return false;
    for (const IniRow& row : table->rows) {
        for (CatalogSlot& slot : ctx.data->slots) {
            if (slot.name == row[0]) slot.descriptions.push_back(secondCellOrEmpty(row));
        }
    }
    recordLineCount(*ctx.data, path, nonBlankRowCount(table->rows));
    return true;
}

void fillPartDetails(CatalogPart& part, const core::IniTable& t) {
    part.displayName = valueAt(t, 0);
    part.text1 = valueAt(t, 1);
    part.text2 = valueAt(t, 2);
    // The cell is read as signed and then reinterpreted, so a cell of -1 would become a life of
    // 4294967295.
    part.maxLife = static_cast<std::uint32_t>(intAt(t, 3));
    part.price = intAt(t, 4);
    part.value = intAt(t, 5);
    // These numbers are parsed as 32-bit floats and then widened, so a cell of 0.1 is stored as
    // about 0.1000000015, not as the nearest double.
    part.number6 = floatAt(t, 6);
    part.respect = floatAt(t, 7);
    part.workHours = floatAt(t, 8);
    part.imageFile = valueAt(t, 9);
    for (std::size_t i = 0; i < part.descriptionLines.size(); ++i) part.descriptionLines[i] = valueAt(t, 10 + i);
    part.tyreName = valueAt(t, 13);
    part.text14 = valueAt(t, 14);
    part.text15 = valueAt(t, 15);
    for (std::size_t i = 0; i < part.raceParams.size(); ++i) part.raceParams[i] = floatAt(t, 16 + i);
    if (t.rows.size() >= 24) part.extraRows = rowsFrom(t, 23);
}

// Reads the slot's part list and then one detail file per row. A detail file that cannot be read
// or is too short ends the whole load, while a list row with fewer than three cells is passed
// over. Parts get consecutive indices across slots because GameData::load calls this slot by slot.
bool loadSlotParts(const LoadContext& ctx, std::size_t slotIndex) {
    GameData& data = *ctx.data;
    const std::string listFile = data.slots[slotIndex].partListFile;
    const auto list = readTableRows(ctx, listFile, kTab);
    if (!list) return false;
    recordLineCount(data, "cfg/" + listFile, nonBlankRowCount(list->rows));
    const std::ptrdiff_t sep = lastSeparator(listFile);
    // Keeps the separator: for "parts/list.ini" sep is 5 and the folder is "parts/". Without a
    // separator sep is -1, which gives an empty folder.
    const std::string folder = listFile.substr(0, static_cast<std::size_t>(sep + 1));
    for (const IniRow& row : list->rows) {
        if (row.size() < 3) continue;
        CatalogPart part;
        part.name = row[0];
        part.listText = row[1];
        part.detailFile = folder + row[2];
        part.slotName = data.slots[slotIndex].name;
        part.slotIndex = static_cast<std::int32_t>(slotIndex);
        const auto detail = readTableRows(ctx, part.detailFile, kTab);
        if (!detail) return false;
        if (detail->rows.size() < kMinDetailRows) {
            *ctx.error = fmt::format("Not enough lines in {}", part.detailFile);
            return false;
        }
        fillPartDetails(part, *detail);
        recordLineCount(data, "cfg/" + part.detailFile, nonBlankRowCount(detail->rows));
        // The index must be taken before the push_back below, while the size still equals the
        // position the part will get.
        const auto index = static_cast<std::int32_t>(data.parts.size());
        data.slots[slotIndex].partIndices.push_back(index);
        // try_emplace leaves an existing entry alone, so a later part of the same name is
        // reachable through its slot's partIndices but not by name. It must run before the move
        // below, which takes the name out of part.
        data.partIndexByName.try_emplace(part.name, index);
        data.parts.push_back(std::move(part));
    }
    return true;
}

bool endsWithNoCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && namesEqualNoCase(text.substr(text.size() - ending.size()), ending);
}

std::string_view lastComponent(std::string_view path) {
    const std::ptrdiff_t sep = lastSeparator(path);
    return sep < 0 ? path : path.substr(static_cast<std::size_t>(sep) + 1);
}

// Lists the folder without its subfolders, keeps the .ini files, sorts them and reads them in that
// order. A car's index is its place in the sorted list, so adding a file can shift the indices of
// the cars after it.
bool loadCars(const LoadContext& ctx) {
    GameData& data = *ctx.data;
    std::vector<core::ArchiveEntry> entries = ctx.vfs->list("cfg/cars", false);
    // Five characters means at least one before the ending, so a file named just ".ini" is not a
    // car.
    std::erase_if(entries, [](const core::ArchiveEntry& e) {
        const std::string_view base = lastComponent(e.name);
        return !(base.size() >= 5 && endsWithNoCase(base, ".ini"));
    });
    std::stable_sort(entries.begin(), entries.end(), entryBaseNameLess);
    for (const core::ArchiveEntry& entry : entries) {
        const auto t = readTableRows(ctx, entry.path, kTab);
        if (!t) return false;
        CatalogCar car;
        car.id = valueAt(*t, 0);
        car.text1 = valueAt(*t, 1);
        // Upper-cased to match the keys that loadPaintImages builds from the folder names.
        car.model = toUpper(valueAt(*t, 2));
        car.fileName = std::string(lastComponent(entry.name));
        car.text3 = valueAt(*t, 3);
        if (t->rows.size() >= 5) car.extraRows = rowsFrom(*t, 4);
        recordLineCount(data, entry.path, nonBlankRowCount(t->rows));
        data.cars.push_back(std::move(car));
    }
    // An empty car list counts as a failed load, even though each read succeeded.
    if (data.cars.empty()) {
        *ctx.error = "There are no cars! (cfg/cars/*.ini)";
        return false;
    }
    return true;
}

std::int32_t racerClassOf(const std::string& cell) {
    if (cell == "CLASS_D") return 1;
    if (cell == "CLASS_C") return 2;
    if (cell == "CLASS_B") return 3;
    if (cell == "CLASS_A") return 4;
    return 0;
}

void fillRacer(CatalogRacer& racer, const core::IniTable& t) {
    racer.text0 = valueAt(t, 0);
    racer.text1 = valueAt(t, 1);
    racer.number2 = floatAt(t, 2);
    racer.valueBefore10Wins = intAt(t, 3);
    racer.valueAfter10Wins = intAt(t, 4);
    racer.requiredRespect = intAt(t, 5);
    racer.number6 = intAt(t, 6);
    racer.number7 = intAt(t, 7);
    for (std::size_t i = 0; i < racer.numbers8to10.size(); ++i) racer.numbers8to10[i] = floatAt(t, 8 + i);
    racer.number11 = static_cast<std::int16_t>(intAt(t, 11));
    racer.text12 = valueAt(t, 12);
    // "NONE" is matched with exact case. The raw text stays in text12 either way, so hasText12 is
    // what tells whether text12Number was filled.
    if (!racer.text12.empty() && racer.text12 != "NONE") {
        racer.hasText12 = 1;
        racer.text12Number = core::toInt(racer.text12);
    }
    racer.text13 = valueAt(t, 13);
    for (std::size_t i = 0; i < racer.numbers14to20.size(); ++i) racer.numbers14to20[i] = floatAt(t, 14 + i);
    if (t.rows.size() >= 22) racer.extraRows = rowsFrom(t, 21);
}

// A missing list leaves its message for the end of the load; a missing racer
// file ends the load at once.
bool loadRacers(const LoadContext& ctx) {
    constexpr std::string_view listPath = "cfg/racers/Racers.ini";
    GameData& data = *ctx.data;
    const auto list = readTableRows(ctx, listPath, kTab);
    if (!list) return true;
    recordLineCount(data, listPath, nonBlankRowCount(list->rows));
    // Each row gives one racer or ends the load; none is skipped. The map tiers' rosters are
    // blocks of ten positions in this list, so a dropped row would move every later racer.
    for (const IniRow& row : list->rows) {
        CatalogRacer racer;
        racer.racerClass = racerClassOf(row[0]);
        racer.fileName = secondCellOrEmpty(row);
        const std::string path = "cfg/racers/" + racer.fileName;
        const auto t = readTableRows(ctx, path, kTab);
        if (!t) return false;
        fillRacer(racer, *t);
        recordLineCount(data, path, nonBlankRowCount(t->rows));
        data.racers.push_back(std::move(racer));
    }
    return true;
}

bool loadTyres(const LoadContext& ctx) {
    constexpr std::string_view path = "cfg/Tires.ini";
    const auto table = readTableRows(ctx, path, kTab);
    if (!table) return false;
    // No row is filtered out, so the index findTyre returns is the row's position in the table.
    for (const IniRow& row : table->rows) ctx.data->tyres.push_back(row[0]);
    recordLineCount(*ctx.data, path, nonBlankRowCount(table->rows));
    return true;
}

// Groups the .tga files by the folder directly above them, whatever the depth: "a/CarS/red.tga"
// goes under "CARS". Folders of the same name in different places therefore share one list.
void loadPaintImages(const core::Vfs& vfs, GameData& data) {
    for (const core::ArchiveEntry& entry : vfs.list("paintshop", true)) {
        const std::string_view stored = entry.name;
        const std::ptrdiff_t sep = lastSeparator(stored);
        // A file with no folder in its stored name belongs to no model.
        if (sep < 0) continue;
        const std::string_view fileName = stored.substr(static_cast<std::size_t>(sep) + 1);
        if (!(fileName.size() >= 4 && endsWithNoCase(fileName, ".tga"))) continue;
        const std::string_view folder = lastComponent(stored.substr(0, static_cast<std::size_t>(sep)));
        data.paintImages[toUpper(folder)].emplace_back(fileName);
    }
    // Sorting waits until every file is collected, because one folder's images may come from
    // several places in the listing. Names equal but for case keep their listing order.
    for (auto& [folder, images] : data.paintImages) std::stable_sort(images.begin(), images.end(), lessNoCase);
}

// Runs after the last error check in GameData::load and returns nothing, so a table absent here
// cannot fail the load. Of cfg/Cars.ini only the converted entries are kept; the other tables stay
// as raw rows.
void loadOptionalTables(const LoadContext& ctx) {
    GameData& data = *ctx.data;
    const DataFileTable carsIni = readDataFileTable(ctx, "cfg/Cars.ini", false);
    for (const IniRow& row : carsIni.rows.rows) {
        data.carsIniEntries.push_back({row[0], core::toInt(cellOrEmpty(row, 1)), core::toFloat(cellOrEmpty(row, 2)),
                                       core::toInt(cellOrEmpty(row, 3))});
    }
    data.tracks = readDataFileTable(ctx, "cfg/Tracks.ini", false);
    data.general = readDataFileTable(ctx, "cfg/general.ini", false);
    data.cameras = readDataFileTable(ctx, "cfg/Cameras.ini", false);
    data.paintTable = readDataFileTable(ctx, "cfg/Paint.ini", false);
    data.carList = readDataFileTable(ctx, "cfg/carlist.ini", false);
    data.racersTable = readDataFileTable(ctx, "cfg/Racers.ini", false);
}

}  // namespace

// Runs the loaders in dependency order: slots first, then their descriptions and parts, then cars,
// racers and tyres. Most steps stop the load at once by returning false, while others only leave a
// message in error for the check near the end.
bool GameData::load(GameData& out, const core::Vfs& vfs, std::string& error,
                    const std::optional<std::string>& gameOptionsText) {
    // Starts from an empty catalogue, since the loaders append to its lists and a second load
    // would otherwise add to the first.
    out = GameData{};
    error.clear();
    const LoadContext ctx{&vfs, &out, &error};
    loadGameOptions(out, vfs, gameOptionsText);
    if (!loadSlotTable(ctx, "cfg/Slots_Engine.ini", SlotKind::Engine) ||
        !loadSlotTable(ctx, "cfg/Slots_Body.ini", SlotKind::Body) ||
        !loadSlotTable(ctx, "cfg/Slots_Chassis.ini", SlotKind::Chassis) || !loadSlotDescriptions(ctx)) {
        return false;
    }
    // The slot list is complete by now and no longer grows, so the indices stored in each part
    // stay right.
    for (std::size_t i = 0; i < out.slots.size(); ++i) {
        if (!loadSlotParts(ctx, i)) return false;
    }
    if (!loadCars(ctx) || !loadRacers(ctx) || !loadTyres(ctx)) return false;
    loadPaintImages(vfs, out);
    out.carStats = readDataFileTable(ctx, "cfg/carstats.ini", true);
    out.specularity = readDataFileTable(ctx, "cfg/Specularity.ini", true);
    out.ambients = readDataFileTable(ctx, "cfg/ambients.ini", true);
    // Collects the failures that did not stop the load: a racer list that could not be read and
    // any message left by the three tables above. It has to come before the optional tables.
    if (!error.empty()) return false;
    loadOptionalTables(ctx);
    return true;
}

}  // namespace tvx::game
