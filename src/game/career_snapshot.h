#pragma once
// The career snapshot: the whole persistent career as a JSON object, with
// the values the rules derive from it (car values and prices, respect
// totals, the calendar split of the hour counter, whether a car can race).
// Self-test scenarios store and compare snapshots, so the keys and value
// kinds are an interface: integers signed, counters and indices unsigned
// where the record holds them unsigned, float fields widened to double.
// Only written, never read back. Texts are the profile's 8-bit bytes: dump
// with nlohmann::json::error_handler_t::replace.

#include <nlohmann/json.hpp>

namespace tvx::game {

class Career;
struct GameData;
struct OwnedCar;
struct PartInstance;

nlohmann::json careerToJson(const Career& career);
// A car object, for owned cars and lot cars.
nlohmann::json carToJson(const Career& career, const OwnedCar& car);
// A part object: "id" and "cur" always, "max", "slot" and "sell_value" only
// for a part of the catalogue.
nlohmann::json partToJson(const GameData& data, const PartInstance& part);

}  // namespace tvx::game
