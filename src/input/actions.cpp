/*
 * Maps the game's actions to their ids, labels and groups through one table, indexed by the enum's
 * value, and searches the same table to get from an id back to its action.
 */
#include "input/actions.h"

namespace tvx::input {

// Rows must follow the enum's order. A missing row would still compile, shifting the later ones
// and leaving an empty last row.
const std::array<ActionInfo, kActionCount> kActionTable = {{
    {"Accelerate", "Accelerate", ActionGroup::Race},
    {"SteerLeft", "Steer Left", ActionGroup::Race},
    {"SteerRight", "Steer Right", ActionGroup::Race},
    {"Brake", "Brake", ActionGroup::Race},
    {"Boost", "Boost", ActionGroup::Race},
    {"Escape", "Escape", ActionGroup::Global},
    {"ShiftUp", "Shift Up", ActionGroup::Race},
    {"ShiftDown", "Shift Down", ActionGroup::Race},
    {"ScreenShot", "ScreenShot", ActionGroup::Race},
    {"SwitchCam", "Switch Cam", ActionGroup::Race},
    {"SloMotion", "Slo-Motion", ActionGroup::Race},
    {"Skip", "Skip Key", ActionGroup::Race},
    {"Pause", "Pause", ActionGroup::Race},
    {"MenuUp", "Menu Up", ActionGroup::Menu},
    {"MenuDown", "Menu Down", ActionGroup::Menu},
    {"MenuLeft", "Menu Left", ActionGroup::Menu},
    {"MenuRight", "Menu Right", ActionGroup::Menu},
    {"MenuAccept", "Menu Accept", ActionGroup::Menu},
    {"MenuBack", "Menu Back", ActionGroup::Menu},
}};

// The index is not checked here or in the two lookups below, so the action must be a declared one.
std::string_view actionId(Action action) { return kActionTable[actionIndex(action)].id; }
std::string_view actionLabel(Action action) { return kActionTable[actionIndex(action)].label; }
ActionGroup actionGroup(Action action) { return kActionTable[actionIndex(action)].group; }

std::optional<Action> actionFromId(std::string_view id) {
    for (std::size_t i = 0; i < kActionTable.size(); ++i) {
        // The row number is the action: "Brake" is found at 3, which is Action::Brake.
        if (kActionTable[i].id == id) return actionAt(i);
    }
    return std::nullopt;
}

}  // namespace tvx::input
