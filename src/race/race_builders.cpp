/*
 * Turns career and catalogue data into the RaceSetup a race starts from. Each source of a car, be
 * it a street racer, a generated opponent or an owned car, has its own converter to RaceCar, and
 * the make functions join these cars with the car statistics and a burnout sample. They share the
 * career's random generator, so moving a call that draws from it changes the outcome of a given
 * random sequence. Converters start from a default RaceCar and overwrite only what they can look
 * up.
 */
#include "race/race_builders.h"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "core/vfs.h"
#include "game/career.h"
#include "game/career_opponents.h"
#include "game/game_data.h"
#include "game/text_helpers.h"

namespace tvx::race {

namespace {

const char* const kDefaultWheels = "Stock_B";

// Negative values are refused before the cast to unsigned, and an empty table accepts no index at
// all.
bool validIndex(std::int32_t index, std::size_t size) {
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

std::string wheelsAt(const game::GameData& data, std::int32_t index) {
    return validIndex(index, data.tyres.size()) ? data.tyres[static_cast<std::size_t>(index)] : kDefaultWheels;
}

TuningFactors uniformTuning(float level) { return clampTuning({level, level, level, level, level, level, level}); }

// The street racer's car: its catalogue car, colour, decal and wheels, and
// every factor at the rating of its elapsed time.
RaceCar raceCarFromRacer(const game::GameData& data, const game::CatalogRacer& racer) {
    RaceCar car;
    if (validIndex(racer.number6, data.cars.size())) car.body = data.cars[static_cast<std::size_t>(racer.number6)].model;
    car.color = racer.numbers8to10;
    car.gloss = racer.number11;
    // A decal needs three things: the flag, a decal list under the upper-cased model name, and an
    // index inside that list. If one is missing the car keeps its default decal.
    if (racer.hasText12 != 0) {
        // A model without decals has an empty list.
        const std::vector<std::string>* decals = data.entryFor(game::toUpper(car.body));
        if (decals != nullptr && validIndex(racer.text12Number, decals->size())) {
            car.decal = (*decals)[static_cast<std::size_t>(racer.text12Number)];
        }
    }
    car.wheels = wheelsAt(data, racer.number7);
    // The catalogue gives an elapsed time: etRating turns it into one level for all seven factors,
    // while rating keeps the time itself.
    car.tuning = uniformTuning(etRating(racer.number2));
    car.rating = racer.number2;
    car.nitro = 1;
    return car;
}

void loadStats(RaceSetup& setup, const core::Vfs& vfs) { setup.carStats = loadCarStats(vfs); }

// Takes exactly one draw from the generator and gives 0, 1 or 2.
void drawBurnout(RaceSetup& setup, game::Career& career) {
    setup.burnoutSound = static_cast<std::int32_t>(career.rng().draw() % 3);
}

// The opponent's statistics stay at its nominal time; its driver gets a
// class time up to 0.5 s faster.
void spreadOpponentTime(RaceSetup& setup, game::Career& career) {
    // Without an opponent nothing is drawn, so the generator then stands one draw earlier than
    // after a race with one.
    if (!setup.opponent) return;
    // Copied before the reduction below: a rating of 12.0 with 3 steps leaves opponentEt at 12.0
    // and the driver at 11.7.
    setup.opponentEt = setup.opponent->rating;
    const std::uint32_t steps = career.rng().draw() % 6;
    setup.opponent->rating = static_cast<float>(static_cast<double>(setup.opponent->rating) - steps * 0.1);
}

}  // namespace

std::string trackLevelName(std::int32_t location) {
    if (location < 1) return "TRACK_TEST_00.LVL";
    if (location <= 4) return fmt::format("TRACK_{:02d}.LVL", location);
    return "TRACK_DRAG_01.LVL";
}

CarStatsTable loadCarStats(const core::Vfs& vfs) {
    CarStatsTable table;
    if (const std::optional<std::string> text = vfs.readText("cfg/carstats.ini")) {
        parseCarStats(*text, table);  // what a short or broken file leaves unread stays zero
    }
    return table;
}

RaceCar raceCarFromOpponent(const game::GameData& data, const game::RaceOpponent& opponent) {
    RaceCar car;
    if (validIndex(opponent.carIndex, data.cars.size())) {
        car.body = data.cars[static_cast<std::size_t>(opponent.carIndex)].model;
    }
    car.color = opponent.tuning;  // the opponent's three colour values
    car.gloss = opponent.engineClass;
    // The name NONE means no decal even when the paint flag is set.
    if (opponent.hasPaint != 0 && opponent.paintImage != "NONE") car.decal = opponent.paintImage;
    car.wheels = wheelsAt(data, opponent.tyre);
    // Two separate values of the opponent: its rating sets the tuning level, its target time
    // becomes the car's rating.
    car.tuning = uniformTuning(opponent.rating);
    car.rating = opponent.targetEt;
    car.nitro = opponent.engine17;
    return car;
}

RaceCar raceCarFromCareerCar(const game::Career& career, const game::OwnedCar& owned) {
    const game::GameData& data = career.data();
    RaceCar car;
    // Both text fields may fill their whole width without a terminator.
    const std::int32_t catalogueCar = data.findCarNoCase(game::stringFromCharField(owned.ini));
    if (catalogueCar >= 0) car.body = data.cars[static_cast<std::size_t>(catalogueCar)].model;
    car.color = owned.rgb;
    car.gloss = owned.gloss;
    if (owned.decal != 0) car.decal = game::stringFromCharField(owned.decalName);

    std::vector<TuningFactors> parts;
    for (const game::PartInstance& part : owned.parts) {
        const game::CatalogPart* p = part.catalogPart(data);
        // A part without a catalogue entry adds nothing to the sum.
        if (p == nullptr) continue;
        const auto& v = p->raceParams;
        // The braces fill TuningFactors by position, so the order of the seven parameters must
        // match the order of its fields.
        parts.push_back({static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                         static_cast<float>(v[3]), static_cast<float>(v[4]), static_cast<float>(v[5]),
                         static_cast<float>(v[6])});
    }
    const std::array<float, 3> tweaks{static_cast<float>(owned.tweaks[0]), static_cast<float>(owned.tweaks[1]),
                                      static_cast<float>(owned.tweaks[2])};
    car.tuning = sumTuning(parts, tweaks, career.isCarRaceable(owned));
    // An hp factor of 0.5 gives 180 + 350 = 530. For opponents the same field holds an elapsed
    // time, so spreadOpponentTime must not be applied to a car built here.
    car.rating = static_cast<float>(180 + 700 * static_cast<double>(car.tuning.hp));

    const std::int32_t nitroSlot = data.findSlot("ENGINE_17");
    car.nitro = nitroSlot >= 0 && owned.findSlotPart(data, nitroSlot) >= 0 ? 1 : 0;

    car.wheels = kDefaultWheels;
    const std::int32_t wheelSlot = data.findSlot("CHASSIS_04");
    // A missing slot gives -1 as an empty one does, so the parts are indexed only for a wheel that
    // is fitted.
    const std::int32_t fitted = wheelSlot >= 0 ? owned.findSlotPart(data, wheelSlot) : -1;
    if (fitted >= 0) {
        const game::CatalogPart* tyre = owned.parts[static_cast<std::size_t>(fitted)].catalogPart(data);
        // A fitted wheel counts only if the tyre table has its name; otherwise the default wheels
        // stay.
        if (tyre != nullptr && data.findTyre(tyre->name) >= 0) car.wheels = tyre->name;
    }
    return car;
}

RaceCar currentRaceCar(const game::Career& career) {
    const game::OwnedCar* car = career.state.findCurrentCar();
    return car != nullptr ? raceCarFromCareerCar(career, *car) : RaceCar{};
}

RaceSetup makeShowroomSetup(game::Career& career, const core::Vfs& vfs, const game::OwnedCar& car) {
    RaceSetup setup;
    setup.kind = RaceKind::Showroom;
    setup.location = 5;
    setup.levelFile = "AUTOSALES.LVL";
    setup.player = raceCarFromCareerCar(career, car);
    loadStats(setup, vfs);
    // A showroom view has no opponent and no time spread, yet it still takes the burnout draw from
    // the career.
    drawBurnout(setup, career);
    return setup;
}

RaceSetup makeQuickRaceSetup(game::Career& career, const core::Vfs& vfs) {
    // Has to come first, since it draws the entrants from the career's generator. The player
    // drives the first of them, not the career's own car.
    const game::RaceEntrants entrants = game::makeQuickRace(career);
    RaceSetup setup;
    setup.kind = RaceKind::Quick;
    setup.location = entrants.location;
    setup.player = raceCarFromOpponent(career.data(), entrants.first);
    setup.opponent = raceCarFromOpponent(career.data(), entrants.second);
    loadStats(setup, vfs);
    drawBurnout(setup, career);
    spreadOpponentTime(setup, career);
    return setup;
}

RaceSetup makeStreetRaceSetup(game::Career& career, const core::Vfs& vfs, std::int32_t racer,
                              std::int32_t location) {
    const game::GameData& data = career.data();
    RaceSetup setup;
    setup.kind = RaceKind::Street;
    setup.location = location;
    setup.player = currentRaceCar(career);
    if (validIndex(racer, data.racers.size())) {
        setup.opponent = raceCarFromRacer(data, data.racers[static_cast<std::size_t>(racer)]);
    }
    loadStats(setup, vfs);
    drawBurnout(setup, career);
    spreadOpponentTime(setup, career);
    return setup;
}

RaceSetup makeDragstripSetup(game::Career& career, const core::Vfs& vfs, std::int32_t etClass) {
    RaceSetup setup;
    setup.kind = career.eventStage != 0 ? RaceKind::EventStage : RaceKind::Qualifying;
    setup.location = 5;
    setup.player = currentRaceCar(career);
    // The opponent is made before drawBurnout and spreadOpponentTime run, which keeps the draws in
    // their fixed order.
    setup.opponent = raceCarFromOpponent(career.data(), game::makeEventOpponent(career));
    setup.etClass = etClass;
    loadStats(setup, vfs);
    drawBurnout(setup, career);
    spreadOpponentTime(setup, career);
    return setup;
}

}  // namespace tvx::race
