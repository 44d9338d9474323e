// The career snapshot on small catalogues: its members and their kinds, the
// derived values with and without a current car, parts outside the
// catalogue, more than fifteen used parts, full name fields and the order
// in which a written snapshot lists its keys.

#include "game/career_snapshot.h"

#include <gtest/gtest.h>

#include "career_fixtures.h"
#include "game/career.h"
#include "game/career_tables.h"

namespace tvx::game {
namespace {

using namespace fixtures;
using nlohmann::json;

// Checks the JSON that careerToJson builds from a career and partToJson from a single part. Each
// test starts from a SnapshotCase, a two-part catalogue whose hood is parts[0] and block parts[1],
// builds a Career on it, sets the state by hand and only then takes the snapshot. The expected
// numbers follow from the parts' life, value and respect, so a change to the addPart arguments
// shifts the results in the tests.
struct SnapshotCase {
    GameData data;
    CareerRng rng;
    std::int32_t hood = -1, block = -1;

    SnapshotCase() {
        const std::int32_t body = addSlot(data, "BODY_01", SlotKind::Body, false);
        const std::int32_t engine = addSlot(data, "ENGINE_00", SlotKind::Engine, true);
        hood = addPart(data, body, "B_Hood", 10, 200, 100, 2.6);
        block = addPart(data, engine, "E_Block", 8, 400, 300, 1.5);
    }
    // Each pair is a catalogue index and the life left: {hood, 5} is a hood at half of its maximum
    // life of 10.
    OwnedCar car(std::initializer_list<std::pair<std::int32_t, std::uint32_t>> parts) const {
        OwnedCar c;
        c.reset();
        c.baseValue = 1000;
        for (const auto& [index, life] : parts) c.fitPart(data, partWithLife(data, index, life));
        return c;
    }
};

TEST(CareerSnapshotTest, MembersKindsAndTheDerivedValues) {
    SnapshotCase t;
    Career career(t.data, t.rng);
    CareerState& s = career.state;
    copyToCharField(s.name, std::string(40, 'N'));
    s.earnedRespect = 4;
    s.bestEt = 100.0f;
    // The seven days take 8, 4, 4, 4, 4, 4 and 8 hours, 36 a week. 137 hours are thus week 3 with
    // 29 left, and since day 6 starts at hour 28, the day is 6.
    s.hours = 36 * 3 + 29;
    s.events.push_back(CalendarEvent{});
    s.events[0].week = 3;
    s.events[0].title = 2;
    s.cars.push_back(t.car({{t.hood, 5}, {t.block, 8}}));
    s.cars[0].bestEt = 12.345678;
    s.currentCar = 0;

    const json j = careerToJson(career);
    EXPECT_EQ(j.size(), 28u);
    EXPECT_FALSE(j.contains("first_time_flags"));
    EXPECT_EQ(j["name"], std::string(40, 'N'));
    // The kind needs its own check: nlohmann's is_number_integer also accepts unsigned values, and
    // its comparison treats 3 and 3u as equal.
    EXPECT_TRUE(j["money"].is_number_integer() && !j["money"].is_number_unsigned());
    EXPECT_TRUE(j["hours"].is_number_unsigned());
    EXPECT_TRUE(j["best_et"].is_number_float());
    EXPECT_EQ(j["best_et"], 100.0);
    // The sum 4.1 becomes 4; truncating each part first would give 2 + 1 = 3.
    EXPECT_EQ(j["car_respect"], 4) << "2.6 + 1.5 truncated once";
    EXPECT_EQ(j["total_respect"], 8);
    EXPECT_EQ(j["has_car"], true);
    EXPECT_EQ(j["week"], 3u);
    EXPECT_EQ(j["day"], 6u);
    EXPECT_EQ(j["race_day"], true);
    EXPECT_EQ(j["racer_wins"].size(), 50u);
    ASSERT_EQ(j["events"].size(), 1u);
    EXPECT_EQ(j["events"][0].size(), 6u);
    EXPECT_EQ(j["events"][0]["name"], std::string(eventTitle(2)));

    const json& car = j["cars"][0];
    EXPECT_EQ(car.size(), 16u);
    EXPECT_EQ(car["best_et"], 12.345678) << "a car's ET is the double as stored";
    // Life counts here but not in lot_price: the hood at 5 of 10 adds 50 and the full block 300,
    // which makes 1350 against 1400.
    EXPECT_EQ(car["value"], carValue(t.data, s.cars[0]));
    EXPECT_EQ(car["lot_price"], 1000 + 100 + 300);
    EXPECT_EQ(car["raceable"], true);
    // A part sells for 75 percent of its price times the share of life left: 200 at 5 of 10 gives
    // 75.
    EXPECT_EQ(car["parts"][0], (json{{"id", "B_Hood"}, {"cur", 5u}, {"max", 10u}, {"slot", "BODY_01"},
                                     {"sell_value", t.data.parts[0].resalePrice(5)}}));
    ASSERT_EQ(j["lot"].size(), 6u);
    EXPECT_EQ(j["lot"][0].size(), 18u);

    // A plain nlohmann::json object keeps its keys sorted, so the written order is alphabetical,
    // not the order of insertion.
    const std::string text = j.dump();
    EXPECT_LT(text.find("\"best_et\""), text.find("\"car_respect\""));
    EXPECT_LT(text.find("\"cars\""), text.find("\"covers\""));
}

TEST(CareerSnapshotTest, TheCurrentCarDecidesHasCarAndRespect) {
    SnapshotCase t;
    Career career(t.data, t.rng);
    CareerState& s = career.state;
    s.earnedRespect = 7;
    const struct {
        int cars;
        std::int32_t current;
        bool hasCar;
        // Index 5 with two cars still counts as having a car and takes the respect of the first,
        // 2.6 cut to 2. With no cars, index 0 gives none.
        std::int32_t carRespect;
    } cases[] = {{0, -1, false, 0}, {0, 0, false, 0}, {2, -1, false, 0}, {2, 1, true, 1}, {2, 5, true, 2}};
    for (const auto& c : cases) {
        s.cars.clear();
        if (c.cars) {
            s.cars.push_back(t.car({{t.hood, 10}}));  // respect 2.6: the first car
            s.cars.push_back(t.car({{t.block, 8}}));  // respect 1.5
        }
        s.currentCar = c.current;
        const json j = careerToJson(career);
        EXPECT_EQ(j["has_car"], c.hasCar) << c.cars << " cars, current " << c.current;
        EXPECT_EQ(j["car_respect"], c.carRespect) << c.cars << " cars, current " << c.current;
        EXPECT_EQ(j["total_respect"], 7 + c.carRespect);
        EXPECT_EQ(j["current_car"], c.current);
    }
}

TEST(CareerSnapshotTest, PartsOutsideTheCatalogueAndLongUsedPartLots) {
    SnapshotCase t;
    Career career(t.data, t.rng);
    CareerState& s = career.state;
    PartInstance none;
    copyToCharField(none.name, "NONE");
    s.usedParts.assign(17, none);
    s.usedParts[1] = partWithLife(t.data, t.hood, 4);
    s.usedPartSold.fill(1);
    const json j = careerToJson(career);
    ASSERT_EQ(j["used_parts"].size(), 17u);
    // An unknown part has no max, slot or price, as those come from the catalogue.
    EXPECT_EQ(j["used_parts"][0], (json{{"id", "NONE"}, {"cur", 0u}, {"sold", 1u}}));
    EXPECT_EQ(j["used_parts"][1]["price"], t.data.parts[0].usedLotPrice());
    EXPECT_EQ(j["used_parts"][14]["sold"], 1u);
    EXPECT_EQ(j["used_parts"][15]["sold"], 0u) << "past the fifteen flags";
    // On its own a part has no sold member; only the used-part list adds it.
    EXPECT_EQ(partToJson(t.data, none), (json{{"id", "NONE"}, {"cur", 0u}}));
}

}  // namespace
}  // namespace tvx::game
