// The career's prices, prizes and constant tables.

#include "game/career_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "career_fixtures.h"

namespace tvx::game {
namespace {

using namespace fixtures;

// Pins the results of the career's pricing functions and table lookups, mostly at the edges of
// their ranges. The part helper fills only price, value and maximum life, which the three part
// prices depend on; the car test instead fits parts from a small catalogue and sums them over a
// base value. The other tests call free functions with plain numbers, row by row, including
// indexes outside the tables and NaN. The expected values are written out rather than computed, so
// a changed rule or table entry shows up as a failing row.
CatalogPart part(std::int32_t price, std::int32_t value, std::uint32_t maxLife) {
    CatalogPart p;
    p.price = price;
    p.value = value;
    p.maxLife = maxLife;
    return p;
}

TEST(CareerTablesTest, PartPrices) {
    // The used-lot price is 55 percent of the price whatever the life. Resale below full life is
    // 75 percent times the life share: 100 at 2 of 4 gives 37.5, cut to 37. Both are at least 5,
    // while lifeValue has no minimum and may be negative.
    const struct {
        CatalogPart part;
        std::uint32_t life;
        std::int32_t usedLot, resale, lifeValue;
    } cases[] = {
        {part(100, 300, 3), 1, 55, 25, 100},
        {part(9, 0, 1), 1, 5, 9, 0},          // 4.95 is raised to 5
        {part(10, 0, 1), 1, 5, 10, 0},        // 5.5 truncated
        {part(7, 0, 1), 0, 5, 5, 0},          // life 0 sells for 5
        {part(1000, 10, 100), 50, 550, 375, 5},
        {part(1000, 10, 100), 100, 550, 1000, 10},  // full life: the whole price, not 750
        {part(1000, 10, 100), 150, 550, 1000, 10},
        {part(100, 300, 4), 2, 55, 37, 150},
        {part(-50, -30, 2), 1, 5, 5, -15},
        {part(300, 40, 0), 0, 165, 300, 40},  // maximum life 0: life is never below it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "price " << c.part.price << " life " << c.life << "/" << c.part.maxLife);
        EXPECT_EQ(c.part.usedLotPrice(), c.usedLot);
        EXPECT_EQ(c.part.resalePrice(c.life), c.resale);
        EXPECT_EQ(c.part.lifeValue(c.life), c.lifeValue);
    }
}

TEST(CareerTablesTest, CarValueAndLotPrice) {
    GameData d;
    const std::int32_t slot = addSlot(d, "ENGINE_01", SlotKind::Engine, true);
    const std::int32_t p = addPart(d, slot, "E", 3, 100, 300);
    const std::int32_t q = addPart(d, addSlot(d, "BODY_01", SlotKind::Body, false), "B", 10, 100, 55);
    OwnedCar car;
    car.baseValue = 500;
    car.fitPart(d, partWithLife(d, p, 1));
    // At life 1 of 3 the engine part adds 300 / 3 = 100 to the value, but its full 300 to the lot
    // price.
    EXPECT_EQ(carValue(d, car), 600);
    EXPECT_EQ(carLotPrice(d, car), 800);
    car.fitPart(d, partWithLife(d, q, 5));
    PartInstance unknown;
    unknown.life = 3;
    car.fitPart(d, unknown);
    // The body part adds 55 * 5 / 10 = 27.5, cut to 27.
    EXPECT_EQ(carValue(d, car), 627) << "each part truncated on its own, unknown parts add nothing";
    EXPECT_EQ(carLotPrice(d, car), 855);

    car.baseValue = std::numeric_limits<std::int32_t>::max();
    // Adding 355 to the largest value takes one step to reach the minimum and 354 more beyond it.
    EXPECT_EQ(carLotPrice(d, car), std::numeric_limits<std::int32_t>::min() + 354) << "wraps";
}

TEST(CareerTablesTest, EventPrizesTitlesAndBrackets) {
    const struct {
        std::int32_t bracket, column, prize;
    } prizes[] = {
        {7, 0, 500}, {2, -3, 200}, {0, 4, 0}, {0, 1, 300}, {1, 2, 300}, {3, 3, 850}, {4, 1, 5000}, {-1, 3, 100},
    };
    // A bracket outside the table still pays a prize, and so does a negative column, but column 4
    // pays nothing.
    for (const auto& c : prizes) EXPECT_EQ(eventPrize(c.bracket, c.column), c.prize) << c.bracket << "/" << c.column;

    EXPECT_EQ(eventTitle(0), "Torvex Kessaly Race Tour");
    EXPECT_EQ(eventTitle(13), "Street Qrx Spectacular");
    // Title numbers past 13 fall back to title 0.
    EXPECT_EQ(eventTitle(14), "Torvex Kessaly Race Tour");
    EXPECT_EQ(eventTitle(65535), "Torvex Kessaly Race Tour");
    EXPECT_EQ(etBracketLabel(-2), "20-22 sec.");
    EXPECT_EQ(etBracketLabel(3), "sub 12 sec.");
    EXPECT_EQ(etBracketLabel(9), "sub 10 sec.");

    const struct {
        std::int32_t bracket;
        double et;
        bool in;
    } ranges[] = {
        {1, 20.0, true},  {0, 20.0, true},     {0, 22.0, true},  {0, 22.001, false},
        {3, 12.0, true},  {3, 12.0001, false}, {4, 10.0, true},  {4, 10.01, false},
        {9, 0.0, true},   {-3, 19.99, false},  {2, std::nan(""), false},
    };
    // Bounds are inclusive, so 20.0 lies in both bracket 0 and bracket 1. NaN lies in neither
    // end's range and must be refused.
    for (const auto& c : ranges) EXPECT_EQ(etInBracket(c.bracket, c.et), c.in) << c.bracket << " " << c.et;

    EXPECT_EQ(kEventOpponentTimes[2], (std::array<double, 3>{13.0, 12.0, 11.5}));
}

TEST(CareerTablesTest, RespectLevelsConditionWordsAndFines) {
    const std::pair<std::int32_t, std::int32_t> levels[] = {
        {-5, 0}, {19, 0}, {20, 1}, {34, 1}, {35, 2}, {54, 2}, {55, 3}, {69, 3}, {70, 4}, {100000, 4},
    };
    // Levels start exactly at totals 20, 35, 55 and 70: 34 is still level 1, 35 is level 2.
    for (const auto& [total, level] : levels) EXPECT_EQ(respectLevelForTotal(total), level) << total;

    const std::pair<double, const char*> words[] = {
        {1.0, "Excellent"}, {0.91, "Excellent"}, {0.9, "Good"}, {0.71, "Good"}, {0.7, "Fair"},
        {0.31, "Fair"},     {0.3, "Poor"},       {0.0, "Poor"}, {std::nan(""), "Poor"},
    };
    // The share must exceed a limit to earn the better word, so exactly 0.9 is only Good. NaN ends
    // at the lowest word.
    for (const auto& [share, word] : words) EXPECT_EQ(conditionWord(share), word) << share;

    const std::pair<std::int32_t, std::int32_t> fines[] = {{1, -90}, {2, -150}, {3, -300}, {4, -900}, {0, -40}, {5, -40}};
    // A tier outside 1 to 4 costs the base fine of 40.
    for (const auto& [tier, fine] : fines) EXPECT_EQ(streetRaceFine(tier), fine) << tier;
}

TEST(CareerTablesTest, CatalogueNumbersSaturateWhenTruncated) {
    EXPECT_EQ(truncToInt32(-2.7), -2);
    EXPECT_EQ(truncToInt32(2.7), 2);
    EXPECT_EQ(truncToInt32(1e20), std::numeric_limits<std::int32_t>::max());
    // In C++ a plain cast of a double that does not fit the integer is undefined, so out-of-range
    // values need this defined result.
    EXPECT_EQ(truncToInt32(-1e20), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(truncToInt32(std::nan("")), 0);
}

}  // namespace
}  // namespace tvx::game
