/*
 * Copies the sample game's files into in-memory archives and fills in a ready-made race set-up for
 * tests to use. The sample is built on the first call that needs it and kept in a function-local
 * static, so later copies read the same files. The shared world is filled through the same
 * function that callers use for archives of their own.
 */
#include "race_world.h"

#include "race_fixtures.h"
#include "sample_game.h"

namespace tvx::test {

namespace {

const sampledata::SampleGame& sampleGame() {
    static const sampledata::SampleGame game = sampledata::buildSampleGame();
    return game;
}

}  // namespace

void addRaceWorld(MemoryArchive& archive) {
    const auto wanted = [](const sampledata::GameFile& f) {
        return !f.path.starts_with("mods/") && !f.path.ends_with("/");
    };
    // Two passes over the list add the Folder files before the Archive ones, whatever order the
    // sample lists them in.
    for (const sampledata::Place place : {sampledata::Place::Folder, sampledata::Place::Archive}) {
        for (const sampledata::GameFile& f : sampleGame().files) {
            if (f.place == place && wanted(f)) archive.add(f.path, f.data);
        }
    }
}

const MemoryGame& raceWorld() {
    // Held by pointer and never deleted, so no destructor runs at exit and references stay valid
    // until the program ends.
    static const MemoryGame* world = [] {
        auto* game = new MemoryGame();
        addRaceWorld(*game->archive);
        return game;
    }();
    return *world;
}

race::RaceSetup stripRaceSetup() {
    race::RaceSetup setup;
    setup.kind = race::RaceKind::Quick;
    setup.location = 5;
    setup.carStats = sampleCarStats();
    const auto tuned = [](float rating, float level) {
        race::RaceCar car;
        car.rating = rating;
        car.tuning = {level, level, level, level, level, level, level};
        return car;
    };
    setup.player = tuned(13.5f, 0.5f);
    setup.player.body = "CARA_01";
    setup.player.color = {0.78f, 0.08f, 0.06f};
    setup.player.gloss = 2;
    setup.player.decal = "Paintshop\\CARA_01\\FLAMES_01.TGA";  // matched ignoring case
    setup.player.nitro = 1;
    race::RaceCar opponent = tuned(13.2f, 0.52f);
    opponent.body = "CARB_02";
    opponent.color = {0.1f, 0.3f, 0.8f};
    opponent.gloss = 0;
    opponent.wheels = "RIM_05";
    setup.opponent = opponent;
    setup.opponentEt = 13.5f;
    return setup;
}

}  // namespace tvx::test
