// A scripted season on the sample catalogue, checked against a golden log and
// state, and the same season on degenerate catalogues, which must run to the
// end of the year.

#include "career_season.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "career_fixtures.h"
#include "sample_catalogue.h"

namespace tvx::game {
namespace {

using namespace fixtures;

// The log and the final state are joined by a "--" line into one text, so one golden comparison
// covers both what the season did and where it ended. Any change in the order or number of random
// draws can show up as a difference here.
TEST(CareerSeasonTest, SampleSeasonFromSeedOne) {
    const GameData& d = test::sampleCatalogue();
    // The career draws through this generator, so its default seed fixes the whole season.
    CareerRng rng;
    Career career(d, rng);
    std::string log;
    const season::SeasonSummary summary = season::runSeason(career, "Tester", &log);
    expectGolden("sample_season.txt", log + "--\n" + season::describeCareer(career));
    EXPECT_TRUE(summary.finished);
    // Each round must end as either one street race or one refusal. The lambda, called on the
    // spot, adds up the refusal counts over all statuses.
    EXPECT_EQ(summary.streetRaces + [&] {
        int n = 0;
        for (const auto& [status, count] : summary.streetRefusals) n += count;
        return n;
    }(), summary.rounds);
    // The sum above would also hold if every round had been refused, so at least one real race is
    // required.
    EXPECT_GT(summary.streetRaces, 0);
    EXPECT_GT(summary.ladders, 0);
}

// Checks that every part still points into the catalogue and has no more life than it may have. It
// returns void because the fatal assertion needs that. A failure leaves only this helper, and the
// caller goes on with its next list.
void expectSaneParts(const GameData& d, const std::vector<PartInstance>& parts) {
    for (const PartInstance& p : parts) {
        const CatalogPart* c = p.catalogPart(d);
        // This must be fatal, since the next check reads through the pointer.
        ASSERT_NE(c, nullptr);
        // A street prize of a part above the racer's limit has a life cap of 2.
        EXPECT_LE(p.life, std::max<std::uint32_t>(c->maxLife, 1)) << c->name;
    }
}

// The season runs to the end of the year on catalogues that lack what the
// rules draw from, and does what the rules say for each lack.
TEST(CareerSeasonTest, DegenerateCataloguesEndTheSeason) {
    // Each case builds its catalogue, runs a season for the given player and then applies its own
    // check. The loop below adds the checks that hold for all of them.
    const struct {
        const char* what;
        const char* player;
        std::function<GameData()> build;
        std::function<void(const Career&, const season::SeasonSummary&, const std::string&)> check;
    } cases[] = {
        {"special cars only", "Tester",
         [] {
             GameData d = carsCatalogue(10, 10);
             addOneSlotPerKind(d, "BODY_01", false, 5);
             addRacers(d, 50, 100, 200);
             return d;
         },
         [](const Career& c, const season::SeasonSummary& sum, const std::string& log) {
             EXPECT_NE(log.find("quick race at"), std::string::npos);
             EXPECT_NE(log.find(": car -1 and car -1"), std::string::npos) << "opponents without a car";
             // The next line reads the first car, so an empty garage has to stop this check.
             ASSERT_FALSE(c.state.cars.empty());
             EXPECT_TRUE(c.data().isSpecialCar(static_cast<std::int32_t>(c.state.cars[0].gencar)));
             EXPECT_GT(sum.streetRaces, 0);
         }},
        {"parts only in slots a racer never offers", "Tester",
         [] {
             GameData d = carsCatalogue(12, 2);
             for (const char* name : {"BODY_00", "BODY_05", "ENGINE_00", "ENGINE_17"}) {
                 const bool engine = name[0] == 'E';
                 // Only ENGINE_00 is a required slot. The name is turned into a std::string
                 // because comparing two char pointers would compare addresses.
                 const std::int32_t s = addSlot(d, name, engine ? SlotKind::Engine : SlotKind::Body,
                                                name == std::string("ENGINE_00"));
                 addPart(d, s, std::string(name) + "_P", 6, 300);
             }
             addRacers(d, 50, 100, 200);
             return d;
         },
         [](const Career&, const season::SeasonSummary& sum, const std::string& log) {
             EXPECT_EQ(log.find(" prize "), std::string::npos) << "no roster has a prize part";
             EXPECT_GT(sum.streetRaces, 0);
         }},
        {"maximum lives 0 and 1", "Tester",
         [] {
             GameData d = carsCatalogue(12, 2);
             addOneSlotPerKind(d, "BODY_01", true, 1);
             // The slot is required and its only part has a maximum life of 0, so no repair or
             // replacement can make the car raceable.
             const std::int32_t dead = addSlot(d, "ENGINE_01", SlotKind::Engine, true);
             addPart(d, dead, "Dead", 0, 250);
             addRacers(d, 50, 100, 200);
             return d;
         },
         [](const Career& c, const season::SeasonSummary& sum, const std::string& log) {
             ASSERT_FALSE(c.state.cars.empty());
             EXPECT_FALSE(c.isCarRaceable(c.state.cars[0])) << "a part of maximum life 0 is born broken";
             EXPECT_NE(log.find("repair ENGINE_01"), std::string::npos);
             // Every ladder ends after its first heat: a lost qualifier, or a
             // won one that leaves the car unraceable, which ranks last.
             EXPECT_EQ(sum.places[0] + sum.places[6], sum.ladders);
             // Without this, a season with no ladders would satisfy the sum above as 0 = 0.
             EXPECT_GT(sum.ladders, 0);
         }},
        {"30 cars with CarS.ini last and no CarR.ini", "PALKERT",
         [] {
             GameData d;
             // These take indices 0 to 28, which puts CarS.ini at index 29 as the thirtieth car.
             for (int i = 0; i < 29; ++i) addCar(d, fmt::format("Car{:02}.ini", i));
             addCar(d, "CarS.ini", "SHEBEAST");
             addOneSlotPerKind(d, "BODY_01", false, 5);
             addRacers(d, 50);
             return d;
         },
         [](const Career& c, const season::SeasonSummary&, const std::string&) {
             EXPECT_GE(c.state.cars.size(), 29u);
             EXPECT_EQ(text(c.state.cars[28].name), "Cheat Car CC");
         }},
        {"fewer than 50 racers", "Tester",
         [] {
             GameData d = carsCatalogue(12, 2);
             addOneSlotPerKind(d, "BODY_01", false, 5);
             addRacers(d, 15, 100, 200);
             return d;
         },
         [](const Career&, const season::SeasonSummary& sum, const std::string&) {
             // The count of a map key is 0 or 1, so this asks only whether the status occurred at
             // all.
             EXPECT_GT(sum.streetRefusals.count(CareerStatus::bad_index), 0u) << "tiers 2 to 4 have no racers";
             EXPECT_GT(sum.streetRaces, 0);
         }},
        {"an empty catalogue", "Tester", [] { return GameData{}; },
         [](const Career& c, const season::SeasonSummary& sum, const std::string&) {
             // The season must still finish, so every round here is a refusal.
             EXPECT_EQ(sum.streetRaces, 0);
             EXPECT_FALSE(c.state.cars.empty()) << "a lot car without a catalogue car";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GameData d = c.build();
        // A fresh generator for each case keeps its season independent of the cases before it.
        CareerRng rng;
        Career career(d, rng);
        std::string log;
        const season::SeasonSummary sum = season::runSeason(career, c.player, &log);
        EXPECT_TRUE(sum.finished) << log;
        // Weeks must rise strictly, so no two events share one. Starting at 1 lets an empty list
        // or a single event pass without reading out of range.
        for (std::size_t i = 1; i < career.state.events.size(); ++i) {
            EXPECT_LT(career.state.events[i - 1].week, career.state.events[i].week);
        }
        for (const OwnedCar& car : career.state.cars) expectSaneParts(d, car.parts);
        expectSaneParts(d, career.state.shelf);
        c.check(career, sum, log);
    }
}

}  // namespace
}  // namespace tvx::game
