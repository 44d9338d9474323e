// Opponents, street rosters, street races and race results: the draws of each
// opponent rule in order, the prize part's life, booking a street race and
// what each result does to the money, respect, map tier and best times.

#include "game/career.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "career_fixtures.h"
#include "race/car_stats.h"
#include "sample_catalogue.h"

namespace tvx::game {
namespace {

using namespace fixtures;

// The next `n` values the generator will give, without taking them.
std::vector<std::uint32_t> upcoming(CareerRng rng, int n) {
    std::vector<std::uint32_t> values;
    for (int i = 0; i < n; ++i) values.push_back(rng.draw());
    return values;
}

// Three cars, the first special; car 1 has two paint images, car 2 none.
GameData opponentCatalogue() {
    // Car 0 gets a special id and must never be drawn as an opponent, so just cars 1 and 2 can
    // appear in the results.
    GameData d = carsCatalogue(3, 1);
    d.cars[1].model = "CARA_01";
    // addCar gives each car the model CARA_01, so car 2 needs another model to end up without
    // images: paintImages is looked up by model.
    d.cars[2].model = "PLAIN";
    d.paintImages["CARA_01"] = {"Flames.tga", "Skull.tga"};
    return d;
}

// Replays the generator by hand: v holds the coming values and k counts those used so far. The
// order is car, tyre, three tuning values, engine class, paint flag and, only for a model with
// images, the image. A step added or moved in makeOpponent shifts the later values and fails here.
TEST(CareerOpponentsTest, OpponentCarTyreTuningClassAndPaintInDrawOrder) {
    const GameData d = opponentCatalogue();
    int painted = 0, unpaintedModel = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        CareerRng rng{seed, 0};
        Career career(d, rng);
        // Has to be read before makeOpponent runs, since it copies the generator at its present
        // state.
        const std::vector<std::uint32_t> v = upcoming(rng, 40);
        const RaceOpponent o = makeOpponent(career, 13.53f);

        std::size_t k = 0;
        while (v[k] % 3 == 0) ++k;  // car 0 is special: drawn again
        EXPECT_EQ(o.carIndex, static_cast<std::int32_t>(v[k] % 3));
        EXPECT_EQ(o.carIni, d.cars[v[k] % 3].fileName);
        ++k;
        EXPECT_EQ(o.tyre, static_cast<std::int32_t>(v[k++] % 8));
        // The step is a hundredth and both ends are possible: a draw with remainder 0 gives 0.0,
        // remainder 100 gives 1.0.
        for (float t : o.tuning) EXPECT_FLOAT_EQ(t, static_cast<float>(v[k++] % 101) / 100.0f);
        EXPECT_EQ(o.engineClass, static_cast<std::int32_t>(v[k++] % 3 + 1));
        // The flag costs its draw whether or not the car has images, so the draw count differs by
        // one only when an image is really picked.
        const bool wantsPaint = v[k++] % 2 == 1;
        if (wantsPaint && o.carIndex == 1) {
            EXPECT_EQ(o.hasPaint, 1);
            EXPECT_EQ(o.paintImage, d.paintImages.at("CARA_01")[v[k++] % 2]);
            ++painted;
        } else {
            EXPECT_EQ(o.hasPaint, 0);
            EXPECT_EQ(o.paintImage, "NONE");
            unpaintedModel += wantsPaint;
        }
        // k has moved once for each value used, rejected cars included, so equality rules out
        // hidden draws at the end.
        EXPECT_EQ(rng.draws, k) << "no further draw";
        EXPECT_EQ(o.targetEt, 13.53f);
        EXPECT_FLOAT_EQ(o.rating, 0.5f);
        EXPECT_EQ(o.rating, race::etRating(13.53f));
        EXPECT_EQ(o.engine17, 0);
    }
    // The two counters make sure that the 60 seeds reached both branches; without them the loop
    // could pass without testing paint at all.
    EXPECT_GT(painted, 0);
    EXPECT_GT(unpaintedModel, 0) << "a model without paint images drops the paint without a draw";
}

// A re-draw until an ordinary car turns up would never end on four special cars, and an empty
// catalogue has nothing to take a remainder by. Both must skip the car draw and give index -1.
TEST(CareerOpponentsTest, CatalogueWithoutOrdinaryCarsGivesAnOpponentWithoutACar) {
    for (const GameData& d : {carsCatalogue(4, 4), carsCatalogue(0, 0)}) {
        SCOPED_TRACE(d.cars.size());
        for (std::uint32_t seed = 1; seed <= 8; ++seed) {
            CareerRng rng{seed, 0};
            Career career(d, rng);
            const std::vector<std::uint32_t> v = upcoming(rng, 6);
            const RaceOpponent o = makeOpponent(career, 10.0f);
            EXPECT_EQ(o.carIndex, -1);
            EXPECT_TRUE(o.carIni.empty());
            EXPECT_EQ(o.tyre, static_cast<std::int32_t>(v[0] % 8));
            // Without a car draw the positions move up: v[0] is the tyre, v[1] to v[3] the tuning,
            // v[4] the class and v[5] the paint flag.
            EXPECT_EQ(o.engineClass, static_cast<std::int32_t>(v[4] % 3 + 1));
            // Holds for an odd paint flag as well, since without a car there is no model to look
            // up images for.
            EXPECT_EQ(o.hasPaint, 0);
            EXPECT_EQ(o.paintImage, "NONE");
            EXPECT_EQ(rng.draws, 6u) << "the six draws as usual, no car draw";
        }
    }
}

// The base time falls with the heat from 17.5 to 14.5 and then stays, so heat 4 expects the same
// as heat 3. Only heat 0 has pending kind 6; the later ones have 7.
TEST(CareerOpponentsTest, EventOpponentByHeat) {
    const GameData d = carsCatalogue(2, 0);
    const struct {
        std::int32_t stage;
        std::int32_t kind;
        double base;
    } cases[] = {{0, 6, 17.5}, {1, 7, 17.5}, {2, 7, 16.0}, {3, 7, 14.5}, {4, 7, 14.5}};
    for (const auto& c : cases) {
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(testing::Message() << "stage " << c.stage << " seed " << seed);
            CareerRng rng{seed, 0};
            Career career(d, rng);
            career.setupEventRace(1);
            career.eventStage = c.stage;
            // Read after the setup, so that v[0] and v[1] are the first two values
            // makeEventOpponent takes: the time and the engine flag.
            const std::vector<std::uint32_t> v = upcoming(rng, 2);
            const RaceOpponent o = makeEventOpponent(career);
            EXPECT_EQ(career.pendingKind, c.kind);
            // The draw spreads the time over 50 steps of a hundredth, from base + 0.10 down to
            // base - 0.39: for 17.5 that is 17.60 to 17.11. The expression keeps to float
            // arithmetic because the next check compares for exact equality.
            const float target = static_cast<float>(c.base) + 0.1f - static_cast<float>(v[0] % 50) * 0.01f;
            EXPECT_EQ(o.targetEt, target);
            // The bounds lie half a step outside the range, so float rounding at the ends cannot
            // fail the test.
            EXPECT_GE(o.targetEt, static_cast<float>(c.base) - 0.395f);
            EXPECT_LE(o.targetEt, static_cast<float>(c.base) + 0.105f);
            // A fast target forces the flag. At base 14.5 the slowest time is 14.60, so it is
            // always set; at 17.5 the fastest is 17.11, so the draw alone decides; at 16.0 both
            // ways occur.
            EXPECT_EQ(o.engine17, (v[1] % 2 == 1 || target < 16.0f) ? 1 : 0);
            EXPECT_EQ(o.rating, race::etRating(target));
            EXPECT_GE(rng.draws, 2u + 2 + 6);
        }
    }
}

