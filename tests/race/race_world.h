#pragma once
// The whole sample game in memory for the race's presentation tests: its
// tracks, cars, effects, HUD, font and engine sounds, made once per test
// program and shared (read only), and the set-ups of the races the tests
// draw.

#include "memory_archive.h"
#include "race/race_setup.h"

namespace tvx::test {

// Every file of the sample game under its path (folder files under theirs;
// the mod folders left out).
const MemoryGame& raceWorld();
// Adds those files to another archive.
void addRaceWorld(MemoryArchive& archive);

// A quick race on the drag strip (location 5): car A for the player (red,
// flames decal, nitrous) against car B (blue candy paint, gold rims), with
// the sample game's car statistics and a fixed driver's pace.
race::RaceSetup stripRaceSetup();

}  // namespace tvx::test
