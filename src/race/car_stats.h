#pragma once
// A car's performance numbers: the car-statistics table of cfg/carstats.ini
// (engine-speed rise rates by class time), the seven tuning factors of a car
// with their clamp and their sum over the installed parts, the rating of an
// elapsed time and the built-in opponent's shift point. Pure functions: no
// state, no logging.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <span>
#include <string_view>

namespace tvx::race {

// Each nominally 0 to 1: gearing and top speed, power, acceleration in the low
// and in the high gears, weight, tyres, clutch. The names are the labels of
// the race log line.
struct TuningFactors {
    float spd = 0, hp = 0, gl = 0, gh = 0, wt = 0, st = 0, cl = 0;
    friend bool operator==(const TuningFactors&, const TuningFactors&) = default;
};

// Rise of the engine speed at full throttle in percent per second: neutral,
// then gears 1 to 5.
using GearRates = std::array<float, 6>;

// Row k belongs to the class time statsClassTimes[k]; zero until read.
struct CarStatsTable {
    std::array<GearRates, 5> rows{};
    friend bool operator==(const CarStatsTable&, const CarStatsTable&) = default;
};

inline constexpr std::array<float, 5> statsClassTimes{17, 15, 13, 10, 7};  // seconds, slow to fast

struct EtRatingRow {
    double et;
    double rating;
};

inline constexpr std::array<EtRatingRow, 12> etRatingTable{{
    {21.95, 0.0}, {20.16, 0.1}, {18.06, 0.2}, {16.31, 0.3}, {14.49, 0.4}, {13.53, 0.5},
    {12.65, 0.6}, {11.84, 0.7}, {10.99, 0.8}, {10.42, 0.9}, {10.0, 0.95}, {9.1, 1.0},
}};

namespace car_stats_detail {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline std::size_t skipDigits(std::string_view s, std::size_t i) {
    while (i < s.size() && isDigit(s[i])) ++i;
    return i;
}

// The decimal number at the start of `cell`: optional minus, digits with an
// optional point, optional exponent. No plus sign, no blank, no hexadecimal.
inline bool readLeadingNumber(std::string_view cell, double& value) {
    std::size_t i = cell.starts_with('-') ? 1 : 0;
    const std::size_t intEnd = skipDigits(cell, i);
    std::size_t end = intEnd;
    bool digits = intEnd > i;
    if (end < cell.size() && cell[end] == '.') {
        const std::size_t fracEnd = skipDigits(cell, end + 1);
        digits = digits || fracEnd > end + 1;
        end = fracEnd;
    }
    if (!digits) return false;
    if (end < cell.size() && (cell[end] == 'e' || cell[end] == 'E')) {
        std::size_t e = end + 1;
        if (e < cell.size() && (cell[e] == '+' || cell[e] == '-')) ++e;
        const std::size_t expEnd = skipDigits(cell, e);
        if (expEnd > e) end = expEnd;
    }
    const auto result = std::from_chars(cell.data(), cell.data() + end, value);
    return result.ec == std::errc{};
}

// The cells of one line (comment already cut), split at spaces, tabs and CRs.
inline std::size_t splitCells(std::string_view line, std::array<std::string_view, 12>& cells) {
    constexpr std::string_view separators = " \t\r";
    std::size_t count = 0, pos = 0;
    while ((pos = line.find_first_not_of(separators, pos)) != std::string_view::npos) {
        const std::size_t end = std::min(line.find_first_of(separators, pos), line.size());
        if (count < cells.size()) cells[count] = line.substr(pos, end - pos);
        ++count;
        pos = end;
    }
    return count;
}

inline float clampUnit(double v) { return static_cast<float>(std::min(std::max(v, 0.0), 1.0)); }

}  // namespace car_stats_detail

// Reads the rows of cfg/carstats.ini into `table` in file order: a line of at
// least 12 cells whose first begins with "CLASS_" is a row, and its cells 2,
// 4, ..., 12 are the six rates. True when exactly five rows were read; a value
// that is not a number stops the parse with false (what was stored stays).
inline bool parseCarStats(std::string_view text, CarStatsTable& table) {
    using namespace car_stats_detail;
    if (text.empty()) return false;
    std::size_t rowCount = 0, pos = 0;
    while (pos <= text.size() && rowCount < table.rows.size()) {
        const std::size_t lineEnd = std::min(text.find('\n', pos), text.size());
        std::string_view line = text.substr(pos, lineEnd - pos);
        pos = lineEnd + 1;
        line = line.substr(0, std::min(line.find("//"), line.size()));
        std::array<std::string_view, 12> cells;
        if (splitCells(line, cells) < 12 || !cells[0].starts_with("CLASS_")) continue;
        GearRates& row = table.rows[rowCount++];
        for (std::size_t k = 0; k < row.size(); ++k) {
            double value = 0;
            if (!readLeadingNumber(cells[2 * k + 1], value)) return false;
            row[k] = static_cast<float>(value);
        }
    }
    return rowCount == table.rows.size();
}

// The gear rates for a class time, interpolated between the two rows around
// it; at and beyond the ends, the end rows.
inline GearRates carStatsFor(const CarStatsTable& table, float classTime) {
    const double x = std::clamp(static_cast<double>(classTime), 7.0, 17.0);
    if (x >= 17.0) return table.rows[0];
    const std::size_t a = x >= 15.0 ? 1 : x >= 13.0 ? 2 : x >= 10.0 ? 3 : 4;
    const double k1 = statsClassTimes[a - 1], k2 = statsClassTimes[a];
    const double t = (k1 - x) / (k1 - k2);
    GearRates out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double low = table.rows[a - 1][i], high = table.rows[a][i];
        out[i] = static_cast<float>(low + (high - low) * t);
    }
    return out;
}

