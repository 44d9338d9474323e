// New careers: the start of a career on the sample catalogue, the player name
// in the record and in the covers folder, and the name triggers.

#include "game/career.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "career_fixtures.h"
#include "sample_catalogue.h"

namespace tvx::game {
namespace {

using namespace fixtures;

// The names come back in the order of the garage, so comparing them with an expected list also
// checks the order and the number of cars.
std::vector<std::string> carNames(const CareerState& s) {
    std::vector<std::string> names;
    for (const OwnedCar& car : s.cars) names.push_back(text(car.name));
    return names;
}

// Starts from a career that is deliberately dirty, so a value that newCareer fails to reset shows
// up here instead of passing because it was zero anyway. The second half runs the same name from a
// fresh state and compares the generators.
TEST(CareerNewTest, TesterFromSeedOneOnTheSampleCatalogue) {
    const GameData& d = test::sampleCatalogue();
    CareerRng rng;
    Career career(d, rng);
    // A career in progress: everything below must be replaced.
    CareerState& s = career.state;
    s.money = -77;
    s.hours = 900;
    s.raceWins = 4;
    s.racerWins[3] = 2;
    s.firstTimeFlags[7] = 1;
    s.covers = 3;
    s.mapTier = 2;
    s.penaltyTier = 3;
    s.cars.resize(2);
    s.currentCar = 1;
    s.shelf.resize(3);
    s.events.resize(5);
    career.pendingKind = 2;
    career.streetRacer = 12;

    // Only career.state is rebuilt. pendingKind and streetRacer are members of Career itself and
    // must survive the call, which the checks further down confirm.
    career.newCareer("Tester");
    EXPECT_EQ(text(s.name), "Tester");
    EXPECT_EQ(s.money, 5000);
    EXPECT_EQ(s.respectLevel, 1);
    EXPECT_EQ(s.earnedRespect, 0);
    EXPECT_EQ(s.penaltyTier, 1);
    // 100 stands for no time yet, not for a run: any real time is smaller and replaces it, while a
    // start value of 0 could never be beaten.
    EXPECT_EQ(s.bestEt, 100.0f);
    EXPECT_EQ(s.hours, 0u);
    EXPECT_EQ(s.raceWins, 0);
    EXPECT_EQ(s.racerWins, (std::array<std::int32_t, 50>{}));
    EXPECT_EQ(s.firstTimeFlags, (std::array<std::uint32_t, 50>{}));
    EXPECT_EQ(s.covers, 0);
    EXPECT_EQ(s.mapTier, 0u);
    EXPECT_TRUE(s.cars.empty());
    EXPECT_EQ(s.currentCar, -1);
    EXPECT_TRUE(s.shelf.empty());
    // A full used part lot shows that the new career has already drawn its first lots; the caller
    // does not have to call refreshLots.
    EXPECT_EQ(s.usedParts.size(), 15u);
    // The five old events are replaced by one. ASSERT rather than EXPECT, because the next lines
    // read element 0.
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_GE(s.events[0].week, 1u);
    EXPECT_LE(s.events[0].week, 3u);
    // The folder name is upper-cased while the name in the record keeps its spelling.
    EXPECT_EQ(text(s.coversDir), "covers\\TESTER");
    for (const OwnedCar& car : s.lot) {
        EXPECT_FALSE(d.isSpecialCar(static_cast<std::int32_t>(car.gencar)));
        EXPECT_TRUE(career.isCarRaceable(car));
    }
    EXPECT_EQ(career.pendingKind, 2) << "the pending race is kept";
    EXPECT_EQ(career.streetRacer, 12);

    // The same seed gives the same career.
    CareerRng again;
    // The twin never had the two cars and the current car that the first career started with. The
    // lot draws depend on a current car, because it switches off the re-draws for special and
    // repeated cars. Equal generator states therefore also show that the old garage is emptied
    // before the lots are drawn.
    Career twin(d, again);
    twin.newCareer("Tester");
    EXPECT_EQ(again.state, rng.state);
    EXPECT_EQ(again.draws, rng.draws);
    EXPECT_EQ(twin.state.lot[3].gencar, s.lot[3].gencar);
}

// The folder is built from the player's name, so the table pins down which characters survive.
// Letters are upper-cased, the byte \xf6 stays as it is, and a slash, backslash or colon turns
// into one underscore each: "C:\Windows" has two in a row and gives "C__WINDOWS". Dots are
// replaced only when the whole name is "." or "..".
TEST(CareerNewTest, NameFillsItsFieldAndTheCoversFolderIsOnePartNamedLikeThePlayer) {
    const GameData d = carsCatalogue(3, 0);
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789WXYZ";
    // Guards the test's own data: the expectations below hold only if this name fills the 40
    // characters of the field exactly.
    ASSERT_EQ(forty.size(), 40u);
    const struct {
        std::string name;
        std::string covers;
    } cases[] = {
        {forty, "covers\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"},
        {"Tester", "covers\\TESTER"},
        {"Tester Two", "covers\\TESTER TWO"},
        {"Mary-Jane", "covers\\MARY-JANE"},
        {"J.R.", "covers\\J.R."},
        {"J\xf6rg", "covers\\J\xf6RG"},
        {"...", "covers\\..."},
        // What would name a drive, climb or make a second part becomes "_".
        {".", "covers\\_"},
        {"..", "covers\\__"},
        {"../../x", "covers\\.._.._X"},
        {"..\\x", "covers\\.._X"},
        {"a:b", "covers\\A_B"},
        {"C:\\Windows", "covers\\C__WINDOWS"},
        {"/etc", "covers\\_ETC"},
        {"", "covers\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CareerRng rng;
        Career career(d, rng);
        career.newCareer(c.name);
        EXPECT_EQ(text(career.state.coversDir), c.covers);
        // The record keeps the name as typed, including the characters that the folder name
        // replaces.
        EXPECT_EQ(text(career.state.name), c.name.substr(0, 40));
    }
    CareerRng rng;
    Career career(d, rng);
    career.newCareer(forty + "tail");
    // Built from the whole array instead of through text(), so the comparison covers all 40
    // characters: "tail" is cut off and no terminator takes the last place.
    EXPECT_EQ(std::string(career.state.name.begin(), career.state.name.end()), forty) << "no terminator";
    // This field also holds 40 characters. "covers\" takes 7, which leaves 33 for the name: the 26
    // letters and the digits 0 to 6.
    EXPECT_EQ(std::string(career.state.coversDir.begin(), career.state.coversDir.end()),
              "covers\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456");
}

// The trigger is matched at the start of the name and with its case: "SheBeastly" still gives the
// car, "shebeast" and "xSheBeast" do not, and "Brai" is too short.
TEST(CareerNewTest, NamesThatGiveASpecialCarOrTheWholeMap) {
    const GameData& d = test::sampleCatalogue();
    const struct {
        const char* name;
        const char* car;  // null for none
        const char* ini;
    } cases[] = {
        {"SheBeast", "She-mobile", "CarS.ini"},   {"SheBeastly", "She-mobile", "CarS.ini"},
        {"Reptomicus", "Reptomicar", "CarR.ini"}, {"Invader7", "Invadester", "CarI.ini"},
        {"Brainy", "Super Brain", "CarB.ini"},    {"shebeast", nullptr, nullptr},
        {"xSheBeast", nullptr, nullptr},          {"Brai", nullptr, nullptr},
        {"Unlocked2", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CareerRng rng;
        Career career(d, rng);
        career.newCareer(c.name);
        const CareerState& s = career.state;
        // The money and map checks come after this branch because "Unlocked2" passes through it
        // too: it gives no car but changes both, and is checked on its own below.
        if (!c.car) {
            EXPECT_TRUE(s.cars.empty());
            EXPECT_EQ(s.currentCar, -1);
            continue;
        }
        EXPECT_EQ(s.money, 5000);
        EXPECT_EQ(s.mapTier, 0u);
        ASSERT_EQ(s.cars.size(), 1u);
        EXPECT_EQ(s.currentCar, 0);
        const OwnedCar& car = s.cars[0];
        EXPECT_EQ(text(car.name), c.car);
        EXPECT_EQ(text(car.ini), c.ini);
        // The gift car keeps gencar 0 whatever its model, so the ini name and not gencar tells
        // which catalogue car it is.
        EXPECT_EQ(car.gencar, 0u);
        EXPECT_EQ(car.bestEt, 100.0);
        EXPECT_LE(car.baseValue, 2000);
        EXPECT_TRUE(career.isCarRaceable(car)) << "stock parts in every required slot";
    }

    CareerRng rng;
    Career career(d, rng);
    career.newCareer("Unlocked2");
    EXPECT_EQ(career.state.mapTier, 4u);
    EXPECT_EQ(career.state.money, 1000000);
    EXPECT_EQ(career.state.earnedRespect, 100);
    EXPECT_EQ(career.state.respectLevel, 4);
}

// Subtracting the draws of an ordinary name leaves those of the gift car. That works only while
// the gift car is drawn after the lots: drawn earlier it would shift their fitting, and the number
// of fitting draws depends on the values.
TEST(CareerNewTest, SpecialCarTakesFourLookDrawsAndItsFitting) {
    GameData d = carsCatalogue(3, 0);
    addOneSlotPerKind(d, "BODY_01", false, 5);
    CareerRng plain, special;
    Career a(d, plain), b(d, special);
    a.newCareer("Tester");
    b.newCareer("SheBeast");
    // Colour (3) and base value (1), then the body slot's fitting draw and,
    // when it fits, the candidate and the life; then two required slots of a
    // candidate and a life each.
    const std::uint64_t extra = special.draws - plain.draws;
    EXPECT_TRUE(extra == 4 + 1 + 4 || extra == 4 + 3 + 4) << extra;
    // Nine extra draws mean the optional body slot stayed empty, which leaves engine and chassis.
    // Eleven add the body's candidate and life, hence a third part.
    EXPECT_EQ(b.state.cars[0].parts.size(), extra == 9 ? 2u : 3u);
}

TEST(CareerNewTest, PalkertGetsEveryCatalogueCarButTheTwoSpecialOnes) {
    // 30 cars, CarS.ini last and no CarR.ini: A..Z, then AA, BB, CC.
    GameData d;
    for (int i = 0; i < 29; ++i) addCar(d, fmt::format("Car{:02}.ini", i));
    // Placed last so that dropping it leaves no gap in the letters; the next test covers the gaps.
    // It would have been "Cheat Car DD".
    addCar(d, "CarS.ini", "SHEBEAST");
    CareerRng plain, rng;
    Career tester(d, plain), career(d, rng);
    tester.newCareer("Tester");
    career.newCareer("PALKERT");
    const CareerState& s = career.state;
    EXPECT_EQ(s.money, 200000);
    EXPECT_EQ(s.earnedRespect, 80);
    EXPECT_EQ(s.respectLevel, 1);
    ASSERT_EQ(s.cars.size(), 29u);
    EXPECT_EQ(s.currentCar, 28);
    std::vector<std::string> expected;
    for (char c = 'A'; c <= 'Z'; ++c) expected.push_back(std::string("Cheat Car ") + c);
    for (const char* twice : {"AA", "BB", "CC"}) expected.push_back(std::string("Cheat Car ") + twice);
    EXPECT_EQ(carNames(s), expected);
    for (std::size_t k = 0; k < s.cars.size(); ++k) {
        EXPECT_EQ(text(s.cars[k].ini), d.cars[k].fileName);
        EXPECT_EQ(s.cars[k].gencar, 0u);
        EXPECT_EQ(s.cars[k].bestEt, 100.0);
    }
    // The catalogue has no slots, so a car costs just its four look draws: 30 x 4 = 120, although
    // only 29 cars are kept.
    EXPECT_EQ(rng.draws - plain.draws, 30u * 4) << "the dropped car's draws are taken";
}

TEST(CareerNewTest, PalkertOnTheSampleCatalogueLeavesGapsForTheDroppedCars) {
    const GameData& d = test::sampleCatalogue();
    CareerRng rng;
    Career career(d, rng);
    career.newCareer("PALKERT");
    const CareerState& s = career.state;
    ASSERT_EQ(s.cars.size(), d.cars.size() - 2);
    EXPECT_EQ(s.currentCar, static_cast<std::int32_t>(s.cars.size() - 1));
    std::size_t car = 0;
    // k walks the catalogue and car the garage; they part at the first dropped car. The letter
    // follows k: index 18 is S, 19 and 20 are dropped, and 21 is V.
    for (std::size_t k = 0; k < d.cars.size(); ++k) {
        if (d.cars[k].fileName == "CarR.ini" || d.cars[k].fileName == "CarS.ini") continue;
        ASSERT_LT(car, s.cars.size());
        EXPECT_EQ(text(s.cars[car].ini), d.cars[k].fileName);
        EXPECT_TRUE(career.isCarRaceable(s.cars[car]));
        ++car;
    }
    // CarR.ini and CarS.ini are catalogue cars 19 and 20: no T and no U.
    EXPECT_EQ(fmt::format("{}", fmt::join(carNames(s), ",")),
              "Cheat Car A,Cheat Car B,Cheat Car C,Cheat Car D,Cheat Car E,Cheat Car F,Cheat Car G,Cheat Car H,"
              "Cheat Car I,Cheat Car J,Cheat Car K,Cheat Car L,Cheat Car M,Cheat Car N,Cheat Car O,Cheat Car P,"
              "Cheat Car Q,Cheat Car R,Cheat Car S,Cheat Car V,Cheat Car W,Cheat Car X,Cheat Car Y,Cheat Car Z,"
              "Cheat Car AA,Cheat Car BB,Cheat Car CC,Cheat Car DD");
}

}  // namespace
}  // namespace tvx::game
