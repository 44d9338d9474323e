/*
 * Works out what parts and cars are worth and looks up the career's fixed tables. A car's total
 * walks its installed parts, resolves each to its catalogue record and adds one figure per part to
 * the bare car's value. The table lookups pull a bracket, title or column outside the table back
 * to a valid entry or a fixed result, so callers may pass such numbers.
 */
#include "game/career_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/career_records.h"
#include "game/game_data.h"

namespace tvx::game {

namespace {

constexpr std::array<std::string_view, 14> kEventTitles{
    "Torvex Kessaly Race Tour", "Mighty Motor Mayhem",   "War of the Fuel Beasts", "American Muscle Off",
    "Top Dog Dash",             "Tournament of Torque",  "Clash of the Titans",    "Speed Scramble",
    "Super Drag Saturday",      "Power Blast Raceday",   "Speedin' Showcase",      "HorsePower Heaven",
    "Quarter Mile Showdown",    "Street Qrx Spectacular",
};

constexpr std::array<std::string_view, kEtBrackets> kBracketLabels{
    "20-22 sec.", "15-20 sec.", "12-15 sec.", "sub 12 sec.", "sub 10 sec.",
};

std::size_t clampBracket(std::int32_t bracket) {
    return static_cast<std::size_t>(std::clamp(bracket, 0, kEtBrackets - 1));
}

// Parts the catalogue does not know add nothing. The sum runs in 64 bits, so it meets the 32-bit
// range only in the final addition.
template <typename PartValue>
std::int32_t carSum(const GameData& data, const OwnedCar& car, PartValue partValue) {
    std::int64_t sum = 0;
    for (const PartInstance& part : car.parts) {
        if (const CatalogPart* p = part.catalogPart(data)) sum += partValue(*p, part);
    }
    return addWrapped(car.baseValue, sum);
}

}  // namespace

std::int32_t CatalogPart::usedLotPrice() const {
    return static_cast<std::int32_t>(std::max(5.0, static_cast<double>(price) * 0.55));
}

// With price 1000 and maxLife 8, life 8 pays 1000 and life 4 pays 375 (1000 x 0.75 x 0.5). A
// maxLife of 0 takes the full-price path, as no unsigned life is below it, so the division never
// sees zero.
std::int32_t CatalogPart::resalePrice(std::uint32_t life) const {
    double x = price;
    if (life < maxLife) x = static_cast<double>(price) * 0.75 * (static_cast<double>(life) / maxLife);
    return static_cast<std::int32_t>(std::max(5.0, x));
}

std::int32_t CatalogPart::lifeValue(std::uint32_t life) const {
    // Also catches a maxLife of 0 before the division below.
    if (life >= maxLife) return value;
    return static_cast<std::int32_t>(static_cast<double>(value) * life / maxLife);
}

std::int32_t carValue(const GameData& data, const OwnedCar& car) {
    return carSum(data, car, [](const CatalogPart& p, const PartInstance& part) { return p.lifeValue(part.life); });
}

std::int32_t carLotPrice(const GameData& data, const OwnedCar& car) {
    return carSum(data, car, [](const CatalogPart& p, const PartInstance&) { return p.value; });
}

std::int32_t eventPrize(std::int32_t bracket, std::int32_t column) {
    if (column > 3) return 0;
    return kEventPrizes[clampBracket(bracket)][static_cast<std::size_t>(std::max(column, 0))];
}

std::string_view eventTitle(std::uint32_t title) { return kEventTitles[title < kEventTitles.size() ? title : 0]; }

std::string_view etBracketLabel(std::int32_t bracket) { return kBracketLabels[clampBracket(bracket)]; }

// Both ends count, so 15.0 fits brackets 1 and 2, and 9.5 fits both 3 and 4.
bool etInBracket(std::int32_t bracket, double et) {
    const EtRange& r = kEtBracketRanges[clampBracket(bracket)];
    return r.min <= et && et <= r.max;
}

std::int32_t respectLevelForTotal(std::int32_t totalRespect) {
    if (totalRespect < 20) return 0;
    if (totalRespect < 35) return 1;
    if (totalRespect < 55) return 2;
    if (totalRespect < 70) return 3;
    return 4;
}

std::string_view conditionWord(double condition) {
    if (condition > 0.9) return "Excellent";
    if (condition > 0.7) return "Good";
    if (condition > 0.3) return "Fair";
    return "Poor";
}

std::int32_t streetRaceFine(std::int32_t penaltyTier) {
    switch (penaltyTier) {
        case 1: return -90;
        case 2: return -150;
        case 3: return -300;
        case 4: return -900;
        default: return -40;
    }
}

std::int32_t truncToInt32(double value) {
    // NaN would pass through the clamp unchanged, and casting it to an integer is undefined.
    if (std::isnan(value)) return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), lo, hi));
}

}  // namespace tvx::game
