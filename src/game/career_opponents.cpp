// Opponents, street races and race results: the opponent cars of events,
// quick races and street races, the street roster of a map location with its
// prize part, booking a street race, and applying a finished race.

#include <algorithm>
#include <vector>

#include "game/career.h"
#include "game/career_rules.h"
#include "game/career_tables.h"
#include "game/game_data.h"
#include "race/car_stats.h"

namespace tvx::game {

namespace {

constexpr std::size_t kRosterSize = 6;
constexpr std::int32_t kRacersPerTier = 10;
// Being above kCheapPartLimit, it also keeps cheap parts out of a draw made without a limit.
constexpr std::int32_t kNoLimit = 666666;
constexpr std::int32_t kCheapPartPrice = 199;
constexpr std::int32_t kCheapPartLimit = 800;

// The slots a street racer never offers a part of.
bool isUnprizedSlot(const std::string& slot) {
    static const char* const names[] = {"BODY_00", "BODY_04", "BODY_05", "BODY_06",
                                        "ENGINE_00", "ENGINE_03", "ENGINE_17"};
    // The left side is a std::string, so the comparison is by content and not by pointer.
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return slot == n; });
}

// The map tier that a total respect opens.
std::uint32_t mapTierForRespect(std::int32_t total) {
    // Tested from the top down, so the first threshold reached decides: a total of 60 gives tier
    // 2, 61 gives tier 3.
    if (total >= 81) return 4;
    if (total >= 61) return 3;
    if (total >= 41) return 2;
    if (total >= 21) return 1;
    return 0;
}

// A catalogue car that is not special, or -1 when no draw can reach one
// (then nothing is drawn).
std::int32_t opponentCar(const GameData& data, CareerRng& rng) {
    const std::size_t count = data.cars.size();
    bool any = false;
    for (std::size_t c = 0; c < reachableByDraw(count) && !any; ++c) {
        any = !data.isSpecialCar(static_cast<std::int32_t>(c));
    }
    if (!any) return -1;
    // Ends because the search above found at least one ordinary car that a draw can reach.
    for (;;) {
        const auto car = static_cast<std::int32_t>(rng.draw() % count);
        if (!data.isSpecialCar(car)) return car;
    }
}

// Gives 0.00 to 1.00 in steps of 0.01; 250 % 101 = 48 becomes 0.48.
float hundredths(std::uint32_t value) { return static_cast<float>((value % 101) * 0.01); }

}  // namespace

// Draws in a fixed order: car, tyre, tuning, engine class, paint, image. The number of draws
// varies, since car draws repeat until one fits and the image draw needs a painted car with
// images. Without a usable car the index is -1 and the car file keeps its initial value.
RaceOpponent makeOpponent(Career& career, float targetEt) {
    const GameData& data = career.data();
    CareerRng& rng = career.rng();
    RaceOpponent o;
    o.carIndex = opponentCar(data, rng);
    if (o.carIndex >= 0) o.carIni = data.cars[static_cast<std::size_t>(o.carIndex)].fileName;
    o.tyre = static_cast<std::int32_t>(rng.draw() % 8);
    for (float& t : o.tuning) t = hundredths(rng.draw());
    o.engineClass = static_cast<std::int32_t>(rng.draw() % 3 + 1);
    o.hasPaint = static_cast<std::int32_t>(rng.draw() % 2);
    if (o.hasPaint) {
        const std::vector<std::string>* images =
            o.carIndex >= 0 ? data.entryFor(data.cars[static_cast<std::size_t>(o.carIndex)].model) : nullptr;
        // A car without images loses its paint flag, and no draw is spent on choosing one.
        if (!images || images->empty()) o.hasPaint = 0;
        else o.paintImage = (*images)[rng.draw() % images->size()];
    }
    o.targetEt = targetEt;
    o.rating = race::etRating(targetEt);
    o.engine17 = 0;
    return o;
}

