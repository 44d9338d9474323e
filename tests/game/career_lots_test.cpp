// The weekly lots and the random fitting of cars: a golden lot from the
// sample catalogue, and small catalogues built here for the rules and the
// degenerate cases.

#include "game/career.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <set>

#include "career_fixtures.h"
#include "sample_catalogue.h"

namespace tvx::game {
namespace {

using namespace fixtures;

// The draws of a refresh without slots or parts: six lot cars of a picture,
// a car and four for the look.
constexpr std::uint64_t kBareRefreshDraws = 36;

std::string describeCar(const GameData& d, const OwnedCar& car) {
    std::string out = fmt::format("car {} {} rgb {:.1f} {:.1f} {:.1f} value {} bestEt {:g} parts", car.gencar,
                                  text(car.ini), car.rgb[0], car.rgb[1], car.rgb[2], car.baseValue, car.bestEt);
    for (const PartInstance& p : car.parts) {
        out += fmt::format(" {}:{}/{}", text(p.name), p.life, p.catalogPart(d) ? p.catalogPart(d)->maxLife : 0);
    }
    return out;
}

// The two lots, one record a line.
std::string describeLots(const GameData& d, const CareerState& s) {
    std::string out;
    for (std::size_t i = 0; i < s.lot.size(); ++i) {
        out += fmt::format("lot {} image {} {}\n", i, s.lotImage[i], describeCar(d, s.lot[i]));
    }
    for (const PartInstance& p : s.usedParts) {
        const CatalogPart* c = p.catalogPart(d);
        out += fmt::format("used {} {} slot {} life {}/{}\n", p.index, text(p.name), c->slotName, p.life, c->maxLife);
    }
    return out;
}

bool isFixedBody(const GameData& d, const PartInstance& p) {
    const std::string& slot = p.catalogPart(d)->slotName;
    return slot == "BODY_00" || slot == "BODY_04";
}

TEST(CareerLotsTest, SampleLotFromSeedOne) {
    const GameData& d = test::sampleCatalogue();
    CareerRng rng;
    Career career(d, rng);
    career.state.lotSold.fill(1);
    career.state.usedPartSold.fill(1);
    career.refreshLots();
    const CareerState& s = career.state;
    expectGolden("sample_lot.txt", describeLots(d, s));

    EXPECT_EQ(s.lotSold, (std::array<std::uint32_t, 6>{}));
    EXPECT_EQ(s.usedPartSold, (std::array<std::uint32_t, 15>{}));
    std::set<std::uint32_t> lotCars;
    for (const OwnedCar& car : s.lot) {
        lotCars.insert(car.gencar);
        EXPECT_FALSE(d.isSpecialCar(static_cast<std::int32_t>(car.gencar)));
        EXPECT_EQ(car.bestEt, 100.0);
        EXPECT_LE(car.baseValue, 2000);
        EXPECT_EQ(text(car.name), "Default Car Name");
        EXPECT_TRUE(career.isCarRaceable(car));
        for (const PartInstance& p : car.parts) EXPECT_FALSE(isFixedBody(d, p));
    }
    EXPECT_EQ(lotCars.size(), 6u) << "no repeats without a current car";
    ASSERT_EQ(s.usedParts.size(), 15u);
    for (const PartInstance& p : s.usedParts) {
        const CatalogPart* c = p.catalogPart(d);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(p.life >= 1 && p.life <= c->maxLife) << c->name;
        EXPECT_FALSE(isFixedBody(d, p));
    }
    const char* kinds[] = {"BODY", "CHASSIS", "ENGINE"};
    for (std::size_t i = 0; i < s.usedParts.size(); ++i) {
        EXPECT_TRUE(s.usedParts[i].catalogPart(d)->slotName.starts_with(kinds[i % 3])) << i;
    }
}

TEST(CareerLotsTest, SameDrawsGiveTheSameLotsAndOneMoreDrawShiftsEveryChoice) {
    const GameData& d = test::sampleCatalogue();
    CareerRng a, b, shifted;
    Career first(d, a), second(d, b), third(d, shifted);
    first.refreshLots();
    second.refreshLots();
    EXPECT_EQ(describeLots(d, first.state), describeLots(d, second.state));
    EXPECT_EQ(a.draws, b.draws);

    // One draw more first moves the choices that follow to other values.
    // The stream is one sequence shifted by a draw, so once the fitting's
    // optional-slot draws absorb the shift, the choices line up again: from
    // seed 1 that happens at the last lot car.
    shifted.draw();
    third.refreshLots();
    EXPECT_NE(describeLots(d, third.state), describeLots(d, first.state));
    EXPECT_NE(third.state.lotImage[0], first.state.lotImage[0]);
    EXPECT_NE(third.state.lot[0].gencar, first.state.lot[0].gencar);
    EXPECT_NE(third.state.lot[0].baseValue, first.state.lot[0].baseValue);

    // The second week's refresh starts from where the first left off.
    first.refreshLots();
    EXPECT_NE(describeLots(d, first.state), describeLots(d, second.state));
}

// A catalogue of cars only: the refresh draws a picture and a car for each
// lot car, the four draws of its look, and nothing for parts.
TEST(CareerLotsTest, SpecialCarsAndRepeatsAreAvoidedFromTenCarsWithoutACurrentCar) {
    struct Case {
        const char* what;
        int cars, special;
        bool ownsCar;
        bool avoids;
    };
    const Case cases[] = {
        {"nine cars, eight special", 9, 8, false, false},
        {"ten cars, nine special", 10, 9, false, true},
        {"ten cars, nine special, a current car", 10, 9, true, false},
        {"ten special cars: the special re-draw cannot end", 10, 10, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GameData d = carsCatalogue(c.cars, c.special);
        CareerRng rng;
        Career career(d, rng);
        if (c.ownsCar) {
            career.state.cars.resize(1);
            career.state.currentCar = 0;
        }
        career.refreshLots();
        const CareerState& s = career.state;
        if (!c.avoids) {
            EXPECT_EQ(rng.draws, kBareRefreshDraws) << "no check takes a draw";
            continue;
        }
        EXPECT_GT(rng.draws, kBareRefreshDraws);
        if (c.special < c.cars) {
            EXPECT_EQ(s.lot[0].gencar, 9u) << "the one ordinary car";
            EXPECT_FALSE(d.isSpecialCar(static_cast<std::int32_t>(s.lot[0].gencar)));
        }
        EXPECT_EQ(text(s.lot[0].ini), d.cars[s.lot[0].gencar].fileName);
        EXPECT_TRUE(s.usedParts.empty());
    }

    // Nine ordinary cars: repeats stay, and the draws are exactly the bare ones.
    const GameData nine = carsCatalogue(9, 0);
    CareerRng rng;
    Career career(nine, rng);
    for (int week = 0; week < 8; ++week) career.refreshLots();
    EXPECT_EQ(rng.draws, 8 * kBareRefreshDraws);
}

// Engine, optional body, BODY_00 and BODY_04 with parts, and a chassis slot.
struct Fitting : ::testing::Test {
    GameData d;
    std::int32_t engine = -1, optionalBody = -1, chassis = -1, optionalChassis = -1;
    void SetUp() override {
        engine = addSlot(d, "ENGINE_00", SlotKind::Engine, true);
        addPart(d, engine, "E0", 6);
        addPart(d, engine, "E1", 6);
        for (const char* fixed : {"BODY_00", "BODY_04"}) addPart(d, addSlot(d, fixed, SlotKind::Body, true), fixed, 3);
        optionalBody = addSlot(d, "BODY_07", SlotKind::Body, false);
        addPart(d, optionalBody, "B0", 4);
        addPart(d, optionalBody, "B1", 4);
        chassis = addSlot(d, "CHASSIS_00", SlotKind::Chassis, true);
        addPart(d, chassis, "C0", 9);
        optionalChassis = addSlot(d, "CHASSIS_01", SlotKind::Chassis, false);
        addPart(d, optionalChassis, "C1", 9);
        addCar(d, "CarA.ini");
    }
};

TEST_F(Fitting, RequiredSlotsAlwaysOptionalBodiesThreeTimesInFour) {
    CareerRng rng;
    Career career(d, rng);
    OwnedCar car;
    int bodies = 0;
    constexpr int kCars = 800;
    std::set<std::string> picked;
    for (int i = 0; i < kCars; ++i) {
        career.randomizeCarParts(car, 0);
        EXPECT_GE(car.findSlotPart(d, engine), 0);
        EXPECT_GE(car.findSlotPart(d, chassis), 0);
        EXPECT_EQ(car.findSlotPart(d, optionalChassis), -1);
        EXPECT_EQ(car.findSlotPart(d, 1), -1) << "BODY_00";
        EXPECT_EQ(car.findSlotPart(d, 2), -1) << "BODY_04";
        bodies += car.findSlotPart(d, optionalBody) >= 0;
        for (const PartInstance& p : car.parts) {
            EXPECT_TRUE(p.life >= 1 && p.life <= p.catalogPart(d)->maxLife);
            picked.insert(text(p.name));
        }
    }
    EXPECT_NEAR(bodies / double(kCars), 0.75, 0.06);
    EXPECT_EQ(picked, (std::set<std::string>{"B0", "B1", "C0", "E0", "E1"}));

    for (int i = 0; i < 50; ++i) {
        career.fitStockParts(car);
        for (const PartInstance& p : car.parts) EXPECT_TRUE(text(p.name).ends_with("0")) << "the first candidate";
    }
}

TEST_F(Fitting, SlotsAndCandidatesByDraw) {
    CareerRng rng;
    Career career(d, rng);
    for (int i = 0; i < 200; ++i) {
        const std::int32_t body = career.randomSlotOfKind(static_cast<std::uint16_t>(SlotKind::Body));
        EXPECT_EQ(body, optionalBody) << "never BODY_00 or BODY_04";
        const std::int32_t c = career.randomSlotOfKind(static_cast<std::uint16_t>(SlotKind::Chassis));
        EXPECT_TRUE(c == chassis || c == optionalChassis);
    }
    const std::uint64_t before = rng.draws;
    EXPECT_EQ(career.randomSlotOfKind(7), -1) << "no slot of that kind";
    EXPECT_EQ(career.randomSlotPart(-1, 3), -1);
    EXPECT_EQ(career.randomSlotPart(static_cast<std::int32_t>(d.slots.size()), 3), -1);
    CatalogSlot empty;
    empty.name = "ENGINE_05";
    d.slots.push_back(empty);
    EXPECT_EQ(career.randomSlotPart(static_cast<std::int32_t>(d.slots.size() - 1), 3), -1);
    EXPECT_EQ(rng.draws, before) << "none of these draws";

    CareerRng seeded;
    Career fresh(d, seeded);
    EXPECT_EQ(fresh.randomSlotPart(engine, 0), d.slots[0].partIndices[41 % 2]) << "choices below 1 mean all";
    EXPECT_EQ(fresh.randomSlotPart(engine, 1), d.slots[0].partIndices[0]);
    EXPECT_EQ(seeded.draws, 2u);
}

TEST_F(Fitting, LookAndReset) {
    CareerRng rng;
    Career career(d, rng);
    OwnedCar car;
    car.gloss = 3;
    car.decal = 1;
    car.tweaks = {0.5, 0.5, 0.5};
    car.bestMph = 140;
    career.randomizeLook(car);
    // State 1 draws 41, 18467, 6334, 26500.
    EXPECT_EQ(car.rgb, (std::array<float, 3>{static_cast<float>(41 % 11) * 0.1f, static_cast<float>(18467 % 11) * 0.1f,
                                             static_cast<float>(6334 % 11) * 0.1f}));
    EXPECT_EQ(car.baseValue, 26500 % 2001);
    EXPECT_EQ(car.bestEt, 100.0);
    EXPECT_EQ(car.bestMph, 0.0);
    EXPECT_EQ(car.gloss, 0);
    EXPECT_EQ(car.decal, 0);
    EXPECT_EQ(car.tweaks, (std::array<double, 3>{}));

    career.fitStockParts(car);
    copyToCharField(car.ini, "CarA.ini");
    car.hoursWorked = 12;
    car.reserved1 = 3;
    career.resetCar(car);
    EXPECT_TRUE(car.parts.empty());
    EXPECT_EQ(text(car.ini), "");
    EXPECT_EQ(text(car.name), "Default Car Name");
    EXPECT_EQ(car.hoursWorked, 0u);
    EXPECT_EQ(car.reserved1, 0);
    EXPECT_EQ(car.bestEt, 0.0);
    EXPECT_LE(car.baseValue, 2000);
}

TEST_F(Fitting, UsedPartLotIsFullWhenNamesMustRepeat) {
    // Five parts of a kind from two or three names: the repeat check re-draws
    // and still ends with fifteen parts.
    CareerRng rng;
    Career career(d, rng);
    career.refreshLots();
    ASSERT_EQ(career.state.usedParts.size(), 15u);
    for (const PartInstance& p : career.state.usedParts) {
        EXPECT_TRUE(p.life >= 1 && p.life <= p.catalogPart(d)->maxLife);
    }
}

// One required body slot and no cars. A slot without parts: each body
// attempt draws its slot and is left out (no pick, no life). Maximum life 0:
// the life draw is taken and gives 0; every lot car draws a pick and a life,
// and the k-th used part re-draws slot and pick for each of the k - 1
// earlier ones of its name.
TEST(CareerLotsTest, LeftOutPartsAndLifeZeroTakeTheirDraws) {
    const struct {
        const char* what;
        bool withPart;
        std::uint64_t draws;
        std::size_t usedParts;
    } cases[] = {
        {"a slot without parts", false, kBareRefreshDraws + 5, 0},
        {"a part of maximum life 0", true, 6 * (2 + 2 + 4) + (3 + 5 + 7 + 9 + 11), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameData d;
        const std::int32_t body = addSlot(d, "BODY_01", SlotKind::Body, true);
        if (c.withPart) addPart(d, body, "B", 0);
        CareerRng rng;
        Career career(d, rng);
        career.refreshLots();
        EXPECT_EQ(rng.draws, c.draws);
        ASSERT_EQ(career.state.usedParts.size(), c.usedParts);
        for (const PartInstance& p : career.state.usedParts) EXPECT_EQ(p.life, 0u);
        for (const OwnedCar& car : career.state.lot) {
            ASSERT_EQ(car.parts.size(), c.withPart ? 1u : 0u);
            if (c.withPart) {
                EXPECT_EQ(car.parts[0].life, 0u);
            }
        }
    }
}

}  // namespace
}  // namespace tvx::game
