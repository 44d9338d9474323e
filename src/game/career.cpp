/*
 * Moves the garage selection, tests a car's readiness to race and applies the small rules on
 * money, covers, respect level and penalty tier. All of it works on the shared state, with the
 * catalogue read for slots and respect. The penalty clamp compares with the stored respect level,
 * so updateRespectLevel has to run first when the total has changed.
 */
#include "game/career.h"

#include "game/career_tables.h"
#include "game/game_data.h"

namespace tvx::game {

void Career::nextCar() {
    // Counting in 64 bits keeps the increment from overflowing. With three cars, 2 wraps to 0 and
    // -1 becomes 0.
    const auto count = static_cast<std::int64_t>(state.cars.size());
    const std::int64_t next = static_cast<std::int64_t>(state.currentCar) + 1;
    if (next < count) state.currentCar = static_cast<std::int32_t>(next);
    else if (count > 0) state.currentCar = 0;
}

void Career::previousCar() {
    if (state.cars.empty()) return;
    // An index of -1 (no selection) also lands on the last car.
    if (state.currentCar <= 0) state.currentCar = static_cast<std::int32_t>(state.cars.size() - 1);
    else --state.currentCar;
}

void Career::ensureCarSelected() {
    if (!state.cars.empty() && state.currentCar < 0) state.currentCar = 0;
}

bool Career::isCarRaceable(const OwnedCar& car) const {
    const std::vector<CatalogSlot>& slots = data_->slots;
    if (slots.empty()) return false;
    for (std::size_t s = 0; s < slots.size(); ++s) {
        if (!slots[s].required) continue;
        const std::int32_t at = car.findSlotPart(*data_, static_cast<std::int32_t>(s));
        if (at < 0 || car.parts[static_cast<std::size_t>(at)].life == 0) return false;
    }
    return true;
}

void Career::addMoney(std::int32_t amount) {
    state.money = addWrapped(state.money, amount);
    if (amount > 0) state.lifetimeEarnings = addWrapped(state.lifetimeEarnings, amount);
}

bool Career::addCover() {
    if (state.covers >= 10) return false;
    ++state.covers;
    return true;
}

std::int32_t Career::updateRespectLevel() {
    state.respectLevel = respectLevelForTotal(state.totalRespect(*data_));
    return state.respectLevel;
}

void Career::clampPenaltyTier() {
    if (state.penaltyTier > state.respectLevel) state.penaltyTier = state.respectLevel;
}

}  // namespace tvx::game
