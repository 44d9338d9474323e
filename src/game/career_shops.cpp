// The shops, the workshop, the paint shop and wear: buying and selling parts
// and cars, fitting and removing parts, painting, and wearing parts out while
// racing. Every operation answers a bad request with its status and changes
// nothing; indices are tested before money.

#include <algorithm>
#include <cmath>
#include <optional>

#include "game/career.h"
#include "game/career_rules.h"
#include "game/career_tables.h"
#include "game/game_data.h"
#include "game/text_helpers.h"

namespace tvx::game {

namespace {

constexpr std::string_view kDefaultCarName = "Default Car Name";
// Indexed by paint number minus one, so paint 1 fits B_Paint_00 and paint 3 fits B_Paint_02.
constexpr std::array<std::string_view, 3> kPaintParts{"B_Paint_00", "B_Paint_01", "B_Paint_02"};
constexpr std::string_view kDecalPart = "B_Decal_00";
// One byte less than the 160 of OwnedCar::decalName, which leaves room for the terminating NUL.
constexpr std::size_t kDecalNameLimit = 159;

bool validIndex(std::int32_t i, std::size_t count) { return i >= 0 && static_cast<std::size_t>(i) < count; }

// A part's work hours, truncated; a negative or NaN catalogue value costs none.
std::uint32_t workHoursOf(const CatalogPart& part) {
    return static_cast<std::uint32_t>(std::max(0, truncToInt32(part.workHours)));
}

// A part taken off a car goes to the shelf unless it is the placeholder
// "NONE".
void shelveRemoved(std::vector<PartInstance>& shelf, const PartInstance& part) {
    if (stringFromCharField(part.name) != "NONE") shelf.push_back(part);
}

// A tweak as the wear rule reads it: 0..1, NaN as 0.
double wearTweak(const OwnedCar& car, std::size_t i) {
    const double v = car.tweaks[i];
    // std::clamp hands a NaN back unchanged, and wearOddsFor converts the result to an unsigned
    // integer, which is undefined for NaN.
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

struct WearOdds {
    std::uint32_t amount = 1;  // life lost on a hit, before the draw's 0 or 1
    std::uint32_t n = 100;     // a slot is hit when a draw modulo n is 1
};

// Tweak 1 drives the first three engine slots: at 0.5 a hit costs 3 life before the draw and n is
// 70, at 1.0 it costs 6 and n is 40. Other engine slots keep 1 in 100. The remaining slots lose up
// to 30 from n through tweak 2, and CHASSIS_03 up to 30 more through tweak 0. So n stays within
// 40..100 and is a valid divisor for wearStep.
WearOdds wearOddsFor(const CatalogSlot& slot, const OwnedCar& car) {
    WearOdds odds;
    if (slot.kind == SlotKind::Engine) {
        if (slot.name == "ENGINE_00" || slot.name == "ENGINE_01" || slot.name == "ENGINE_02") {
            const double t = wearTweak(car, 1);
            odds.amount = 1 + static_cast<std::uint32_t>(5 * t);
            odds.n = 100 - static_cast<std::uint32_t>(60 * t);
        }
        return odds;
    }
    if (slot.name == "CHASSIS_03") odds.n -= static_cast<std::uint32_t>(30 * wearTweak(car, 0));
    odds.n -= static_cast<std::uint32_t>(30 * wearTweak(car, 2));
    return odds;
}

}  // namespace

CareerStatus Career::buyPart(std::int32_t part) {
    if (!validIndex(part, data_->parts.size())) return CareerStatus::bad_index;
    const std::int32_t price = data_->parts[static_cast<std::size_t>(part)].price;
    // Refusing a negative price keeps a purchase from paying money out. Past this test 0 <= price
    // <= money holds, so the plain subtraction cannot overflow.
    if (price < 0 || price > state.money) return CareerStatus::no_money;
    state.money -= price;
    state.shelf.push_back(makePartInstance(*data_, part));
    return CareerStatus::ok;
}

CareerStatus Career::buyUsedPart(std::int32_t i) {
    // The used-part list can grow to any length, but usedPartSold has 15 flags, so an index above
    // 14 would read past them.
    if (!validIndex(i, state.usedParts.size()) || i > 14) return CareerStatus::bad_index;
    const auto at = static_cast<std::size_t>(i);
    if (state.usedPartSold[at]) return CareerStatus::already_sold;
    const CatalogPart* p = state.usedParts[at].catalogPart(*data_);
    if (!p) return CareerStatus::bad_index;
    const std::int32_t price = p->usedLotPrice();
    if (state.money < price) return CareerStatus::no_money;
    state.money = addWrapped(state.money, -std::int64_t{price});
    // The shelf gets a copy with the worn life it was offered at. The lot entry stays in place and
    // is marked sold, so the indices of the other offers do not shift.
    state.shelf.push_back(state.usedParts[at]);
    state.usedPartSold[at] = 1;
    return CareerStatus::ok;
}

CareerStatus Career::sellShelfPart(std::int32_t i) {
    if (!validIndex(i, state.shelf.size())) return CareerStatus::bad_index;
    const PartInstance& part = state.shelf[static_cast<std::size_t>(i)];
    // A part without a catalogue entry brings no money but still leaves the shelf. The payment
    // comes before the erase because part refers into the shelf.
    if (const CatalogPart* p = part.catalogPart(*data_)) {
        state.money = addWrapped(state.money, p->resalePrice(part.life));
    }
    state.shelf.erase(state.shelf.begin() + i);
    return CareerStatus::ok;
}

CareerStatus Career::buyLotCar(std::uint32_t i, std::string_view name) {
    if (i >= state.lot.size()) return CareerStatus::bad_index;
    if (state.lotSold[i]) return CareerStatus::already_sold;
    OwnedCar& car = state.lot[i];
    // A negative lot price counts as 0. A career in debt is still refused such a car, since its
    // money is below 0.
    const std::int32_t price = std::max(0, carLotPrice(*data_, car));
    if (state.money < price) return CareerStatus::no_money;
    copyToCharField(car.name, name.empty() ? kDefaultCarName : name);
    // 100 marks a car that has not raced, and wearCar skips cars above 90, so the car does not
    // wear until a lower best time is recorded. Name and time are written to the lot's record
    // first, and the garage receives a copy of it.
    car.bestEt = 100.0;
    state.money -= price;
    state.cars.push_back(car);
    state.lotSold[i] = 1;
    return CareerStatus::ok;
}

CareerStatus Career::sellCurrentCar() {
    // Unlike currentCarRecord, this refuses an index past the end instead of falling back to car
    // 0, so a stale index cannot sell a different car.
    if (!validIndex(state.currentCar, state.cars.size())) return CareerStatus::no_car;
    const std::int32_t value = carValue(*data_, state.cars[static_cast<std::size_t>(state.currentCar)]);
    state.money = addWrapped(state.money, value);
    removeCurrentCar();
    return CareerStatus::ok;
}

void Career::removeCurrentCar() {
    if (!validIndex(state.currentCar, state.cars.size())) return;
    state.cars.erase(state.cars.begin() + state.currentCar);
    // After the erase the same index names the following car. When the last one went, the index
    // steps back: 2 of three cars becomes 1, and 0 of a single car becomes -1, meaning no car.
    if (static_cast<std::size_t>(state.currentCar) >= state.cars.size()) --state.currentCar;
}

CareerStatus Career::installShelfPart(std::int32_t i) {
    if (!validIndex(i, state.shelf.size())) return CareerStatus::bad_index;
    OwnedCar* car = state.currentCarRecord();
    if (!car) return CareerStatus::no_car;
    const PartInstance part = state.shelf[static_cast<std::size_t>(i)];
    std::optional<PartInstance> removed;
    // A part without a catalogue entry has neither work hours nor a slot, so it is fitted without
    // advancing the calendar or replacing anything.
    if (const CatalogPart* p = part.catalogPart(*data_)) {
        const std::uint32_t hours = workHoursOf(*p);
        advanceHours(hours);  // the weekly refresh touches neither the garage nor the shelf
        car->hoursWorked += hours;
        const std::int32_t at = car->findSlotPart(*data_, p->slotIndex);
        if (at >= 0) {
            // Copied before the erase destroys the element; it joins the end of the shelf once the
            // new part has left it.
            removed = car->parts[static_cast<std::size_t>(at)];
            car->parts.erase(car->parts.begin() + at);
        }
    }
    car->parts.push_back(part);
    state.shelf.erase(state.shelf.begin() + i);
    if (removed) shelveRemoved(state.shelf, *removed);
    return CareerStatus::ok;
}

CareerStatus Career::uninstallPart(std::int32_t slot) {
    if (!validIndex(slot, data_->slots.size())) return CareerStatus::bad_index;
    OwnedCar* car = state.currentCarRecord();
    if (!car) return CareerStatus::no_car;
    if (isFixedBodySlot(data_->slots[static_cast<std::size_t>(slot)])) return CareerStatus::not_allowed;
    const std::int32_t at = car->findSlotPart(*data_, slot);
    // An empty slot gets the same answer as a slot number outside the catalogue. A successful
    // removal, unlike an installation, costs no hours.
    if (at < 0) return CareerStatus::bad_index;
    const PartInstance part = car->parts[static_cast<std::size_t>(at)];
    car->parts.erase(car->parts.begin() + at);
    shelveRemoved(state.shelf, part);
    return CareerStatus::ok;
}

CareerStatus Career::paintCar(std::int32_t paint, bool withDecal, std::string_view decalName,
                              const std::array<float, 3>& rgb) {
    if (paint < 1 || paint > 3) return CareerStatus::bad_index;
    OwnedCar* car = state.currentCarRecord();
    if (!car) return CareerStatus::no_car;
    // Both catalogue lookups come before the money test and the first change, so a catalogue
    // lacking the paint or decal part leaves the career as it was.
    const std::int32_t paintPart = data_->findPartByName(kPaintParts[static_cast<std::size_t>(paint - 1)]);
    if (paintPart < 0) return CareerStatus::bad_index;
    const std::int32_t decalPart = withDecal ? data_->findPartByName(kDecalPart) : -1;
    if (withDecal && decalPart < 0) return CareerStatus::bad_index;
    const CatalogPart& p = data_->parts[static_cast<std::size_t>(paintPart)];
    const CatalogPart* d = withDecal ? &data_->parts[static_cast<std::size_t>(decalPart)] : nullptr;
    // Summed in 64 bits, as two 32-bit prices together may exceed the 32-bit range.
    const std::int64_t cost = std::int64_t{p.price} + (d ? d->price : 0);
    if (state.money < cost) return CareerStatus::no_money;

    state.money = addWrapped(state.money, -cost);
    // Hours are truncated per part before they are added: 1.6 for the paint and 1.6 for the decal
    // take 2 hours, not 3.
    advanceHours(workHoursOf(p) + (d ? workHoursOf(*d) : 0));
    car->rgb = rgb;
    car->gloss = static_cast<std::uint16_t>(paint);
    car->decal = withDecal ? 1 : 0;
    copyToCharField(car->decalName, withDecal ? decalName.substr(0, kDecalNameLimit) : "NONE");
    // fitPart drops the part it replaces, so old paint does not reach the shelf as a part replaced
    // by installShelfPart does.
    car->fitPart(*data_, makePartInstance(*data_, paintPart));
    if (withDecal) car->fitPart(*data_, makePartInstance(*data_, decalPart));
    return CareerStatus::ok;
}

bool Career::wearCar(OwnedCar& car, double t) {
    if (car.bestEt > 90.0) return false;
    const double delta = t - car.wearMark + car.wearCarry;
    car.wearMark = t;
    if (delta < 1.0) {
        car.wearCarry = delta;
        return false;
    }
    car.wearCarry = 0.0;
    return wearStep(car);
}

// Walks the slots in catalogue order and stops at the first hit, so one step damages at most one
// part. The number of draws depends on where it stops; reordering the slots or testing for an
// empty one before drawing would shift later draws and change a replay from a seed.
bool Career::wearStep(OwnedCar& car) {
    const std::vector<CatalogSlot>& slots = data_->slots;
    for (std::size_t s = 0; s < slots.size(); ++s) {
        if (slots[s].kind == SlotKind::Body) continue;
        const WearOdds odds = wearOddsFor(slots[s], car);
        if (rng_->draw() % odds.n != 1) continue;
        const std::int32_t at = car.findSlotPart(*data_, static_cast<std::int32_t>(s));
        // A hit on an empty slot uses up the step: later slots are not tried.
        if (at < 0) return false;
        PartInstance& part = car.parts[static_cast<std::size_t>(at)];
        const std::uint32_t loss = rng_->draw() % 2 + odds.amount;
        // Life is unsigned, so the comparison must precede the subtraction, or a loss of 3 from a
        // life of 2 would wrap to a huge value. A part already at 0 reports a break again when
        // hit.
        if (loss >= part.life) {
            part.life = 0;
            return true;
        }
        part.life -= loss;
        return false;
    }
    return false;
}

}  // namespace tvx::game
