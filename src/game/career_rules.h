#pragma once
// Small rules the career's operations share (internal to the career).

#include <algorithm>
#include <cstddef>

#include "game/game_data.h"

namespace tvx::game {

// A draw is below 32768, so a draw modulo n reaches only the first 32768 of
// n choices.
inline std::size_t reachableByDraw(std::size_t count) { return std::min<std::size_t>(count, 32768); }

// The body slots that hold the paint and the decal: never fitted at random,
// never taken off in the workshop.
inline bool isFixedBodySlot(const CatalogSlot& slot) { return slot.name == "BODY_00" || slot.name == "BODY_04"; }

}  // namespace tvx::game