// One location and one target time are drawn and shared by both entrants, which differ in the
// engine flag: the first has it set, the second not.
TEST(CareerOpponentsTest, QuickRaceEntrants) {
    const GameData& d = test::sampleCatalogue();
    std::set<float> times;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        CareerRng rng{seed, 0};
        Career career(d, rng);
        career.newCareer("Tester");
        // Taken after newCareer, whose own draws have already moved the generator on.
        const std::vector<std::uint32_t> v = upcoming(rng, 2);
        const RaceEntrants e = makeQuickRace(career);
        EXPECT_EQ(e.location, static_cast<std::int32_t>(v[0] % 6));
        EXPECT_EQ(e.targetEt, static_cast<float>(v[1] % 5) + 12.5f);
        times.insert(e.targetEt);
        EXPECT_EQ(e.first.engine17, 1);
        EXPECT_EQ(e.second.engine17, 0);
        EXPECT_EQ(e.first.targetEt, e.targetEt);
        EXPECT_EQ(e.second.targetEt, e.targetEt);
        EXPECT_FALSE(d.isSpecialCar(e.first.carIndex));
        EXPECT_FALSE(d.isSpecialCar(e.second.carIndex));
        EXPECT_EQ(career.pendingKind, 5);

        // Its result leaves the career untouched.
        const CareerState before = career.state;
        // A win in 11.0 s would beat the new career's best of 100 if it counted, so unchanged
        // values show that kind 5 is skipped and not merely too slow.
        career.recordRaceTimes({1, 11.0, 12.0, 120.0});
        EXPECT_EQ(career.pendingKind, 0);
        EXPECT_EQ(career.state.bestEt, before.bestEt);
        EXPECT_EQ(career.state.money, before.money);
    }
    // The remainder by 5 gives five times one second apart, and the set shows that the 40 seeds
    // reach each of them.
    EXPECT_EQ(times, (std::set<float>{12.5f, 13.5f, 14.5f, 15.5f, 16.5f}));
}

