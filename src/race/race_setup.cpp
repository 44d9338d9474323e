/*
 * Keeps the slots that pass a race in and its result out as function-local statics, each built at
 * its first use, so code running during static initialization never meets one unbuilt.
 */
#include "race/race_setup.h"

namespace tvx::race {

namespace {

std::optional<RaceSetup>& pendingSlot() {
    static std::optional<RaceSetup> slot;
    return slot;
}

RaceMode*& currentModeSlot() {
    static RaceMode* mode = nullptr;
    return mode;
}

}  // namespace

// A street foul (4) gives 2, while the same foul in a quick race stays 4.
std::int32_t resultCodeFor(RaceKind kind, RaceOutcome outcome) {
    if (kind == RaceKind::Street && (outcome == RaceOutcome::None || outcome == RaceOutcome::Foul)) {
        return static_cast<std::int32_t>(RaceOutcome::Lost);
    }
    return static_cast<std::int32_t>(outcome);
}

void setPendingRaceSetup(RaceSetup setup) { pendingSlot() = std::move(setup); }

std::optional<RaceSetup> takePendingRaceSetup() {
    std::optional<RaceSetup> taken = std::move(pendingSlot());
    // A moved-from optional still holds a value, so without this hasPendingRaceSetup would stay
    // true.
    pendingSlot().reset();
    return taken;
}

bool hasPendingRaceSetup() { return pendingSlot().has_value(); }

RaceResult& lastRaceResult() {
    static RaceResult result;
    return result;
}

RaceMode* currentRaceMode() { return currentModeSlot(); }

void setCurrentRaceMode(RaceMode* mode) { currentModeSlot() = mode; }

void clearCurrentRaceMode(const RaceMode* mode) {
    if (currentModeSlot() == mode) currentModeSlot() = nullptr;
}

}  // namespace tvx::race
