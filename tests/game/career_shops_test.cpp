// The shops, the workshop, the paint shop and wear: what each operation pays,
// moves and fits, its refusals (which change nothing), and the wear rule's
// draws.

#include "game/career.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "career_fixtures.h"
#include "game/career_tables.h"

namespace tvx::game {
namespace {

using namespace fixtures;

// A workshop catalogue: the paint and decal slots, an optional body slot, a
// required engine and chassis slot, CHASSIS_03, and an engine slot without
// parts.
struct Workshop {
    // The catalogue and the generator are declared before the career because members are built in
    // this order and the career is given both. The constructor body fills the catalogue only
    // afterwards, and tests still edit it later; the career sees those changes.
    GameData data;
    CareerRng rng;
    Career career{data, rng};
    // The slots are numbered 0 to 6 in the order in which the constructor adds them, so 7 is the
    // first index past the end.
    std::int32_t paintSlot, decalSlot, bodySlot, engineSlot, chassisSlot, chassis03Slot, emptySlot;
    // The parts are numbered in the order of their creation: the paints are 0 to 2, the decal 3,
    // the hood 4, the engines 5 and 6, the chassis parts 7 and 8, and the placeholder 9. Some
    // tests use these numbers directly, so a part added in between would break them.
    std::int32_t paint[3], decal, body, engineA, engineB, chassis, chassis03, placeholder;

