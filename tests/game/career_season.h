#pragma once
// A scripted season of a career, the same on every run: a new career, the
// cheapest lot car, bought and fitted parts, a paint job, then week by week
// a street race at every map tier in turn, repairs, an event entered and its
// ladder raced on the race day, until 48 weeks have passed. Results follow
// fixed patterns, so the season is a function of the catalogue and the seed.
// The career tests compare its log with a golden text; the benchmark times it.

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "game/career.h"

namespace tvx::game::season {

struct SeasonSummary {
    bool finished = false;  // 48 weeks passed within the round limit
    int rounds = 0;
    int streetRaces = 0;
    std::map<CareerStatus, int> streetRefusals;
    int ladders = 0;  // event ladders raced
    std::array<int, 7> places{};  // by place 0..6 (a lost qualifier counts as 0)
};

// Plays the season for the player name; appends one line per action to
// `log` when it is given.
SeasonSummary runSeason(Career& career, std::string_view playerName, std::string* log = nullptr);

// The career's state as text: money, respect, map tier, times, counts, cars
// with their parts' lives, the shelf, the events and the draws taken.
std::string describeCareer(const Career& career);

}  // namespace tvx::game::season