// Parts for the street prize: one slot of each excluded name with an
// expensive part, and a few others.
struct PrizeParts {
    GameData data;
    // Catalogue indices, 7 to 10 in this order, because the seven excluded parts are added first.
    // The tests rely on that order when they compare an index with cheap or dear, so a new part
    // must not be put in between.
    std::int32_t cheap, dear, single, broken;
    PrizeParts() {
        // At price 5000 these parts would pass the price rule, so only the name of their slot can
        // keep them out.
        for (const char* name : {"BODY_00", "BODY_04", "BODY_05", "BODY_06", "ENGINE_00", "ENGINE_03", "ENGINE_17"}) {
            const std::int32_t s = addSlot(data, name, name[0] == 'B' ? SlotKind::Body : SlotKind::Engine, false);
            addPart(data, s, std::string(name) + "_P", 10, 5000);
        }
        const std::int32_t body = addSlot(data, "BODY_01", SlotKind::Body, false);
        // Price 199 is one below the 200 of the next parts but one, which places the price rule
        // exactly between them.
        cheap = addPart(data, body, "Cheap", 10, 199);
        dear = addPart(data, body, "Dear", 10, 400);
        single = addPart(data, body, "Single", 1, 200);
        // Maximum life 0 tests the life draw without a range.
        broken = addPart(data, body, "Broken", 0, 200);
    }
};

// Each seed is used twice: with limit 100, where cheap parts are allowed and dear ones come with
// little life, and with limit 0, where cheap parts are refused and the life has no cap.
TEST(CareerOpponentsTest, RacerPartSkipsExcludedSlotsAndCheapPartsAndCapsLife) {
    const PrizeParts t;
    std::set<std::uint32_t> dearLives;
    std::set<std::int32_t> pickedAboveLimit;
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        CareerRng rng{seed, 0};
        Career career(t.data, rng);
        PartInstance part;
        const std::int32_t i = career.randomRacerPart(100, part);
        // Also catches -1, the result for no qualifying part, because cheap is 7.
        ASSERT_GE(i, t.cheap) << "never a part of an excluded slot";
        EXPECT_EQ(part.index, i);
        EXPECT_EQ(text(part.name), t.data.parts[static_cast<std::size_t>(i)].name);
        if (i == t.dear) {
            // The life stays below the cap: 1000 / 300 gives 3 in whole numbers, hence the lives 1
            // and 2 that are collected and compared after the loop.
            dearLives.insert(part.life);  // cap max(2, 100 x 10 / 300) = 3
        } else if (i == t.cheap) {
            // Price 199 is above the limit of 100 and still gets no cap, while 200 does.
            EXPECT_TRUE(part.life >= 1 && part.life <= 9) << part.life;  // no cap: 1..maxLife - 1
        } else {
            // Covers Single and Broken. Cap 2 leaves only life 1, so Broken gets 1 here in spite
            // of its maximum of 0; without a limit it gets 0.
            EXPECT_EQ(part.life, 1u) << "price 200 is above the limit: cap 2";
        }

        // No limit: above 800, and no cap.
        CareerRng again{seed, 0};
        Career above(t.data, again);
        // Three of the eleven parts qualify, so 64 values leave ample room for the rejected draws
        // that the loop below steps over.
        const std::vector<std::uint32_t> v = upcoming(again, 64);
        const std::int32_t j = above.randomRacerPart(0, part);
        pickedAboveLimit.insert(j);
        std::size_t k = 0;
        while (static_cast<std::int32_t>(v[k] % t.data.parts.size()) < t.dear) ++k;
        EXPECT_EQ(j, static_cast<std::int32_t>(v[k] % t.data.parts.size()));
        // k rejected draws, one accepted and one for the life. Even Single and Broken, whose life
        // has no choice, take that last draw.
        EXPECT_EQ(again.draws, k + 2) << "drawn until a part qualifies, then the life";
        if (j == t.single || j == t.broken) {
            EXPECT_EQ(part.life, j == t.single ? 1u : 0u) << "maximum life 1 or 0 gives that life";
        }
    }
    EXPECT_EQ(dearLives, (std::set<std::uint32_t>{1, 2}));
    EXPECT_EQ(pickedAboveLimit, (std::set<std::int32_t>{t.dear, t.single, t.broken})) << "price 199 is too cheap";
}

