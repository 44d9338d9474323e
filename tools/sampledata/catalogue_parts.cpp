// The part catalogue at retail scale: the three slot tables (60 slots), the
// slot descriptions, a part list per slot (engine and body lists in folders,
// chassis lists directly in cfg) and a detail file per part (about 500), and
// the tyre list that the tyre parts are named after. Every table is
// tab-separated, with "//" comment lines, in the archive.

#include <array>
#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "image_writer.h"
#include "menu_font.h"
#include "menu_layout.h"
#include "sample_game.h"

namespace tvx::sampledata {

namespace {

// The pointers are to string literals, so they stay valid for the whole run. partStem becomes part
// of file and picture names, so two slots of one group must not share it.
struct SlotSpec {
    const char* label;     // the slot's shown name (cell 1)
    const char* listStem;  // the part list file's name without ".ini"
    const char* partStem;  // part names: prefix, stem, number
    bool required;
};

// The position in the table is the slot's identity: it gives the name (ENGINE_00 for the first),
// the garage cell, the order value and the serial that varies the part data. Adding a row in the
// middle shifts all of these for the rows after it.
constexpr std::array<SlotSpec, 24> kEngineSlots{{
    {"Engine Block", "Blocks", "Block", true},        {"Cylinder Heads", "Heads", "Head", true},
    {"Crankshaft", "Cranks", "Crank", true},          {"Camshaft", "Cams", "Cam", false},
    {"Pistons", "Pistons", "Piston", false},          {"Connecting Rods", "Rods", "Rod", false},
    {"Intake Manifold", "Intakes", "Intake", false},  {"Carburettor", "Carbs", "Carb", false},
    {"Fuel Pump", "FuelPumps", "FuelPump", false},    {"Ignition", "Ignition", "Ignition", false},
    {"Exhaust Headers", "Headers", "Header", false},  {"Exhaust System", "Exhausts", "Exhaust", false},
    {"Air Filter", "AirFilters", "AirFilter", false}, {"Turbocharger", "Turbos", "Turbo", false},
    {"Supercharger", "Blowers", "Blower", false},     {"Intercooler", "Intercoolers", "Intercooler", false},
    {"Engine Computer", "Computers", "Computer", false}, {"Nitrous Oxide", "Nitrous", "Nitrous", false},
    {"Radiator", "Radiators", "Radiator", false},     {"Oil Cooler", "OilCoolers", "OilCooler", false},
    {"Flywheel", "Flywheels", "Flywheel", false},     {"Spark Plugs", "Plugs", "Plug", false},
    {"Valve Springs", "Valves", "Valve", false},      {"Throttle Body", "Throttles", "Throttle", false},
}};

// Paint must stay at index 0 and Decals at index 4, because partCount, priceOf and detailRowCount
// pick them out by those numbers.
constexpr std::array<SlotSpec, 18> kBodySlots{{
    {"Paint", "PaintJobs", "Paint", false},          {"Hood", "Hoods", "Hood", false},
    {"Front Bumper", "FrontBumpers", "FBumper", false}, {"Rear Spoiler", "Spoilers", "Spoiler", false},
    {"Decals", "Decals", "Decal", false},            {"Side Skirts", "Skirts", "Skirt", false},
    {"Rear Bumper", "RearBumpers", "RBumper", false}, {"Windows", "Windows", "Window", false},
    {"Mirrors", "Mirrors", "Mirror", false},          {"Headlights", "Headlights", "Headlight", false},
    {"Tail Lights", "TailLights", "TailLight", false}, {"Grille", "Grilles", "Grille", false},
    {"Hood Scoop", "Scoops", "Scoop", false},         {"Roof", "Roofs", "Roof", false},
    {"Trunk Lid", "Trunks", "Trunk", false},          {"Interior", "Interiors", "Interior", false},
    {"Seats", "Seats", "Seat", false},                {"Roll Cage", "Cages", "Cage", false},
}};

// Tyres must stay at index 4, which partName, partCount and detailFile test for. kChassisMain in
// tuningOf runs parallel to this table, so both need the same order and length.
constexpr std::array<SlotSpec, 18> kChassisSlots{{
    {"Transmission", "Transmissions", "Trans", true}, {"Clutch", "Clutches", "Clutch", true},
    {"Differential", "Differentials", "Diff", true},  {"Suspension", "Suspension", "Susp", false},
    {"Tyres", "TyreParts", "Tyre", true},             {"Brakes", "Brakes", "Brake", false},
    {"Shocks", "Shocks", "Shocks", false},            {"Rims", "Rims", "Rim", false},
    {"Driveshaft", "Driveshafts", "Driveshaft", false}, {"Springs", "Springs", "Spring", false},
    {"Sway Bars", "SwayBars", "SwayBar", false},      {"Wheelie Bars", "WheelieBars", "WheelieBar", false},
    {"Axles", "Axles", "Axle", false},                {"Weight Reduction", "WeightReduction", "Weight", false},
    {"Steering", "Steering", "Steering", false},      {"Launch Control", "LaunchControl", "Launch", false},
    {"Shifter", "Shifters", "Shifter", false},        {"Chassis Bracing", "Bracing", "Brace", false},
}};

// The tyre list; the tyre slot's parts carry these names, the stock tyre
// first so that stock-fitted cars roll on the stock rims.
constexpr std::array<const char*, 9> kTyres{"Stock_A",   "Stock_B", "Street_R1", "Street_R2", "Radial_T1",
                                            "Radial_T2", "Drag_S1", "Drag_S2",   "Pro_Slick"};
// The same nine names as kTyres with the first two swapped, so part 0 is Stock_B, which is entry 1
// of the tyre list. The TIRE row of a tyre's detail file carries the name, so both arrays must
// hold the same set.
constexpr std::array<const char*, 9> kTyreParts{"Stock_B",   "Stock_A", "Street_R1", "Street_R2", "Radial_T1",
                                                "Radial_T2", "Drag_S1", "Drag_S2",   "Pro_Slick"};

// Chosen by (serial + j) % 8, so neighbouring parts of a slot come from different makers.
constexpr std::array<const char*, 8> kMakers{"Vantor", "Greyhill", "Quorra", "Blaxton",
                                             "Redfen", "Olmark",   "Tessic", "Harlow"};
// Thirteen grades match the largest count partCount gives, so no grade comes up twice within a
// slot.
constexpr std::array<const char*, 13> kGrades{"Stock", "Street", "Sport",  "Rally",   "Race",    "Pro",    "Elite",
                                              "Extreme", "Ultra", "Titan", "Apex", "Champion", "Legend"};

// Tuning factors in detail rows 16 to 22: spd, hp, gl, gh, wt, st, cl.
constexpr std::array<const char*, 7> kFactorKeys{"SPD", "HP", "GL", "GH", "WT", "ST", "CL"};

// The values index kGroups, the picture colours and the garage cell table, and loops cast 0 to 2
// to this type, so the order here must match all of them.
enum Group { kEngine, kBody, kChassis };

// slots is a bare pointer into one of the tables above, so count is the only bound a loop has and
// must equal that table's length.
struct GroupSpec {
    const char* table;       // the slot table as stored
    const char* slotPrefix;  // "ENGINE_"
    const char* partPrefix;  // "E_"
    const char* listFolder;  // folder of the part lists (with its separator), or ""
    const SlotSpec* slots;
    int count;
};

const std::array<GroupSpec, 3> kGroups{{
    {"cfg\\Slots_Engine.ini", "ENGINE_", "E_", "Engine\\", kEngineSlots.data(), 24},
    {"cfg\\Slots_Body.ini", "BODY_", "B_", "Body\\", kBodySlots.data(), 18},
    {"cfg\\Slots_Chassis.ini", "CHASSIS_", "C_", "", kChassisSlots.data(), 18},
}};

// slotSpec refers to an entry of a constant table and so outlives the SlotRef. A reference member
// rules out assignment: a vector of these can grow, but it can't be sorted in place.
struct SlotRef {
    Group group;
    int index;  // within its table
    // Runs 0 to 23 for engine, 24 to 41 for body and 42 to 59 for chassis slots; the formulas
    // below use it to make slots differ without random numbers.
    int serial; // over all three tables
    const SlotSpec& slotSpec;
    std::string name;
};

std::string slotName(const GroupSpec& g, int index) { return fmt::format("{}{:02}", g.slotPrefix, index); }

// The result names the part in its list and is also the stem of its detail file and its picture.
// All pictures share one folder, so the group prefix is what keeps equal stems of different groups
// apart.
std::string partName(const SlotRef& slot, int j) {
    // Tyre parts take their names from the array unprefixed and unchecked, so j must stay below
    // the count partCount returns.
    if (slot.group == kChassis && slot.index == 4) return kTyreParts[static_cast<std::size_t>(j)];
    return fmt::format("{}{}_{:02}", kGroups[slot.group].partPrefix, slot.slotSpec.partStem, j);
}

int partCount(const SlotRef& slot) {
    // Must match the number of entries in the paints array of priceOf, which is indexed by j
    // without a check.
    if (slot.group == kBody && slot.index == 0) return 3;  // B_Paint_00 to 02
    if (slot.group == kBody && slot.index == 4) return 2;  // the decals
    if (slot.group == kChassis && slot.index == 4) return static_cast<int>(kTyreParts.size());
    // Gives 5 to 13 parts: serial 0 has 5, serial 1 has 10 and serial 7 has 5 + 35 % 9 = 13. Nine
    // slots in a row with this formula get nine different counts.
    return 5 + (slot.serial * 5) % 9;
}

// The seven factors of part j of n: the slot's main factor grows with the
// grade, a second one at half the rate. Paint and decals tune nothing.
std::array<double, 7> tuningOf(const SlotRef& slot, int j, int n) {
    // The main factor of each chassis slot, as an index into kFactorKeys: the clutch, at index 1,
    // has 6, which is CL.
    static constexpr int kChassisMain[18] = {0, 6, 3, 2, 5, 4, 2, 5, 0, 2, 2, 2, 3, 4, 5, 6, 3, 4};
    int main = 1, second = 0;
    double top = 0.07;
    if (slot.group == kEngine) {
        // Engine parts keep HP as the main factor, while the second one cycles through SPD, GL and
        // GH from slot to slot.
        second = slot.index % 3 == 0 ? 0 : slot.index % 3 == 1 ? 2 : 3;
    } else if (slot.group == kBody) {
        main = 4;
        second = 5;
        top = 0.05;
    } else {
        main = kChassisMain[slot.index];
        // An offset of 3 modulo 7 can't land on the main factor itself; main 6 gives second 2.
        second = (main + 3) % 7;
        top = 0.12;
    }
    std::array<double, 7> f{};
    // Runs from 0 for the first part to 1 for the last. A single part counts as the top grade,
    // which also avoids dividing by zero.
    const double grade = n > 1 ? static_cast<double>(j) / (n - 1) : 1.0;
    // The 0.01 gives even the first part some effect, while its second factor stays 0. The best
    // clutch gets CL 0.01 + 0.12 = 0.13 and GL 0.06.
    f[static_cast<std::size_t>(main)] = 0.01 + top * grade;
    f[static_cast<std::size_t>(second)] += 0.5 * top * grade;
    return f;
}

struct PartPrice {
    int price;
    int life;
    double hours;
};

// Within an ordinary slot the price rises with every j, while life and hours cycle. Serial 3, part
// 4: price 40 + 45 + 1760 + 240 = 2085, life 2 + 29 % 19 = 12, hours 1.0.
PartPrice priceOf(const SlotRef& slot, int j) {
    if (slot.group == kBody && slot.index == 0) {
        constexpr PartPrice paints[] = {{150, 10, 4.0}, {450, 10, 6.5}, {1200, 10, 8.0}};
        return paints[j];
    }
    if (slot.group == kBody && slot.index == 4) return j == 0 ? PartPrice{300, 10, 2.5} : PartPrice{600, 10, 3.9};
    const int price = 40 + (slot.serial % 5) * 15 + j * j * 110 + j * 60;
    const int life = 2 + (j * 5 + slot.serial * 3) % 19;
    const double hours = 1.0 + (j % 4) * 0.9 + (slot.serial % 3) * 0.25;
    return {price, life, hours};
}

// 16 rows for paint, decals and every ninth part (no tuning rows); 24 or 26
// rows (rows after the tuning) for some; else the usual 23.
int detailRowCount(const SlotRef& slot, int j) {
    if (slot.group == kBody && (slot.index == 0 || slot.index == 4)) return 16;
    // With at most 13 parts a slot, this hits only j = 8, the next test only j = 5 and the last
    // one j = 3 and 10, so the three never compete.
    if (j % 9 == 8) return 16;
    if (j % 11 == 5) return 26;
    if (j % 7 == 3) return 24;
    return 23;
}

// Rows are found by position, so their order is the format: NAME is row 0, SOUND row 15, and the
// factors follow from row 16. A new row can only go at the end without moving others.
std::string detailFile(const SlotRef& slot, int j, int n) {
    const std::string name = partName(slot, j);
    const PartPrice p = priceOf(slot, j);
    const std::size_t grade = static_cast<std::size_t>(j) % kGrades.size();
    const std::string maker = kMakers[static_cast<std::size_t>(slot.serial + j) % kMakers.size()];
    const bool tyre = slot.group == kChassis && slot.index == 4;
    const std::string shown = tyre ? fmt::format("{} {} Tyres", maker, name)
                                   : fmt::format("{} {} {}", maker, kGrades[grade], slot.slotSpec.label);
    std::string text = fmt::format("// {}: {}\r\n", name, shown);
    const auto row = [&](const char* key, const std::string& value) { text += fmt::format("{}\t{}\r\n", key, value); };
    row("NAME", shown);
    row("MAKER", maker);
    row("GRADE", kGrades[grade]);
    row("LIFE", std::to_string(p.life));
    row("PRICE", std::to_string(p.price));
    // Sixty percent of the price. Multiplying first keeps the integer division from losing value
    // early: 2085 gives 1251.
    row("VALUE", std::to_string(p.price * 3 / 5));
    row("WEIGHT", fmt::format("{:.1f}", 2.5 + j * 1.5 + slot.serial % 7));
    row("RESPECT", fmt::format("{:.2f}", j * 0.35 + (slot.serial % 4) * 0.1));
    row("HOURS", fmt::format("{:.2f}", p.hours));
    // addCatalogueParts stores the picture under images with this same name, so the two must
    // change together.
    row("IMAGE", name + ".jpg");
    row("DESC1", fmt::format("{} for the {}.", kGrades[grade], slot.slotSpec.label));
    // A missing description still writes its key and tab, so the rows below keep their positions.
    // Part 2 has no DESC2, part 1 no DESC3, and part 5 neither.
    row("DESC2", j % 3 == 2 ? std::string() : fmt::format("Made by {}, grade {} of {}.", maker, j + 1, n));
    row("DESC3", j % 2 == 1 ? std::string() : std::string("Fits every car in the catalogue."));
    row("TIRE", tyre ? name : std::string("NONE"));
    row("MODEL", "NONE");
    row("SOUND", "NONE");
    const int rows = detailRowCount(slot, j);
    if (rows > 16) {
        const std::array<double, 7> f = tuningOf(slot, j, n);
        for (std::size_t k = 0; k < f.size(); ++k) row(kFactorKeys[k], fmt::format("{:.3f}", f[k]));
    }
    // Rows 0 to 22 are written by now, so 24 rows means one note and 26 means three; for 16 or 23
    // the loop doesn't run.
    for (int extra = 23; extra < rows; ++extra) row("NOTE", fmt::format("extra row {}", extra));
    return text;
}

const char* kDescriptionPool[] = {
    "Bolted to the frame of the car.",     "Wears out with every hard launch.",
    "Better parts cost more to fit.",      "A worn part slows the whole car.",
    "Check its life before a big race.",   "The garage fits it in a few hours.",
};

// The first line names the slot and up to six more come from the pool, starting at a place set by
// the serial. As k stays below 7, no pool line repeats within a slot.
std::string descriptionsOf(const SlotRef& slot) {
    const int lines = 1 + slot.serial % 7;
    std::string text = fmt::format("{}\tThe {} of the car.\r\n", slot.name, slot.slotSpec.label);
    for (int k = 1; k < lines; ++k) {
        text += fmt::format("{}\t{}\r\n", slot.name, kDescriptionPool[(slot.serial + k) % 6]);
    }
    return text;
}

// The part's picture on the garage shelf and car block: the colour of its
// group, a bar that grows with the grade, the slot's short name and the
// grade number.
Bytes partPicture(const SlotRef& slot, int j, int n) {
    static constexpr Rgba kGroupColour[3] = {{150, 44, 30}, {34, 74, 160}, {40, 120, 54}};
    const Rgba base = kGroupColour[slot.group];
    Canvas c(kPartPictureW, kPartPictureH, base);
    c.strokeRect(0, 0, kPartPictureW, kPartPictureH, 1, {230, 230, 230});
    // Grows from 4 pixels for the first part to the width less 4 for the last, which leaves 2
    // pixels free on both sides.
    const int bar = n > 1 ? 4 + (kPartPictureW - 8) * j / (n - 1) : kPartPictureW - 4;
    c.fillRect(2, kPartPictureH - 6, bar, 4, {255, 210, 60});
    // Five letters at most, to fit the small picture: Intercooler becomes Inter.
    const std::string stem = std::string(slot.slotSpec.partStem).substr(0, 5);
    paintText(c, 2, 1, stem, {13, {255, 255, 255}, {10, 10, 10}});
    paintText(c, 2, 12, std::to_string(j + 1), {12, {255, 230, 150}, {10, 10, 10}});
    return encodeJpeg(c);
}

// Builds the list that all the tables and files are made from. Serials follow the order of
// kGroups, so reordering the groups would change the counts, prices and makers of nearly every
// slot.
std::vector<SlotRef> allSlots() {
    std::vector<SlotRef> slots;
    int serial = 0;
    for (int g = 0; g < 3; ++g) {
        const GroupSpec& group = kGroups[static_cast<std::size_t>(g)];
        for (int i = 0; i < group.count; ++i) {
            slots.push_back({static_cast<Group>(g), i, serial++, group.slots[i], slotName(group, i)});
        }
    }
    return slots;
}

// The slot's cell on the garage's car block.
int garageCell(const SlotRef& slot) { return kGarageGroupCell[slot.group] + slot.index; }

// Cell 6, the pick key, with the slot's hit value in its top byte; mostly
// written with "0x", a few without it and in small letters.
std::string pickKeyCell(const SlotRef& slot) {
    // The cast comes before the shift so that a value of 128 or more can't run into the sign bit
    // of an int. A value of 0x1A becomes 0x1A000000.
    const unsigned key = static_cast<unsigned>(garageSlotKey(garageCell(slot))) << 24;
    // Indices 7, 15 and 23 take this form, still padded to eight digits.
    if (slot.index % 8 == 7) return fmt::format("{:08x}", key);
    return fmt::format("0x{:08X}", key);
}

// Filters the full list rather than walking one table, so each row keeps the garage cell and name
// worked out for the slot. The list path is relative to cfg, and addCatalogueParts must store the
// list at that same path.
std::string slotTable(Group g, const std::vector<SlotRef>& slots) {
    std::string text = "// slot\tname\trequired\tpart list\tref\torder\tpick key\r\n";
    for (const SlotRef& s : slots) {
        if (s.group != g) continue;
        text += fmt::format("{}\t{}\t{}\t{}{}.ini\t{}\t{}\t{}\r\n", s.name, s.slotSpec.label, s.slotSpec.required ? 1 : 0,
                            kGroups[g].listFolder, s.slotSpec.listStem, kGarageSlotRefBase + garageCell(s), s.index * 10,
                            pickKeyCell(s));
        // A row too short to be a slot, which the loader skips.
        if (g == kBody && s.index == 8) text += "BODY_99\tUnused\t0\r\n";
    }
    return text;
}

}  // namespace

void addCatalogueParts(SampleGame& game) {
    const std::vector<SlotRef> slots = allSlots();
    for (int g = 0; g < 3; ++g) {
        game.addText(Place::Archive, kGroups[static_cast<std::size_t>(g)].table, "catalogue: slot table",
                     slotTable(static_cast<Group>(g), slots));
    }

    std::string desc = "// slot\tdescription line (one to seven a slot)\r\n";
    for (const SlotRef& s : slots) {
        desc += descriptionsOf(s);
        // Comes before BODY_13's own lines, so the empty line is the first of that slot's
        // description.
        if (s.name == "BODY_12") desc += "BODY_13\r\n";  // no text: an empty line in the garage
    }
    desc += "TURBO_99\tA slot that no slot table names.\r\n";
    game.addText(Place::Archive, "cfg\\Slot_Desc.ini", "catalogue: slot descriptions", desc);

    for (const SlotRef& s : slots) {
        const GroupSpec& group = kGroups[s.group];
        // Chassis slots have no folder of their own, so their lists and detail files land in cfg
        // beside the slot tables; a new list stem or tyre name must not match a file already
        // there.
        const std::string folder = std::string("cfg\\") + group.listFolder;
        const int n = partCount(s);
        std::string list = fmt::format("// {}: part\tshort name\tdetail file\r\n", s.name);
        for (int j = 0; j < n; ++j) {
            const std::string name = partName(s, j);
            list += fmt::format("{}\t{} {}\t{}.ini\r\n", name, kGrades[static_cast<std::size_t>(j) % kGrades.size()],
                                s.slotSpec.partStem, name);
            // Parts 1, 5 and 9 are stored uncompressed and the others deflated, so the archive
            // holds text entries of both kinds.
            game.addText(Place::Archive, folder + name + ".ini", "catalogue: part detail file", detailFile(s, j, n),
                         j % 4 == 1 ? ZipMethod::Stored : ZipMethod::Deflate);
            // JPEG data is already compressed, so deflating it again would gain next to nothing.
            game.add(Place::Archive, "images\\" + name + ".jpg", "garage and racers: part picture",
                     partPicture(s, j, n), ZipMethod::Stored);
        }
        // One such row in each group, with two cells where a real part has three.
        if (s.index == 2) list += fmt::format("{}_XX\tno detail file\r\n", group.partPrefix);  // skipped
        game.addText(Place::Archive, folder + s.slotSpec.listStem + ".ini", "catalogue: part list", list);
    }

    std::string tyres = "// tyre name (the rims of the same name)\r\n";
    // The racers' WHEELS rows are indices 0 to 8 into this list, so its order and its nine entries
    // matter to the racer files too.
    for (const char* t : kTyres) tyres += fmt::format("{}\r\n", t);
    game.addText(Place::Archive, "cfg\\Tires.ini", "catalogue: tyre list", tyres);
}

}  // namespace tvx::sampledata
