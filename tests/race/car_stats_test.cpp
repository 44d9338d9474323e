/*
 * Checks the race tables and formulas that turn a class time, an elapsed time or a list of parts
 * into car behaviour. Small builders make tables whose values differ in every cell, so a swapped
 * row or column shows up as a mismatch. Most tests walk a list of cases and name the running case
 * in the failure trace. The cases sit on the band edges, half-way between them and far outside,
 * where the results must stay clamped.
 */
#include "race/car_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvx::race {
namespace {

// A full line of the file: class name, then value and label cells in turn.
std::string statsLine(const std::string& name, const GearRates& v) {
    std::string line = name;
    // Yields 12 cells with the name: six values and five labels. std::to_string writes six
    // decimals, so 10 becomes "10.000000".
    for (float x : v) line += "\t" + std::to_string(x) + "\tG";
    line.resize(line.size() - 2);  // the label after the last value is not part of a row
    return line + "\n";
}

GearRates rates(float base) { return {base, base + 1, base + 2, base + 3, base + 4, base + 5}; }

// Rows are filled in argument order and the rest keep their defaults. The index is not checked, so
// pass no more bases than the table has rows.
CarStatsTable tableOfRows(std::initializer_list<float> bases) {
    CarStatsTable t;
    std::size_t i = 0;
    for (float b : bases) t.rows[i++] = rates(b);
    return t;
}

TEST(CarStatsTest, ParsesRowsByTheRetailLayout) {
    const std::string good = "CLASS_A 1 x 2 x 3 x 4 x 5 x 6";
    // Rows are stored in file order, not by class letter: CLASS_E lands in rows[0] here, while
    // CLASS_A lands there when it comes first.
    const std::string four = statsLine("CLASS_E", rates(10)) + statsLine("CLASS_D", rates(20)) +
                             statsLine("CLASS_C", rates(30)) + statsLine("CLASS_B", rates(40));
    struct Case {
        const char* what;
        std::string text;
        bool result;
        CarStatsTable table;
    };
    CarStatsTable first;
    first.rows[0] = {1, 2, 3, 4, 5, 6};
    // Values read before the parse stops stay in the table: 1 and 2 are kept, "+3" ends the parse,
    // and the valid lines after it are not read.
    CarStatsTable partial;
    partial.rows[0] = {1, 2, 0, 0, 0, 0};
    CarStatsTable signs;
    signs.rows[0] = {1.5, -2, 300, 0.25, 7, 8};
    // A row needs 12 cells counting the name. "x//6" loses its 6 to the comment, which leaves 11
    // cells, so the row is dropped. The result is true only once five rows are filled, yet the
    // rows of a shorter file are still delivered.
    const std::vector<Case> cases = {
        {"one row", good, false, first},
        {"a comment after the row", good + " // fast cars\r\n", false, first},
        {"comments cut cells", "CLASS_A 1 x 2 x 3 x 4 x 5 x//6\n", false, {}},
        {"11 cells", "CLASS_A 1 x 2 x 3 x 4 x 5 x\n", false, {}},
        {"lower-case class", "class_a 1 x 2 x 3 x 4 x 5 x 6\n", false, {}},
        {"no underscore", "CLASS 1 x 2 x 3 x 4 x 5 x 6\n", false, {}},
        {"a commented-out row", "// " + good + "\n", false, {}},
        {"CR LF, tabs and extra cells", "\r\n\tCLASS_A\t1\tx\t2\tx\t3\tx\t4\tx\t5\tx\t6\tx\t9\r\n", false, first},
        {"trailing text and signs", "CLASS_X 1.5x a -2 b 3e2 c .25 d 7. e 8e f", false, signs},
        {"a plus sign stops the parse", "CLASS_A 1 x 2 x +3 x 4 x 5 x 6\n" + four, false, partial},
        {"a word stops the parse", "CLASS_A 1 x 2 x fast x 4 x 5 x 6\n" + four, false, partial},
        {"empty text", "", false, {}},
        {"four rows", four, false, tableOfRows({10, 20, 30, 40})},
        {"five rows", four + statsLine("CLASS_A", rates(50)), true, tableOfRows({10, 20, 30, 40, 50})},
        {"six rows: the sixth is never read",
         four + statsLine("CLASS_A", rates(50)) + statsLine("CLASS_S", rates(60)) + "CLASS_Z +1", true,
         tableOfRows({10, 20, 30, 40, 50})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarStatsTable table;
        EXPECT_EQ(parseCarStats(c.text, table), c.result);
        EXPECT_EQ(table, c.table);
    }
}

// Slower class times take earlier rows. 16 lies half-way between 17 (row 0) and 15 (row 1), so it
// gives rates(15). The half-way results at 14 and 11.5 put row 2 at 13. Beyond 17 and 7 the end
// rows hold.
TEST(CarStatsTest, RowForClassTimeInterpolatesBetweenBands) {
    const CarStatsTable t = tableOfRows({10, 20, 30, 40, 50});
    // The columns are the base plus a constant, so the mean of two rows is the row of the mean
    // base.
    const auto mean = [](float a, float b) { return rates((a + b) / 2); };
    const struct {
        float classTime;
        GearRates expected;
    } cases[] = {
        {25.0f, t.rows[0]}, {17.0f, t.rows[0]}, {16.0f, mean(10, 20)}, {15.0f, t.rows[1]},
        {14.0f, mean(20, 30)}, {11.5f, mean(30, 40)}, {10.0f, t.rows[3]}, {8.5f, mean(40, 50)},
        {7.0f, t.rows[4]}, {6.0f, t.rows[4]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.classTime);
        EXPECT_EQ(carStatsFor(t, c.classTime), c.expected);
    }
}

TEST(CarStatsTest, EtRatingFallsFromOneToZero) {
    for (const EtRatingRow& row : etRatingTable) {
        SCOPED_TRACE(row.et);
        EXPECT_NEAR(etRating(static_cast<float>(row.et)), row.rating, 1e-6);
    }
    const struct {
        float et;
        float rating;
    } cases[] = {{9.55f, 0.975f}, {5.0f, 1.0f}, {9.1f, 1.0f}, {21.95f, 0.0f}, {30.0f, 0.0f}, {19.11f, 0.15f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.et);
        EXPECT_NEAR(etRating(c.et), c.rating, 1e-6);
    }
    // The tolerance above would let a tiny remainder through; both ends must be exact.
    EXPECT_EQ(etRating(21.95f), 0.0f);
    EXPECT_EQ(etRating(9.1f), 1.0f);
}

// Between 9 and 10 the point rises by 30 per second from 65: 9.5 gives 80, and 9.04 gives 66.2,
// stored as 66. The huge times need the clamp before the conversion to int, which is undefined for
// values int cannot hold.
TEST(CarStatsTest, ShiftPointRisesWithClassTime) {
    const struct {
        float classTime;
        int point;
    } cases[] = {{9.0f, 65}, {9.5f, 80}, {9.8f, 89}, {10.0f, 95}, {14.0f, 95}, {1e30f, 95},
                 {8.8f, 65}, {8.0f, 65}, {-1e30f, 65}, {9.04f, 66}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.classTime);
        EXPECT_EQ(shiftPointFor(c.classTime), c.point);
    }
}

TEST(CarStatsTest, TuningSumsScalesAndClamps) {
    const TuningFactors a{0.25f, 0.5f, 0.125f, 0.5f, 0.25f, 0.5f, 0.75f};
    const TuningFactors b{0.5f, 0.25f, -0.5f, 0.75f, 0.25f, 0.25f, 0.5f};
    const std::vector<TuningFactors> parts{a, b};
    // The third factor sums to 0.125 - 0.5 = -0.375 and is raised to 0; the fourth sums to 1.25
    // and is cut to 1. A tweak multiplies its factor by 1 + 0.1 x tweak, so 0.5 turns power 0.5
    // into 0.525 and -10 gives 0.
    const struct {
        const char* what;
        std::vector<TuningFactors> parts;
        std::array<float, 3> tweaks;
        bool raceable;
        TuningFactors expected;
    } cases[] = {
        {"no parts", {}, {1, 1, 1}, true, {}},
        {"sums, capped at 1 and raised to 0", parts, {0, 0, 0}, true, {0.75f, 0.75f, 0, 1, 0.5f, 0.75f, 1}},
        {"tweaks scale weight, power and tyres", {a}, {1, 0.5f, -1}, true,
         {0.25f, 0.525f, 0.125f, 0.5f, 0.275f, 0.45f, 0.75f}},
        {"a tweak of -10 zeroes its factor", {a}, {-10, -10, -10}, true, {0.25f, 0, 0.125f, 0.5f, 0, 0, 0.75f}},
        {"a car that cannot race has no power", parts, {0, 0, 0}, false, {0.75f, 0, 0, 1, 0.5f, 0.75f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sumTuning(c.parts, c.tweaks, c.raceable), c.expected);
    }
    // The parentheses round the expected value keep the macro from splitting it at the commas
    // inside the braces.
    EXPECT_EQ(clampTuning({-0.5f, 1.5f, 0.5f, 0, 1, -1e30f, 1e30f}), (TuningFactors{0, 1, 0.5f, 0, 1, 0, 1}));
}

}  // namespace
}  // namespace tvx::race
