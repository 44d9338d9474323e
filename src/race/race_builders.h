#pragma once
// The race's cars and set-ups built from the career: the level of a location,
// the car statistics from the game files, a RaceCar from an opponent, a
// street racer or a career car, and whole set-ups for a showroom view, a quick
// race, a street race and the runs of a dragstrip event. Invalid indices fall
// back to the default car's values; nothing here fails or logs.
//
// Random draws come from the career's generator in a fixed order: the
// career's own (opponents) first, then the burnout sample, then the
// opponent's time spread.

#include <cstdint>
#include <string>

#include "race/car_stats.h"
#include "race/race_setup.h"

namespace tvx::core {
class Vfs;
}
namespace tvx::game {
struct GameData;
struct OwnedCar;
struct RaceOpponent;
class Career;
}  // namespace tvx::game

namespace tvx::race {

// TRACK_TEST_00.LVL below 1, TRACK_01.LVL .. TRACK_04.LVL, TRACK_DRAG_01.LVL
// from 5 on.
std::string trackLevelName(std::int32_t location);

// cfg/carstats.ini parsed; the rows it lacks (all of them without the file)
// stay zero.
CarStatsTable loadCarStats(const core::Vfs& vfs);

RaceCar raceCarFromOpponent(const game::GameData& data, const game::RaceOpponent& opponent);
// Tuning summed over the car's parts and tweaks; rating 180 + 700 x hp.
RaceCar raceCarFromCareerCar(const game::Career& career, const game::OwnedCar& car);
// The career's current car, or the default car without one.
RaceCar currentRaceCar(const game::Career& career);

RaceSetup makeShowroomSetup(game::Career& career, const core::Vfs& vfs, const game::OwnedCar& car);
RaceSetup makeQuickRaceSetup(game::Career& career, const core::Vfs& vfs);
// The street racer of that catalogue index as the opponent; none for an index
// outside the catalogue.
RaceSetup makeStreetRaceSetup(game::Career& career, const core::Vfs& vfs, std::int32_t racer, std::int32_t location);
// The qualifying run (kind 6) while the career's event is at stage 0, else a
// stage race (kind 7).
RaceSetup makeDragstripSetup(game::Career& career, const core::Vfs& vfs, std::int32_t etClass);

}  // namespace tvx::race
