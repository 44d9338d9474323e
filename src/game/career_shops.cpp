// The shops, the workshop, the paint shop and wear: buying and selling parts
// and cars, fitting and removing parts, painting, and wearing parts out while
// racing. Every operation answers a bad request with its status and changes
// nothing; indices are tested before money.

#include "game/career.h"
#include "game/career_rules.h"
#include "game/career_tables.h"
#include "game/game_data.h"

namespace tvx::game {

namespace {

bool validIndex(std::int32_t i, std::size_t count) { return i >= 0 && static_cast<std::size_t>(i) < count; }

}  // namespace

void Career::removeCurrentCar() {
    if (!validIndex(state.currentCar, state.cars.size())) return;
    state.cars.erase(state.cars.begin() + state.currentCar);
    if (static_cast<std::size_t>(state.currentCar) >= state.cars.size()) --state.currentCar;
}

}  // namespace tvx::game
