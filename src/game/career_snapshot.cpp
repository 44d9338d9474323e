/*
 * Builds a JSON picture of a career from const references. careerToJson is the root: it gathers
 * cars, shelf, events and both lots into arrays, then joins them with the plain counters. Garage
 * and lot cars share carToJson, and parts wherever they lie share partToJson; the lot helpers add
 * sale details to those objects. Prices, respect and raceability are not stored values but are
 * computed by the career's own rules during the call.
 */
#include "game/career_snapshot.h"

#include "game/career.h"
#include "game/career_calendar.h"
#include "game/career_tables.h"
#include "game/game_data.h"
#include "game/text_helpers.h"

namespace tvx::game {

using nlohmann::json;

namespace {

template <class T, std::size_t N>
json arrayOf(const std::array<T, N>& values) {
    json out = json::array();
    for (const T& v : values) {
        // Floats are widened to double, so 0.1f appears as 0.10000000149011612 instead of a
        // rounded 0.1.
        if constexpr (std::is_floating_point_v<T>) {
            out.push_back(static_cast<double>(v));
        } else {
            out.push_back(v);
        }
    }
    return out;
}

json eventToJson(const CalendarEvent& e) {
    return {
        {"week", e.week},
        {"title", static_cast<std::uint32_t>(e.title)},
        {"name", std::string(eventTitle(e.title))},
        {"registered", e.registered},
        {"bracket", e.bracket},
        {"place", static_cast<std::uint32_t>(e.place)},
    };
}

json lotToJson(const Career& career) {
    json lot = json::array();
    const CareerState& s = career.state;
    for (std::size_t i = 0; i < s.lot.size(); ++i) {
        json car = carToJson(career, s.lot[i]);
        // lotSold and lotImage run parallel to lot, so index i must mean the same car in all
        // three. Sold cars stay in the output with their flag set.
        car["sold"] = s.lotSold[i];
        car["image"] = static_cast<std::uint32_t>(s.lotImage[i]);
        lot.push_back(std::move(car));
    }
    return lot;
}

json usedPartsToJson(const Career& career) {
    json parts = json::array();
    const CareerState& s = career.state;
    for (std::size_t i = 0; i < s.usedParts.size(); ++i) {
        const PartInstance& part = s.usedParts[i];
        json entry = partToJson(career.data(), part);
        // The key is left out for a part the catalogue does not know, so a reader must allow for
        // its absence.
        if (const CatalogPart* p = part.catalogPart(career.data())) entry["price"] = p->usedLotPrice();
        // The part list may be longer than the 15 sold flags. Entries beyond them report 0,
        // although buyUsedPart refuses those positions.
        entry["sold"] = i < s.usedPartSold.size() ? s.usedPartSold[i] : 0u;
        parts.push_back(std::move(entry));
    }
    return parts;
}

}  // namespace

json partToJson(const GameData& data, const PartInstance& part) {
    json out = {{"id", stringFromCharField(part.name)}, {"cur", part.life}};
    // id and cur are present for any part; max, slot and sell_value need a catalogue entry and are
    // otherwise missing.
    if (const CatalogPart* p = part.catalogPart(data)) {
        out["max"] = p->maxLife;
        out["slot"] = p->slotName;
        out["sell_value"] = p->resalePrice(part.life);
    }
    return out;
}

json carToJson(const Career& career, const OwnedCar& car) {
    // Started as an explicit array because a default json value is null, which is what a car
    // without parts would otherwise show.
    json parts = json::array();
    for (const PartInstance& part : car.parts) parts.push_back(partToJson(career.data(), part));
    return {
        {"name", stringFromCharField(car.name)},
        {"ini", stringFromCharField(car.ini)},
        {"gencar", car.gencar},
        {"value", carValue(career.data(), car)},
        {"lot_price", carLotPrice(career.data(), car)},
        {"base_value", car.baseValue},
        {"gloss", static_cast<std::uint32_t>(car.gloss)},
        {"decal", static_cast<std::uint32_t>(car.decal)},
        {"decal_name", stringFromCharField(car.decalName)},
        {"rgb", arrayOf(car.rgb)},
        {"best_et", car.bestEt},
        {"best_mph", car.bestMph},
        {"hours_worked", car.hoursWorked},
        {"tweaks", arrayOf(car.tweaks)},
        {"raceable", career.isCarRaceable(car)},
        {"parts", std::move(parts)},
    };
}

json careerToJson(const Career& career) {
    const CareerState& s = career.state;
    const GameData& data = career.data();
    json cars = json::array(), shelf = json::array(), events = json::array();
    for (const OwnedCar& car : s.cars) cars.push_back(carToJson(career, car));
    for (const PartInstance& part : s.shelf) shelf.push_back(partToJson(data, part));
    for (const CalendarEvent& e : s.events) events.push_back(eventToJson(e));
    json lot = lotToJson(career);
    json usedParts = usedPartsToJson(career);
    // Split once, so week, day and hour come from the same reading of the hour counter.
    const CalendarTime when = splitCalendarHours(s.hours);
    // current_car is the raw stored index, while has_car and car_respect go through
    // findCurrentCar. With two cars and a stored index of 5, the output shows 5, has_car is true
    // and the respect is that of the first car.
    return {
        {"name", stringFromCharField(s.name)},
        {"money", s.money},
        {"respect_level", s.respectLevel},
        {"earned_respect", s.earnedRespect},
        {"car_respect", s.carRespect(data)},
        {"total_respect", s.totalRespect(data)},
        {"best_et", static_cast<double>(s.bestEt)},
        {"racer_wins", arrayOf(s.racerWins)},
        {"race_wins", s.raceWins},
        {"race_losses", s.raceLosses},
        {"penalty_tier", s.penaltyTier},
        {"current_car", s.currentCar},
        {"has_car", s.findCurrentCar() != nullptr},
        {"hours", s.hours},
        {"week", when.week},
        {"day", when.day},
        {"hour", when.hour},
        {"race_day", career.raceDayStatus()},
        {"place_counts", arrayOf(s.placeCounts)},
        {"lifetime_earnings", s.lifetimeEarnings},
        {"covers_dir", stringFromCharField(s.coversDir)},
        {"covers", s.covers},
        {"map_tier", s.mapTier},
        {"cars", std::move(cars)},
        {"shelf", std::move(shelf)},
        {"events", std::move(events)},
        {"lot", std::move(lot)},
        {"used_parts", std::move(usedParts)},
    };
}

}  // namespace tvx::game
