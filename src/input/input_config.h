#pragma once
// The player's control set-up and its file input.json: controller type,
// sensitivity, steering exponent, the bindings of every action and the axis
// calibration of each joystick.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "input/actions.h"
#include "input/binding.h"

namespace tvx::core {
struct Settings;
}

namespace tvx::input {

struct BindingConflict {
    Action first;
    Action second;    // always after first
    Binding binding;  // the binding of first that matched
    bool operator==(const BindingConflict&) const = default;
};

// How setBinding treats bindings of conflicting actions that match the new one.
enum class ConflictMode : std::int32_t { Swap = 0, Remove = 1, Allow = 2 };

// GUID text -> axis index -> calibration.
using CalibrationMap = std::map<std::string, std::map<std::int32_t, AxisCalibration>>;

struct InputConfig {
    std::int32_t controller = -1;  // -1 none chosen, 0 keyboard only, 1 joystick, 2 gamepad, 3 wheel and pedals
    std::int32_t sensitivity = 5;  // 0..9, the retail setting; stored only
    float steerExponent = 1.0f;    // 0.1..10
    std::array<std::vector<Binding>, kActionCount> bindings;
    CalibrationMap calibration;

    // The default bindings, no calibration.
    InputConfig();

    // Parses each text and appends it to the action's list (texts that do not
    // parse are left out).
    void bindTexts(Action action, std::initializer_list<std::string_view> texts);

    // 0..3 stored, 4 stores 0, anything else changes nothing.
    void setController(std::int32_t choice);

    // Puts `binding` at `slot` of the action's list (appends when the slot is
    // past the end) and resolves matches in conflicting actions by `mode`.
    // Returns the other actions whose lists changed, ascending.
    std::vector<Action> setBinding(Action action, std::size_t slot, const Binding& binding, ConflictMode mode);

    std::vector<BindingConflict> conflicts() const;

    // Rebinds the pedal axes of one device: two Full axes, or one combined axis
    // (its two halves).
    void bindPedals(bool separate, const std::string& guid, std::int32_t accelAxis, std::int32_t brakeAxis);

    std::vector<Binding>& list(Action action) { return bindings[actionIndex(action)]; }
    const std::vector<Binding>& list(Action action) const { return bindings[actionIndex(action)]; }

    bool operator==(const InputConfig&) const = default;
};

// Two different actions conflict when their groups are equal or either is Global.
bool actionsConflict(Action a, Action b);

// The settings' bindings file when set, else input.json in the config folder.
std::filesystem::path inputConfigPath(const core::Settings& settings);

// Reads the file's text into `out`; on failure `out` is untouched and `error`
// holds the reason. Any one error rejects the whole text.
bool inputConfigFromJson(std::string_view text, InputConfig& out, std::string& error);

// A missing file gives the defaults and true. A file that cannot be read or
// holds an error gives the defaults, false and "<path>: <reason>"; the caller
// must then not write the defaults over it.
bool loadInputConfig(const std::filesystem::path& file, InputConfig& out, std::string& error);

// The file's text: pretty printed with 2 blanks, no final line feed.
std::string inputConfigToJson(const InputConfig& config);

// Creates the folder when needed and writes the file safely (see
// core::writeFileAtomic); the old file stays on any failure.
bool writeFileAtomically(const std::filesystem::path& file, const InputConfig& config, std::string& error);

}  // namespace tvx::input
