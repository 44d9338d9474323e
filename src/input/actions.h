#pragma once
// The 19 game actions that drive the race and the menus, with their ids (the
// keys of input.json), their labels (the controls screen) and their groups.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tvx::input {

enum class Action : std::int32_t {
    Accelerate = 0,
    SteerLeft,
    SteerRight,
    Brake,
    Boost,
    Escape,
    ShiftUp,
    ShiftDown,
    ScreenShot,
    SwitchCam,
    SloMotion,
    Skip,
    Pause,
    MenuUp,
    MenuDown,
    MenuLeft,
    MenuRight,
    MenuAccept,
    MenuBack,
};

inline constexpr std::size_t kActionCount = 19;

// Actions of one group exclude each other's inputs; Global ones exclude all.
enum class ActionGroup : std::uint8_t { Race = 0, Menu = 1, Global = 2 };

struct ActionInfo {
    std::string_view id;
    std::string_view label;
    ActionGroup group;
};

// One row per action, in Action order.
extern const std::array<ActionInfo, kActionCount> kActionTable;

constexpr std::size_t actionIndex(Action action) { return static_cast<std::size_t>(action); }
constexpr Action actionAt(std::size_t index) { return static_cast<Action>(index); }

std::string_view actionId(Action action);
std::string_view actionLabel(Action action);
ActionGroup actionGroup(Action action);

// The action whose id equals `id` exactly (letter case included).
std::optional<Action> actionFromId(std::string_view id);

}  // namespace tvx::input
