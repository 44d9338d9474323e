#pragma once
// Calendar arithmetic and the event ladder's places. A week has 36 hours:
// day 0 hours 0..7, days 1 to 5 four hours each, day 6 (the race day) hours
// 28..35; a year has 48 weeks and the championship tour is in week 20.

#include <array>
#include <cstdint>

namespace tvx::game {

inline constexpr std::uint32_t kHoursPerWeek = 36;
inline constexpr std::uint32_t kWeeksPerYear = 48;
inline constexpr std::uint32_t kTourWeek = 20;
inline constexpr std::uint32_t kRaceDayHour = 28;

struct CalendarTime {
    std::uint32_t week = 0;
    std::uint32_t day = 0;
    std::uint32_t hour = 0;  // within the day
};

CalendarTime splitCalendarHours(std::uint32_t hours);

// The finishing place of an event ladder from the heats run (stage) and the
// heats won: -1 after a lost qualifying heat, 0 for a stage outside 0..4
// (with the qualifying heat won).
std::int32_t eventPlaceFromResult(std::int32_t stage, const std::array<std::uint32_t, 4>& won);

}  // namespace tvx::game