RaceOpponent makeEventOpponent(Career& career) {
    const bool qualifying = career.eventStage == 0;
    // recordStageResult tells the qualifying heat from the later ones by this kind, so the
    // opponent has to be made before the heat's result is recorded.
    career.pendingKind = qualifying ? 6 : 7;
    // The qualifying heat and heat 1 race the bracket's first time, heats 2
    // and 3 the second and third.
    const auto element = static_cast<std::size_t>(std::clamp(career.eventStage, 1, 3));
    const auto base = static_cast<float>(career.opponentEt[element]);
    const std::uint32_t d1 = career.rng().draw();
    // Drawn ahead of makeOpponent, although used after it, to keep its place in the sequence.
    const std::uint32_t d2 = career.rng().draw();
    // The target lies between 0.39 below and 0.10 above the base: with base 14.00 and a draw of
    // 125, 14.00 + 0.10 - 0.25 = 13.85.
    const float target = base + 0.1f - static_cast<float>(d1 % 50) * 0.01f;
    RaceOpponent o = makeOpponent(career, target);
    // Set after makeOpponent, which clears it. Targets below 16.0 get 1 in any case, slower ones
    // on an odd draw.
    o.engine17 = (d2 % 2 == 1 || target < 16.0f) ? 1 : 0;
    return o;
}

RaceEntrants makeQuickRace(Career& career) {
    RaceEntrants e;
    e.location = static_cast<std::int32_t>(career.rng().draw() % 6);
    // Both entrants share this one target, 12.5 to 16.5 in whole steps.
    e.targetEt = static_cast<float>(career.rng().draw() % 5) + 12.5f;
    e.first = makeOpponent(career, e.targetEt);
    e.first.engine17 = 1;
    e.second = makeOpponent(career, e.targetEt);
    // Kind 5 makes recordRaceTimes clear the pending race without touching best times or money.
    career.pendingKind = 5;
    return e;
}

