// The weekly lots (six used cars, fifteen used parts) and the random fitting
// and colouring of cars. Every choice is a draw of the career's generator, in
// a fixed order.

#include <algorithm>

#include "game/career.h"
#include "game/career_rules.h"
#include "game/game_data.h"
#include "game/text_helpers.h"

namespace tvx::game {

namespace {

// Stands in for "no limit" in pickCandidate; in a longer candidate list only the first 666 could
// be drawn.
constexpr std::int32_t kAllChoices = 666;
constexpr std::uint32_t kLotImages = 17;

bool validPart(const GameData& data, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < data.parts.size();
}

}  // namespace

// The draw is taken even for a maximum of 0, so the generator moves on by one either way.
// Otherwise the result is 1 to maxLife: a draw of 120 with maximum 50 gives 120 % 50 + 1 = 21.
std::uint32_t Career::lifeDraw(std::uint32_t maxLife) {
    const std::uint32_t value = rng_->draw();
    return maxLife == 0 ? 0 : value % maxLife + 1;
}

// The slot has to be a valid index, which randomSlotPart checks for outside callers. A limit of 1
// picks the first candidate yet still takes its draw; an empty list takes none.
std::int32_t Career::pickCandidate(std::int32_t slot, std::int32_t choices) {
    const std::vector<std::int32_t>& candidates = data_->slots[static_cast<std::size_t>(slot)].partIndices;
    if (candidates.empty()) return -1;
    const std::size_t limit = static_cast<std::size_t>(choices < 1 ? kAllChoices : choices);
    const std::size_t n = std::min(candidates.size(), limit);
    return candidates[rng_->draw() % n];
}

std::int32_t Career::randomSlotOfKind(std::uint16_t kind) {
    const std::vector<CatalogSlot>& slots = data_->slots;
    const auto fits = [&](std::size_t s) {
        return static_cast<std::uint16_t>(slots[s].kind) == kind && !isFixedBodySlot(slots[s]);
    };
    // Checked before drawing, because the loop below repeats until a slot fits and would not end
    // if no draw could reach one.
    bool any = false;
    for (std::size_t s = 0; s < reachableByDraw(slots.size()) && !any; ++s) any = fits(s);
    if (!any) return -1;
    for (;;) {
        const std::size_t s = rng_->draw() % slots.size();
        if (fits(s)) return static_cast<std::int32_t>(s);
    }
}

std::int32_t Career::randomSlotPart(std::int32_t slot, std::int32_t choices) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= data_->slots.size()) return -1;
    return pickCandidate(slot, choices);
}

void Career::randomizeCarParts(OwnedCar& car, std::int32_t choices) {
    car.parts.clear();
    const std::vector<CatalogSlot>& slots = data_->slots;
    for (std::size_t s = 0; s < slots.size(); ++s) {
        const CatalogSlot& slot = slots[s];
        if (isFixedBodySlot(slot)) continue;
        // Required slots get a part when they have candidates. Of the optional ones only body
        // slots are considered, and one draw in four leaves such a slot bare. That draw happens
        // before the candidate check, so it is spent even on a slot without parts.
        if (!slot.required) {
            if (slot.kind != SlotKind::Body) continue;
            if (rng_->draw() % 4 == 0) continue;
        }
        if (slot.partIndices.empty()) continue;
        const std::int32_t candidate = pickCandidate(static_cast<std::int32_t>(s), choices);
        if (!validPart(*data_, candidate)) continue;
        PartInstance part = makePartInstance(*data_, candidate);
        // Life is random for stock fittings too: fitStockParts limits the choice of part, not its
        // condition.
        part.life = lifeDraw(data_->parts[static_cast<std::size_t>(candidate)].maxLife);
        car.fitPart(*data_, part);
    }
}

void Career::randomizeLook(OwnedCar& car) {
    car.bestEt = 100.0;
    car.bestMph = 0.0;
    car.gloss = 0;
    car.decal = 0;
    car.tweaks = {};
    // Each channel takes one of eleven steps from 0.0 to 1.0; a draw of 18 gives 18 % 11 = 7, so
    // 0.7.
    for (float& channel : car.rgb) channel = static_cast<float>(rng_->draw() % 11) * 0.1f;
    car.baseValue = static_cast<std::int32_t>(rng_->draw() % 2001);
}

