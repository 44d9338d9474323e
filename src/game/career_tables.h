#pragma once
// The career's prices, prizes and constant tables: what a car is worth and
// costs, what an event costs and pays and is called, the ET brackets, the
// respect levels, the part condition words and the street-race fines. The
// part prices are members of CatalogPart (game_data.h).

#include <array>
#include <cstdint>
#include <string_view>

namespace tvx::game {

struct GameData;
struct OwnedCar;

inline constexpr std::int32_t kEtBrackets = 5;

// Rows by ET bracket: entry fee, prizes for first, second and third place.
inline constexpr std::array<std::array<std::int32_t, 4>, kEtBrackets> kEventPrizes{{
    {50, 300, 150, 100},
    {100, 600, 300, 200},
    {200, 1500, 750, 500},
    {300, 2550, 1275, 850},
    {500, 5000, 2275, 1250},
}};

struct EtRange {
    double min;
    double max;
};
inline constexpr std::array<EtRange, kEtBrackets> kEtBracketRanges{{
    {20.0, 22.0}, {15.0, 20.0}, {12.0, 15.0}, {0.0, 12.0}, {0.0, 10.0},
}};

// The three opponents' elapsed times of an event's stage races, by bracket.
inline constexpr std::array<std::array<double, 3>, kEtBrackets> kEventOpponentTimes{{
    {21.0, 20.0, 19.5},
    {17.5, 16.0, 14.5},
    {13.0, 12.0, 11.5},
    {11.0, 9.8, 9.0},
    {9.1, 8.8, 8.5},
}};

// The bare car's value plus each installed part's value at its life.
std::int32_t carValue(const GameData& data, const OwnedCar& car);
// The bare car's value plus the full value of each installed part.
std::int32_t carLotPrice(const GameData& data, const OwnedCar& car);

// Column 0 the fee, 1..3 the prizes; a column below 0 counts as 0 and one
// above 3 gives 0; the bracket is clamped to 0..4.
std::int32_t eventPrize(std::int32_t bracket, std::int32_t column);
// Titles above 13 give the tour's title (0).
std::string_view eventTitle(std::uint32_t title);
std::string_view etBracketLabel(std::int32_t bracket);
// min <= et <= max of the (clamped) bracket.
bool etInBracket(std::int32_t bracket, double et);

// 0..4 by the thresholds 20, 35, 55 and 70.
std::int32_t respectLevelForTotal(std::int32_t totalRespect);
// The share of life left as a word: above 0.9, 0.7, 0.3, else "Poor".
std::string_view conditionWord(double condition);
// The fine of a street-race collision at a penalty tier (negative).
std::int32_t streetRaceFine(std::int32_t penaltyTier);

// A catalogue number truncated toward zero into 32 bits: beyond the range it
// saturates, and NaN gives 0.
std::int32_t truncToInt32(double value);

}  // namespace tvx::game