StreetRoster makeLocationRoster(Career& career, std::int32_t tier) {
    CareerRng& rng = career.rng();
    StreetRoster r;
    r.rosterMood = static_cast<std::int32_t>(rng.draw() % 10);
    r.tier = std::clamp(tier, 0, 4);
    // Each pick is removed from the list, so the six racers of a roster are distinct.
    std::vector<std::int32_t> left{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (std::size_t s = 0; s < kRosterSize; ++s) {
        const std::size_t at = rng.draw() % left.size();
        r.racerSlots[s] = left[at];
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
    }
    r.prizeSlot = static_cast<std::int32_t>(rng.draw() % kRosterSize);
    // Slots hold numbers within a tier: number 3 in tier 2 is catalogue racer 3 + 10 * 2 = 23.
    // startStreetRace uses the same sum.
    const std::int32_t racer = r.racerSlots[static_cast<std::size_t>(r.prizeSlot)] + kRacersPerTier * r.tier;
    const std::int32_t value = career.racerValue(racer);
    // The limit is twice the racer's value, so a racer worth 300 allows 600. If no part qualifies,
    // prizePart keeps its initial state, and startStreetRace then offers no prize.
    career.randomRacerPart(addWrapped(value, value), r.prizePart);
    return r;
}

double updateCarBestEt(OwnedCar& car, double et) {
    if (et > 0 && et < car.bestEt) car.bestEt = et;
    // A stored time below 6.0 is replaced by 90.0. A car still at 0.0 from resetCar cannot be
    // beaten in the test above, so its first run leaves 90.0 and a later, faster one sets its
    // time.
    if (car.bestEt < 6.0) car.bestEt = 90.0;
    return car.bestEt;
}

void updateCarBestMph(OwnedCar& car, double mph) {
    if (mph > car.bestMph) car.bestMph = mph;
}

std::int32_t Career::racerValue(std::int32_t racer) const {
    const std::vector<CatalogRacer>& racers = data_->racers;
    // The index has to fit both the catalogue and the win counters, whose lengths are independent.
    if (racer < 0 || static_cast<std::size_t>(racer) >= racers.size() ||
        static_cast<std::size_t>(racer) >= state.racerWins.size()) {
        return 0;
    }
    const CatalogRacer& r = racers[static_cast<std::size_t>(racer)];
    return state.racerWins[static_cast<std::size_t>(racer)] < 10 ? r.valueBefore10Wins : r.valueAfter10Wins;
}

std::int32_t Career::randomRacerPart(std::int32_t limit, PartInstance& part) {
    const std::vector<CatalogPart>& parts = data_->parts;
    if (parts.empty()) return -1;
    // Kept in 64 bits because it is multiplied by a part's maximum life further down.
    const std::int64_t L = limit == 0 ? kNoLimit : limit;
    const auto qualifies = [&](std::size_t i) {
        if (isUnprizedSlot(parts[i].slotName)) return false;
        // Racers with a limit above 800 do not offer parts priced 199 or less.
        return !(L > kCheapPartLimit && parts[i].price <= kCheapPartPrice);
    };
    // The draw loop below repeats until a part qualifies, so it may start only when a reachable
    // one exists.
    bool any = false;
    for (std::size_t i = 0; i < reachableByDraw(parts.size()) && !any; ++i) any = qualifies(i);
    if (!any) return -1;
    std::size_t i = 0;
    do {
        i = rng_->draw() % parts.size();
    } while (!qualifies(i));

    // A racer worth little offers an expensive part only with a short life.
    const CatalogPart& p = parts[i];
    std::int64_t cap = p.maxLife;
    const std::int64_t q = 3 * std::int64_t{p.price} / 4;
    // With limit 600, price 2000 and maximum life 100, q is 1500 and the cap 600 * 100 / 1500 =
    // 40. The floor of 2 leaves room for a life of at least 1, and the test of q avoids a division
    // by zero under a negative limit.
    if (q > L) cap = q > 0 ? std::max<std::int64_t>(2, L * p.maxLife / q) : 2;
    part = makePartInstance(*data_, static_cast<std::int32_t>(i));
    const std::uint32_t value = rng_->draw();
    const auto c = static_cast<std::uint32_t>(cap);
    // The result stays below the cap: a cap of 40 gives 1 to 39. Caps of 0 and 1 are passed
    // through, as 1 would make the modulus zero.
    part.life = c <= 1 ? c : value % (c - 1) + 1;
    return static_cast<std::int32_t>(i);
}

CareerStatus Career::startStreetRace(const StreetRoster& roster, std::uint32_t slot, bool pink) {
    if (slot >= kRosterSize) return CareerStatus::bad_index;
    if (!state.currentCarRecord()) return CareerStatus::no_car;
    // Summed in 64 bits so that unusual roster values are rejected by the range check instead of
    // overflowing.
    const std::int64_t racer = std::int64_t{roster.racerSlots[slot]} + std::int64_t{kRacersPerTier} * roster.tier;
    if (racer < 0 || racer >= static_cast<std::int64_t>(std::min(data_->racers.size(), state.racerWins.size()))) {
        return CareerStatus::bad_index;
    }
    const std::int32_t stake = racerValue(static_cast<std::int32_t>(racer));
    if (!pink) {
        if (state.money < stake) return CareerStatus::no_money;
        // The stake leaves the account at booking, and applyStreetResult settles the rest. With
        // 1000 and a stake of 300, 700 remain during the race; a win without a prize part ends at
        // 1300.
        state.money = addWrapped(state.money, -std::int64_t{stake});
    }
    streetRacer = static_cast<std::int32_t>(racer);
    streetStake = stake;
    streetDelta = 0;
    pinkSlip = pink ? 1 : 0;
    prizeOffered = 0;
    prizePart = PartInstance{};
    // A roster without a prize part (a catalogue without a part to offer)
    // races for the money on every slot.
    if (static_cast<std::int32_t>(slot) == roster.prizeSlot && roster.prizePart.catalogPart(*data_)) {
        prizeOffered = 1;
        prizePart = roster.prizePart;
    }
    pendingKind = 2;
    advanceHours(2);
    return CareerStatus::ok;
}

void Career::recordRaceTimes(const RaceOutcome& o) {
    // Results 3 and 4 and times of 6.0 or less set no best time, but the race is still settled
    // below.
    if (o.et > 6.0 && o.result != 3 && o.result != 4) {
        if (pendingKind == 5) {
            pendingKind = 0;
            return;
        }
        updatePlayerBestEt(static_cast<float>(o.et));
        if (OwnedCar* car = state.currentCarRecord()) updateCarBestEt(*car, o.et);
    }
    if (pendingKind == 2) {
        if (streetRacer >= 0) applyStreetResult(o);
    } else if (pendingKind == 6 || pendingKind == 7) {
        recordStageResult(o);
        // Returns with the pending kind intact, since the ladder may have more heats;
        // applyEventResult clears it at the end.
        return;
    }
    pendingKind = 0;
}

void Career::applyStreetResult(const RaceOutcome& o) {
    const std::int32_t r = streetRacer;
    // Read before the win is counted, so the tenth win over a racer is still paid at the value for
    // fewer than 10 wins.
    const std::int32_t v = racerValue(r);
    const bool counted = r >= 0 && static_cast<std::size_t>(r) < state.racerWins.size();
    streetDelta = 0;
    if (o.result > 5) return;
    if (o.result == 1) {
        if (!pinkSlip) state.money = addWrapped(state.money, v);  // the stake comes back
        // A prize part replaces the winnings, which leaves just the returned stake as money. Only
        // the addMoney branch counts towards lifetime earnings.
        if (prizeOffered) state.shelf.push_back(prizePart);
        else addMoney(v);
        streetDelta = v;
        prizeOffered = 0;
        // Respect is given for the first win over a racer, so the counter has to be read before it
        // is raised below.
        if (counted && state.racerWins[static_cast<std::size_t>(r)] == 0) {
            state.earnedRespect = addWrapped(state.earnedRespect, 2);
        }
        raiseMapTier();
        state.raceWins = addWrapped(state.raceWins, 1);
        if (counted) {
            std::int32_t& wins = state.racerWins[static_cast<std::size_t>(r)];
            wins = addWrapped(wins, 1);
        }
    } else if (o.result == 3) {
        // The stake comes back minus the fine, also after a pink-slip race.
        const std::int32_t fine = streetRaceFine(state.penaltyTier);
        streetDelta = fine;
        state.money = addWrapped(state.money, std::int64_t{v} + fine);
    } else if (pinkSlip) {
        // Losing for pink slips costs the car; the loss counter stays as it is and the money
        // change remains 0.
        removeCurrentCar();
    } else {
        state.raceLosses = addWrapped(state.raceLosses, 1);
        // Only reported here, because the stake was already taken when the race was booked.
        streetDelta = static_cast<std::int32_t>(-std::int64_t{v});
    }
    // With the racer cleared, recordRaceTimes will not settle the same race twice.
    streetRacer = -1;
}

bool Career::addEarnedRespect(std::int32_t amount) {
    if (amount < 0) return false;
    state.earnedRespect = addWrapped(state.earnedRespect, amount);
    return raiseMapTier();
}

bool Career::updatePlayerBestEt(float et) {
    // Written as a negated "less than" so that a NaN time is turned away as well.
    if (!(et < state.bestEt)) return false;
    state.bestEt = et;
    return true;
}

bool Career::raiseMapTier() {
    const std::uint32_t tier = mapTierForRespect(state.totalRespect(*data_));
    // A tier above what the total opens is kept, such as the 4 that the "Unlocked" name sets
    // directly.
    if (tier <= state.mapTier) return false;
    state.mapTier = tier;
    return true;
}

}  // namespace tvx::game