    Workshop() {
        paintSlot = addSlot(data, "BODY_00", SlotKind::Body, false);
        decalSlot = addSlot(data, "BODY_04", SlotKind::Body, false);
        bodySlot = addSlot(data, "BODY_01", SlotKind::Body, false);
        engineSlot = addSlot(data, "ENGINE_00", SlotKind::Engine, true);
        chassisSlot = addSlot(data, "CHASSIS_00", SlotKind::Chassis, true);
        chassis03Slot = addSlot(data, "CHASSIS_03", SlotKind::Chassis, false);
        emptySlot = addSlot(data, "ENGINE_05", SlotKind::Engine, false);
        for (int i = 0; i < 3; ++i) {
            // The paints cost 200, 300 and 400. Their last argument, the value a part adds to a
            // car, is 0.
            paint[i] = addPart(data, paintSlot, "B_Paint_0" + std::to_string(i), 1, 200 + 100 * i, 0);
            // Work hours are set on the part added last, so this line must directly follow its
            // addPart.
            data.parts.back().workHours = 4.5;
        }
        decal = addPart(data, decalSlot, "B_Decal_00", 1, 150, 0);
        data.parts.back().workHours = 2.9;
        body = addPart(data, bodySlot, "B_Hood", 10, 100, 80);
        engineA = addPart(data, engineSlot, "E_A", 10, 100, 100);
        engineB = addPart(data, engineSlot, "E_B", 10, 300, 250);
        // A fraction close to the next whole hour shows that hours are cut off and not rounded:
        // 3.9 counts as 3.
        data.parts.back().workHours = 3.9;
        chassis = addPart(data, chassisSlot, "C_A", 10, 100, 100);
        chassis03 = addPart(data, chassis03Slot, "C_03", 10, 100, 100);
        // It shares the hood's slot, so fitting it pushes the hood out. It is recognised by the
        // name "NONE".
        placeholder = addPart(data, bodySlot, "NONE", 1, 0, 0);
        career.state.money = 1000;
    }
    // A car with the engine, the chassis and the hood fitted, 500 bare.
    OwnedCar car() const {
        OwnedCar c;
        c.reset();
        c.baseValue = 500;
        // A time of 100.0 stands for a car that has not recorded one, and such a car does not
        // wear.
        c.bestEt = 100.0;
        // Parts are kept in the order of fitting, so the engine is parts[0], which several tests
        // rely on when they wear it down.
        for (std::int32_t p : {engineA, chassis, body}) c.fitPart(data, makePartInstance(data, p));
        return c;
    }
    // Replaces all owned cars with equal copies. The selection is not checked, so a test can pass
    // -1 or an index past the end on purpose.
    void giveCars(std::size_t count, std::int32_t current) {
        career.state.cars.assign(count, car());
        career.state.currentCar = current;
    }
};

TEST(CareerShopsTest, BuyingNewParts) {
    const struct {
        std::int32_t part;
        std::int32_t money;
        std::int32_t price;
        CareerStatus status;
    } cases[] = {
        {5, 100, 100, CareerStatus::ok},  // exactly the price: 0 left
        {5, 99, 100, CareerStatus::no_money},
        {5, -100, 100, CareerStatus::no_money},
        {-1, 1000, 0, CareerStatus::bad_index},
        {10, 1000, 0, CareerStatus::bad_index},
        {5, 1000, -10, CareerStatus::no_money},  // a negative price
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.part << " " << c.money << " " << c.price);
        Workshop w;
        // Fixes what the table assumes: 5 is a real part, the first engine, and 10 is the first
        // index past the end.
        ASSERT_EQ(w.data.parts.size(), 10u);
        // The case's price goes to part 5 even when the case asks for an invalid index.
        w.data.parts[5].price = c.price;
        w.career.state.money = c.money;
        EXPECT_EQ(w.career.buyPart(c.part), c.status);
        const bool ok = c.status == CareerStatus::ok;
        EXPECT_EQ(w.career.state.money, ok ? c.money - c.price : c.money);
        ASSERT_EQ(w.career.state.shelf.size(), ok ? 1u : 0u);
        if (ok) {
            EXPECT_EQ(w.career.state.shelf[0].index, c.part);
            EXPECT_EQ(w.career.state.shelf[0].life, 10u) << "full life";
        }
        // Buying takes money but no time, whether it succeeds or is refused.
        EXPECT_EQ(w.career.state.hours, 0u);
    }
}

TEST(CareerShopsTest, BuyingUsedPartsMarksThemSoldUntilTheRefresh) {
    Workshop w;
    Career& career = w.career;
    CareerState& s = career.state;
    s.usedParts.assign(16, partWithLife(w.data, w.engineB, 4));  // price 300: 165 used
    // An entry without a part, which the loop below expects to be refused like an index out of
    // range.
    s.usedParts[2].index = -1;
    s.money = 165;
    EXPECT_EQ(career.buyUsedPart(0), CareerStatus::ok);
    EXPECT_EQ(s.money, 0);
    ASSERT_EQ(s.shelf.size(), 1u);
    EXPECT_EQ(s.shelf[0].life, 4u) << "with its remaining life";
    EXPECT_EQ(s.usedParts.size(), 16u) << "the entry stays in the lot";
    EXPECT_EQ(career.buyUsedPart(0), CareerStatus::already_sold);
    // Index 15 is refused although the list holds 16 entries, so the last one cannot be bought. 16
    // is past the end, and 2 is the entry emptied above.
    for (std::int32_t bad : {-1, 15, 16, 2}) EXPECT_EQ(career.buyUsedPart(bad), CareerStatus::bad_index) << bad;
    s.money = -100;
    EXPECT_EQ(career.buyUsedPart(1), CareerStatus::no_money);
    // One less than the price of 165, the nearest amount that must still be refused.
    s.money = 164;
    EXPECT_EQ(career.buyUsedPart(1), CareerStatus::no_money);
    EXPECT_EQ(s.money, 164);
    EXPECT_EQ(s.shelf.size(), 1u);
    EXPECT_EQ(s.usedPartSold[0], 1u);

    // The refresh clears the sold marks, so entry 0 can be bought again. The balance is raised
    // well beyond need because the test does not fix what that entry costs afterwards.
    career.refreshLots();
    EXPECT_EQ(s.usedPartSold[0], 0u);
    s.money = 100000;
    EXPECT_EQ(career.buyUsedPart(0), CareerStatus::ok);
}

TEST(CareerShopsTest, SellingShelfParts) {
    Workshop w;
    CareerState& s = w.career.state;
    // A half-worn part, a full one and one without a catalogue part. Each sale closes the gap, so
    // later indices shift down by one.
    s.shelf = {partWithLife(w.data, w.engineA, 5), partWithLife(w.data, w.engineB, 10), PartInstance{}};
    EXPECT_EQ(w.career.sellShelfPart(3), CareerStatus::bad_index);
    EXPECT_EQ(w.career.sellShelfPart(-1), CareerStatus::bad_index);
    EXPECT_EQ(w.career.sellShelfPart(0), CareerStatus::ok);
    EXPECT_EQ(s.money, 1037) << "price 100 at half its life pays 37";
    // After the first sale, index 1 is the empty instance. It leaves the shelf with status ok even
    // though it pays nothing.
    EXPECT_EQ(w.career.sellShelfPart(1), CareerStatus::ok);
    EXPECT_EQ(s.money, 1037) << "a part without a catalogue part pays nothing";
    EXPECT_EQ(w.career.sellShelfPart(0), CareerStatus::ok);
    EXPECT_EQ(s.money, 1337) << "full life pays the whole price";
    EXPECT_TRUE(s.shelf.empty());
    // Money from selling parts does not count as earnings.
    EXPECT_EQ(s.lifetimeEarnings, 0);
}

TEST(CareerShopsTest, BuyingLotCars) {
    Workshop w;
    Career& career = w.career;
    CareerState& s = career.state;
    for (OwnedCar& car : s.lot) car = w.car();  // 500 + 100 + 100 + 80
    s.lot[1].parts[0].life = 1;                 // worn parts cost their full value
    w.giveCars(1, 0);

    // The car costs 780 in all, so this is one short.
    s.money = 779;
    EXPECT_EQ(career.buyLotCar(0, "Mine"), CareerStatus::no_money);
    s.money = -100;
    EXPECT_EQ(career.buyLotCar(0, "Mine"), CareerStatus::no_money);
    // The lot has six places, 0 to 5.
    EXPECT_EQ(career.buyLotCar(6, "Mine"), CareerStatus::bad_index);
    EXPECT_EQ(text(s.lot[0].name), "Default Car Name") << "a refusal changes nothing";
    s.money = 780;
    EXPECT_EQ(career.buyLotCar(1, "A name longer than twenty"), CareerStatus::ok);
    EXPECT_EQ(s.money, 0);
    // The balance is 0 here as well, so this status shows that the sold mark is checked before the
    // money.
    EXPECT_EQ(career.buyLotCar(1, "Again"), CareerStatus::already_sold);
    ASSERT_EQ(s.cars.size(), 2u);
    EXPECT_EQ(s.currentCar, 0) << "the selection stays";
    // This reference points into the car list and may dangle once another purchase makes the list
    // grow, so it must not be used after the checks on this car.
    const OwnedCar& bought = s.cars[1];
    // The whole array is compared, not the text up to a terminator: the name is cut to 20
    // characters and fills the field completely.
    EXPECT_EQ(std::string(bought.name.begin(), bought.name.end()), "A name longer than t");
    EXPECT_EQ(bought.bestEt, 100.0);
    EXPECT_EQ(bought.parts.size(), 3u);
    EXPECT_EQ(s.lotSold, (std::array<std::uint32_t, 6>{0, 1, 0, 0, 0, 0}));

    s.money = 5000;
    // An empty name leaves the car with the name it had in the lot.
    EXPECT_EQ(career.buyLotCar(2, ""), CareerStatus::ok);
    EXPECT_EQ(text(s.cars[2].name), "Default Car Name");

    // A negative lot price costs nothing; it never raises the money.
    s.lot[3].baseValue = -5000;
    // The price would be -5000 + 280 = -4720 and is treated as 0, so the balance stays at 4220.
    EXPECT_EQ(career.buyLotCar(3, "Free"), CareerStatus::ok);
    EXPECT_EQ(s.money, 5000 - 780);
    s.lot[4].baseValue = -5000;
    s.money = -100;
    // A balance of -100 is refused even for a car that costs nothing.
    EXPECT_EQ(career.buyLotCar(4, "Free"), CareerStatus::no_money);
}

// Runs each case twice, once as a sale and once as a plain removal. Both must treat the list and
// the selection alike; only the sale may change the money.
TEST(CareerShopsTest, SellingAndRemovingTheCurrentCar) {
    const struct {
        const char* what;
        std::size_t cars;
        std::int32_t current;
        CareerStatus status;
        // Taking out the last car moves the selection down to the new last one, while taking out
        // the first leaves index 0 on the car that followed. An emptied list gives -1, and a
        // refusal leaves even an invalid selection as it was.
        std::int32_t currentAfter;
    } cases[] = {
        {"the last of three", 3, 2, CareerStatus::ok, 1},
        {"the first of three", 3, 0, CareerStatus::ok, 0},
        {"the only car", 1, 0, CareerStatus::ok, -1},
        {"no car", 0, -1, CareerStatus::no_car, -1},
        {"no selection", 2, -1, CareerStatus::no_car, -1},
        {"a selection past the end", 2, 2, CareerStatus::no_car, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workshop w;
        w.giveCars(c.cars, c.current);
        if (c.cars > 0) w.career.state.cars[0].parts[0].life = 5;  // engine worth 50
        // The value has to be taken before the sale, while the car still exists. It is 0 for
        // refusals, so one money check serves all cases.
        const std::int32_t value = c.cars > 0 && c.current >= 0 && c.current < static_cast<std::int32_t>(c.cars)
                                       ? carValue(w.data, w.career.state.cars[static_cast<std::size_t>(c.current)])
                                       : 0;
        EXPECT_EQ(w.career.sellCurrentCar(), c.status);
        const bool ok = c.status == CareerStatus::ok;
        EXPECT_EQ(w.career.state.money, 1000 + value);
        EXPECT_EQ(w.career.state.cars.size(), ok ? c.cars - 1 : c.cars);
        EXPECT_EQ(w.career.state.currentCar, c.currentAfter);
        // A sold car does not count as earnings either.
        EXPECT_EQ(w.career.state.lifetimeEarnings, 0);

        Workshop r;
        r.giveCars(c.cars, c.current);
        r.career.removeCurrentCar();
        EXPECT_EQ(r.career.state.money, 1000);
        EXPECT_EQ(r.career.state.cars.size(), ok ? c.cars - 1 : c.cars);
        EXPECT_EQ(r.career.state.currentCar, c.currentAfter);
    }
    // The table takes its expected amount from carValue, so this sale spells the sum out. The
    // engine at 5 of 10 lives counts 50 of its 100, which makes 730 for the car and a balance of
    // 1730.
    Workshop w;
    w.giveCars(1, 0);
    w.career.state.cars[0].parts[0].life = 5;
    EXPECT_EQ(w.career.sellCurrentCar(), CareerStatus::ok);
    EXPECT_EQ(w.career.state.money, 1000 + 500 + 50 + 100 + 80);
}

TEST(CareerShopsTest, InstallingShelfParts) {
    Workshop w;
    Career& career = w.career;
    CareerState& s = career.state;
    // There is no car yet either, so the index is checked before the car.
    EXPECT_EQ(career.installShelfPart(0), CareerStatus::bad_index);
    s.shelf = {makePartInstance(w.data, w.engineB)};
    EXPECT_EQ(career.installShelfPart(0), CareerStatus::no_car);
    // The second of two cars is selected, so that work done on the wrong one would show.
    w.giveCars(2, 1);
    EXPECT_EQ(career.installShelfPart(1), CareerStatus::bad_index);
    // With another part in front, the engine to install sits at index 1, and the part left behind
    // must stay on the shelf.
    s.shelf.insert(s.shelf.begin(), makePartInstance(w.data, w.chassis03));
    s.cars[1].hoursWorked = 7;

    EXPECT_EQ(career.installShelfPart(1), CareerStatus::ok);
    EXPECT_EQ(s.hours, 3u) << "3.9 work hours cost 3";
    // 7 hours from before plus the 3 of this job.
    EXPECT_EQ(s.cars[1].hoursWorked, 10u);
    EXPECT_EQ(s.cars[0].hoursWorked, 0u);
    ASSERT_EQ(s.shelf.size(), 2u);
    EXPECT_EQ(s.shelf.back().index, w.engineA) << "the replaced part goes to the end";
    EXPECT_EQ(s.cars[1].parts.back().index, w.engineB);
    // The old engine left position 0 and the new one was added at the end, behind the chassis and
    // the hood, so it is at index 2 of three.
    EXPECT_EQ(s.cars[1].findSlotPart(w.data, w.engineSlot), 2);
    EXPECT_EQ(s.cars[1].parts.size(), 3u);

    // A part without a catalogue part costs no hours and replaces nothing.
    s.shelf.push_back(PartInstance{});
    EXPECT_EQ(career.installShelfPart(2), CareerStatus::ok);
    EXPECT_EQ(s.hours, 3u);
    EXPECT_EQ(s.cars[1].parts.size(), 4u);

    // The placeholder part "NONE" is not kept when replaced.
    s.cars[1].fitPart(w.data, makePartInstance(w.data, w.placeholder));
    s.shelf = {makePartInstance(w.data, w.body)};
    EXPECT_EQ(career.installShelfPart(0), CareerStatus::ok);
    // The hood has left the shelf and the replaced placeholder did not take its place.
    EXPECT_TRUE(s.shelf.empty());

    // Work that crosses into a new week runs the weekly refresh.
    s.hours = 34;
    // A sold mark that the refresh clears, used below to tell that it has run.
    s.lotSold[2] = 1;
    s.shelf = {makePartInstance(w.data, w.engineB)};
    EXPECT_EQ(career.installShelfPart(0), CareerStatus::ok);
    // 34 + 3 hours; the new week begins within this job.
    EXPECT_EQ(s.hours, 37u);
    EXPECT_EQ(s.lotSold[2], 0u);
}

TEST(CareerShopsTest, RemovingParts) {
    Workshop w;
    Career& career = w.career;
    CareerState& s = career.state;
    EXPECT_EQ(career.uninstallPart(w.engineSlot), CareerStatus::no_car);
    w.giveCars(1, 0);
    // Paint and decal are fitted first, so their refusal below comes from the kind of slot and not
    // from an empty one.
    s.cars[0].fitPart(w.data, makePartInstance(w.data, w.paint[0]));
    s.cars[0].fitPart(w.data, makePartInstance(w.data, w.decal));
    // Index 7 is one past the last slot. ENGINE_05 exists but has nothing fitted, which gives the
    // same status as an invalid index.
    const struct {
        std::int32_t slot;
        CareerStatus status;
    } refused[] = {
        {-1, CareerStatus::bad_index},
        {7, CareerStatus::bad_index},
        {w.paintSlot, CareerStatus::not_allowed},
        {w.decalSlot, CareerStatus::not_allowed},
        {w.emptySlot, CareerStatus::bad_index},
    };
    for (const auto& c : refused) EXPECT_EQ(career.uninstallPart(c.slot), c.status) << c.slot;
    EXPECT_EQ(s.cars[0].parts.size(), 5u);
    EXPECT_TRUE(s.shelf.empty());

    // Even a required slot may be emptied. The car stays owned but cannot race until the slot is
    // filled again.
    EXPECT_EQ(career.uninstallPart(w.engineSlot), CareerStatus::ok);
    ASSERT_EQ(s.shelf.size(), 1u);
    EXPECT_EQ(s.shelf[0].index, w.engineA);
    EXPECT_EQ(s.cars[0].findSlotPart(w.data, w.engineSlot), -1);
    EXPECT_FALSE(career.isCarRaceable(s.cars[0]));
    EXPECT_EQ(s.hours, 0u);

    // Fitting the placeholder replaces the hood, whose slot it shares. Removing it succeeds, yet
    // the shelf keeps only the engine.
    s.cars[0].fitPart(w.data, makePartInstance(w.data, w.placeholder));
    EXPECT_EQ(career.uninstallPart(w.bodySlot), CareerStatus::ok);
    EXPECT_EQ(s.shelf.size(), 1u) << "the placeholder part NONE is dropped";
}

TEST(CareerShopsTest, PaintShop) {
    const std::array<float, 3> blue{0.1f, 0.2f, 0.9f};
    {
        Workshop w;
        w.giveCars(1, 0);
        CareerState& s = w.career.state;
        // Exactly the price of both, 300 + 150, so nothing is left over.
        s.money = 450;  // paint 2 costs 300, the decal 150
        EXPECT_EQ(w.career.paintCar(2, true, "Flames.tga", blue), CareerStatus::ok);
        EXPECT_EQ(s.money, 0);
        // Each part's hours are cut off separately: 4.5 gives 4 and 2.9 gives 2. Cutting off their
        // sum of 7.4 would give 7.
        EXPECT_EQ(s.hours, 4u + 2u);
        const OwnedCar& car = s.cars[0];
        EXPECT_EQ(car.gloss, 2);
        EXPECT_EQ(car.rgb, blue);
        EXPECT_EQ(car.decal, 1);
        EXPECT_EQ(text(car.decalName), "Flames.tga");
        // Paint choices count from 1 and the parts from 0, so choice 2 fits the second paint part.
        EXPECT_EQ(car.parts[static_cast<std::size_t>(car.findSlotPart(w.data, w.paintSlot))].index, w.paint[1]);
        EXPECT_EQ(car.parts[static_cast<std::size_t>(car.findSlotPart(w.data, w.decalSlot))].index, w.decal);

        // Painting again replaces the paint part; without a decal the name is
        // NONE and the decal part stays fitted.
        s.money = 200;
        EXPECT_EQ(w.career.paintCar(1, false, "ignored", {1, 1, 1}), CareerStatus::ok);
        EXPECT_EQ(car.gloss, 1);
        EXPECT_EQ(car.decal, 0);
        EXPECT_EQ(text(car.decalName), "NONE");
        // Three original parts plus one paint and one decal; a second paint part would make six.
        EXPECT_EQ(car.parts.size(), 5u);
        EXPECT_EQ(car.parts[static_cast<std::size_t>(car.findSlotPart(w.data, w.paintSlot))].index, w.paint[0]);
        // The 6 hours so far plus 4 for the paint alone; the decal that stays fitted is not
        // charged again.
        EXPECT_EQ(s.hours, 10u);

        s.money = 10000;
        // A name that is too long is cut to 159 characters and not refused.
        EXPECT_EQ(w.career.paintCar(3, true, std::string(200, 'd'), blue), CareerStatus::ok);
        EXPECT_EQ(text(car.decalName), std::string(159, 'd'));
    }
    const struct {
        const char* what;
        std::int32_t paint;
        bool decal;
        // The last row has 349 for a paint of 200 and a decal of 150, one less than the 350
        // needed.
        std::int32_t money;
        bool car;
        // The name of a part to take out of the name lookup, through which the paint shop finds
        // its parts. A missing decal part matters only when a decal is asked for, so the row
        // without one succeeds with exactly the 200 for the paint.
        const char* missing;
        CareerStatus status;
    } refused[] = {
        {"paint 0", 0, false, 1000, true, nullptr, CareerStatus::bad_index},
        {"paint 4", 4, false, 1000, true, nullptr, CareerStatus::bad_index},
        {"no car", 1, false, 1000, false, nullptr, CareerStatus::no_car},
        {"no paint part", 2, false, 1000, true, "B_Paint_01", CareerStatus::bad_index},
        {"no decal part", 1, true, 1000, true, "B_Decal_00", CareerStatus::bad_index},
        {"no decal part, no decal", 1, false, 200, true, "B_Decal_00", CareerStatus::ok},
        {"balance -100", 1, false, -100, true, nullptr, CareerStatus::no_money},
        {"one short with the decal", 1, true, 349, true, nullptr, CareerStatus::no_money},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        Workshop w;
        if (c.car) w.giveCars(1, 0);
        if (c.missing) w.data.partIndexByName.erase(c.missing);
        w.career.state.money = c.money;
        EXPECT_EQ(w.career.paintCar(c.paint, c.decal, "x", blue), c.status);
        // The one accepted row has paid and worked, so the checks for an unchanged state do not
        // apply to it.
        if (c.status == CareerStatus::ok) continue;
        EXPECT_EQ(w.career.state.money, c.money);
        EXPECT_EQ(w.career.state.hours, 0u);
        if (c.car) {
            EXPECT_EQ(w.career.state.cars[0].gloss, 0);
        }
    }
}

TEST(CareerShopsTest, WearFollowsTheRaceTimes) {
    Workshop w;
    OwnedCar car = w.car();
    // The car still has the time of 100.0 from the fixture. Nothing is drawn and no mark is set,
    // so the next race counts as its first.
    EXPECT_FALSE(w.career.wearCar(car, 12.5)) << "a car without a recorded time";
    EXPECT_EQ(w.rng.draws, 0u);
    EXPECT_EQ(car.wearMark, 0.0);

    car.bestEt = 12.0;
    // The rows are successive races of one car, so their order matters. Time lost against the race
    // before is added to the carry: -0.2, then -0.2 + 0.7 = 0.5, then 0.5 + 0.6 = 1.1, which
    // triggers a step. The step resets the carry to 0 and does not keep the extra 0.1.
    const struct {
        double t;
        bool step;
        double carry;
    } races[] = {
        {12.5, true, 0.0},   // the first recorded race: one step
        {12.3, false, -0.2}, // faster: the difference is carried
        {13.0, false, 0.5},
        {13.6, true, 0.0},   // 0.6 + 0.5 reaches a second
        {13.6, false, 0.0},
    };
    for (const auto& r : races) {
        SCOPED_TRACE(r.t);
        const std::uint64_t before = w.rng.draws;
        w.career.wearCar(car, r.t);
        // A wear step draws at least once, so the draw counter shows whether one ran, even if it
        // hit nothing.
        EXPECT_EQ(w.rng.draws > before, r.step);
        EXPECT_NEAR(car.wearCarry, r.carry, 1e-9);
        // The mark follows the latest race, faster or slower, so differences are taken between
        // neighbouring races and not against the best time.
        EXPECT_EQ(car.wearMark, r.t);
    }
}

// The wear step as a reference: the slots in order, body slots skipped, a
// draw per other slot until one is hit, then a draw for the life lost.
struct ExpectedStep {
    std::int32_t slot = -1;  // hit, or -1
    std::uint32_t loss = 0;
    std::uint64_t draws = 0;
};

// The generator is passed by value on purpose: the copy yields the same numbers the career is
// about to draw, and the caller's generator stays where it was.
ExpectedStep referenceStep(const GameData& d, const std::array<double, 3>& tweaks, CareerRng rng) {
    // NaN is handled first because std::clamp would pass it through, and converting it to an
    // integer is undefined. So 1.67 counts as 1, and -3 and NaN count as 0.
    const auto clamp01 = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    ExpectedStep e;
    for (std::size_t s = 0; s < d.slots.size(); ++s) {
        const CatalogSlot& slot = d.slots[s];
        if (slot.kind == SlotKind::Body) continue;
        // A slot is hit once in n draws on average and then loses a or a + 1 lives.
        std::uint32_t a = 1, n = 100;
        if (slot.name == "ENGINE_00") {
            // With the tweak at 0.5 this gives a = 1 + 2 = 3 and, on the next line, n = 100 - 30 =
            // 70; at 1 they are 6 and 40.
            a = 1 + static_cast<std::uint32_t>(std::trunc(5 * clamp01(tweaks[1])));
            n = 100 - static_cast<std::uint32_t>(std::trunc(60 * clamp01(tweaks[1])));
        } else if (slot.kind == SlotKind::Chassis) {
            // CHASSIS_03 is subject to both reductions, so with both tweaks at 1 its n falls to
            // 40, while the other chassis slot stops at 70.
            if (slot.name == "CHASSIS_03") n -= static_cast<std::uint32_t>(std::trunc(30 * clamp01(tweaks[0])));
            n -= static_cast<std::uint32_t>(std::trunc(30 * clamp01(tweaks[2])));
        }
        ++e.draws;
        // The first hit ends the step, so a later slot is reached only when all earlier ones were
        // missed. With n at 40 or more, a remainder of 1 is always possible.
        if (rng.draw() % n != 1) continue;
        e.slot = static_cast<std::int32_t>(s);
        if (slot.partIndices.empty()) return e;  // ENGINE_05: nothing fitted
        ++e.draws;
        e.loss = rng.draw() % 2 + a;
        return e;
    }
    return e;
}

// Compares the career's step with the reference seed by seed: the number of draws, the life left
// and whether a part broke.
TEST(CareerShopsTest, WearStepDrawsPerSlotAndWearsOnePart) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values at, between and beyond the limits, and NaN, so the limiting of the tweaks is tested
    // along with the odds.
    const std::array<double, 3> tweakCases[] = {
        {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5}, {1.67, nan, -3}, {nan, 2.0, 1.67},
    };
    for (const auto& tweaks : tweakCases) {
        SCOPED_TRACE(testing::Message() << tweaks[0] << " " << tweaks[1] << " " << tweaks[2]);
        Workshop w;
        std::array<int, 7> hits{};
        int breaks = 0;
        for (std::uint32_t seed = 1; seed <= 4000; ++seed) {
            OwnedCar car = w.car();
            car.tweaks = tweaks;
            // CHASSIS_03 starts with 2 lives and the other parts with 10. The largest possible
            // loss is 7, on the engine, so only this part can break here.
            car.fitPart(w.data, partWithLife(w.data, w.chassis03, 2));
            CareerRng rng{seed, 0};
            Career career(w.data, rng);
            // The reference has to run before the career's step, while the generator is still at
            // its start.
            const ExpectedStep e = referenceStep(w.data, tweaks, rng);
            const bool broke = career.wearStep(car);
            // Checked even when nothing was hit: one draw too many or too few would shift all
            // later results of a career.
            ASSERT_EQ(rng.draws, e.draws) << seed;
            if (e.slot < 0) {
                EXPECT_FALSE(broke);
                continue;
            }
            ++hits[static_cast<std::size_t>(e.slot)];
            // Only ENGINE_05 can be hit with nothing fitted. That ends the step as usual, but
            // there is no life to lose.
            const std::int32_t at = car.findSlotPart(w.data, e.slot);
            if (at < 0) {
                EXPECT_FALSE(broke);
                continue;
            }
            const std::uint32_t before = e.slot == w.chassis03Slot ? 2 : 10;
            // Lives are unsigned, so a loss greater than what is left has to stop at 0 instead of
            // wrapping round.
            const std::uint32_t after = e.loss >= before ? 0 : before - e.loss;
            EXPECT_EQ(car.parts[static_cast<std::size_t>(at)].life, after) << seed;
            EXPECT_EQ(broke, after == 0) << seed;
            breaks += broke;
        }
        EXPECT_EQ(hits[static_cast<std::size_t>(w.paintSlot)] + hits[static_cast<std::size_t>(w.bodySlot)], 0);
        // Every slot that can wear must have been hit at least once over the 4000 seeds, or its
        // comparisons above would have proved nothing.
        for (std::int32_t s : {w.engineSlot, w.chassisSlot, w.chassis03Slot, w.emptySlot}) {
            EXPECT_GT(hits[static_cast<std::size_t>(s)], 0) << "slot " << s;
        }
        EXPECT_GT(breaks, 0);
    }
}

TEST(CareerShopsTest, WornOutRequiredPartMakesTheCarUnraceable) {
    Workshop w;
    OwnedCar car = w.car();
    // With a single life left, any hit on the engine breaks it.
    car.parts[0].life = 1;  // the engine
    car.tweaks[1] = 1.0;    // engine wear 6 or 7 a hit, odds 1 in 40
    std::uint32_t seed = 1;
    // Looks for a seed whose step breaks a part. That can only be the engine, since the chassis
    // has 10 lives and loses 2 at most.
    for (;; ++seed) {
        // Each seed starts from a fresh copy, so wear from earlier attempts cannot add up and
        // break the chassis.
        OwnedCar trial = car;
        CareerRng rng{seed, 0};
        Career career(w.data, rng);
        if (career.wearStep(trial)) {
            car = trial;
            break;
        }
        // Ends the search with a failure if no seed below 1000 breaks the engine, instead of
        // looping forever.
        ASSERT_LT(seed, 1000u);
    }
    EXPECT_FALSE(w.career.isCarRaceable(car));
}

}  // namespace
}  // namespace tvx::game
