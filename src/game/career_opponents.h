#pragma once
// The opponents the career hands to the race set-up builders: one opponent
// car, the two entrants of a quick race, and the six street racers of a map
// location with the prize part one of them offers. Every choice is a draw of
// the career's generator, in a fixed order.

#include <array>
#include <cstdint>
#include <string>

#include "game/career_records.h"

namespace tvx::game {

class Career;

// One opponent car.
struct RaceOpponent {
    float targetEt = 0;        // the elapsed time in seconds it aims for
    std::int32_t carIndex = 0; // catalogue car; -1 when the catalogue has none to give
    std::string carIni;        // the catalogue car's file name
    std::int32_t tyre = 0;     // 0..7, into the catalogue's tyre list
    std::array<float, 3> tuning{};  // each 0.00 .. 1.00 in steps of 0.01
    std::int32_t engineClass = 0;   // 1..3
    std::int32_t hasPaint = 0;      // 1 when a paint image was chosen
    std::string paintImage = "NONE";
    std::int32_t engine17 = 0;  // 1 when it counts as fitted with a part of ENGINE_17
    float rating = 0;           // etRating of targetEt, 0..1
};

// The two cars of a quick race.
struct RaceEntrants {
    std::int32_t location = 0;  // 0..5
    float targetEt = 0;
    RaceOpponent first;   // engine17 always 1
    RaceOpponent second;
};

// The street racers of one map location. The racer of slot s is catalogue
// racer racerSlots[s] + 10 x tier.
struct StreetRoster {
    std::int32_t tier = 0;        // 0..4
    std::int32_t rosterMood = 0;  // 0..9; no rule reads it
    std::array<std::int32_t, 6> racerSlots{};  // six distinct numbers 0..9
    std::int32_t prizeSlot = 0;   // 0..5: the slot whose race carries the prize
    PartInstance prizePart;       // index -1 when none
};

// An opponent car for a target time: a catalogue car that is not special,
// tyre, tuning, engine class and maybe a paint image. Without such a car in
// reach of a draw the opponent has none (carIndex -1, no paint); the other
// draws are taken all the same.
RaceOpponent makeOpponent(Career& career, float targetEt);
// The opponent of the event ladder's next heat, around the bracket's time;
// sets the pending kind (6 for the qualifying heat, else 7).
RaceOpponent makeEventOpponent(Career& career);
// A quick race at a random location and time; the pending kind becomes 5, so
// its result leaves the career untouched.
RaceEntrants makeQuickRace(Career& career);
// Six racers of the location (tier clamped to 0..4) and a prize part.
StreetRoster makeLocationRoster(Career& career, std::int32_t tier);

// The car's best time becomes et when it is positive and lower; a best time
// below 6 s afterwards becomes 90. The car's best time.
double updateCarBestEt(OwnedCar& car, double et);
// The car's best trap speed becomes mph when it is higher.
void updateCarBestMph(OwnedCar& car, double mph);

}  // namespace tvx::game
