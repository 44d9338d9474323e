// A retail installation's save set in the game folder, where the save import
// looks for it: the master record, three profiles (a new career, one in mid
// season with cars, shelf parts and events, one with an 8-bit name), the
// settings record and the best times, in the letter cases an old install
// leaves behind, plus two files the import must skip. Written with the save
// library's own writers, so every file reads back byte for byte.

#include <string>
#include <string_view>
#include <vector>

#include "game/career_records.h"
#include "game/text_helpers.h"
#include "sample_game.h"
#include "save/best_times.h"
#include "save/player_profile.h"
#include "save/settings_blob.h"

namespace tvx::sampledata {

namespace {

using game::CalendarEvent;
using game::CareerState;
using game::OwnedCar;
using game::PartInstance;

constexpr const char* kReadBy = "save import: a retail install's saves";

PartInstance part(std::string_view name, std::uint32_t life, std::uint64_t reserved = 0) {
    PartInstance p;
    game::copyToCharField(p.name, name);
    p.life = life;
    p.reserved = reserved;
    return p;
}

// The parts every car needs to race (engine block, heads and crank; gearbox,
// clutch, differential and tyres), one grade up or down. Every catalogue
// part lives at least 2 wear steps, so lives of 1 and 2 always fit.
std::vector<PartInstance> requiredParts(int grade, std::uint32_t life) {
    const std::string g = "0" + std::to_string(grade);
    return {part("E_Block_" + g, life), part("E_Head_" + g, life),  part("E_Crank_" + g, life),
            part("C_Trans_" + g, life), part("C_Clutch_" + g, life), part("C_Diff_" + g, life),
            part("Stock_B", life)};
}

OwnedCar car(std::uint32_t gencar, std::string_view ini, std::string_view name, std::int32_t baseValue,
             std::vector<PartInstance> parts) {
    OwnedCar c;
    c.reset();
    c.gencar = gencar;
    game::copyToCharField(c.ini, ini);
    game::copyToCharField(c.name, name);
    c.bestEt = 100.0;
    c.rgb = {0.6f, 0.62f, 0.65f};
    game::copyToCharField(c.decalName, "NONE");
    c.baseValue = baseValue;
    c.parts = std::move(parts);
    return c;
}

CalendarEvent event(std::uint32_t week, std::uint16_t title, std::uint32_t registered, std::uint32_t bracket,
                    std::uint16_t place) {
    CalendarEvent e;
    e.week = week;
    e.title = title;
    e.registered = registered;
    e.bracket = bracket;
    e.place = place;
    return e;
}

// The used-car lot of the week and fifteen used parts.
void fillLots(CareerState& s, int week) {
    static const char* kLotCars[][3] = {{"CarF.ini", "Tarrow Deluxe", "2600"}, {"CarK.ini", "Pelder Flyer", "3100"},
                                        {"carl.ini", "Ravelle 2+2", "2250"},   {"CarM.ini", "Strand Hardtop", "3900"},
                                        {"CarT.ini", "Tolland Street", "2800"}, {"CarY.ini", "Yarrow Pickup", "1900"}};
    for (std::size_t i = 0; i < s.lot.size(); ++i) {
        const auto* lotCar = kLotCars[(i + static_cast<std::size_t>(week)) % 6];
        s.lot[i] = car(static_cast<std::uint32_t>(7 + i), lotCar[0], lotCar[1], std::stoi(lotCar[2]),
                       requiredParts(static_cast<int>(i % 3), static_cast<std::uint32_t>(1 + i % 2)));
        s.lot[i].rgb = {0.1f * static_cast<float>(i), 0.5f, 1.0f - 0.1f * static_cast<float>(i)};
        s.lotImage[i] = static_cast<std::uint16_t>((3 * i + static_cast<std::size_t>(week)) % 17);
    }
    static const char* kUsed[] = {"E_Cam_01",    "E_Piston_02", "E_Intake_00", "E_Carb_03",  "E_Turbo_01",
                                  "E_Nitrous_02", "B_Hood_01",   "B_Spoiler_02", "B_Skirt_00", "C_Susp_01",
                                  "C_Brake_02",  "C_Shocks_02", "C_Rim_01",     "C_Spring_00", "Drag_S1"};
    for (std::size_t i = 0; i < std::size(kUsed); ++i) {
        s.usedParts.push_back(part(kUsed[i], static_cast<std::uint32_t>(1 + (i + static_cast<std::size_t>(week)) % 2)));
    }
}

CareerState newCareer() {
    CareerState s;
    game::copyToCharField(s.name, "ROOKIE");
    s.respectLevel = 1;
    s.money = 5000;
    s.bestEt = 100.0f;
    s.penaltyTier = 1;
    game::copyToCharField(s.coversDir, "covers\\ROOKIE");
    s.events.push_back(event(4, 6, 0, 0, 0));
    fillLots(s, 0);
    return s;
}

CareerState midSeason() {
    CareerState s;
    game::copyToCharField(s.name, "Evangeline Thornbury of the Vantor Works");  // 40 bytes, no terminator
    s.respectLevel = 2;
    s.money = 12345;
    s.earnedRespect = 27;
    s.bestEt = 13.42f;
    s.racerWins[0] = 10;
    s.racerWins[3] = 2;
    s.racerWins[11] = 1;
    s.raceWins = 14;
    s.raceLosses = 6;
    s.penaltyTier = 2;
    s.currentCar = 1;
    s.hours = 9 * 36 + 17;
    s.placeCounts = {2, 1, 0};
    s.lifetimeEarnings = 23800;
    game::copyToCharField(s.coversDir, "covers\\EVANGELINE THORNBURY OF THE VANTO");
    s.covers = 2;
    s.mapTier = 1;
    for (std::size_t hint : {0u, 1u, 4u, 10u, 12u}) s.firstTimeFlags[hint] = 1;

    OwnedCar wagon = car(1, "Car02.ini", "Brisk Wagon", 1800, requiredParts(0, 2));
    wagon.parts[2].life = 0;  // a broken crank: the wagon cannot race
    wagon.hoursWorked = 3;
    s.cars.push_back(std::move(wagon));

    std::vector<PartInstance> gtParts = requiredParts(2, 2);
    gtParts.push_back(part("E_Turbo_03", 1));
    gtParts.push_back(part("B_Paint_01", 2));
    gtParts.push_back(part("B_Decal_00", 2));
    gtParts.push_back(part("X_Sprayer_Mk9", 5, 0x1122334455667788ull));  // no such part in the catalogue
    OwnedCar gt = car(2, "CarA.ini", "Velmora GT", 4200, std::move(gtParts));
    gt.hoursWorked = 12;
    gt.reserved1 = 7;
    gt.bestEt = 13.42;
    gt.bestMph = 104.25;
    gt.rgb = {0.8f, 0.1f, 0.1f};
    gt.gloss = 2;
    gt.reserved2 = 3;
    gt.reserved3 = -9;
    gt.reserved4 = 1;
    gt.tweaks = {0.5, 0.25, 0.75};
    gt.decal = 1;
    game::copyToCharField(gt.decalName, "Flames");
    s.cars.push_back(std::move(gt));

    s.shelf = {part("E_Head_04", 2), part("NONE", 0), part("C_Brake_01", 1), part("B_Hood_02", 2, 42)};

    s.events = {event(5, 3, 1, 1, 2), event(9, 7, 1, 2, 0), event(13, 11, 0, 0, 0), event(20, 0, 0, 0, 0)};
    s.events[1].reserved1 = 9;
    s.events[1].reserved3 = 4;
    s.events[1].reserved4 = 6;
    s.events[2].reserved2 = -1;

    fillLots(s, 9);
    s.lotSold = {0, 1, 0, 0, 1, 0};
    s.usedPartSold[2] = 1;
    s.usedPartSold[14] = 1;
    return s;
}

CareerState eightBitName() {
    CareerState s;
    game::copyToCharField(s.name, "Zo\xEB Br\xF8nd");  // Latin-1: no UTF-8
    s.respectLevel = 1;
    s.money = 830;
    s.earnedRespect = 6;
    s.bestEt = 16.9f;
    s.raceWins = 3;
    s.raceLosses = 4;
    s.penaltyTier = 1;
    s.currentCar = 0;
    s.hours = 3 * 36 + 30;
    game::copyToCharField(s.coversDir, "covers\\ZO\xCB BR\xD8ND");
    s.cars.push_back(car(0, "Car01.ini", "Marlin Coupe", 2100, requiredParts(1, 2)));
    s.events.push_back(event(5, 2, 1, 0, 0));
    fillLots(s, 3);
    return s;
}

save::SettingsBlob settings() {
    save::SettingsBlob blob;
    save::defaultSettings(blob);
    blob.entry(5).value = 3;   // 1024x768, chosen
    blob.entry(14).value = 8;  // effects louder
    blob.entry(16).value = 4;  // music softer
    blob.entry(2).value = 2;   // a gamepad
    blob.entry(18).value = 0xC8;  // accelerate on the up arrow
    return blob;
}

std::vector<save::BestTime> bestTimes() {
    const std::pair<const char*, double> kTimes[] = {{"Evangeline Thornbury", 11.875}, {"ROOKIE", 12.5},
                                                     {"Dex Calloway", 12.5},           {"Zo\xEB Br\xF8nd", 13.0625},
                                                     {"", 14.25},                      {"Marla Brant", 15.75}};
    std::vector<save::BestTime> table;
    for (const auto& [name, time] : kTimes) save::insertBestTime(table, name, time);
    // A name that fills the whole field, and reserved bytes as an old install may leave them.
    save::insertBestTime(table, std::string(80, 'W'), 17.5);
    table[1].reserved = {1, 2, 3, 4, 5, 6, 7, 8};
    return table;
}

}  // namespace

void addSaveSet(SampleGame& game) {
    game.add(Place::Folder, "PROFILEMASTER.CFG", kReadBy, save::masterRecordBytes(3, 1));
    game.add(Place::Folder, "playerprofile00.cfg", kReadBy, save::serializePlayerProfile(newCareer()));
    game.add(Place::Folder, "PlayerProfile01.CFG", kReadBy, save::serializePlayerProfile(midSeason()));
    game.add(Place::Folder, "PLAYERPROFILE02.cfg", kReadBy, save::serializePlayerProfile(eightBitName()));
    game.add(Place::Folder, "SETTINGS.CFG", kReadBy, settings().bytes());
    game.add(Place::Folder, "HiScores.Cfg", kReadBy, save::serializeHiScores(bestTimes()));
    game.addText(Place::Folder, "readme.txt", "nothing: the save import skips it",
                 "Torvex: Velmorine\r\nSaved games live next to this file.\r\n");
    game.add(Place::Folder, "PlayerProfileAB.cfg", "nothing: no slot number, the save import skips it",
             save::serializePlayerProfile(newCareer()));

    // A Wine prefix with the retail install's own saves, where the
    // launcher's save import looks below a prefix.
    const std::string prefix = "wineprefix/drive_c/Program Files (x86)/Pellimar/Orrinworks/Torvex Velmorine/";
    const std::string readBy = "launcher save import: a Wine prefix's install";
    game.add(Place::Folder, prefix + "ProfileMaster.cfg", readBy, save::masterRecordBytes(1, 0));
    game.add(Place::Folder, prefix + "PlayerProfile00.cfg", readBy, save::serializePlayerProfile(midSeason()));
    game.add(Place::Folder, prefix + "SETTINGS.CFG", readBy, settings().bytes());
    game.add(Place::Folder, prefix + "HiScores.cfg", readBy, save::serializeHiScores(bestTimes()));
}

}  // namespace tvx::sampledata
