// A new career for a player name, with the name triggers that unlock money,
// special cars or the whole map.

#include <algorithm>

#include <fmt/format.h>

#include "game/career.h"
#include "game/game_data.h"
#include "game/text_helpers.h"

namespace tvx::game {

namespace {

constexpr std::size_t kCoversNameLimit = 255;
constexpr char kCoversPrefix[] = "covers\\";

// "covers\" and the upper-cased name (the field keeps 40 characters). The
// folder lives below the saves folder, whose path function refuses a drive's
// ":", a part that climbs ("." or "..") and separators that would make more
// parts: only those become "_", so that every name gives one folder there.
std::string coversFolderFor(std::string_view playerName) {
    std::string name = toUpper(playerName.substr(0, kCoversNameLimit));
    std::replace_if(name.begin(), name.end(), [](char c) { return c == ':' || c == '\\' || c == '/'; }, '_');
    if (name == "." || name == "..") std::replace(name.begin(), name.end(), '.', '_');
    return kCoversPrefix + name;
}

// "Cheat Car A" .. "Cheat Car Z" for the first 26 catalogue cars, then
// "Cheat Car AA", "Cheat Car BB", ...
std::string cheatCarName(std::size_t k) {
    if (k < 26) return fmt::format("Cheat Car {}", static_cast<char>('A' + k));
    const char c = static_cast<char>(static_cast<unsigned char>('A' + (k - 26)));
    return fmt::format("Cheat Car {}{}", c, c);
}

// A stock car as the name triggers make it: reset, coloured, fitted, never
// raced.
OwnedCar makeGiftCar(Career& career, std::string_view name, std::string_view ini) {
    OwnedCar car;
    car.reset();
    career.resetCar(car);
    copyToCharField(car.name, name);
    career.fitStockParts(car);
    car.bestEt = 100.0;
    copyToCharField(car.ini, ini);
    return car;
}

void giveEveryCatalogueCar(Career& career) {
    CareerState& s = career.state;
    s.money = 200000;
    s.earnedRespect = 80;
    const std::vector<CatalogCar>& cars = career.data().cars;
    for (std::size_t k = 0; k < cars.size(); ++k) {
        OwnedCar car = makeGiftCar(career, cheatCarName(k), cars[k].fileName);
        if (cars[k].fileName == "CarR.ini" || cars[k].fileName == "CarS.ini") continue;
        s.cars.push_back(std::move(car));
        s.currentCar = static_cast<std::int32_t>(s.cars.size() - 1);
    }
}

void applyNameTrigger(Career& career, std::string_view n) {
    CareerState& s = career.state;
    if (n == "PALKERT") giveEveryCatalogueCar(career);
    else if (n.starts_with("SheBeast")) addSpecialCar(career, "She-mobile", "CarS.ini");
    else if (n.starts_with("Reptomicus")) addSpecialCar(career, "Reptomicar", "CarR.ini");
    else if (n.starts_with("Invader")) addSpecialCar(career, "Invadester", "CarI.ini");
    else if (n.starts_with("Brain")) addSpecialCar(career, "Super Brain", "CarB.ini");
    else if (n.starts_with("Unlocked")) {
        s.mapTier = 4;
        s.money = 1000000;
        s.earnedRespect = 100;
        career.updateRespectLevel();
    }
}

}  // namespace

void Career::newCareer(std::string_view playerName) {
    copyToCharField(state.name, playerName);
    state.respectLevel = 1;
    state.earnedRespect = 0;
    state.bestEt = 100.0f;
    state.raceWins = 0;
    state.raceLosses = 0;
    state.currentCar = -1;
    state.hours = 0;
    state.placeCounts = {};
    state.lifetimeEarnings = 0;
    state.covers = 0;
    state.mapTier = 0;
    state.firstTimeFlags = {};
    state.cars.clear();
    state.shelf.clear();
    state.events.clear();
    refreshLots();
    scheduleNextEvent();
    state.racerWins = {};
    state.penaltyTier = 1;
    copyToCharField(state.coversDir, coversFolderFor(playerName));
    state.money = 5000;
    state.earnedRespect = 0;
    applyNameTrigger(*this, playerName);
}

void addSpecialCar(Career& career, std::string_view displayName, std::string_view iniName) {
    CareerState& s = career.state;
    s.cars.push_back(makeGiftCar(career, displayName, iniName));
    s.currentCar = static_cast<std::int32_t>(s.cars.size() - 1);
}

}  // namespace tvx::game
