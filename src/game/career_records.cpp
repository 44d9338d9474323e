/*
 * Resolves catalogue indices, keeps a car's part list matched to the catalogue's slots, and works
 * out which car is current and how much respect it brings. A part carries an index instead of
 * catalogue data, so slot and respect lookups go through catalogPart, whose null answer makes them
 * skip the part. fitPart builds on findSlotPart, and totalRespect on carRespect, which asks
 * findCurrentCar for the car.
 */
#include "game/career_records.h"

#include "game/career_tables.h"
#include "game/game_data.h"
#include "game/text_helpers.h"

namespace tvx::game {

namespace {

constexpr std::string_view kDefaultCarName = "Default Car Name";

}  // namespace

std::string_view careerStatusName(CareerStatus status) {
    switch (status) {
        case CareerStatus::ok: return "ok";
        case CareerStatus::no_money: return "no_money";
        case CareerStatus::no_car: return "no_car";
        case CareerStatus::bad_index: return "bad_index";
        case CareerStatus::already_sold: return "already_sold";
        case CareerStatus::not_allowed: return "not_allowed";
        case CareerStatus::need_custom_paint: return "need_custom_paint";
        case CareerStatus::no_event: return "no_event";
    }
    return "?";
}

const CatalogPart* PartInstance::catalogPart(const GameData& data) const {
    if (index < 0 || static_cast<std::size_t>(index) >= data.parts.size()) return nullptr;
    return &data.parts[static_cast<std::size_t>(index)];
}

void OwnedCar::reset() {
    *this = OwnedCar{};
    // Must follow the assignment, which zeroes the name along with the other fields.
    copyToCharField(name, kDefaultCarName);
}

std::int32_t OwnedCar::findSlotPart(const GameData& data, std::int32_t slot) const {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const CatalogPart* p = parts[i].catalogPart(data);
        if (p && p->slotIndex == slot) return static_cast<std::int32_t>(i);
    }
    return -1;
}

void OwnedCar::fitPart(const GameData& data, const PartInstance& part) {
    // A part unknown to the catalogue has no slot to compare, so it is appended and nothing is
    // taken off.
    if (const CatalogPart* p = part.catalogPart(data)) {
        const std::int32_t old = findSlotPart(data, p->slotIndex);
        if (old >= 0) parts.erase(parts.begin() + old);
    }
    parts.push_back(part);
}

CareerState::CareerState() {
    for (OwnedCar& car : lot) car.reset();
}

OwnedCar* CareerState::currentCarRecord() {
    if (cars.empty() || currentCar < 0) return nullptr;
    if (static_cast<std::size_t>(currentCar) >= cars.size()) currentCar = 0;
    return &cars[static_cast<std::size_t>(currentCar)];
}

const OwnedCar* CareerState::findCurrentCar() const {
    if (cars.empty() || currentCar < 0) return nullptr;
    // A const caller gets the first car here, the same one currentCarRecord would choose, but the
    // stored index stays unrepaired.
    if (static_cast<std::size_t>(currentCar) >= cars.size()) return &cars.front();
    return &cars[static_cast<std::size_t>(currentCar)];
}

std::int32_t CareerState::carRespect(const GameData& data) const {
    const OwnedCar* car = findCurrentCar();
    if (!car) return 0;
    // Fractions add up before the cut: two parts of 0.6 give 1, while truncating them one by one
    // would give 0.
    double sum = 0;
    for (const PartInstance& part : car->parts) {
        if (const CatalogPart* p = part.catalogPart(data)) sum += p->respect;
    }
    return truncToInt32(sum);
}

std::int32_t CareerState::totalRespect(const GameData& data) const {
    return addWrapped(earnedRespect, carRespect(data));
}

PartInstance makePartInstance(const GameData& data, std::int32_t index) {
    PartInstance part;
    if (index < 0 || static_cast<std::size_t>(index) >= data.parts.size()) return part;
    const CatalogPart& p = data.parts[static_cast<std::size_t>(index)];
    part.index = index;
    copyToCharField(part.name, p.name);
    part.life = p.maxLife;
    return part;
}

}  // namespace tvx::game