// Each factor clamped to 0..1.
inline TuningFactors clampTuning(const TuningFactors& f) {
    using car_stats_detail::clampUnit;
    return {clampUnit(f.spd), clampUnit(f.hp), clampUnit(f.gl), clampUnit(f.gh),
            clampUnit(f.wt),  clampUnit(f.st), clampUnit(f.cl)};
}

// The car's factors from its installed parts' factors and its three tweak
// values (weight, power, tyres); a car that cannot race has no power.
inline TuningFactors sumTuning(std::span<const TuningFactors> parts, const std::array<float, 3>& tweaks,
                               bool raceable) {
    using car_stats_detail::clampUnit;
    double spd = 0, hp = 0, gl = 0, gh = 0, wt = 0, st = 0, cl = 0;
    for (const TuningFactors& p : parts) {
        spd += p.spd, hp += p.hp, gl += p.gl, gh += p.gh, wt += p.wt, st += p.st, cl += p.cl;
    }
    TuningFactors out;
    out.spd = clampUnit(spd);
    out.hp = raceable ? clampUnit((1.0 + 0.1 * tweaks[1]) * hp) : 0.0f;
    out.gl = clampUnit(gl);
    out.gh = clampUnit(gh);
    out.wt = clampUnit((1.0 + 0.1 * tweaks[0]) * wt);
    out.st = clampUnit((1.0 + 0.1 * tweaks[2]) * st);
    out.cl = clampUnit(cl);
    return out;
}

// 0 for 21.95 s and slower, 1 for 9.1 s and faster, linear between the rows
// of etRatingTable.
inline float etRating(float elapsed) {
    const double x = elapsed;
    if (x >= etRatingTable.front().et) return 0.0f;
    if (x <= etRatingTable.back().et) return 1.0f;
    std::size_t b = 1;
    while (b + 1 < etRatingTable.size() && !(etRatingTable[b].et < x)) ++b;
    const EtRatingRow& row = etRatingTable[b];
    const EtRatingRow& above = etRatingTable[b - 1];
    return static_cast<float>(row.rating - (x - row.et) / (above.et - row.et) * (row.rating - above.rating));
}

// The needle position (65..95) at which the built-in opponent shifts up.
inline int shiftPointFor(float classTime) {
    const double v = 95.0 - (10.0 - static_cast<double>(classTime)) * 30.0;
    if (!(v < 96.0)) return 95;
    if (v < 65.0) return 65;
    return static_cast<int>(v);
}

}  // namespace tvx::race