void Career::resetCar(OwnedCar& car) {
    car.reset();
    // Called for its colour and base value draws. The best time of 100.0 it sets is replaced by
    // 0.0 below, so makeGiftCar has to put 100.0 back afterwards.
    randomizeLook(car);
    car.ini = {};
    copyToCharField(car.name, "Default Car Name");
    car.hoursWorked = 0;
    car.reserved1 = 0;
    car.bestEt = 0.0;
    car.bestMph = 0.0;
}

// A catalogue car; without cars the draw is taken and car 0 named.
std::uint32_t Career::carDraw() {
    const std::uint32_t value = rng_->draw();
    return data_->cars.empty() ? 0 : value % static_cast<std::uint32_t>(data_->cars.size());
}

// A part of a random slot of the kind, or -1 when the slot has none (or the
// catalogue has no such slot).
std::int32_t Career::usedPartCandidate(std::uint16_t kind) {
    const std::int32_t slot = randomSlotOfKind(kind);
    return slot < 0 ? -1 : pickCandidate(slot, kAllChoices);
}

// Replaces both lots and clears their sold marks. For each car the draws run image, car, parts,
// look; for each used part slot, candidate, life. Moving any of them changes the rest of the
// sequence.
void Career::refreshLots() {
    state.lotSold.fill(0);
    state.usedPartSold.fill(0);

    const std::vector<CatalogCar>& cars = data_->cars;
    // Applies when no current car is found and the catalogue has at least ten cars. newCareer
    // clears the selection before calling, so a first lot can take this path.
    const bool avoidSpecialAndRepeats = !state.findCurrentCar() && cars.size() > 9;
    bool ordinaryCarReachable = false;
    // Without a reachable ordinary car the redraw for special cars would never finish, so that
    // loop runs only when this search succeeds.
    for (std::size_t c = 0; c < reachableByDraw(cars.size()) && !ordinaryCarReachable; ++c) {
        ordinaryCarReachable = !data_->isSpecialCar(static_cast<std::int32_t>(c));
    }
    for (std::size_t i = 0; i < state.lot.size(); ++i) {
        state.lotImage[i] = static_cast<std::uint16_t>(rng_->draw() % kLotImages);
        std::uint32_t car = carDraw();
        if (avoidSpecialAndRepeats) {
            while (ordinaryCarReachable && data_->isSpecialCar(static_cast<std::int32_t>(car))) car = carDraw();
            // Each match costs one redraw, and the new car is compared only with the entries still
            // to come. With 4 and 7 in the lot, a drawn 7 may turn into 4 and stay.
            for (std::size_t j = 0; j < i; ++j) {
                if (car == state.lot[j].gencar) car = carDraw();
            }
        }
        OwnedCar& lotCar = state.lot[i];
        lotCar.gencar = car;
        // carDraw answers 0 for an empty catalogue, which is no valid index there, hence the test
        // before the lookup.
        copyToCharField(lotCar.ini, cars.empty() ? std::string_view{} : std::string_view{cars[car].fileName});
        fitStockParts(lotCar);
        randomizeLook(lotCar);
    }

    constexpr std::array<SlotKind, 3> kinds{SlotKind::Body, SlotKind::Chassis, SlotKind::Engine};
    state.usedParts.clear();
    // Five passes over three kinds give at most fifteen entries, in the repeating order body,
    // chassis, engine.
    for (int pass = 0; pass < 5; ++pass) {
        for (SlotKind kind : kinds) {
            const auto k = static_cast<std::uint16_t>(kind);
            std::int32_t candidate = usedPartCandidate(k);
            // Repeats are matched by part name, with one redraw per match. The condition tests the
            // candidate again because a redraw can return -1.
            for (std::size_t j = 0; j < state.usedParts.size() && validPart(*data_, candidate); ++j) {
                const std::string& chosen = data_->parts[static_cast<std::size_t>(state.usedParts[j].index)].name;
                if (chosen == data_->parts[static_cast<std::size_t>(candidate)].name) candidate = usedPartCandidate(k);
            }
            if (!validPart(*data_, candidate)) continue;  // a slot without parts: the entry is left out
            PartInstance part = makePartInstance(*data_, candidate);
            part.life = lifeDraw(data_->parts[static_cast<std::size_t>(candidate)].maxLife);
            state.usedParts.push_back(part);
        }
    }
}

}  // namespace tvx::game
