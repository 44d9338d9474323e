/*
 * Checks how catalogue opponents, career cars and race choices become the cars and setups that a
 * race session starts from. The tests share one read-only sample catalogue and small in-memory
 * file systems, while each makes its own random generator and career. A career draws from the
 * generator it was given, so the tests read that generator's state and draw count to prove which
 * random choices were made and in what order. The last test feeds a finished setup to a session
 * and drives it to the end.
 */
#include "race/race_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "race_fixtures.h"
#include "game/career.h"
#include "game/career_opponents.h"
#include "game/game_data.h"
#include "game/text_helpers.h"
#include "memory_archive.h"
#include "race/race_session.h"
#include "sample_catalogue.h"
#include "sample_game.h"

namespace tvx::race {
namespace {

// Shared by the tests and read-only; a test that needs other part values works on a copy.
const game::GameData& data() { return test::sampleCatalogue(); }

// The sample's archive copy of cfg\carstats.ini in a file system of its own.
const core::Vfs& statsVfs() {
    // Built on the first call and kept for the whole run, so the reference returned below stays
    // valid.
    static const test::MemoryGame game = [] {
        test::MemoryGame g;
        for (const sampledata::GameFile& f : sampledata::buildSampleGame().files) {
            if (f.path == "cfg\\carstats.ini") g.archive->add(f.path, f.data);
        }
        return g;
    }();
    return game.vfs;
}

const core::Vfs& emptyVfs() {
    static const test::MemoryGame game;
    return game.vfs;
}


// A negative index is reported but still returned: the ASSERT macros need a function that returns
// void, so they cannot stop the test from here.
std::int32_t partNamed(const game::GameData& d, const std::string& name) {
    const std::int32_t i = d.findPartByName(name);
    EXPECT_GE(i, 0) << name;
    return i;
}

// A career car with the stock parts of every required slot.
game::OwnedCar stockCar(game::Career& career, const std::string& ini = "Car01.ini") {
    // The reset comes before the name and the parts are written, so that it cannot undo them.
    game::OwnedCar car;
    car.reset();
    game::copyToCharField(car.ini, ini);
    career.fitStockParts(car);
    return car;
}

void removeSlotParts(const game::GameData& d, game::OwnedCar& car, const std::string& slot) {
    const std::int32_t s = d.findSlot(slot);
    // The search starts afresh after each erase, because erasing moves the later parts down and
    // makes old indices stale. A slot with no parts leaves the car as it was.
    for (std::int32_t i = car.findSlotPart(d, s); i >= 0; i = car.findSlotPart(d, s)) {
        car.parts.erase(car.parts.begin() + i);
    }
}

TEST(RaceBuildersTest, TrackLevelOfALocation) {
    // The cases sit on the edges: -1 and 0 share the test level, 4 still has a numbered level, and
    // 5 and 9 share the drag strip.
    const std::pair<std::int32_t, const char*> cases[] = {{-1, "TRACK_TEST_00.LVL"}, {0, "TRACK_TEST_00.LVL"},
                                                          {1, "TRACK_01.LVL"},       {3, "TRACK_03.LVL"},
                                                          {4, "TRACK_04.LVL"},       {5, "TRACK_DRAG_01.LVL"},
                                                          {9, "TRACK_DRAG_01.LVL"}};
    for (const auto& [location, name] : cases) EXPECT_EQ(trackLevelName(location), name) << location;
}

TEST(RaceBuildersTest, CarStatsComeFromTheGameFilesOrStayZero) {
    EXPECT_EQ(loadCarStats(statsVfs()), test::sampleCarStats());
    EXPECT_EQ(loadCarStats(emptyVfs()), CarStatsTable{});
    test::MemoryGame shortFile;
    // The path differs from the sample's in letter case and slash direction and must still be
    // found. One row is too few for a full table, yet that row is kept and the others stay zero.
    shortFile.archive->add("cfg/CarStats.ini", sampledata::toBytes("CLASS_A 1 x 2 x 3 x 4 x 5 x 6\n"));
    CarStatsTable firstRow;
    firstRow.rows[0] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(loadCarStats(shortFile.vfs), firstRow);
}

TEST(RaceBuildersTest, OpponentBecomesARaceCar) {
    // Several fields change their role on the way: targetEt becomes the car's rating, the three
    // tuning values its colour, engineClass its gloss, and rating the level given to all seven
    // tuning factors.
    game::RaceOpponent base;
    base.targetEt = 12.5f;
    base.carIndex = 1;
    base.tyre = 6;
    base.tuning = {0.2f, 0.4f, 0.6f};
    base.engineClass = 3;
    base.hasPaint = 1;
    base.paintImage = "Flames.tga";
    base.engine17 = 1;
    base.rating = 0.57f;
    const RaceCar car = raceCarFromOpponent(data(), base);
    EXPECT_EQ(car.body, data().cars[1].model);
    EXPECT_EQ(car.color, (std::array<float, 3>{0.2f, 0.4f, 0.6f}));
    EXPECT_EQ(car.gloss, 3);
    EXPECT_EQ(car.decal, "Flames.tga");
    EXPECT_EQ(car.wheels, data().tyres[6]);
    EXPECT_EQ(car.tuning, (TuningFactors{0.57f, 0.57f, 0.57f, 0.57f, 0.57f, 0.57f, 0.57f}));
    EXPECT_EQ(car.rating, 12.5f);
    EXPECT_EQ(car.nitro, 1);

    struct Case {
        const char* what;
        void (*change)(game::RaceOpponent&);
        std::string body, decal, wheels;
        float tuning;
    };
    const std::string model1 = data().cars[1].model;
    // Each case changes one field. A bad wheel index falls back to "Stock_B" and a bad car index
    // to "CARA_01", while the other looks are kept. Tuning levels are clamped to 0..1, so 1.3
    // gives 1 and -0.2 gives 0.
    const Case cases[] = {
        {"decal NONE", [](game::RaceOpponent& o) { o.paintImage = "NONE"; }, model1, "", data().tyres[6], 0.57f},
        {"no paint flag", [](game::RaceOpponent& o) { o.hasPaint = 0; }, model1, "", data().tyres[6], 0.57f},
        {"wheel past the list", [](game::RaceOpponent& o) { o.tyre = 99; }, model1, "Flames.tga", "Stock_B", 0.57f},
        {"negative wheel", [](game::RaceOpponent& o) { o.tyre = -1; }, model1, "Flames.tga", "Stock_B", 0.57f},
        {"no catalogue car", [](game::RaceOpponent& o) { o.carIndex = -1; }, "CARA_01", "Flames.tga",
         data().tyres[6], 0.57f},
        {"car past the catalogue", [](game::RaceOpponent& o) { o.carIndex = 1000; }, "CARA_01", "Flames.tga",
         data().tyres[6], 0.57f},
        {"tuning level above 1", [](game::RaceOpponent& o) { o.rating = 1.3f; }, model1, "Flames.tga",
         data().tyres[6], 1.0f},
        {"negative tuning level", [](game::RaceOpponent& o) { o.rating = -0.2f; }, model1, "Flames.tga",
         data().tyres[6], 0.0f},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that changes do not pile up.
        game::RaceOpponent o = base;
        c.change(o);
        const RaceCar r = raceCarFromOpponent(data(), o);
        EXPECT_EQ(r.body, c.body) << c.what;
        EXPECT_EQ(r.decal, c.decal) << c.what;
        EXPECT_EQ(r.wheels, c.wheels) << c.what;
        // One level fills all the factors, so two of them are enough to check here.
        EXPECT_EQ(r.tuning.spd, c.tuning) << c.what;
        EXPECT_EQ(r.tuning.cl, c.tuning) << c.what;
    }
}

TEST(RaceBuildersTest, CareerCarTuningRatingNitroAndWheels) {
    // A copy of the sample catalogue in which only ENGINE_00's stock part has
    // power: hp 0.5.
    game::GameData halfPower = data();
    // With power cleared from the other parts, the car's hp can come from one part alone and the
    // expected numbers stay simple.
    for (game::CatalogPart& p : halfPower.parts) p.raceParams[1] = 0;
    const game::CatalogSlot& engine0 = halfPower.slots[static_cast<std::size_t>(halfPower.findSlot("ENGINE_00"))];
    // Stock parts go into required slots; if this slot were optional, the car would lack the one
    // part with power.
    ASSERT_NE(engine0.required, 0);
    halfPower.parts[static_cast<std::size_t>(engine0.partIndices.front())].raceParams[1] = 0.5;
    game::CareerRng rng;
    game::Career half(halfPower, rng);
    game::OwnedCar car = stockCar(half, "CAR01.INI");  // any letter case
    // A car that cannot race gets no power, so the hp check below needs this to hold first.
    ASSERT_TRUE(half.isCarRaceable(car));
    RaceCar r = raceCarFromCareerCar(half, car);
    EXPECT_EQ(r.tuning.hp, 0.5f);
    EXPECT_EQ(r.rating, 530.0f);
    EXPECT_EQ(r.body, "CARA_01");
    car.tweaks[1] = 2.0;  // +20 % power
    // Multiplied in double and then narrowed to float, so that the exact comparison meets the same
    // rounding.
    EXPECT_EQ(raceCarFromCareerCar(half, car).tuning.hp, static_cast<float>(1.2 * 0.5));
    car.tweaks[1] = 0;
    for (game::PartInstance& p : car.parts) p.life = 0;  // no longer raceable: no power
    // Losing the power takes the rating from 530 down to 180; the rest of the rating does not
    // depend on hp.
    r = raceCarFromCareerCar(half, car);
    EXPECT_EQ(r.tuning.hp, 0.0f);
    EXPECT_EQ(r.rating, 180.0f);

    game::Career career(data(), rng);
    game::OwnedCar plain = stockCar(career);
    // Emptying both slots gives a known start whatever the stock parts were: no nitrous, and the
    // default wheels. Fitting one part for each then has to change the nitro flag and the wheel
    // name.
    removeSlotParts(data(), plain, "ENGINE_17");
    removeSlotParts(data(), plain, "CHASSIS_04");
    r = raceCarFromCareerCar(career, plain);
    EXPECT_EQ(r.nitro, 0);
    EXPECT_EQ(r.wheels, "Stock_B");
    career.fitPart(plain, game::makePartInstance(data(), partNamed(data(), "E_Nitrous_00")));
    career.fitPart(plain, game::makePartInstance(data(), partNamed(data(), "Drag_S1")));
    r = raceCarFromCareerCar(career, plain);
    EXPECT_EQ(r.nitro, 1);
    EXPECT_EQ(r.wheels, "Drag_S1");
}

TEST(RaceBuildersTest, CareerCarLooksAndFullWidthTexts) {
    game::CareerRng rng;
    game::Career career(data(), rng);
    game::OwnedCar car = stockCar(career, "Car02.ini");
    car.rgb = {0.1f, 0.2f, 0.3f};
    car.gloss = 2;
    game::copyToCharField(car.decalName, "Skull.tga");
    // The decal name is set but the flag is off, so the race car must get an empty decal. Both are
    // needed for a decal to show.
    car.decal = 0;
    RaceCar r = raceCarFromCareerCar(career, car);
    EXPECT_EQ(r.body, "CARB_02");
    EXPECT_EQ(r.color, car.rgb);
    EXPECT_EQ(r.gloss, 2);
    EXPECT_EQ(r.decal, "");  // the flag is off
    car.decal = 1;
    EXPECT_EQ(raceCarFromCareerCar(career, car).decal, "Skull.tga");

    // Texts that fill their fields have no terminator.
    const std::string longIni(40, 'Q'), longDecal(160, 'D');
    game::copyToCharField(car.ini, longIni);
    game::copyToCharField(car.decalName, longDecal);
    // The decal flag is still 1 from above, so the full-width name has to come back whole, with no
    // character lost or added. The 40-letter car name matches nothing in the catalogue and gives
    // the default body.
    r = raceCarFromCareerCar(career, car);
    EXPECT_EQ(r.body, "CARA_01");  // no such car
    EXPECT_EQ(r.decal, longDecal);

    // With no current car the result is a default race car, not a failure.
    EXPECT_EQ(currentRaceCar(career).body, RaceCar{}.body);  // no car yet
    EXPECT_EQ(currentRaceCar(career).wheels, "Stock_B");
    car = stockCar(career, "Car02.ini");
    // The career gets a copy of the car, and currentCar is the index that selects it.
    career.state.cars.push_back(car);
    career.state.currentCar = 0;
    EXPECT_EQ(currentRaceCar(career).body, "CARB_02");
}

TEST(RaceBuildersTest, QuickRaceDrawsTheEntrantsThenTheBurnoutThenTheSpread) {
    game::CareerRng rng;
    rng.state = 1;
    game::Career career(data(), rng);
    // The copy starts from the same state, so a second career can replay the draws by hand and
    // predict what the builder will choose.
    game::CareerRng expectRng = rng;
    game::Career expect(data(), expectRng);
    const game::RaceEntrants entrants = game::makeQuickRace(expect);
    // The order of these two draws matters: taking the spread first would give both of them
    // different numbers.
    const std::int32_t burnout = static_cast<std::int32_t>(expectRng.draw() % 3);
    const std::uint32_t spread = expectRng.draw() % 6;

    const RaceSetup s = makeQuickRaceSetup(career, statsVfs());
    // Equal state and equal draw count show that the builder makes no draw beyond those replayed
    // above.
    EXPECT_EQ(rng.state, expectRng.state);
    EXPECT_EQ(rng.draws, expectRng.draws);
    EXPECT_EQ(s.kind, RaceKind::Quick);
    EXPECT_EQ(s.location, entrants.location);
    EXPECT_TRUE(s.levelFile.empty());
    EXPECT_EQ(s.carStats, test::sampleCarStats());
    EXPECT_EQ(s.burnoutSound, burnout);
    EXPECT_EQ(s.player.rating, entrants.first.targetEt);
    EXPECT_EQ(s.player.nitro, 1);
    ASSERT_TRUE(s.opponent.has_value());
    // The setup keeps the opponent's own time, while the car's rating is lowered by the spread:
    // with a spread of 3, a time of 12.5 would give a rating of 12.2. The player's rating is not
    // lowered.
    EXPECT_EQ(s.opponentEt, entrants.second.targetEt);
    EXPECT_EQ(s.opponent->rating, static_cast<float>(static_cast<double>(entrants.second.targetEt) - spread * 0.1));
    EXPECT_EQ(s.opponent->nitro, 0);
    EXPECT_EQ(career.pendingKind, 5);
}

TEST(RaceBuildersTest, SpreadLowersTheOpponentsClassTimeInTenths) {
    const std::int32_t racer = 25;
    const float et = data().racers[racer].number2;
    // Collects the number of tenths seen for each seed. The seeds are fixed, so the check that all
    // six steps turn up gives the same answer on every run.
    std::set<long> steps;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        game::CareerRng rng;
        rng.state = seed;
        game::Career career(data(), rng);
        const RaceSetup s = makeStreetRaceSetup(career, statsVfs(), racer, 3);
        ASSERT_TRUE(s.opponent.has_value());
        EXPECT_EQ(s.opponentEt, et);
        const double lowered = static_cast<double>(et) - static_cast<double>(s.opponent->rating);
        // The nearest whole number of tenths: a drop of 0.3 gives 3. The small tolerance below
        // allows for the rating being a float.
        const long k = std::lround(lowered * 10);
        EXPECT_NEAR(lowered, k * 0.1, 1e-5);
        steps.insert(k);
        EXPECT_EQ(rng.draws, 2u);  // the burnout and the spread
    }
    EXPECT_EQ(steps, (std::set<long>{0, 1, 2, 3, 4, 5}));
}

TEST(RaceBuildersTest, StreetRaceAgainstACatalogueRacer) {
    game::CareerRng rng;
    game::Career career(data(), rng);
    RaceSetup s = makeStreetRaceSetup(career, statsVfs(), 7, 2);
    EXPECT_EQ(s.kind, RaceKind::Street);
    EXPECT_EQ(s.location, 2);
    EXPECT_EQ(s.player.body, "CARA_01");  // no current car: the default car
    EXPECT_EQ(s.player.wheels, "Stock_B");
    EXPECT_EQ(s.carStats, test::sampleCarStats());
    const game::CatalogRacer& racer = data().racers[7];
    ASSERT_TRUE(s.opponent.has_value());
    const RaceCar& o = *s.opponent;
    EXPECT_EQ(o.body, data().cars[static_cast<std::size_t>(racer.number6)].model);
    EXPECT_EQ(o.wheels, data().tyres[static_cast<std::size_t>(racer.number7)]);
    EXPECT_EQ(o.color, racer.numbers8to10);
    EXPECT_EQ(o.gloss, racer.number11);
    // The tuning level comes from the racer's unlowered time; the random spread does not touch it.
    EXPECT_EQ(o.tuning.hp, etRating(racer.number2));
    EXPECT_EQ(o.nitro, 1);
    // The decal is looked up by number in the list kept for the car's body, so the flag and the
    // list must both be there before the list is indexed.
    ASSERT_EQ(racer.hasText12, 1);
    const std::vector<std::string>* decals = data().entryFor(o.body);
    ASSERT_NE(decals, nullptr);
    EXPECT_EQ(o.decal, (*decals)[static_cast<std::size_t>(racer.text12Number)]);
    EXPECT_EQ(makeStreetRaceSetup(career, statsVfs(), 6, 2).opponent->decal, "");  // its decal is NONE

    // The first invalid index on either side. Such a race has no opponent and a zero opponent
    // time, but it is still set up.
    for (std::int32_t beyond : {-1, static_cast<std::int32_t>(data().racers.size())}) {
        // The generator has already served the setups above, so only the difference in its count
        // tells what this call drew. Without an opponent there is no spread to draw.
        const std::uint64_t before = rng.draws;
        s = makeStreetRaceSetup(career, statsVfs(), beyond, 1);
        EXPECT_FALSE(s.opponent.has_value());
        EXPECT_EQ(s.opponentEt, 0.0f);
        EXPECT_EQ(rng.draws - before, 1u);  // the burnout only
    }
}

TEST(RaceBuildersTest, DragstripQualifyingThenStageRaces) {
    game::CareerRng rng;
    rng.state = 7;
    game::Career career(data(), rng);
    career.state.cars.push_back(stockCar(career));
    career.state.currentCar = 0;
    // The event is prepared first, because the expected opponent times are read from the career's
    // opponentEt.
    career.setupEventRace(2);
    RaceSetup s = makeDragstripSetup(career, statsVfs(), 2);
    EXPECT_EQ(s.kind, RaceKind::Qualifying);
    EXPECT_EQ(career.pendingKind, 6);
    EXPECT_EQ(s.location, 5);
    EXPECT_EQ(s.etClass, 2);
    EXPECT_EQ(s.player.body, "CARA_01");
    ASSERT_TRUE(s.opponent.has_value());
    EXPECT_NEAR(s.opponentEt, career.opponentEt[1], 0.4);
    // Changing the stage alone turns the same call from qualifying into a stage race, and the
    // opponent's time now follows opponentEt[2] instead of opponentEt[1]. The times need only be
    // close, within 0.4.
    career.eventStage = 2;
    s = makeDragstripSetup(career, statsVfs(), 2);
    EXPECT_EQ(s.kind, RaceKind::EventStage);
    EXPECT_EQ(career.pendingKind, 7);
    EXPECT_NEAR(s.opponentEt, career.opponentEt[2], 0.4);
}

TEST(RaceBuildersTest, ShowroomViewsACareerCar) {
    game::CareerRng rng;
    game::Career career(data(), rng);
    // The car is handed over directly and never joins the career's list, so the showroom does not
    // depend on the current car.
    const game::OwnedCar car = stockCar(career, "Car02.ini");
    const std::uint64_t before = rng.draws;
    const RaceSetup s = makeShowroomSetup(career, statsVfs(), car);
    EXPECT_EQ(s.kind, RaceKind::Showroom);
    EXPECT_EQ(s.location, 5);
    // The showroom names its level file, while a quick race leaves the name empty.
    EXPECT_EQ(s.levelFile, "AUTOSALES.LVL");
    EXPECT_EQ(s.player.body, "CARB_02");
    EXPECT_FALSE(s.opponent.has_value());
    EXPECT_EQ(s.carStats, test::sampleCarStats());
    // The burnout sound is drawn here too, giving 0, 1 or 2; with no opponent, no spread follows.
    EXPECT_EQ(rng.draws - before, 1u);
    EXPECT_GE(s.burnoutSound, 0);
    EXPECT_LT(s.burnoutSound, 3);
}

TEST(RaceBuildersTest, HeadlessQuickRaceFromSeedOne) {
    game::CareerRng rng;
    rng.state = 1;
    game::Career career(data(), rng);
    RaceSession session;
    session.start(makeQuickRaceSetup(career, statsVfs()), defaultTrackInfo(5));
    // At 60 ticks a second this allows one minute of race, so a session that never finishes fails
    // the check below instead of hanging.
    test::driveToEnd(session, 60 * 60);
    ASSERT_TRUE(session.finished);
    const RaceResult r = session.result();
    // Either outcome is accepted; what counts is that both cars reach the end, with times between
    // 9 and 22 seconds.
    EXPECT_TRUE(r.outcome == RaceOutcome::Won || r.outcome == RaceOutcome::Lost);
    EXPECT_GE(r.playerEt, 9.0);
    EXPECT_LE(r.playerEt, 22.0);
    EXPECT_GE(r.opponentEt, 9.0);
    EXPECT_LE(r.opponentEt, 22.0);
}

}  // namespace
}  // namespace tvx::race