// Parts are drawn until one qualifies, so the search has to find out beforehand that none does;
// otherwise the loop would not end. Such a call leaves both the generator and the caller's part
// untouched.
TEST(CareerOpponentsTest, RacerPartWithoutAQualifyingPartDrawsNothing) {
    PrizeParts excludedOnly;
    // Keeps the first seven parts, the excluded ones, and drops the four that could be picked.
    excludedOnly.data.parts.resize(7);
    GameData cheapOnly;
    const std::int32_t s = addSlot(cheapOnly, "BODY_01", SlotKind::Body, false);
    addPart(cheapOnly, s, "Cheap", 10, 150);
    const GameData none;
    const struct {
        const char* what;
        const GameData* data;
        // 0 means no limit and is as strict about the price as a limit above 800: parts below 200
        // are refused. Limits from 1 to 800 let them through.
        std::int32_t limit;
    } cases[] = {
        {"no parts", &none, 0},
        {"only excluded slots", &excludedOnly.data, 100},
        {"only cheap parts above the limit 800", &cheapOnly, 801},
        {"only cheap parts without a limit", &cheapOnly, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CareerRng rng;
        Career career(*c.data, rng);
        PartInstance part;
        // A marker value: if the function wrote to the part before giving up, 77 would be gone.
        part.life = 77;
        EXPECT_EQ(career.randomRacerPart(c.limit, part), -1);
        EXPECT_EQ(part.life, 77u);
        EXPECT_EQ(part.index, -1);
        EXPECT_EQ(rng.draws, 0u);
    }
    CareerRng rng;
    Career career(cheapOnly, rng);
    PartInstance part;
    // The partner of the 801 case in the table: together they place the border between 800 and
    // 801.
    EXPECT_EQ(career.randomRacerPart(800, part), 0) << "at 800 cheap parts still count";
}

TEST(CareerOpponentsTest, RacerValueByWinsAndOutsideTheCatalogue) {
    GameData d;
    // 52 racers reach past the 50 win counters, so racer 50 exists in the catalogue and must still
    // be worth 0 instead of reading beyond the counters.
    addRacers(d, 52, 300, 600);
    CareerRng rng;
    Career career(d, rng);
    // 9 and 10 wins lie on the two sides of the change from the first value to the second.
    career.state.racerWins[4] = 9;
    career.state.racerWins[5] = 10;
    EXPECT_EQ(career.racerValue(4), 300);
    EXPECT_EQ(career.racerValue(5), 600);
    EXPECT_EQ(career.racerValue(49), 300);
    EXPECT_EQ(career.racerValue(50), 0) << "beyond the 50 win counters";
    EXPECT_EQ(career.racerValue(-1), 0);
    GameData few;
    addRacers(few, 15);
    // Here the catalogue is the shorter one: racer 15 has a win counter but no entry, so both
    // bounds have to be checked.
    Career small(few, rng);
    EXPECT_EQ(small.racerValue(15), 0);
    EXPECT_EQ(small.racerValue(14), 300);
}

// The first eight draws are fixed: the mood, six racers and the prize slot. The prize part follows
// with a varying number, so it is checked by its rules and not by replay. Tiers outside 0 to 4 are
// clamped, as -3 and 9 show.
TEST(CareerOpponentsTest, RosterOfALocation) {
    const GameData& d = test::sampleCatalogue();
    for (std::int32_t tier : {-3, 0, 1, 2, 3, 4, 9}) {
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            SCOPED_TRACE(testing::Message() << "tier " << tier << " seed " << seed);
            CareerRng rng{seed, 0};
            Career career(d, rng);
            const std::vector<std::uint32_t> v = upcoming(rng, 8);
            const StreetRoster r = makeLocationRoster(career, tier);
            EXPECT_EQ(r.tier, std::clamp(tier, 0, 4));
            EXPECT_EQ(r.rosterMood, static_cast<std::int32_t>(v[0] % 10));
            // The six racers are drawn without repeats: each pick leaves the list and the next
            // remainder is taken by the shorter length. If the first value gives 3, racer 3 goes;
            // a second value with remainder 3 by 9 then picks 4.
            std::vector<std::int32_t> left{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
            for (std::size_t s = 0; s < 6; ++s) {
                const std::size_t at = v[1 + s] % left.size();
                EXPECT_EQ(r.racerSlots[s], left[at]);
                left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
            }
            EXPECT_EQ(r.prizeSlot, static_cast<std::int32_t>(v[7] % 6));
            const CatalogPart* prize = r.prizePart.catalogPart(d);
            ASSERT_NE(prize, nullptr);
            EXPECT_GE(r.prizePart.life, 1u);
            EXPECT_LE(r.prizePart.life, prize->maxLife);
            for (const char* excluded :
                 {"BODY_00", "BODY_04", "BODY_05", "BODY_06", "ENGINE_00", "ENGINE_03", "ENGINE_17"}) {
                EXPECT_NE(prize->slotName, excluded);
            }
            // A tier covers ten racers: slot value 5 at tier 1 is racer 15, and at tier 4 the
            // numbers run from 40 to 49.
            const std::int32_t racer = r.racerSlots[static_cast<std::size_t>(r.prizeSlot)] + 10 * r.tier;
            // The limit for the prize is twice the racer's value. At value 400 it is exactly 800
            // and cheap parts still count; above that they are refused.
            if (2 * career.racerValue(racer) > 800) {
                EXPECT_GT(prize->price, 199);
            }
            EXPECT_GE(rng.draws, 8u + 2) << "at least one part draw and the life";
        }
    }
}

// Tier 4 asks for racers 40 to 49 while the catalogue ends at 14. The value 0 becomes limit 0, and
// the roster is still built, with its tier kept at 4.
TEST(CareerOpponentsTest, RosterOfATierBeyondTheRacers) {
    GameData d;
    addRacers(d, 15);
    const std::int32_t s = addSlot(d, "BODY_01", SlotKind::Body, false);
    addPart(d, s, "Dear", 10, 400);
    CareerRng rng;
    Career career(d, rng);
    const StreetRoster r = makeLocationRoster(career, 4);
    EXPECT_EQ(r.tier, 4);
    EXPECT_EQ(r.prizePart.index, 0) << "a racer worth 0 gives no limit";
    EXPECT_GE(r.prizePart.life, 1u);
}

// A career with one raceable car, 1000 money and racers worth 300 (600 after
// ten defeats); the roster's slot 0 races racer 12, slot 5 carries the prize.
struct StreetFixture {
    // The career refers to data and rng instead of copying them: the constructor body fills data
    // after the career exists, and the career sees it. So both must be declared before career, and
    // a copied fixture would hold a career still tied to the original's data.
    GameData data;
    CareerRng rng;
    Career career{data, rng};
    StreetRoster roster;
    std::int32_t prizeIndex;
    StreetFixture() {
        // Enough for tiers 0 to 2. Tier 3 begins at racer 30, which the booking test uses for a
        // racer beyond the catalogue.
        addRacers(data, 30, 300, 600);
        addOneSlotPerKind(data, "BODY_01", false, 5);
        // Goes into the body slot as its second candidate. Stock fitting takes the first, so the
        // prize is never on the player's cars by itself.
        prizeIndex = addPart(data, 0, "Prize", 4, 900);
        OwnedCar car;
        car.reset();
        // 100 marks a car that has not raced. A best time of 0 behaves differently: its first run
        // gives 90, as the best time test shows.
        car.bestEt = 100.0;
        career.fitStockParts(car);
        // Copied after the fitting, so both cars are raceable. Two are needed: with the last one
        // current, a loss for pink slips has to select another.
        career.state.cars = {car, car};
        career.state.currentCar = 1;
        career.state.money = 1000;
        career.state.penaltyTier = 2;
        career.state.bestEt = 100.0f;
        roster.tier = 1;
        // Slot values, not racer numbers: slot 0 holds 2, which is racer 12 at tier 1.
        roster.racerSlots = {2, 0, 1, 3, 4, 5};
        roster.prizeSlot = 5;
        roster.prizePart = makePartInstance(data, prizeIndex);
        // Life 3 of 4, so that a prize carried over as it is can be told from a newly made part.
        roster.prizePart.life = 3;
    }
};

// The rows also fix the order of the checks: with neither a car nor a valid racer the status is
// no_car. A stake needs 300 in hand, 299 is refused, and a race for pink slips asks for no money
// at all.
TEST(CareerOpponentsTest, BookingAStreetRace) {
    const struct {
        const char* what;
        std::uint32_t slot;
        bool pink;
        std::int32_t money;
        bool noCar;
        std::int32_t tier;
        CareerStatus status;
    } cases[] = {
        {"slot 6", 6, false, 1000, false, 1, CareerStatus::bad_index},
        {"no car", 0, false, 1000, true, 1, CareerStatus::no_car},
        {"racer beyond the catalogue", 0, false, 1000, false, 3, CareerStatus::bad_index},
        {"racer beyond the catalogue, no car", 0, false, 1000, true, 3, CareerStatus::no_car},
        {"one short of the stake", 0, false, 299, false, 1, CareerStatus::no_money},
        {"balance -100", 0, false, -100, false, 1, CareerStatus::no_money},
        {"exactly the stake", 0, false, 300, false, 1, CareerStatus::ok},
        {"pink slips without money", 0, true, -100, false, 1, CareerStatus::ok},
        {"the prize slot", 5, false, 1000, false, 1, CareerStatus::ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreetFixture f;
        Career& career = f.career;
        career.state.money = c.money;
        // currentCar stays 1 here, so the refusal has to come from the empty garage and not from
        // the index alone.
        if (c.noCar) career.state.cars.clear();
        f.roster.tier = c.tier;
        const std::uint32_t hours = career.state.hours;
        EXPECT_EQ(career.startStreetRace(f.roster, c.slot, c.pink), c.status);
        // A refused booking must leave no trace: no money taken, no hours passed, no race pending.
        if (c.status != CareerStatus::ok) {
            EXPECT_EQ(career.state.money, c.money);
            EXPECT_EQ(career.state.hours, hours);
            EXPECT_EQ(career.pendingKind, 0);
            EXPECT_EQ(career.streetRacer, -1);
            continue;
        }
        // The accepted rows all use tier 1, hence + 10.
        const std::int32_t racer = f.roster.racerSlots[c.slot] + 10;
        EXPECT_EQ(career.streetRacer, racer);
        // The stake is recorded for pink slips too, although no money is taken at booking.
        EXPECT_EQ(career.streetStake, 300);
        EXPECT_EQ(career.state.money, c.pink ? c.money : c.money - 300);
        EXPECT_EQ(career.pinkSlip, c.pink ? 1 : 0);
        EXPECT_EQ(career.pendingKind, 2);
        EXPECT_EQ(career.state.hours, hours + 2);
        EXPECT_EQ(career.prizeOffered, c.slot == 5 ? 1 : 0);
        // Slots other than the prize slot carry an empty part, index -1, so a win there cannot
        // hand out a prize.
        EXPECT_EQ(career.prizePart.index, c.slot == 5 ? f.prizeIndex : -1);
    }
}

// Follows the money through booking and result. A stake of 300 turns 1000 into 700; a win pays 600
// and gives 1300, a loss pays nothing. A collision at tier 2 returns the stake less 150: 700 + 300
// - 150 = 850. On the prize slot the stake comes back and the part replaces the winnings, hence
// 1000 and one part on the shelf.
TEST(CareerOpponentsTest, StreetRaceResults) {
    const struct {
        const char* what;
        std::uint32_t slot;
        bool pink;
        std::int32_t result;
        std::int32_t money;  // after booking and result, from 1000
        // What streetDelta reports, which is not always the change in money: a win on the prize
        // slot still gives 300 while the money ends where it began.
        std::int32_t delta;
        std::int32_t earnings, respect, wins, losses;
        // The garage starts with two cars and an empty shelf; only a loss for pink slips takes a
        // car.
        std::size_t cars, shelf;
    } cases[] = {
        {"won", 0, false, 1, 1300, 300, 300, 2, 1, 0, 2, 0},
        {"lost", 0, false, 2, 700, -300, 0, 0, 0, 1, 2, 0},
        {"fouled", 0, false, 4, 700, -300, 0, 0, 0, 1, 2, 0},
        {"broke down", 0, false, 5, 700, -300, 0, 0, 0, 1, 2, 0},
        {"no result", 0, false, 0, 700, -300, 0, 0, 0, 1, 2, 0},
        {"won for pink slips", 0, true, 1, 1300, 300, 300, 2, 1, 0, 2, 0},
        {"lost for pink slips", 0, true, 2, 1000, 0, 0, 0, 0, 0, 1, 0},
        {"collided at tier 2", 0, false, 3, 850, -150, 0, 0, 0, 0, 2, 0},
        {"collided for pink slips", 0, true, 3, 1150, -150, 0, 0, 0, 0, 2, 0},
        {"won on the prize slot", 5, false, 1, 1000, 300, 0, 2, 1, 0, 2, 1},
        {"result 6", 0, false, 6, 700, 0, 0, 0, 0, 0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreetFixture f;
        Career& career = f.career;
        ASSERT_EQ(career.startStreetRace(f.roster, c.slot, c.pink), CareerStatus::ok);
        // Kept now because settling the race sets streetRacer back to -1, and the win counter is
        // looked up by this number below.
        const std::int32_t racer = career.streetRacer;
        career.recordRaceTimes({c.result, 12.0, 12.5, 110.0});
        const CareerState& s = career.state;
        EXPECT_EQ(s.money, c.money);
        EXPECT_EQ(career.streetDelta, c.delta);
        EXPECT_EQ(s.lifetimeEarnings, c.earnings);
        EXPECT_EQ(s.earnedRespect, c.respect);
        EXPECT_EQ(s.raceWins, c.wins);
        EXPECT_EQ(s.racerWins[static_cast<std::size_t>(racer)], c.wins);
        EXPECT_EQ(s.raceLosses, c.losses);
        EXPECT_EQ(s.cars.size(), c.cars);
        EXPECT_EQ(s.currentCar, static_cast<std::int32_t>(c.cars) - 1) << "losing the last car selects the new last";
        // ASSERT, since back() on an empty shelf would be undefined.
        ASSERT_EQ(s.shelf.size(), c.shelf);
        if (c.shelf) {
            EXPECT_EQ(s.shelf.back().index, f.prizeIndex);
            EXPECT_EQ(s.shelf.back().life, 3u);
        }
        EXPECT_EQ(career.pendingKind, 0);
        // Results 0 to 5 settle the race and forget the racer. 6 is none of them: the stake stays
        // paid and the racer stays set, though nothing is pending any more.
        EXPECT_EQ(career.streetRacer, c.result > 5 ? racer : -1);
        // Only a win takes the prize and clears the mark.
        EXPECT_EQ(career.prizeOffered, c.slot == 5 && c.result != 1 ? 1 : 0);
    }
}

TEST(CareerOpponentsTest, RosterWithoutAPrizePartRacesForTheMoneyOnEverySlot) {
    StreetFixture f;
    // An empty part has index -1, and that alone turns slot 5, still named as the prize slot, into
    // an ordinary race for money.
    f.roster.prizePart = PartInstance{};
    ASSERT_EQ(f.career.startStreetRace(f.roster, 5, false), CareerStatus::ok);
    EXPECT_EQ(f.career.prizeOffered, 0);
    f.career.recordRaceTimes({1, 12.0, 12.5, 110.0});
    EXPECT_EQ(f.career.state.money, 1300);
    EXPECT_TRUE(f.career.state.shelf.empty());
}

// Twelve wins over one racer and then one over another. Respect counts once per racer, 17 + 2 =
// 19, while the value rises after ten wins. The last part feeds addEarnedRespect directly to check
// when the map tier moves.
TEST(CareerOpponentsTest, RespectOfRepeatedWinsAndTheMapTier) {
    StreetFixture f;
    Career& career = f.career;
    career.state.money = 100000;
    career.state.earnedRespect = 17;
    for (int race = 0; race < 12; ++race) {
        ASSERT_EQ(career.startStreetRace(f.roster, 0, false), CareerStatus::ok);
        career.recordRaceTimes({1, 12.0, 12.5, 110.0});
        EXPECT_EQ(career.state.earnedRespect, 19) << "only the first win against a racer";
        // Race r starts with r wins on the counter, so the eleventh race, index 10, is the first
        // worth 600.
        EXPECT_EQ(career.streetDelta, race < 10 ? 300 : 600) << race;
    }
    EXPECT_EQ(career.state.mapTier, 0u);
    // Slot 1 holds 0, which is racer 10: not beaten yet, so respect rises again, to 21, and the
    // map tier with it.
    ASSERT_EQ(career.startStreetRace(f.roster, 1, false), CareerStatus::ok);
    career.recordRaceTimes({1, 12.0, 12.5, 110.0});
    EXPECT_EQ(career.state.earnedRespect, 21);
    EXPECT_EQ(career.state.mapTier, 1u);

    // A negative amount is ignored, not subtracted.
    EXPECT_FALSE(career.addEarnedRespect(-5));
    EXPECT_EQ(career.state.earnedRespect, 21);
    EXPECT_FALSE(career.addEarnedRespect(19)) << "40 stays below 41";
    // 40 + 41 = 81 lifts the tier from 1 to 4 in one call: the tier follows the total and does not
    // climb one step at a time. In these calls true comes back just when the tier rises.
    EXPECT_TRUE(career.addEarnedRespect(41));
    EXPECT_EQ(career.state.mapTier, 4u);
    // Respect is lowered by hand, and adding 0 makes the function look at the total again.
    career.state.earnedRespect = 0;
    EXPECT_FALSE(career.addEarnedRespect(0));
    EXPECT_EQ(career.state.mapTier, 4u) << "the map tier never falls";
}

// Wins, losses and breakdowns count for the best times, fouls and collisions do not, and a time
// must be above 6 s: 6.0 itself is refused. No race is booked, so only the times are at stake.
TEST(CareerOpponentsTest, BestTimes) {
    const struct {
        const char* what;
        std::int32_t result;
        double et;
        // 0 is a car after a reset and 100 one that never raced. With 0 the first run gives 90 and
        // not the time driven, while the player's best takes the real 12.5.
        double carBefore;
        float playerBefore;
        double carAfter;
        float playerAfter;
    } cases[] = {
        {"a faster win", 1, 12.25, 13.0, 13.0f, 12.25, 12.25f},
        {"a slower loss", 2, 14.0, 13.0, 13.0f, 13.0, 13.0f},
        {"breakdown counts", 5, 11.0, 13.0, 13.0f, 11.0, 11.0f},
        {"5.9 s", 1, 5.9, 13.0, 13.0f, 13.0, 13.0f},
        {"6.0 s", 1, 6.0, 13.0, 13.0f, 13.0, 13.0f},
        {"a foul", 4, 11.0, 13.0, 13.0f, 13.0, 13.0f},
        {"a collision", 3, 11.0, 13.0, 13.0f, 13.0, 13.0f},
        {"a reset car's first race", 1, 12.5, 0.0, 13.0f, 90.0, 12.5f},
        {"a reset car's foul", 4, 12.5, 0.0, 13.0f, 0.0, 13.0f},
        {"a car that never raced", 2, 15.0, 100.0, 100.0f, 15.0, 15.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreetFixture f;
        Career& career = f.career;
        // Car 1 is the fixture's current car; car 0 is the control that must keep its 100.
        career.state.cars[1].bestEt = c.carBefore;
        career.state.bestEt = c.playerBefore;
        career.recordRaceTimes({c.result, c.et, 12.0, 100.0});
        EXPECT_EQ(career.state.cars[1].bestEt, c.carAfter);
        EXPECT_EQ(career.state.cars[0].bestEt, 100.0) << "only the current car";
        EXPECT_EQ(career.state.bestEt, c.playerAfter);
        EXPECT_EQ(career.pendingKind, 0);
    }
    OwnedCar car;
    // Called directly, the helper answers 90 for a stored 0 and, below, for a run of 5.0 against
    // 12.0. In the table a 5.9 s run leaves the stored 13.0 alone, so recordRaceTimes treats short
    // times differently from a direct call.
    EXPECT_EQ(updateCarBestEt(car, -1.0), 90.0);
    car.bestEt = 12.0;
    EXPECT_EQ(updateCarBestEt(car, 5.0), 90.0) << "a time below 6 s is not kept";
    updateCarBestMph(car, 120.0);
    // The slower run comes second, so keeping 120 shows that the larger speed wins and not the
    // latest.
    updateCarBestMph(car, 110.0);
    EXPECT_EQ(car.bestMph, 120.0);
}

// An event runs in heats: makeEventOpponent sets the pending kind from the stage, then
// recordRaceTimes stores the result and moves the stage on. Unlike a street race, the pending kind
// is not cleared by the result.
TEST(CareerOpponentsTest, EventHeatsGoToTheLadder) {
    StreetFixture f;
    Career& career = f.career;
    career.setupEventRace(2);
    makeEventOpponent(career);
    career.recordRaceTimes({1, 12.5, 13.0, 100.0});
    EXPECT_EQ(career.eventStage, 1);
    EXPECT_EQ(career.stageEt[0], 12.5);
    EXPECT_EQ(career.pendingKind, 6) << "kept for the ladder";
    // Heats count for the car's best time as well, unlike a quick race.
    EXPECT_EQ(career.state.cars[1].bestEt, 12.5);
    makeEventOpponent(career);
    EXPECT_EQ(career.pendingKind, 7);
    career.recordRaceTimes({2, 12.75, 12.0, 100.0});
    // The stage moves on after a loss too; only stageWon tells the two heats apart, with 1 for the
    // first and 0 for the second.
    EXPECT_EQ(career.eventStage, 2);
    EXPECT_EQ(career.stageWon, (std::array<std::uint32_t, 4>{1, 0, 0, 0}));
}

}  // namespace
}  // namespace tvx::game
