// The career's records, its generator and the small accessors every rule
// shares.

#include "game/career.h"

#include <gtest/gtest.h>

#include <limits>

#include "career_fixtures.h"

namespace tvx::game {
namespace {

using namespace fixtures;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// One required engine slot, an optional body slot and two parts each.
struct TwoSlots {
    GameData data;
    std::int32_t engine, body;
    std::int32_t engineA, engineB, bodyA, bodyB;
    // The order of the calls matters: engineA becomes part 0 and engineB part 1, and a test below
    // compares engineB with data.parts[1] directly.
    TwoSlots() {
        engine = addSlot(data, "ENGINE_00", SlotKind::Engine, true);
        body = addSlot(data, "BODY_01", SlotKind::Body, false);
        engineA = addPart(data, engine, "E_A", 5, 100, 100, 2.6);
        engineB = addPart(data, engine, "E_B", 5, 100, 100, 2.6);
        bodyA = addPart(data, body, "B_A", 3, 100, 100, 2.6);
        bodyB = addPart(data, body, "B_B", 3);
    }
};

TEST(CareerRecordsTest, GeneratorDrawsTheFixedSequenceAndCountsDraws) {
    CareerRng rng;
    EXPECT_EQ(rng.draw(), 41u);
    EXPECT_EQ(rng.draw(), 18467u);
    EXPECT_EQ(rng.draw(), 6334u);
    EXPECT_EQ(rng.draws, 3u);
    // The braces set every bit of the state and a draw count of 0. Even from there a draw must
    // stay within 15 bits.
    CareerRng high{0xffffffffu, 0};
    EXPECT_LE(high.draw(), 32767u);
}

TEST(CareerRecordsTest, StatusNames) {
    // The names stand in the numeric order of CareerStatus, since the loop casts 0 to 7 to the
    // enum; a status added in the middle would shift them.
    const char* names[] = {"ok",          "no_money",          "no_car",  "bad_index", "already_sold",
                           "not_allowed", "need_custom_paint", "no_event"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(careerStatusName(static_cast<CareerStatus>(i)), names[i]);
    EXPECT_EQ(careerStatusName(static_cast<CareerStatus>(8)), "?");
    EXPECT_EQ(careerStatusName(static_cast<CareerStatus>(-1)), "?");
}

TEST(CareerRecordsTest, PartInstancesFromTheCatalogue) {
    TwoSlots t;
    const std::string longName(85, 'x');
    const std::int32_t longPart = addPart(t.data, t.body, longName, 7);

    const PartInstance a = makePartInstance(t.data, t.engineB);
    EXPECT_EQ(a.index, t.engineB);
    EXPECT_EQ(text(a.name), "E_B");
    EXPECT_EQ(a.life, 5u);
    EXPECT_EQ(a.reserved, 0u);
    EXPECT_EQ(a.catalogPart(t.data), &t.data.parts[1]);

    const PartInstance full = makePartInstance(t.data, longPart);
    // The field cuts the 85 characters to 80. Comparing from begin to end covers every byte, so a
    // terminator written into the last one would fail here.
    EXPECT_EQ(std::string(full.name.begin(), full.name.end()), std::string(80, 'x')) << "80 bytes, no terminator";

    for (std::int32_t bad : {-1, -7, static_cast<std::int32_t>(t.data.parts.size())}) {
        const PartInstance none = makePartInstance(t.data, bad);
        EXPECT_EQ(none.index, -1) << bad;
        EXPECT_EQ(text(none.name), "") << bad;
        EXPECT_EQ(none.life, 0u) << bad;
        EXPECT_EQ(none.catalogPart(t.data), nullptr);
    }
}

TEST(CareerRecordsTest, FittingReplacesThePartOfTheSameSlot) {
    TwoSlots t;
    OwnedCar car;
    car.reset();
    EXPECT_EQ(text(car.name), "Default Car Name");
    PartInstance unknown;
    copyToCharField(unknown.name, "NONE");

    // After four fits the list is E_A NONE B_A NONE. Fitting E_B removes E_A from the front, which
    // moves the others down by one, and appends the new part. Positions taken before a fit are
    // therefore no longer valid after it.
    car.fitPart(t.data, makePartInstance(t.data, t.engineA));
    car.fitPart(t.data, unknown);
    car.fitPart(t.data, makePartInstance(t.data, t.bodyA));
    car.fitPart(t.data, unknown);
    car.fitPart(t.data, makePartInstance(t.data, t.engineB));
    std::string names;
    for (const PartInstance& p : car.parts) names += text(p.name) + " ";
    EXPECT_EQ(names, "NONE B_A NONE E_B ") << "the new engine part goes last, parts without a catalogue part stay";
    EXPECT_EQ(car.findSlotPart(t.data, t.engine), 3);
    EXPECT_EQ(car.findSlotPart(t.data, t.body), 1);
    EXPECT_EQ(car.findSlotPart(t.data, 7), -1);

    car.reset();
    EXPECT_TRUE(car.parts.empty());
}

TEST(CareerRecordsTest, CurrentCarAndItsSelection) {
    TwoSlots t;
    CareerRng rng;
    Career career(t.data, rng);
    CareerState& s = career.state;
    EXPECT_EQ(s.currentCarRecord(), nullptr);
    s.cars.resize(2);
    // Index 5 lies outside two cars. findCurrentCar falls back to the first car and leaves the
    // index alone, while currentCarRecord also writes the corrected 0 back. With -1 there is no
    // selection, and the result is null although cars exist.
    s.currentCar = 5;
    EXPECT_EQ(s.findCurrentCar(), &s.cars[0]);
    EXPECT_EQ(s.currentCar, 5);
    EXPECT_EQ(s.currentCarRecord(), &s.cars[0]);
    EXPECT_EQ(s.currentCar, 0);
    s.currentCar = -1;
    EXPECT_EQ(s.currentCarRecord(), nullptr);

    struct Case {
        std::size_t cars;
        std::int32_t from;
        std::int32_t next, previous;
    };
    // Steps wrap at both ends, so three cars go from 2 on to 0 and from 0 back to 2, and -1 enters
    // at either end. An empty garage leaves the index as it was. From kMax with two cars, nextCar
    // gives 0 without overflowing, while previousCar only subtracts one and does not clamp to the
    // garage.
    const Case cases[] = {
        {3, 0, 1, 2}, {3, 2, 0, 1}, {3, -1, 0, 2}, {0, -1, -1, -1}, {0, 0, 0, 0}, {2, kMax, 0, kMax - 1},
    };
    for (const Case& c : cases) {
        s.cars.assign(c.cars, OwnedCar{});
        s.currentCar = c.from;
        career.nextCar();
        EXPECT_EQ(s.currentCar, c.next) << c.cars << " cars from " << c.from;
        s.currentCar = c.from;
        career.previousCar();
        EXPECT_EQ(s.currentCar, c.previous) << c.cars << " cars from " << c.from;
    }

    s.cars.clear();
    s.currentCar = -1;
    career.ensureCarSelected();
    EXPECT_EQ(s.currentCar, -1);
    s.cars.resize(1);
    career.ensureCarSelected();
    EXPECT_EQ(s.currentCar, 0);
}

TEST(CareerRecordsTest, RespectOfTheCurrentCarIsTruncatedOnceAtTheEnd) {
    TwoSlots t;
    CareerRng rng;
    Career career(t.data, rng);
    CareerState& s = career.state;
    s.earnedRespect = 10;
    EXPECT_EQ(s.totalRespect(t.data), 10) << "no current car";
    OwnedCar car;
    car.fitPart(t.data, makePartInstance(t.data, t.engineA));
    car.fitPart(t.data, makePartInstance(t.data, t.bodyA));
    s.cars.push_back(car);
    s.currentCar = 0;
    // The two parts add up to 2.6 + 2.6 = 5.2, which truncates to 5. Truncating each part first
    // would give 2 + 2 = 4.
    EXPECT_EQ(s.carRespect(t.data), 5);
    EXPECT_EQ(s.totalRespect(t.data), 15);
    EXPECT_EQ(career.updateRespectLevel(), 0);
    s.earnedRespect = 50;
    EXPECT_EQ(career.updateRespectLevel(), 3);
    EXPECT_EQ(s.respectLevel, 3);

    s.penaltyTier = 4;
    career.clampPenaltyTier();
    EXPECT_EQ(s.penaltyTier, 3);
    s.penaltyTier = 1;
    career.clampPenaltyTier();
    EXPECT_EQ(s.penaltyTier, 1);

    s.earnedRespect = kMax;
    // The sum is kMax + 5: the first step lands on kMin, the other four lead to kMin + 4.
    EXPECT_EQ(s.totalRespect(t.data), kMin + 4) << "wraps as two's complement";
}

TEST(CareerRecordsTest, MoneyAndEarningsWrapAtTheirLimits) {
    GameData data;
    CareerRng rng;
    Career career(data, rng);
    CareerState& s = career.state;
    s.money = 1000;
    // A negative amount lowers the money but leaves the lifetime earnings alone, which grow with
    // income only.
    career.addMoney(-300);
    EXPECT_EQ(s.money, 700);
    EXPECT_EQ(s.lifetimeEarnings, 0);
    career.addMoney(300);
    EXPECT_EQ(s.lifetimeEarnings, 300);

    s.money = kMax;
    s.lifetimeEarnings = kMax - 1;
    // Both sums pass the top on their own: kMax + 3 becomes kMin + 2, and kMax - 1 + 3 becomes
    // kMin + 1.
    career.addMoney(3);
    EXPECT_EQ(s.money, kMin + 2);
    EXPECT_EQ(s.lifetimeEarnings, kMin + 1);
    s.money = kMin;
    career.addMoney(-1);
    EXPECT_EQ(s.money, kMax);
}

TEST(CareerRecordsTest, CoversStopAtTen) {
    GameData data;
    CareerRng rng;
    Career career(data, rng);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(career.addCover());
    EXPECT_FALSE(career.addCover());
    EXPECT_EQ(career.state.covers, 10);
}

TEST(CareerRecordsTest, RaceableWhenEveryRequiredSlotHoldsALivePart) {
    TwoSlots t;
    CareerRng rng;
    Career career(t.data, rng);
    OwnedCar car;
    EXPECT_FALSE(career.isCarRaceable(car)) << "required engine slot empty";
    car.fitPart(t.data, partWithLife(t.data, t.engineA, 0));
    EXPECT_FALSE(career.isCarRaceable(car)) << "its part has no life left";
    // This takes the place of the dead engine part, as both belong to the same slot; a life of 1
    // is already enough.
    car.fitPart(t.data, partWithLife(t.data, t.engineB, 1));
    EXPECT_TRUE(career.isCarRaceable(car)) << "the optional body slot is empty";
    car.fitPart(t.data, partWithLife(t.data, t.bodyA, 0));
    EXPECT_TRUE(career.isCarRaceable(car)) << "a broken optional part does not matter";

    const GameData noSlots;
    // Without slots no required one is missing, yet the answer must be false; a bare loop over the
    // required slots would say true.
    Career bare(noSlots, rng);
    EXPECT_FALSE(bare.isCarRaceable(car));
}

TEST(CareerRecordsTest, NewCareerStartsEmpty) {
    GameData data;
    CareerRng rng;
    const Career career(data, rng);
    const CareerState& s = career.state;
    EXPECT_EQ(s.currentCar, -1);
    EXPECT_EQ(s.money, 0);
    EXPECT_EQ(s.hours, 0u);
    for (const OwnedCar& car : s.lot) {
        EXPECT_EQ(text(car.name), "Default Car Name");
        EXPECT_TRUE(car.parts.empty());
    }
    EXPECT_EQ(career.pendingKind, 0);
    EXPECT_EQ(career.streetRacer, -1);
    EXPECT_EQ(career.prizePart.index, -1);
    EXPECT_EQ(career.eventStage, 0);
    // The career refers to the caller's catalogue and generator and copies neither, so both must
    // outlive it. Construction takes no draws, so the first rule to use the generator gets the
    // start of its sequence.
    EXPECT_EQ(&career.data(), &data);
    EXPECT_EQ(&career.rng(), &rng);
    EXPECT_EQ(rng.draws, 0u);
}

}  // namespace
}  // namespace tvx::game
